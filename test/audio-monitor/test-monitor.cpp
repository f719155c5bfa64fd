// Monitors of sources on scripted playback endpoints: their life with the monitoring
// type, what they play, their failures, device changes and losses, and the device list.
#include "monitor-test.h"

#include "util/platform.h"

namespace
{

// Nanoseconds in a millisecond, the unit of os_gettime_ns and of block timestamps.
constexpr uint64_t ms = 1000000;

// The client count is cumulative, so it tells a kept stream from a reopened one: switching between
// the two monitoring types stays at 1, while going through none and back makes it 2.
TEST_F(MonitorTest, MonitorExistsExactlyWhileTheTypeIsNotNone)
{
	zub_source_t *source = make(MONITOR_TEST_AUDIO);
	ASSERT_NE(source, nullptr);
	const struct {
		zub_monitoring_type type;
		bool monitor;
		size_t clients; /* streams ever opened on "spk" */
	} steps[] = {
	    {ZUB_MONITORING_TYPE_NONE, false, 0},
	    {ZUB_MONITORING_TYPE_MONITOR_ONLY, true, 1},
	    {ZUB_MONITORING_TYPE_MONITOR_AND_OUTPUT, true, 1},
	    {ZUB_MONITORING_TYPE_NONE, false, 1},
	    {ZUB_MONITORING_TYPE_MONITOR_AND_OUTPUT, true, 2},
	};
	for (const auto &s : steps) {
		SCOPED_TRACE((int)s.type);
		zub_source_set_monitoring_type(source, s.type);
		EXPECT_EQ(source->audio.monitor != nullptr, s.monitor);
		EXPECT_EQ(monitors(), s.monitor ? 1u : 0u);
		EXPECT_EQ(wasapi_script_initialized_clients("spk"), s.clients);
	}
}

TEST_F(MonitorTest, PlaysActiveSourcesAtTheirVolumeAndMutedAsSilence)
{
	zub_source_t *source = make(MONITOR_TEST_AUDIO);
	zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_MONITOR_ONLY);
	ASSERT_NE(source->audio.monitor, nullptr);

	uint64_t t = os_gettime_ns();
	// The source is not active yet, so its monitor exists but nothing reaches the endpoint.
	push(source, 480, 0.8f, t);
	EXPECT_EQ(wasapi_script_rendered_frames("spk"), 0u);

	zub_source_inc_active(source);
	zub_source_set_volume(source, 0.5f);
	push(source, 480, 0.8f, t + 10 * ms);
	ASSERT_EQ(wasapi_script_rendered_frames("spk"), 480u);
	std::vector<float> out(480 * 2);
	ASSERT_EQ(wasapi_script_rendered_samples("spk", out.data(), out.size()), out.size());
	// 0.8 at volume 0.5 gives 0.4. Index 959 is the last of 480 * 2 interleaved samples, so both
	// ends of the block are checked.
	EXPECT_NEAR(out[0], 0.4f, 1e-5);
	EXPECT_NEAR(out[959], 0.4f, 1e-5);

	zub_source_set_muted(source, true);
	push(source, 480, 0.8f, t + 20 * ms);
	// A muted block is still written, as silence: the total grows from 480 to 960 frames, and 480
	// of them count as silent.
	EXPECT_EQ(wasapi_script_rendered_frames("spk"), 960u);
	EXPECT_EQ(wasapi_script_rendered_silent_frames("spk"), 480u);
	zub_source_dec_active(source);
}

// The lock is held by the same thread that pushes, so the audio path must give up at once when it
// cannot get it; waiting would hang the test here.
TEST_F(MonitorTest, BlocksArrivingDuringAResetAreDropped)
{
	zub_source_t *source = make(MONITOR_TEST_AUDIO);
	zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_MONITOR_ONLY);
	zub_source_inc_active(source);
	audio_monitor *monitor = source->audio.monitor;
	uint64_t t = os_gettime_ns();

	/* What a running reset holds. */
	pthread_rwlock_wrlock(&monitor->playback_mutex);
	push(source, 480, 0.5f, t);
	pthread_rwlock_unlock(&monitor->playback_mutex);
	EXPECT_EQ(wasapi_script_rendered_frames("spk"), 0u);

	push(source, 480, 0.5f, t + 10 * ms);
	// 480 and not 960: the block that met the lock was lost, not queued for later.
	EXPECT_EQ(wasapi_script_rendered_frames("spk"), 480u);
	zub_source_dec_active(source);
}

TEST_F(MonitorTest, VideoSourcesSyncUnlessUnbufferedAndDecoupled)
{
	zub_source_t *source = make(MONITOR_TEST_AV);
	zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_MONITOR_ONLY);
	zub_source_inc_active(source);
	uint64_t t = os_gettime_ns();
	source->async_video.last_frame_ts = t;

	/* 100 ms ahead of the picture: held. */
	push(source, 480, 0.5f, t + 100 * ms);
	EXPECT_EQ(wasapi_script_rendered_frames("spk"), 0u);

	/* The picture catches up to within 75 ms: the held block plays. */
	source->async_video.last_frame_ts = t + 40 * ms;
	push(source, 480, 0.5f, t + 110 * ms);
	// The new block is only 70 ms ahead as well, yet this push brings out just the 480 frames of
	// the held one.
	EXPECT_EQ(wasapi_script_rendered_frames("spk"), 480u);

	// With both flags set the picture is no longer consulted, so a block about a second ahead
	// plays at once. Its 240 frames tell it from the 480 still held: 480 + 240 = 720, where
	// playing the held block too would give 1200.
	source->async_video.unbuffered = true;
	source->async_video.decoupled = true;
	push(source, 240, 0.5f, t + 1000 * ms);
	EXPECT_EQ(wasapi_script_rendered_frames("spk"), 720u);
	zub_source_dec_active(source);
}

TEST_F(MonitorTest, StreamFailuresLogTheStepAndCreateNoMonitor)
{
	const struct {
		const char *step;
		const char *text;
	} cases[] = {
	    {"enumerator", "Failed to create IMMDeviceEnumerator: 80004005"},
	    {"activate", "Failed to activate device: 80004005"},
	    {"mix_format", "Failed to get mix format: 80004005"},
	    {"initialize", "Failed to initialize: 80004005"},
	    {"buffer_size", "Failed to get buffer size: 80004005"},
	    {"service", "Failed to get IAudioRenderClient: 80004005"},
	    {"start", "Failed to start audio: 80004005"},
	};
	zub_source_t *source = make(MONITOR_TEST_AUDIO);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.step);
		// The injected failure has to be used up by this one attempt, or it would still be in
		// force when the next case tries to reach its own step.
		wasapi_script_fail(c.step, (HRESULT)0x80004005, 1);
		zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_MONITOR_ONLY);
		EXPECT_EQ(source->audio.monitor, nullptr);
		EXPECT_EQ(monitors(), 0u);
		EXPECT_TRUE(log_.has(LOG_WARNING, std::string("[audio monitoring: 'monitored'] "
							      "audio_monitor_init_wasapi: ") +
						      c.text));
		// Back to none, so that the next case's MONITOR_ONLY is a change of type again and makes a
		// new attempt to open the stream.
		zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_NONE);
	}

	// Choosing an id that no endpoint has succeeds while no monitor exists; the failure shows only
	// when the monitor tries to open the device.
	ASSERT_TRUE(zub_set_audio_monitoring_device("Gone", "gone"));
	zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_MONITOR_ONLY);
	EXPECT_EQ(source->audio.monitor, nullptr);
	EXPECT_TRUE(log_.has(LOG_WARNING,
			     "[audio monitoring: 'monitored'] "
			     "audio_monitor_init_wasapi: Failed to get device: 80070490"));
}

// A source is ignored when its type carries the self-monitor flag and its device is the monitoring
// device. "default" may stand on either side and is resolved first: SetUp made "spk" the default,
// so "default" against "spk" is a match. The last case shows that a type without the flag is
// monitored even on the same device.
TEST_F(MonitorTest, LoopbackOfTheMonitoringDeviceIsNotMonitored)
{
	wasapi_script_add_device(eRender, "other", "Other", 48000, 2, 0x3);
	const struct {
		const char *monitoring_id;
		const char *type;
		const char *source_device;
		bool ignored;
	} cases[] = {
	    {"default", MONITOR_TEST_LOOPBACK, "spk", true},
	    {"spk", MONITOR_TEST_LOOPBACK, "default", true},
	    {"default", MONITOR_TEST_LOOPBACK, "default", true},
	    {"spk", MONITOR_TEST_LOOPBACK, "other", false},
	    {"spk", MONITOR_TEST_AUDIO, "spk", false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.monitoring_id) + " " + c.source_device);
		ASSERT_TRUE(zub_set_audio_monitoring_device("Monitor", c.monitoring_id));
		// The count runs on across the cases, so each one compares against its own starting value.
		size_t clients = wasapi_script_initialized_clients("spk");
		zub_source_t *source = make(c.type, c.source_device);
		zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_MONITOR_AND_OUTPUT);
		// An ignored source still gets a monitor object; what it lacks is a stream, as the
		// unchanged client count shows.
		ASSERT_NE(source->audio.monitor, nullptr);
		EXPECT_EQ(source->audio.monitor->ignore, c.ignored);
		EXPECT_EQ(wasapi_script_initialized_clients("spk") - clients, c.ignored ? 0u : 1u);
		// The source itself lives until TearDown, so a monitor left here would be rebuilt by the
		// device changes of later cases.
		zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_NONE);
	}
}

TEST_F(MonitorTest, DeviceChangeRebuildsMonitorsAndAFailedRebuildKeepsTheOld)
{
	wasapi_script_add_device(eRender, "spk2", "Speakers 2", 44100, 2, 0x3);
	zub_source_t *source = make(MONITOR_TEST_AUDIO);
	zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_MONITOR_ONLY);
	zub_source_inc_active(source);
	audio_monitor *monitor = source->audio.monitor;

	ASSERT_TRUE(zub_set_audio_monitoring_device("Speakers 2", "spk2"));
	// The rebuild happens inside the same object, so pointers to the monitor stay valid, while its
	// rate now follows the new endpoint.
	EXPECT_EQ(source->audio.monitor, monitor);
	EXPECT_EQ(monitor->sample_rate, 44100u);
	EXPECT_EQ(wasapi_script_initialized_clients("spk2"), 1u);

	/* The same id again changes nothing. */
	ASSERT_TRUE(zub_set_audio_monitoring_device("Speakers 2", "spk2"));
	EXPECT_EQ(wasapi_script_initialized_clients("spk2"), 1u);

	ASSERT_TRUE(zub_set_audio_monitoring_device("Gone", "gone"));
	EXPECT_TRUE(log_.has(LOG_WARNING,
			     "[audio monitoring: 'monitored'] "
			     "audio_monitor_init_wasapi: Failed to get device: 80070490"));
	push(source, 480, 0.5f, os_gettime_ns());
	// Sound on "spk2" proves that the stream opened before the failed change still works. The
	// amount is left open because the block is resampled: 480 frames at 48 kHz are nominally 441
	// at 44.1 kHz.
	EXPECT_GT(wasapi_script_rendered_frames("spk2"), 0u);
	EXPECT_EQ(wasapi_script_rendered_frames("spk"), 0u);
	zub_source_dec_active(source);
}

// Losing the device takes one block to notice, and each later block then tries to reopen it. The
// first push after the removal only drops the client and logs nothing; the next two each fail to
// find the device, hence exactly two warnings.
TEST_F(MonitorTest, UnpluggedDeviceIsReopenedByLaterBlocks)
{
	zub_source_t *source = make(MONITOR_TEST_AUDIO);
	zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_MONITOR_ONLY);
	zub_source_inc_active(source);
	uint64_t t = os_gettime_ns();
	push(source, 480, 0.5f, t);
	ASSERT_EQ(wasapi_script_rendered_frames("spk"), 480u);

	const std::string warning = "[audio monitoring: 'monitored'] audio_monitor_init_wasapi: "
				    "Failed to get device: 80070490";
	wasapi_script_remove_device("spk");
	push(source, 480, 0.5f, t + 10 * ms); /* fails and tears the stream down */
	EXPECT_EQ(source->audio.monitor->client, nullptr);
	EXPECT_EQ(log_.count(LOG_WARNING, warning), 0);
	push(source, 480, 0.5f, t + 20 * ms);
	push(source, 480, 0.5f, t + 30 * ms);
	EXPECT_EQ(log_.count(LOG_WARNING, warning), 2);

	wasapi_script_add_device(eRender, "spk", "Speakers", 48000, 2, 0x3);
	push(source, 480, 0.5f, t + 40 * ms);
	// The block that reopens the stream is itself played: 480 from before the loss plus 480 now.
	// The three pushed in between are gone.
	EXPECT_EQ(wasapi_script_rendered_frames("spk"), 960u);
	zub_source_dec_active(source);
}

TEST_F(MonitorTest, EnumeratesPlaybackDevicesUntilTheCallbackStops)
{
	wasapi_script_add_device(eCapture, "mic", "Mic", 48000, 1, 0x4);
	wasapi_script_add_device(eRender, "hdmi", "HDMI", 48000, 8, 0x63F);
	using Seen = std::vector<std::pair<std::string, std::string>>;
	struct Walk {
		Seen seen;
		size_t stop_after;
	};
	auto cb = [](void *param, const char *name, const char *id) {
		auto *w = static_cast<Walk *>(param);
		w->seen.emplace_back(name, id);
		// The entry is recorded before the test, so stop_after 1 yields one device: the size is
		// then 1, 1 < 1 is false and the walk ends. The limit of 10 is never reached, which lets
		// the other walk run to its end and show that the capture endpoint is left out.
		return w->seen.size() < w->stop_after;
	};
	Walk all{{}, 10};
	zub_enum_audio_monitoring_devices(cb, &all);
	EXPECT_EQ(all.seen, (Seen{{"Speakers", "spk"}, {"HDMI", "hdmi"}}));
	Walk first{{}, 1};
	zub_enum_audio_monitoring_devices(cb, &first);
	EXPECT_EQ(first.seen, (Seen{{"Speakers", "spk"}}));
}

} // namespace
