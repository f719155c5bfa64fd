/* Media controls, procedures, hotkeys and the missing local file of the media source. */
#include "source-test.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{

long long call_int_proc(zub_source_t *source, const char *proc, const char *out)
{
	calldata_t cd = {};
	calldata_init(&cd);
	long long value = -1;
	if (proc_handler_call(zub_source_get_proc_handler(source), proc, &cd))
		calldata_get_int(&cd, out, &value);
	calldata_free(&cd);
	return value;
}

/* Counts a signal of the source while it lives.  The source outlives the test's body (the
 * fixture releases it) and may still signal, so the counter disconnects itself: a
 * counter on the stack left connected was bumped by the source's end after the body had
 * returned, in whatever frame then stood there. */
class SignalCount
{
      public:
	SignalCount(zub_source_t *source, const char *signal)
	    : handler_(zub_source_get_signal_handler(source)), signal_(signal)
	{
		signal_handler_connect(handler_, signal_, bump, this);
	}
	~SignalCount() { signal_handler_disconnect(handler_, signal_, bump, this); }
	SignalCount(const SignalCount &) = delete;
	SignalCount &operator=(const SignalCount &) = delete;

	int value() const { return count_.load(); }

      private:
	static void bump(void *data, calldata_t *) { static_cast<SignalCount *>(data)->count_++; }

	signal_handler_t *handler_;
	const char *signal_;
	std::atomic<int> count_{0};
};

std::string tone_wav(double seconds)
{
	char name[64];
	snprintf(name, sizeof(name), "source-tone-%g.wav", seconds);
	char input[64];
	snprintf(input, sizeof(input), "sine=frequency=1000:sample_rate=48000:duration=%g",
		 seconds);
	return fixture::make(name, {"-f", "lavfi", "-i", input, "-ac", "2"});
}

std::string counter_mkv(double seconds)
{
	char name[64];
	snprintf(name, sizeof(name), "source-counter-%g.mkv", seconds);
	return fixture::make(name, {"-f", "lavfi", "-i", fixture::counter_video("64x48", seconds),
				    "-pix_fmt", "yuv420p", "-c:v", "libx264", "-g", "10"});
}

} // namespace

/* "get_duration" answers in ns and media_get_duration in ms; "get_nb_frames" takes the
 * stream's count, estimates it from the frame rate when the container has none, and
 * answers 0 with a warning for a file without video. */
TEST_F(MediaSourceTest, DurationAndFrameCountProcedures)
{
	struct Case {
		const char *what;
		std::string file;
		long long duration_ms;
		long long frames;
		const char *line; /* expected line after the source's prefix, or null */
	};
	const Case cases[] = {
	    {"mp4", counter_mp4(2.0), 2000, 20, nullptr},
	    {"mkv", counter_mkv(2.0), 2000, 20,
	     "nb_frames not set, estimating using frame rate and duration"},
	    {"wav", tone_wav(1.0), 1000, 0,
	     "Getting number of frames failed: No video stream in media file!"},
	    {"nothing", "", 0, 0, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		log.clear();
		zub_source_t *source =
		    create("{\"local_file\":" + quoted(c.file) + ",\"restart_on_activate\":true}");
		ASSERT_NE(source, nullptr);
		if (c.duration_ms) {
			ASSERT_TRUE(
			    poll_until([&] { return zub_source_media_get_duration(source) > 0; }));
		}

		long long ms = zub_source_media_get_duration(source);
		long long ns = call_int_proc(source, "get_duration", "duration");
		EXPECT_NEAR((double)ms, (double)c.duration_ms, 50.0);
		EXPECT_EQ(ns / 1000000, ms) << "ns and ms of the same duration";
		EXPECT_EQ(ns > 0, c.duration_ms > 0);

		long long frames = call_int_proc(source, "get_nb_frames", "num_frames");
		EXPECT_NEAR((double)frames, (double)c.frames, 1.0);
		if (c.line) {
			std::string line = std::string("[Media Source 'media']: ") + c.line;
			EXPECT_TRUE(log.has_prefix(line)) << log.dump();
		}
		release(source);
	}
}

/* Play, pause, stop, restart and seek, and the state they report. */
TEST_F(MediaSourceTest, MediaControlsAndState)
{
	const std::string file = counter_mp4(2.0);
	ASSERT_FALSE(file.empty());
	zub_source_t *source =
	    create("{\"local_file\":" + quoted(file) + ",\"restart_on_activate\":false}");
	ASSERT_NE(source, nullptr);
	SignalCount started(source, "media_started"), ended(source, "media_ended");
	zub_source_inc_showing(source);

	EXPECT_EQ(zub_source_media_get_state(source), FFMPEG_SOURCE_MEDIA_PLAYING);
	ASSERT_TRUE(tap::wait([](size_t f, size_t) { return f >= 3; }, source));
	EXPECT_GT(zub_source_media_get_time(source), 0);

	zub_source_media_play_pause(source, true);
	EXPECT_EQ(zub_source_media_get_state(source), FFMPEG_SOURCE_MEDIA_PAUSED);
	zub_source_media_play_pause(source, false);
	EXPECT_EQ(zub_source_media_get_state(source), FFMPEG_SOURCE_MEDIA_PLAYING);
	EXPECT_EQ(started.value(), 1);

	/* A seek while playing goes on from the keyframe before the target (one every ten
	 * frames). */
	tap::clear();
	zub_source_media_set_time(source, 1500);
	ASSERT_TRUE(tap::wait([](size_t f, size_t) { return f >= 3; }, source));
	bool jumped = false;
	for (const TapFrame &f : tap::frames(source))
		jumped = jumped || f.number == 10 || f.number == 11;
	EXPECT_TRUE(jumped) << "frame 10 or 11 among the first three after the seek";

	/* Stopping rewinds the engine, whose stop callback then reports the end. */
	zub_source_media_stop(source);
	ASSERT_TRUE(poll_until([&] { return ended.value() == 1; }));
	EXPECT_EQ(zub_source_media_get_state(source), FFMPEG_SOURCE_MEDIA_ENDED);
	ASSERT_FALSE(tap::frames(source, true).empty());
	EXPECT_TRUE(tap::frames(source, true).back().null_frame) << "the picture is cleared";

	/* Restart plays from the first frame again, to the end of the file. */
	tap::clear();
	zub_source_media_restart(source);
	EXPECT_EQ(zub_source_media_get_state(source), FFMPEG_SOURCE_MEDIA_PLAYING);
	ASSERT_TRUE(poll_until(
	    [&] { return zub_source_media_get_state(source) == FFMPEG_SOURCE_MEDIA_ENDED; }));
	std::vector<TapFrame> frames = tap::frames(source);
	std::string numbers;
	for (const TapFrame &f : frames)
		numbers += std::to_string(f.number) + " ";
	SCOPED_TRACE(numbers);
	ASSERT_EQ(frames.size(), 20u);
	EXPECT_EQ(frames.front().number, 0);
	EXPECT_EQ(frames.back().number, 19 % 12)
	    << "the counter's brightness wraps every 12 frames";
	EXPECT_EQ(ended.value(), 2) << "the stop and the end";
	EXPECT_TRUE(tap::frames(source, true).back().null_frame) << "cleared at the end";
	zub_source_dec_showing(source);
}

/* With "close_when_inactive" a local file is opened only once the source is active, and
 * closed again when its playback ends. */
TEST_F(MediaSourceTest, CloseWhenInactiveOpensOnlyWhileActive)
{
	const std::string file = counter_mp4(0.5);
	ASSERT_FALSE(file.empty());
	zub_source_t *source =
	    create("{\"local_file\":" + quoted(file) + ",\"close_when_inactive\":true}");
	ASSERT_NE(source, nullptr);
	ffmpeg_source_instance *s = instance(source);
	EXPECT_FALSE(s->media_valid);

	zub_source_inc_active(source);
	zub_source_video_tick(source, 0.0f);
	EXPECT_TRUE(s->media_valid);
	ASSERT_TRUE(poll_until([&] { return !s->media_valid; }, 20,
			       [&] { zub_source_video_tick(source, 0.0f); }));
	EXPECT_EQ(tap::frames(source).size(), 5u);
	EXPECT_EQ(zub_source_media_get_state(source), FFMPEG_SOURCE_MEDIA_ENDED);
	zub_source_dec_active(source);
	zub_source_video_tick(source, 0.0f);
}

namespace
{
struct HotkeyFinder {
	zub_source_t *owner;
	std::vector<std::pair<std::string, zub_hotkey_id>> found;
	std::vector<std::string> descriptions;

	zub_hotkey_id id(const std::string &name) const
	{
		for (const auto &f : found)
			if (f.first == name)
				return f.second;
		return ZUB_INVALID_HOTKEY_ID;
	}
};
} // namespace

/* The four hotkeys act on a press while the source is showing, and the play/pause pair
 * only acts when it changes the state. */
TEST_F(MediaSourceTest, HotkeysActOnPressWhileShowing)
{
	const std::string file = counter_mp4(2.0);
	ASSERT_FALSE(file.empty());
	zub_source_t *source = create("{\"local_file\":" + quoted(file) +
				      ",\"restart_on_activate\":false,\"looping\":true}");
	ASSERT_NE(source, nullptr);

	HotkeyFinder finder{source, {}, {}};
	zub_enum_hotkeys(
	    [](void *data, zub_hotkey_id id, zub_hotkey_t *key) {
		    auto *f = static_cast<HotkeyFinder *>(data);
		    zub_source_t *owner = zub_weak_source_get_source(
			reinterpret_cast<zub_weak_source_t *>(zub_hotkey_get_registerer(key)));
		    /* The core adds hotkeys of its own to sources with audio. */
		    if (owner == f->owner &&
			std::string(zub_hotkey_get_name(key)).rfind("MediaSource.", 0) == 0) {
			    f->found.emplace_back(zub_hotkey_get_name(key), id);
			    f->descriptions.push_back(zub_hotkey_get_description(key));
		    }
		    zub_source_release(owner);
		    return true;
	    },
	    &finder);
	const std::vector<std::pair<std::string, std::string>> expected = {
	    {"MediaSource.Restart", "Restart"},
	    {"MediaSource.Play", "Play"},
	    {"MediaSource.Pause", "Pause"},
	    {"MediaSource.Stop", "Stop"}};
	ASSERT_EQ(finder.found.size(), expected.size());
	for (size_t i = 0; i < expected.size(); i++) {
		EXPECT_EQ(finder.found[i].first, expected[i].first);
		EXPECT_EQ(finder.descriptions[i], expected[i].second);
	}

	SignalCount ended(source, "media_ended");
	zub_hotkey_enable_callback_rerouting(true);
	/* A stop ends in the engine's stop callback, which reports the end. */
	struct Step {
		const char *hotkey;
		bool showing;
		int state;
	};
	const Step steps[] = {
	    {"MediaSource.Pause", false, FFMPEG_SOURCE_MEDIA_PLAYING},
	    {"MediaSource.Stop", false, FFMPEG_SOURCE_MEDIA_PLAYING},
	    {"MediaSource.Pause", true, FFMPEG_SOURCE_MEDIA_PAUSED},
	    {"MediaSource.Pause", true, FFMPEG_SOURCE_MEDIA_PAUSED},
	    {"MediaSource.Play", true, FFMPEG_SOURCE_MEDIA_PLAYING},
	    {"MediaSource.Stop", true, FFMPEG_SOURCE_MEDIA_ENDED},
	    {"MediaSource.Restart", false, FFMPEG_SOURCE_MEDIA_ENDED},
	    {"MediaSource.Restart", true, FFMPEG_SOURCE_MEDIA_PLAYING},
	};
	int step = 0;
	for (const Step &s : steps) {
		SCOPED_TRACE("step " + std::to_string(step++) + " " + s.hotkey);
		if (s.showing)
			zub_source_inc_showing(source);
		zub_hotkey_trigger_routed_callback(finder.id(s.hotkey), true);
		zub_hotkey_trigger_routed_callback(finder.id(s.hotkey), false);
		if (s.showing)
			zub_source_dec_showing(source);
		if (s.state == FFMPEG_SOURCE_MEDIA_ENDED) {
			EXPECT_TRUE(poll_until([&] { return ended.value() == 1; }));
		}
		EXPECT_EQ(zub_source_media_get_state(source), s.state);
	}
	zub_hotkey_enable_callback_rerouting(false);
}

/* A local file that does not exist is listed once; the replacement is written into
 * "local_file" and played.  Network inputs and empty paths are never listed. */
TEST_F(MediaSourceTest, MissingLocalFileIsListedAndReplaced)
{
	const std::string file = counter_mp4(1.0);
	ASSERT_FALSE(file.empty());
	const std::string gone = file + ".gone.mp4";

	struct Case {
		const char *what;
		std::string json;
		size_t missing;
	};
	const Case cases[] = {
	    {"missing", "{\"local_file\":" + quoted(gone) + "}", 1},
	    {"present", "{\"local_file\":" + quoted(file) + "}", 0},
	    {"empty", "{}", 0},
	    {"network", "{\"is_local_file\":false,\"local_file\":" + quoted(gone) + "}", 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_source_t *source = create(c.json);
		ASSERT_NE(source, nullptr);
		zub_missing_files_t *files = zub_source_get_missing_files(source);
		EXPECT_EQ(zub_missing_files_count(files), c.missing);
		if (c.missing) {
			zub_missing_file_t *missing = zub_missing_files_get_file(files, 0);
			EXPECT_EQ(zub_missing_file_get_path(missing), gone);
			EXPECT_STREQ(zub_missing_file_get_source_name(missing), "media");
			zub_missing_file_issue_callback(missing, file.c_str());
			zub_source_video_tick(source, 0.0f); /* the form defers updates */

			zub_data_t *settings = zub_source_get_settings(source);
			EXPECT_EQ(zub_data_get_string(settings, "local_file"), file);
			zub_data_release(settings);
			EXPECT_EQ(std::string(instance(source)->input), file);
			EXPECT_TRUE(instance(source)->media_valid);
			zub_missing_files_t *after = zub_source_get_missing_files(source);
			EXPECT_EQ(zub_missing_files_count(after), 0u);
			zub_missing_files_destroy(after);
		}
		zub_missing_files_destroy(files);
		release(source);
	}
}

/* A private instance made by id, as a transition makes one for its clip: no hotkeys, and
 * its "restart" procedure plays the clip once from the start while it is showing. */
TEST_F(MediaSourceTest, PrivateInstanceRestartsThroughItsProcedure)
{
	const std::string file = counter_mp4(1.0);
	ASSERT_FALSE(file.empty());
	zub_source_t *source =
	    create("{\"local_file\":" + quoted(file) + ",\"hw_decode\":false,\"looping\":false}",
		   "clip", true);
	ASSERT_NE(source, nullptr);
	EXPECT_EQ(instance(source)->hotkey, ZUB_INVALID_HOTKEY_ID);
	/* The frame count is known once the opening thread has read the stream, which can
	 * come a moment after the duration. */
	ASSERT_TRUE(poll_until([&] {
		return zub_source_media_get_duration(source) > 0 &&
		       call_int_proc(source, "get_nb_frames", "num_frames") > 0;
	}));
	EXPECT_EQ(call_int_proc(source, "get_nb_frames", "num_frames"), 10);

	call_int_proc(source, "restart", "none");
	zub_source_inc_showing(source);
	EXPECT_TRUE(tap::frames(source).empty()) << "not restarted while hidden";
	call_int_proc(source, "restart", "none");
	ASSERT_TRUE(poll_until(
	    [&] { return zub_source_media_get_state(source) == FFMPEG_SOURCE_MEDIA_ENDED; }));
	std::vector<TapFrame> frames = tap::frames(source);
	ASSERT_EQ(frames.size(), 10u);
	for (size_t i = 0; i < frames.size(); i++)
		EXPECT_EQ(frames[i].number, (int)i);
	zub_source_dec_showing(source);
}
