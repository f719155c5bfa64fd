/* Video and audio reset: the size rules and their alignment, the result codes, what a
 * refused reset leaves alone, the settings log line, base effects, video levels, and the
 * audio output with its master volume and monitoring device. */
#include "video-core-fixture.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{

struct size_case {
	const char *name;
	uint32_t base_w, base_h, out_w, out_h;
	int result;
	uint32_t aligned_w, aligned_h;
};

const size_case kSizeCases[] = {
    {"aligned down", 64, 36, 1366, 769, ZUB_VIDEO_SUCCESS, 1364, 768},
    {"smallest", 2, 2, 4, 3, ZUB_VIDEO_SUCCESS, 4, 2},
    {"base width 1", 1, 36, 64, 36, ZUB_VIDEO_INVALID_PARAM, 64, 36},
    {"base height 32769", 64, 32769, 64, 36, ZUB_VIDEO_INVALID_PARAM, 64, 36},
    {"output height 40000", 64, 36, 64, 40000, ZUB_VIDEO_INVALID_PARAM, 64, 40000},
    {"output width 1", 64, 36, 1, 36, ZUB_VIDEO_INVALID_PARAM, 1, 36},
    /* Aligning to a multiple of 4 would leave no width at all. */
    {"output width 2", 64, 36, 2, 36, ZUB_VIDEO_INVALID_PARAM, 2, 36},
    {"output width 3", 64, 36, 3, 36, ZUB_VIDEO_INVALID_PARAM, 3, 36},
};

} // namespace

TEST_F(video_core_test, SizesAreCheckedAndAlignedAndRefusalsChangeNothing)
{
	struct zub_video_info first = small_video();
	ASSERT_EQ(zub_reset_video(&first), ZUB_VIDEO_SUCCESS);

	for (const size_case &c : kSizeCases) {
		SCOPED_TRACE(c.name);
		video_t *before = zub_get_video();
		struct zub_video_info ovi = small_video();
		ovi.base_width = c.base_w;
		ovi.base_height = c.base_h;
		ovi.output_width = c.out_w;
		ovi.output_height = c.out_h;
		EXPECT_EQ(zub_reset_video(&ovi), c.result);
		EXPECT_EQ(ovi.output_width, c.aligned_w);
		EXPECT_EQ(ovi.output_height, c.aligned_h);

		struct zub_video_info current = {};
		ASSERT_TRUE(zub_get_video_info(&current));
		if (c.result == ZUB_VIDEO_SUCCESS) {
			EXPECT_EQ(current.output_width, c.aligned_w);
			EXPECT_EQ(current.output_height, c.aligned_h);
			EXPECT_EQ(video_output_get_width(zub_get_video()), c.aligned_w);
		} else {
			/* The running output and the stored settings stay as they were. */
			EXPECT_EQ(zub_get_video(), before);
			EXPECT_FALSE(video_output_stopped(before));
		}
		/* Back to a known state for the next case. */
		struct zub_video_info reset = small_video();
		ASSERT_EQ(zub_reset_video(&reset), ZUB_VIDEO_SUCCESS);
	}
}

TEST_F(video_core_test, SettingsLineShowsAlignedSizeAndYuvMode)
{
	struct mode_case {
		enum video_format format;
		enum video_colorspace cs;
		enum video_range_type range;
		const char *format_name;
		const char *yuv_mode;
	};
	const mode_case cases[] = {
	    {VIDEO_FORMAT_NV12, VIDEO_CS_709, VIDEO_RANGE_PARTIAL, "NV12", "Rec. 709/Partial"},
	    {VIDEO_FORMAT_NV12, VIDEO_CS_DEFAULT, VIDEO_RANGE_DEFAULT, "NV12", "Rec. 709/Partial"},
	    {VIDEO_FORMAT_I444, VIDEO_CS_601, VIDEO_RANGE_FULL, "I444", "Rec. 601/Full"},
	    {VIDEO_FORMAT_I420, VIDEO_CS_SRGB, VIDEO_RANGE_PARTIAL, "I420", "sRGB/Partial"},
	    {VIDEO_FORMAT_RGBA, VIDEO_CS_709, VIDEO_RANGE_FULL, "RGBA", "None"},
	};
	log.clear();
	for (const mode_case &c : cases) {
		SCOPED_TRACE(c.format_name);
		log.clear();
		struct zub_video_info ovi = small_video(64, 36, c.format);
		ovi.output_width = 66;
		ovi.output_height = 37;
		ovi.colorspace = c.cs;
		ovi.range = c.range;
		ovi.scale_type = ZUB_SCALE_LANCZOS;
		ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);

		std::string line = std::string("video settings reset:\n"
					       "\tbase resolution:   64x36\n"
					       "\toutput resolution: 64x36\n"
					       "\tdownscale filter:  Lanczos\n"
					       "\tfps:               60/1\n"
					       "\tformat:            ") +
				   c.format_name + "\n\tYUV mode:          " + c.yuv_mode;
		EXPECT_TRUE(log.has(LOG_INFO, line));
		EXPECT_TRUE(log.has(LOG_INFO, "---------------------------------"));
	}
}

TEST_F(video_core_test, ResultCodesOfGraphicsCreationAndActiveUsers)
{
	/* A backend that cannot be loaded; the host then retries on OpenGL, and the graphics are
	 * made by the first reset that succeeds. */
	struct zub_video_info missing = small_video();
	missing.graphics_module = "gfx-missing.dll";
	EXPECT_EQ(zub_reset_video(&missing), ZUB_VIDEO_MODULE_NOT_FOUND);
	EXPECT_FALSE(zub_get_video_info(&missing));

	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);

	/* Once graphics exist the module name is not read again. */
	struct zub_video_info other = small_video();
	other.graphics_module = "gfx-none-such.dll";
	EXPECT_EQ(zub_reset_video(&other), ZUB_VIDEO_SUCCESS);
	struct zub_video_info current = {};
	ASSERT_TRUE(zub_get_video_info(&current));
	EXPECT_EQ(current.graphics_module, other.graphics_module);

	frame_sink sink;
	ASSERT_TRUE(zub_add_raw_video_callback(nullptr, frame_sink::receive, &sink));
	EXPECT_TRUE(zub_video_active());
	EXPECT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_CURRENTLY_ACTIVE);
	zub_remove_raw_video_callback(frame_sink::receive, &sink);
	EXPECT_FALSE(zub_video_active());
	EXPECT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
}

TEST(video_core_no_core, ResetAndAccessorsWithoutCore)
{
	struct zub_video_info ovi = small_video();
	EXPECT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_FAIL);
	EXPECT_FALSE(zub_get_video_info(&ovi));
	EXPECT_EQ(zub_get_video(), nullptr);
	EXPECT_FALSE(zub_reset_audio(nullptr));
	EXPECT_EQ(zub_get_video_sdr_white_level(), 300.0f);
	EXPECT_EQ(zub_get_video_hdr_nominal_peak_level(), 1000.0f);
}

TEST_F(video_core_test, FormatsWithoutGpuConversionAreReportedAndDeliverRgba)
{
	log.clear();
	struct zub_video_info ovi = small_video(64, 36, VIDEO_FORMAT_RGBA);
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	EXPECT_TRUE(log.has(LOG_INFO, "GPU conversion not available for format: 6"));
	EXPECT_TRUE(log.has(LOG_INFO, "NV12 texture support not available"));
	EXPECT_FALSE(zub_nv12_tex_active());
}

TEST_F(video_core_test, YuvOutputWithoutAnyConversionIsRefused)
{
	/* RGBA rows would not fit into the planes of these formats. */
	const enum video_format formats[] = {VIDEO_FORMAT_NV12, VIDEO_FORMAT_I420,
					     VIDEO_FORMAT_YUY2, VIDEO_FORMAT_Y800};
	for (enum video_format format : formats) {
		SCOPED_TRACE(get_video_format_name(format));
		struct zub_video_info ovi = small_video(64, 36, format);
		/* Asked for or not, packed YUV and grey are never converted on the GPU. */
		ovi.gpu_conversion = format == VIDEO_FORMAT_YUY2 || format == VIDEO_FORMAT_Y800;
		EXPECT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_INVALID_PARAM);
	}
	struct zub_video_info bgra = small_video(64, 36, VIDEO_FORMAT_BGRA);
	bgra.gpu_conversion = false;
	EXPECT_EQ(zub_reset_video(&bgra), ZUB_VIDEO_SUCCESS);
}

TEST_F(video_core_test, BaseEffectsAndCachedEffects)
{
	EXPECT_EQ(zub_get_base_effect(ZUB_EFFECT_DEFAULT), nullptr);
	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);

	for (int code = ZUB_EFFECT_DEFAULT; code <= ZUB_EFFECT_AREA; code++)
		EXPECT_NE(zub_get_base_effect((enum zub_base_effect)code), nullptr) << code;
	EXPECT_EQ(zub_get_base_effect((enum zub_base_effect)10), nullptr);
	EXPECT_EQ(zub_get_default_rect_effect(), zub_get_base_effect(ZUB_EFFECT_DEFAULT_RECT));

	zub_enter_graphics();
	gs_effect_t *cached = zub_load_cached_effect(3, "deinterlace_blend.effect");
	EXPECT_NE(cached, nullptr);
	EXPECT_EQ(zub_load_cached_effect(3, "other-name.effect"), cached);
	EXPECT_EQ(zub_load_cached_effect(8, "deinterlace_blend.effect"), nullptr);
	EXPECT_EQ(zub_load_cached_effect(4, "no-such.effect"), nullptr);
	zub_leave_graphics();
}

/* The scaling and repeat effects are compiled when first asked for: from a thread that
 * holds no graphics context as well as inside it, always the same effect. */
TEST_F(video_core_test, RarelyUsedEffectsAreMadeOnFirstUseFromAnyThread)
{
	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	const enum zub_base_effect lazy[] = {ZUB_EFFECT_REPEAT, ZUB_EFFECT_BICUBIC,
					     ZUB_EFFECT_LANCZOS, ZUB_EFFECT_AREA,
					     ZUB_EFFECT_BILINEAR_LOWRES};
	std::vector<gs_effect_t *> made;
	std::thread other([&] {
		for (enum zub_base_effect code : lazy)
			made.push_back(zub_get_base_effect(code));
	});
	other.join();
	zub_enter_graphics();
	for (size_t i = 0; i < made.size(); i++) {
		EXPECT_NE(made[i], nullptr) << lazy[i];
		EXPECT_EQ(zub_get_base_effect(lazy[i]), made[i]) << lazy[i];
		EXPECT_NE(gs_effect_get_technique(made[i], "Draw"), nullptr) << lazy[i];
	}
	zub_leave_graphics();
}

TEST_F(video_core_test, VideoLevelsStartSetAndRefuseNonPositiveValues)
{
	EXPECT_EQ(zub_get_video_sdr_white_level(), 300.0f);
	EXPECT_EQ(zub_get_video_hdr_nominal_peak_level(), 1000.0f);

	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	EXPECT_EQ(zub_get_video_sdr_white_level(), 300.0f);
	EXPECT_EQ(zub_get_video_hdr_nominal_peak_level(), 1000.0f);

	const float refused[][2] = {{0.0f, 1000.0f}, {300.0f, -1.0f}, {NAN, 1000.0f}};
	for (const auto &levels : refused) {
		zub_set_video_levels(levels[0], levels[1]);
		EXPECT_EQ(zub_get_video_sdr_white_level(), 300.0f);
		EXPECT_EQ(zub_get_video_hdr_nominal_peak_level(), 1000.0f);
	}
	zub_set_video_levels(203.0f, 4000.0f);
	EXPECT_EQ(zub_get_video_sdr_white_level(), 203.0f);
	EXPECT_EQ(zub_get_video_hdr_nominal_peak_level(), 4000.0f);
}

/* ---------------------------------------------------------------------------------------
 * Audio */

namespace
{

void halve_volume(void *param, calldata_t *data)
{
	UNUSED_PARAMETER(param);
	calldata_set_float(data, "volume", calldata_float(data, "volume") / 2.0);
}

void ignore_audio(void *param, size_t mix, struct audio_data *data)
{
	UNUSED_PARAMETER(param);
	UNUSED_PARAMETER(mix);
	UNUSED_PARAMETER(data);
}

} // namespace

TEST_F(video_core_test, AudioResetOpensClosesAndResetsItsState)
{
	struct zub_audio_info info = {};
	EXPECT_FALSE(zub_get_audio_info(&info));

	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));
	ASSERT_TRUE(zub_get_audio_info(&info));
	EXPECT_EQ(info.samples_per_sec, 48000u);
	EXPECT_EQ(info.speakers, SPEAKERS_STEREO);
	EXPECT_FALSE(zub_get_audio_info(nullptr));

	EXPECT_EQ(zub_get_master_volume(), 1.0f);
	signal_handler_connect(zub_get_signal_handler(), "master_volume", halve_volume, nullptr);
	zub_set_master_volume(0.8f);
	EXPECT_FLOAT_EQ(zub_get_master_volume(), 0.4f);
	signal_handler_disconnect(zub_get_signal_handler(), "master_volume", halve_volume, nullptr);

	const char *name = nullptr, *id = nullptr;
	EXPECT_TRUE(zub_set_audio_monitoring_device("Speakers", "alsa_output.1"));
	EXPECT_TRUE(zub_set_audio_monitoring_device("Other name", "alsa_output.1"));
	zub_get_audio_monitoring_device(&name, &id);
	EXPECT_STREQ(name, "Speakers");
	EXPECT_STREQ(id, "alsa_output.1");
	EXPECT_FALSE(zub_set_audio_monitoring_device("", "x"));
	EXPECT_FALSE(zub_set_audio_monitoring_device("x", nullptr));

	/* Refused while a receiver is connected; nothing changes. */
	ASSERT_TRUE(zub_add_raw_audio_callback(0, nullptr, ignore_audio, nullptr));
	audio_t *audio = zub_get_audio();
	EXPECT_FALSE(zub_reset_audio(&ai));
	EXPECT_EQ(zub_get_audio(), audio);
	zub_remove_raw_audio_callback(0, ignore_audio, nullptr);

	ASSERT_TRUE(zub_reset_audio(&ai));
	EXPECT_EQ(zub_get_master_volume(), 1.0f);
	zub_get_audio_monitoring_device(&name, &id);
	EXPECT_STREQ(name, "Default");
	EXPECT_STREQ(id, "default");

	EXPECT_TRUE(zub_reset_audio(nullptr));
	EXPECT_FALSE(zub_get_audio_info(&info));
	EXPECT_EQ(zub_get_audio(), nullptr);
}

TEST_F(video_core_test, AudioParametersRefusedByTheOutput)
{
	log.clear();
	struct zub_audio_info ai = {0, SPEAKERS_STEREO};
	EXPECT_FALSE(zub_reset_audio(&ai));
	EXPECT_TRUE(log.has(LOG_ERROR, "Invalid audio parameters specified"));
	EXPECT_EQ(zub_get_audio(), nullptr);
}

TEST_F(video_core_test, ConversionTechniquesTexturesAndRenderSpacePerFormat)
{
	struct state_case {
		const char *name;
		enum video_format format;
		enum video_colorspace cs;
		const char *techs[3];
		enum gs_color_format planes[3];
		bool width_i, height_i;
		enum gs_color_format main_format;
		enum gs_color_space render_space;
		uint32_t width = 64;
		/* The plane textures' widths; 0: no plane. */
		uint32_t plane_widths[3] = {64, 32, 32};
	};
	/* NV12 four bytes of a plane row to a texel of a target a quarter as wide. */
	const state_case cases[] = {
	    {"NV12",
	     VIDEO_FORMAT_NV12,
	     VIDEO_CS_709,
	     {"NV12_Y_Packed", "NV12_UV_Packed", nullptr},
	     {GS_RGBA_UNORM, GS_RGBA_UNORM, GS_UNKNOWN},
	     true,
	     true,
	     GS_RGBA,
	     GS_CS_SRGB,
	     64,
	     {16, 16, 0}},
	    {"I420",
	     VIDEO_FORMAT_I420,
	     VIDEO_CS_601,
	     {"Planar_Y", "Planar_U_Left", "Planar_V_Left"},
	     {GS_R8, GS_R8, GS_R8},
	     true,
	     true,
	     GS_RGBA,
	     GS_CS_SRGB},
	    {"I444",
	     VIDEO_FORMAT_I444,
	     VIDEO_CS_709,
	     {"Planar_Y", "Planar_U", "Planar_V"},
	     {GS_R8, GS_R8, GS_R8},
	     false,
	     false,
	     GS_RGBA,
	     GS_CS_SRGB,
	     64,
	     {64, 64, 64}},
	    {"I010 PQ",
	     VIDEO_FORMAT_I010,
	     VIDEO_CS_2100_PQ,
	     {"I010_PQ_Y", "I010_PQ_U", "I010_PQ_V"},
	     {GS_R16, GS_R16, GS_R16},
	     true,
	     true,
	     GS_RGBA16F,
	     GS_CS_709_EXTENDED},
	    {"P010 HLG",
	     VIDEO_FORMAT_P010,
	     VIDEO_CS_2100_HLG,
	     {"P010_HLG_Y", "P010_HLG_UV", nullptr},
	     {GS_R16, GS_RG16, GS_UNKNOWN},
	     true,
	     true,
	     GS_RGBA16F,
	     GS_CS_709_EXTENDED},
	    {"P010 709",
	     VIDEO_FORMAT_P010,
	     VIDEO_CS_709,
	     {"P010_SRGB_Y", "P010_SRGB_UV", nullptr},
	     {GS_R16, GS_RG16, GS_UNKNOWN},
	     true,
	     true,
	     GS_RGBA16F,
	     GS_CS_SRGB_16F},
	};

	/* The shaders' conversion, as on a hardware renderer: on the software rasteriser the
	 * tests draw on, NV12 and I420 would leave as RGBA rows converted on the CPU. */
	struct zub_video_info first = small_video();
	ASSERT_EQ(zub_reset_video(&first), ZUB_VIDEO_SUCCESS);
	zub->video.software_rasterizer = false;

	for (const state_case &c : cases) {
		SCOPED_TRACE(c.name);
		log.clear();
		struct zub_video_info ovi = small_video(c.width, 36, c.format);
		ovi.colorspace = c.cs;
		ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
		EXPECT_TRUE(log.has(LOG_INFO, "NV12 texture support not available"));
		EXPECT_TRUE(log.has(LOG_INFO, "P010 texture support not available"));

		/* The graphics thread only reads this state, so it can be looked at meanwhile. */
		struct zub_core_video *video = &zub->video;
		zub_enter_graphics();
		for (int p = 0; p < 3; p++) {
			if (c.techs[p])
				EXPECT_STREQ(video->conversion_techs[p], c.techs[p]) << p;
			else
				EXPECT_EQ(video->conversion_techs[p], nullptr) << p;
			gs_texture_t *tex = video->convert_textures[p];
			EXPECT_EQ(tex ? gs_texture_get_color_format(tex) : GS_UNKNOWN, c.planes[p])
			    << p;
			if (c.planes[p] != GS_UNKNOWN)
				EXPECT_EQ(tex ? gs_texture_get_width(tex) : 0, c.plane_widths[p])
				    << p;
			EXPECT_EQ(video->convert_textures_encode[p], nullptr);
		}
		/* The shared textures of GPU encoders take plain NV12 planes, not packed ones. */
		for (int p = 0; p < 3; p++) {
			const char *encode = video->conversion_techs_encode[p];
			if (c.format == VIDEO_FORMAT_NV12 && p < 2)
				EXPECT_STREQ(encode, p == 0 ? "NV12_Y" : "NV12_UV");
			else
				EXPECT_EQ(encode, video->conversion_techs[p]) << p;
		}
		EXPECT_EQ(video->conversion_width_i, c.width_i ? 1.0f / c.width : 0.0f);
		EXPECT_EQ(video->conversion_height_i, c.height_i ? 1.0f / 36 : 0.0f);
		EXPECT_EQ(gs_texture_get_color_format(video->render_texture), c.main_format);
		EXPECT_EQ(video->render_space, c.render_space);
		zub_leave_graphics();
	}
}

/* ---------------------------------------------------------------------------------------
 * Shutdown with an output still running */

namespace
{

/* What the raw output saw when it was stopped; kept outside the output, which the core
 * destroys during the shutdown. */
struct stop_record {
	int stops = 0;
	bool media_existed = false;
};
stop_record left_running;

void *running_create(zub_data_t *, zub_output_t *output)
{
	return output;
}

void running_destroy(void *) {}

bool running_start(void *data)
{
	zub_output_t *output = static_cast<zub_output_t *>(data);
	return zub_output_can_begin_data_capture(output, 0) &&
	       zub_output_begin_data_capture(output, 0);
}

void running_stop(void *data, uint64_t)
{
	left_running.stops++;
	left_running.media_existed = zub_get_video() && zub_get_audio();
	zub_output_end_data_capture(static_cast<zub_output_t *>(data));
}

void running_video(void *, struct video_data *) {}

void running_audio(void *, struct audio_data *) {}

const char *running_name(void *)
{
	return "left running";
}

} // namespace

TEST_F(video_core_test, AnOutputLeftRunningIsStoppedBeforeTheMediaClose)
{
	struct zub_output_info info = {};
	info.id = "left_running_raw";
	info.flags = ZUB_OUTPUT_AV;
	info.get_name = running_name;
	info.create = running_create;
	info.destroy = running_destroy;
	info.start = running_start;
	info.stop = running_stop;
	info.raw_video = running_video;
	info.raw_audio = running_audio;
	zub_register_output(&info);

	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));

	zub_output_t *output = zub_output_create("left_running_raw", "running", nullptr, nullptr);
	zub_output_set_media(output, zub_get_video(), zub_get_audio());
	ASSERT_TRUE(zub_output_start(output));
	ASSERT_TRUE(zub_output_active(output));

	/* The host shuts down without stopping or releasing its output: it is stopped once,
	 * while the video and audio it reads from are still open, and then disconnects from
	 * them (before, the sweep of remaining objects stopped it after the audio output had
	 * been freed under its connection). */
	left_running = {};
	zub_shutdown();
	EXPECT_EQ(left_running.stops, 1);
	EXPECT_TRUE(left_running.media_existed);
}

/* The graphics thread reads the settings of the reset it runs for, from its first frame
 * on: a reset stores them before it starts the thread, and readers on other threads take
 * them whole while a reset stores new ones (the race detector checks the overlap). */
TEST_F(video_core_test, EveryFrameReadsTheSettingsOfItsOwnReset)
{
	struct watch {
		std::mutex mutex;
		std::condition_variable cv;
		int frames = 0;
		int wrong = 0;

		static void draw(void *param, uint32_t cx, uint32_t)
		{
			watch *self = static_cast<watch *>(param);
			struct zub_video_info ovi = {};
			const bool known = zub_get_video_info(&ovi);
			std::lock_guard<std::mutex> lock(self->mutex);
			if (!known || ovi.base_width != cx)
				self->wrong++;
			self->frames++;
			self->cv.notify_all();
		}
		bool wait_frames(int count)
		{
			std::unique_lock<std::mutex> lock(mutex);
			return cv.wait_for(lock, std::chrono::seconds(20),
					   [&] { return frames >= count; });
		}
	} seen;

	struct zub_video_info first = small_video();
	ASSERT_EQ(zub_reset_video(&first), ZUB_VIDEO_SUCCESS);
	zub_add_main_render_callback(watch::draw, &seen);

	std::atomic<bool> done{false};
	std::atomic<int> torn{0};
	std::thread reader([&] {
		while (!done) {
			struct zub_video_info ovi = {};
			if (zub_get_video_info(&ovi) && ovi.base_width * 9 != ovi.base_height * 16)
				torn++;
		}
	});
	for (int i = 0; i < 12; i++) {
		SCOPED_TRACE(i);
		struct zub_video_info ovi = i % 2 ? small_video(64, 36) : small_video(128, 72);
		ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
		int frames;
		{
			std::lock_guard<std::mutex> lock(seen.mutex);
			frames = seen.frames;
		}
		ASSERT_TRUE(seen.wait_frames(frames + 2));
	}
	done = true;
	reader.join();
	zub_remove_main_render_callback(watch::draw, &seen);

	std::lock_guard<std::mutex> lock(seen.mutex);
	EXPECT_EQ(seen.wrong, 0) << "frames that read another reset's settings";
	EXPECT_EQ(torn, 0) << "settings read half old, half new";
}
