// The stinger over a test media type registered under the media plug-in's id: its length
// and transition point from the media, the media's activity and restarts, the cut at the
// point with the video drawn over, the track matte, the missing files, and the cut it
// falls back to without a media type.
#include "scene-transitions-test.h"

#include "stinger.h"
#include "zub-missing-files.h"

#include <map>

namespace
{

/* What a test media file holds: length, frames, size and picture (colour columns, then
 * the matte columns from `split`). */
struct MediaFile {
	int64_t duration_ns = 0, frames = 0;
	uint32_t w = 0, h = 0, left = 0, right = 0, split = 0;
	/* Its audio: every sample `level`, the period dated audio_ts (0: none). */
	float level = 0.0f;
	uint64_t audio_ts = 0;
};
std::map<std::string, MediaFile> media_files;

struct TestMedia {
	zub_source_t *source;
	std::string path;
	bool looping = true, hw_decode = false, has_hw = false;
	MediaFile file;
	int restarts = 0;
	gs_texture_t *texture = nullptr;
};
std::vector<TestMedia *> media_made;

void media_restart(void *data, calldata_t *)
{
	static_cast<TestMedia *>(data)->restarts++;
}

void media_duration(void *data, calldata_t *cd)
{
	calldata_set_int(cd, "duration", static_cast<TestMedia *>(data)->file.duration_ns);
}

void media_frames(void *data, calldata_t *cd)
{
	calldata_set_int(cd, "num_frames", static_cast<TestMedia *>(data)->file.frames);
}

const char *media_name(void *)
{
	return "Test media";
}

void *media_create(zub_data_t *s, zub_source_t *source)
{
	auto *m = new TestMedia;
	m->source = source;
	m->path = zub_data_get_string(s, "local_file");
	m->looping = zub_data_get_bool(s, "looping");
	m->has_hw = zub_data_has_user_value(s, "hw_decode");
	m->hw_decode = zub_data_get_bool(s, "hw_decode");
	auto it = media_files.find(m->path);
	if (it != media_files.end())
		m->file = it->second;
	proc_handler_t *ph = zub_source_get_proc_handler(source);
	proc_handler_add(ph, "void restart()", media_restart, m);
	proc_handler_add(ph, "void get_duration(out int duration)", media_duration, m);
	proc_handler_add(ph, "void get_nb_frames(out int num_frames)", media_frames, m);
	media_made.push_back(m);
	return m;
}

void media_destroy(void *data)
{
	auto *m = static_cast<TestMedia *>(data);
	zub_enter_graphics();
	gs_texture_destroy(m->texture);
	zub_leave_graphics();
	media_made.erase(std::find(media_made.begin(), media_made.end(), m));
	delete m;
}

uint32_t media_width(void *data)
{
	return static_cast<TestMedia *>(data)->file.w;
}

uint32_t media_height(void *data)
{
	return static_cast<TestMedia *>(data)->file.h;
}

void media_render(void *data, gs_effect_t *effect)
{
	auto *m = static_cast<TestMedia *>(data);
	const MediaFile &f = m->file;
	if (!f.w || !f.h)
		return;
	if (!m->texture) {
		std::vector<uint32_t> pixels(f.w * f.h);
		for (uint32_t y = 0; y < f.h; y++)
			for (uint32_t x = 0; x < f.w; x++)
				pixels[y * f.w + x] = f.split && x >= f.split ? f.right : f.left;
		const uint8_t *levels[] = {reinterpret_cast<const uint8_t *>(pixels.data())};
		m->texture = gs_texture_create(f.w, f.h, GS_RGBA, 1, levels, 0);
	}
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), m->texture);
	gs_draw_sprite(m->texture, 0, f.w, f.h);
}

bool media_audio(void *data, uint64_t *ts_out, struct zub_source_audio_mix *mix, uint32_t mixers,
		 size_t channels, size_t)
{
	const MediaFile &f = static_cast<TestMedia *>(data)->file;
	if (!f.audio_ts)
		return false;
	for (size_t m = 0; m < MAX_AUDIO_MIXES; m++)
		for (size_t c = 0; c < channels && (mixers & (1u << m)); c++)
			for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++)
				mix->output[m].data[c][i] = f.level;
	*ts_out = f.audio_ts;
	return true;
}

class Stinger : public SceneTransitionsTest
{
      protected:
	void SetUp() override
	{
		SceneTransitionsTest::SetUp();
		if (HasFatalFailure() || IsSkipped())
			return;
		struct zub_source_info info = {};
		info.id = "ffmpeg_source";
		info.type = ZUB_SOURCE_TYPE_INPUT;
		info.output_flags = ZUB_SOURCE_VIDEO | ZUB_SOURCE_COMPOSITE;
		info.audio_render = media_audio;
		info.get_name = media_name;
		info.create = media_create;
		info.destroy = media_destroy;
		info.get_width = media_width;
		info.get_height = media_height;
		info.video_render = media_render;
		zub_register_source(&info);
		media_files.clear();
	}

	/* A stinger with the settings applied (they wait for its first tick). */
	zub_source_t *stinger(const std::string &json)
	{
		zub_source_t *tr = transition("zub_stinger_transition", json.c_str());
		zub_source_video_tick(tr, 0.0f);
		return tr;
	}
	static stinger_info *record(zub_source_t *tr)
	{
		return static_cast<stinger_info *>(zub_obj_get_data(tr));
	}
	static TestMedia *media_of(zub_source_t *tr)
	{
		zub_source_t *m = record(tr)->media_source;
		return m ? static_cast<TestMedia *>(zub_obj_get_data(m)) : nullptr;
	}
};

} // namespace

TEST_F(Stinger, LengthAndTransitionPointComeFromTheMedia)
{
	const struct {
		const char *what;
		int64_t duration_ns, frames;
		int tp_type, point;
		uint32_t fixed_ms;
		float fraction;
	} cases[] = {
	    {"2 s, 1000 ms", 2000000000, 0, 0, 1000, 2250, 1000.0f / 2250.0f},
	    {"point 0 is raised", 2000000000, 0, 0, 0, 2250, 0.001f},
	    {"point past the end", 2000000000, 0, 0, 100000, 2250, 0.999f},
	    {"frame 30 of 60", 2000000000, 60, 1, 30, 2250, 0.5f},
	    {"unopened file, time", 0, 0, 0, 100, 250, 0.4f},
	    {"unopened file, frames", 0, 0, 1, 10, 250, 0.999f},
	};
	for (const auto &c : cases) {
		media_files["/media/s.mp4"] = {c.duration_ns, c.frames, 32, 32, CLEAR};
		zub_source_t *a = color("a", 32, 32, RED);
		zub_source_t *b = color("b", 32, 32, BLUE);
		zub_source_t *tr =
		    stinger("{\"path\":\"/media/s.mp4\",\"tp_type\":" + std::to_string(c.tp_type) +
			    ",\"transition_point\":" + std::to_string(c.point) + "}");
		zub_transition_set(tr, a);
		/* The duration asked for is ignored: the media sets it. */
		ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 9999, b)) << c.what;
		EXPECT_EQ(tr->transition.fixed_duration, c.fixed_ms) << c.what;
		EXPECT_EQ(tr->transition.duration, c.fixed_ms * 1000000ULL) << c.what;
		EXPECT_NEAR(record(tr)->transition_point, c.fraction, 1e-6) << c.what;
		zub_source_release(tr);
		zub_source_release(a);
		zub_source_release(b);
	}
}

TEST_F(Stinger, MediaIsPlayedPrivatelyOnceAndRestartedByASecondStart)
{
	media_files["/media/s.mp4"] = {2000000000, 0, 32, 32, CLEAR};
	media_files["/media/m.mp4"] = {3000000000, 0, 32, 32, WHITE};
	zub_source_t *a = color("a", 32, 32, RED);
	zub_source_t *b = color("b", 32, 32, BLUE);
	zub_source_t *c = color("c", 32, 32, GREEN);
	zub_source_t *tr = stinger("{\"path\":\"/media/s.mp4\",\"track_matte_enabled\":true,"
				   "\"track_matte_layout\":2,\"track_matte_path\":\"/media/m.mp4\","
				   "\"hw_decode\":false}");
	ASSERT_EQ(media_made.size(), 2u);
	TestMedia *media = media_of(tr);
	ASSERT_NE(media, nullptr);
	EXPECT_EQ(media->path, "/media/s.mp4");
	EXPECT_FALSE(media->looping);
	EXPECT_TRUE(media->has_hw);
	EXPECT_FALSE(media->hw_decode);
	EXPECT_STREQ(zub_source_get_name(media->source), "zub_stinger_transition (Stinger)");
	zub_source_t *matte = record(tr)->matte_source;
	ASSERT_NE(matte, nullptr);
	EXPECT_TRUE(zub_source_muted(matte));

	zub_source_inc_active(tr);
	zub_transition_set(tr, a);
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 0, b));
	/* The longer matte lengthens the switch. */
	EXPECT_EQ(tr->transition.fixed_duration, 3000u);
	EXPECT_TRUE(zub_source_active(media->source));
	EXPECT_TRUE(zub_source_active(matte));
	EXPECT_EQ(media->restarts, 0);

	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 0, c));
	EXPECT_EQ(media->restarts, 1);
	EXPECT_EQ(static_cast<TestMedia *>(zub_obj_get_data(matte))->restarts, 1);
	EXPECT_EQ(tr->transition.fixed_duration, 3000u);

	zub_transition_force_stop(tr);
	EXPECT_FALSE(zub_source_active(media->source));
	EXPECT_FALSE(zub_source_active(matte));

	zub_source_dec_active(tr);
	zub_source_release(tr);
	zub_source_release(a);
	zub_source_release(b);
	zub_source_release(c);
}

/* Without a matte the picture cuts at the transition point, and the video is drawn over
 * it at the transition's size (a transparent video shows the cut alone). */
TEST_F(Stinger, CutsAtThePointUnderTheVideo)
{
	const struct {
		const char *what;
		uint32_t video;
		float t;
		uint32_t rgb;
	} cases[] = {
	    {"after the point", CLEAR, 0.6f, 0xff0000},
	    {"before the point", CLEAR, 0.3f, 0x0000ff},
	    {"opaque video over it", GREEN, 0.3f, 0x00ff00},
	};
	for (const auto &c : cases) {
		/* A 16 x 16 video is scaled up to the whole 32 x 32 frame. */
		media_files["/media/s.mp4"] = {2000000000, 0, 16, 16, c.video};
		zub_source_t *a = color("a", 32, 32, RED);
		zub_source_t *b = color("b", 32, 32, BLUE);
		zub_source_t *tr = stinger("{\"path\":\"/media/s.mp4\",\"transition_point\":1000}");
		std::vector<Rgba> p = picture_at(tr, a, b, c.t);
		for (int x : {2, 29}) {
			const Rgba got = px(p, x, 16);
			EXPECT_TRUE(near(got, c.rgb)) << c.what << " x=" << x << ": " << str(got);
		}
		zub_source_release(tr);
		zub_source_release(a);
		zub_source_release(b);
	}
}

/* Side by side: the left half of the video is its picture (transparent here), the right
 * half the matte; white reveals B, and inverted it keeps A. */
TEST_F(Stinger, TrackMatteRevealsTheNewPicture)
{
	const struct {
		const char *what;
		const char *extra;
		uint32_t rgb;
	} cases[] = {
	    {"white matte", "", 0xff0000},
	    {"inverted", ",\"invert_matte\":true", 0x0000ff},
	    {"mask layout", ",\"track_matte_layout\":3", 0x0000ff},
	};
	for (const auto &c : cases) {
		/* Mask layout: the whole frame is the matte (black here), never drawn over. */
		const bool mask = strstr(c.extra, "3") != nullptr;
		media_files["/media/s.mp4"] =
		    mask ? MediaFile{2000000000, 0, 32, 32, BLACK}
			 : MediaFile{2000000000, 0, 64, 32, CLEAR, WHITE, 32};
		zub_source_t *a = color("a", 32, 32, RED);
		zub_source_t *b = color("b", 32, 32, BLUE);
		zub_source_t *tr = stinger(std::string("{\"path\":\"/media/s.mp4\","
						       "\"track_matte_enabled\":true") +
					   c.extra + "}");
		zub_source_inc_active(tr);
		std::vector<Rgba> p = picture_at(tr, a, b, 0.5f);
		EXPECT_TRUE(record(tr)->matte_rendered) << c.what;
		for (int x : {2, 16, 29}) {
			const Rgba got = px(p, x, 16);
			EXPECT_TRUE(near(got, c.rgb)) << c.what << " x=" << x << ": " << str(got);
		}
		zub_source_dec_active(tr);
		zub_source_release(tr);
		zub_source_release(a);
		zub_source_release(b);
	}
}

TEST_F(Stinger, MissingVideoAndMatteFilesAreReported)
{
	zub_source_t *tr = stinger("{\"path\":\"/no/such/stinger.mp4\",\"track_matte_path\":"
				   "\"/no/such/matte.mp4\"}");
	zub_missing_files_t *files = zub_source_get_missing_files(tr);
	ASSERT_EQ(zub_missing_files_count(files), 2u);
	EXPECT_STREQ(zub_missing_file_get_path(zub_missing_files_get_file(files, 0)),
		     "/no/such/stinger.mp4");

	/* Replacing the video's file writes the new path into "path". */
	zub_missing_file_issue_callback(zub_missing_files_get_file(files, 0), "/media/new.mp4");
	zub_data_t *settings = zub_source_get_settings(tr);
	EXPECT_STREQ(zub_data_get_string(settings, "path"), "/media/new.mp4");
	zub_data_release(settings);
	zub_missing_files_destroy(files);
	zub_source_release(tr);
}

/* Without the media type there is no video: every switch is a cut to B. */
TEST_F(SceneTransitionsTest, StingerWithoutMediaTypeIsACut)
{
	zub_source_t *a = color("a", 32, 32, RED);
	zub_source_t *b = color("b", 32, 32, BLUE);
	zub_source_t *tr = transition("zub_stinger_transition", "{\"path\":\"/media/s.mp4\"}");
	std::vector<Rgba> p = picture_at(tr, a, b, 0.0f);
	EXPECT_TRUE(near(px(p, 16, 16), 0xff0000)) << str(px(p, 16, 16));
	EXPECT_EQ(tr->transition.fixed_duration, 0u);
	zub_source_release(tr);
	zub_source_release(a);
	zub_source_release(b);
}

/* The weights of the two slots' audio: fade out then in around the transition point, or
 * a plain cross-fade. */
TEST_F(Stinger, AudioFadesAroundTheTransitionPoint)
{
	media_files["/media/s.mp4"] = {1750000000, 0, 32, 32, CLEAR};
	const struct {
		int style;
		float t, a, b;
	} cases[] = {
	    /* 1000 ms of 2000 ms: the point is at 0.5. */
	    {0, 0.0f, 1.0f, 0.0f},  {0, 0.25f, 0.5f, 0.0f}, {0, 0.5f, 0.0f, 0.0f},
	    {0, 0.75f, 0.0f, 0.5f}, {0, 1.0f, 0.0f, 1.0f},  {1, 0.25f, 0.75f, 0.25f},
	    {1, 0.5f, 0.5f, 0.5f},
	};
	for (const auto &c : cases) {
		zub_source_t *a = color("a", 32, 32, RED);
		zub_source_t *b = color("b", 32, 32, BLUE);
		zub_source_t *tr = stinger("{\"path\":\"/media/s.mp4\",\"transition_point\":1000,"
					   "\"audio_fade_style\":" +
					   std::to_string(c.style) + "}");
		zub_transition_set(tr, a);
		ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 0, b));
		stinger_info *s = record(tr);
		ASSERT_FLOAT_EQ(s->transition_point, 0.5f);
		EXPECT_NEAR(s->mix_a(s, c.t), c.a, 1e-6) << "style " << c.style << " t " << c.t;
		EXPECT_NEAR(s->mix_b(s, c.t), c.b, 1e-6) << "style " << c.style << " t " << c.t;
		zub_source_release(tr);
		zub_source_release(a);
		zub_source_release(b);
	}
}

/* The video's own audio is added at full weight over the scenes' (here: none), dated by
 * the video; with no audio of the video at all the stinger is silent. */
TEST_F(Stinger, VideoAudioIsAddedAtFullWeight)
{
	const size_t bytes = AUDIO_OUTPUT_FRAMES * sizeof(float);
	const struct {
		const char *what;
		uint64_t audio_ts;
		bool heard;
	} cases[] = {{"video with audio", 5000000000ULL, true}, {"silent video", 0, false}};
	for (const auto &c : cases) {
		media_files["/media/s.mp4"] = {2000000000, 0, 32,    32,        CLEAR,
					       0,          0, 0.25f, c.audio_ts};
		zub_source_t *a = color("a", 32, 32, RED);
		zub_source_t *b = color("b", 32, 32, BLUE);
		zub_source_t *tr = stinger("{\"path\":\"/media/s.mp4\"}");
		zub_transition_set(tr, a);
		ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 0, b));

		source_render_audio_tick(record(tr)->media_source, 0x3F, 2, 48000, bytes);
		source_render_audio_tick(tr, 0x3F, 2, 48000, bytes);
		EXPECT_EQ(!zub_source_audio_pending(tr), c.heard) << c.what;
		if (c.heard) {
			EXPECT_EQ(zub_source_get_audio_timestamp(tr), c.audio_ts);
			zub_source_audio_mix heard = {};
			zub_source_get_audio_mix(tr, &heard);
			EXPECT_FLOAT_EQ(heard.output[2].data[1][0], 0.25f);
			EXPECT_FLOAT_EQ(heard.output[2].data[1][1023], 0.25f);
		}
		zub_source_release(tr);
		zub_source_release(a);
		zub_source_release(b);
	}
}
