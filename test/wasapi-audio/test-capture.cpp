// Capture from scripted endpoints: both source types on both paths (capture thread and
// work queue), packet timestamps, settings updates and construction failures.
#include "wasapi-test.h"

#include "util/platform.h"
#include "zub-source-internal.h"
#include "audio-monitor-internal.h"

namespace
{

// One combination of delivery path and direction. The thread prefix depends on the path alone:
// input and output share it.
struct PathCase {
	bool work_queue;
	bool output;
	const char *thread_prefix; /* the delivering thread's name */
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PathCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const PathCase &c, std::ostream *os)
{
	*os << (c.work_queue ? "work queue" : "capture thread")
	    << (c.output ? ", output" : ", input");
}

class WasapiPath : public WasapiTest, public ::testing::WithParamInterface<PathCase>
{
};

TEST_P(WasapiPath, DeliversPacketsOnItsPathAndStopsOnDestroy)
{
	const PathCase &c = GetParam();
	// Chosen before make(), so that the source is created on the path under test.
	if (c.work_queue)
		use_work_queue();
	const char *dev = c.output ? "spk" : "mic";
	wasapi_script_add_device(c.output ? eRender : eCapture, dev, c.output ? "Speakers" : "Mic",
				 48000, 2, 0x3);
	// The role has to match the one the source follows for "default": communications for input,
	// console for output. A default set for another role would not be picked up.
	wasapi_script_set_default(c.output ? eRender : eCapture,
				  c.output ? eConsole : eCommunications, dev);

	zub_source_t *source =
	    make(c.output ? "wasapi_output_capture" : "wasapi_input_capture", "default");
	ASSERT_NE(source, nullptr);
	{
		/* The tap goes before the source it listens to. */
		AudioTap tap(source);
		ASSERT_TRUE(streams(dev, 1));
		/* The line is written just after the stream starts, on the device's thread. */
		const std::string line = std::string("WASAPI: Device '") +
					 (c.output ? "Speakers" : "Mic") + "' [48000 Hz] initialized";
		EXPECT_TRUE(wait_until([&] { return log_.has(LOG_INFO, line); }));
		/* Loopback also primes a render stream on the endpoint, which never plays. */
		EXPECT_EQ(wasapi_script_initialized_clients(dev), c.output ? 2u : 1u);
		EXPECT_EQ(wasapi_script_rendered_frames(dev), 0u);

		// The packets differ in length and sign, so a swapped, merged or repeated block would show
		// in the checks below.
		push(dev, 480, 0.25f);
		push(dev, 240, -0.5f);
		ASSERT_TRUE(wait_until([&] { return tap.count() == 2; }));
		auto blocks = tap.blocks();
		EXPECT_EQ(blocks[0].frames, 480u);
		EXPECT_FLOAT_EQ(blocks[0].first, 0.25f);
		EXPECT_EQ(blocks[1].frames, 240u);
		EXPECT_FLOAT_EQ(blocks[1].first, -0.5f);
		// rfind with position 0 can match only at the start, so this tests for a prefix; the rest
		// of the thread name is free.
		EXPECT_EQ(blocks[0].thread.rfind(c.thread_prefix, 0), 0u) << blocks[0].thread;
	}
	zub_source_release(source);
	// The source was released by hand just above, so the fixture's list must not keep the stale
	// pointer.
	sources_.clear();
	ASSERT_TRUE(streams(dev, 0));
	// The stream can be gone before its closing line is written, so the line is waited for
	// separately.
	ASSERT_TRUE(wait_until([&] {
		return log_.has(LOG_INFO, std::string("WASAPI: Device '") +
					      (c.output ? "Speakers" : "Mic") + "' Terminated");
	}));
}

INSTANTIATE_TEST_SUITE_P(Paths, WasapiPath,
			 ::testing::Values(PathCase{false, false, "wasapi-audio: c"},
					   PathCase{false, true, "wasapi-audio: c"},
					   PathCase{true, false, "wasapi stand-in"},
					   PathCase{true, true, "wasapi stand-in"}),
			 [](const ::testing::TestParamInfo<PathCase> &info) {
				 // Test names may not hold spaces, so the PrintTo texts cannot serve here. {true,
				 // false} becomes "WorkQueueInput".
				 return std::string(info.param.work_queue ? "WorkQueue"
									  : "CaptureThread") +
					(info.param.output ? "Output" : "Input");
			 });

TEST_F(WasapiTest, StampsPacketsWithTheDeviceClockOrOnePacketBeforeReading)
{
	wasapi_script_add_device(eCapture, "mic", "Mic", 48000, 2, 0x3);
	wasapi_script_set_default(eCapture, eCommunications, "mic");
	// The last argument turns device timing on, so the first packet is stamped from its own clock
	// value.
	zub_source_t *source = make("wasapi_input_capture", "default", true);
	ASSERT_NE(source, nullptr);
	AudioTap tap(source);
	ASSERT_TRUE(streams("mic", 1));

	const uint64_t qpc = 123456789;
	push("mic", 480, 0.1f, qpc);
	ASSERT_TRUE(wait_until([&] { return tap.count() == 1; }));
	// The device clock counts in units of 100 ns and the source stamps in nanoseconds: 123456789
	// becomes 12345678900.
	EXPECT_EQ(tap.blocks()[0].timestamp, qpc * 100);

	/* Only the timing changes: no restart, the next packet already uses it. */
	zub_data_t *settings = zub_data_create();
	// The same id as before, so the update differs in the timing flag alone.
	zub_data_set_string(settings, "device_id", "default");
	zub_data_set_bool(settings, "use_device_timing", false);
	zub_source_update(source, settings);
	zub_data_release(settings);

	uint64_t before = os_gettime_ns();
	// The clock value is pushed again unchanged, so a source still using it would repeat the first
	// timestamp.
	push("mic", 480, 0.1f, qpc);
	ASSERT_TRUE(wait_until([&] { return tap.count() == 2; }));
	uint64_t after = os_gettime_ns();
	uint64_t ts = tap.blocks()[1].timestamp;
	// 480 frames at 48000 Hz last 10 ms, or 10000000 ns. The stamp is the time of reading less
	// that length, and the reading lies between before and after.
	EXPECT_GE(ts, before - 10000000);
	EXPECT_LE(ts, after - 10000000);
	// A restart would have initialized a second client.
	EXPECT_EQ(wasapi_script_initialized_clients("mic"), 1u);
}

TEST_F(WasapiTest, DeviceIdUpdatesRestartOnAnyChangeAndDefaultIgnoresCase)
{
	wasapi_script_add_device(eCapture, "mic", "Mic", 48000, 2, 0x3);
	wasapi_script_add_device(eCapture, "line", "Line", 44100, 1, 0x4);
	wasapi_script_set_default(eCapture, eCommunications, "mic");

	zub_source_t *source = make("wasapi_input_capture", "DEFAULT");
	ASSERT_NE(source, nullptr);
	ASSERT_TRUE(streams("mic", 1));

	// The client counts are running totals, one more for each restart. The source starts with one
	// on "mic"; the steps make that 2, then add one on "line", then a third on "mic". Each row
	// builds on the one before, so their order matters.
	const struct {
		const char *device_id;
		const char *stream_on;
		size_t mic_clients;
		size_t line_clients;
	} steps[] = {
	    /* Only the letter case: restarted, still the default endpoint. */
	    {"default", "mic", 2, 0},
	    {"line", "line", 2, 1},
	    {"Default", "mic", 3, 1},
	};
	for (const auto &s : steps) {
		SCOPED_TRACE(s.device_id);
		zub_data_t *settings = zub_data_create();
		zub_data_set_string(settings, "device_id", s.device_id);
		zub_source_update(source, settings);
		zub_data_release(settings);
		EXPECT_TRUE(wait_until([&] {
			return wasapi_script_initialized_clients("mic") == s.mic_clients &&
			       wasapi_script_initialized_clients("line") == s.line_clients &&
			       wasapi_script_capture_streams(s.stream_on) == 1;
		}));
	}

	// Attached after the last restart. The packet pushed to "mic" then proves that the source
	// really reads the default endpoint again.
	AudioTap tap(source);
	ASSERT_TRUE(streams("mic", 1));
	push("mic", 480, 0.75f);
	ASSERT_TRUE(wait_until([&] { return tap.count() == 1; }));
	EXPECT_FLOAT_EQ(tap.blocks()[0].first, 0.75f);
}

TEST_F(WasapiTest, ConstructionFailuresLeaveTheSourceWithoutCapture)
{
	const struct {
		const char *step;
		const char *line;
	} cases[] = {
	    {"enumerator", "[CreateWASAPISource] Failed to create enumerator: 80004005"},
	    {"register", "[CreateWASAPISource] Failed to register endpoint callback: 80004005"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.step);
		wasapi_script_fail(c.step, (HRESULT)0x80004005, 1);
		// Both cases end in the same "Failed to create source" line, so the second could pass on
		// the first one's log without this.
		log_.clear();
		make("wasapi_input_capture", "default");
		// No wait is needed: the failure happens inside make(), before it returns.
		EXPECT_TRUE(log_.has(LOG_ERROR, c.line));
		EXPECT_TRUE(log_.has(LOG_ERROR, "Failed to create source 'capture'!"));
	}
}

TEST_F(WasapiTest, OutputCaptureOfTheMonitoringDeviceIsNotMonitored)
{
	wasapi_script_add_device(eRender, "spk", "Speakers", 48000, 2, 0x3);
	wasapi_script_add_device(eRender, "hdmi", "HDMI", 48000, 2, 0x3);
	wasapi_script_set_default(eRender, eConsole, "spk");
	// A case is ignored when both ids lead to the same endpoint, even if one says "default" and
	// the other names it. The default is "spk", so "default" against "spk" is ignored and
	// "default" against "hdmi" is not.
	const struct {
		const char *type;
		const char *device_id;
		const char *monitoring_id;
		bool ignored;
	} cases[] = {
	    {"wasapi_output_capture", "spk", "default", true},
	    {"wasapi_output_capture", "default", "spk", true},
	    {"wasapi_output_capture", "hdmi", "spk", false},
	    {"wasapi_output_capture", "default", "hdmi", false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.device_id) + " on " + c.monitoring_id);
		ASSERT_TRUE(zub_set_audio_monitoring_device("Monitor", c.monitoring_id));
		zub_source_t *source = make(c.type, c.device_id);
		zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_MONITOR_AND_OUTPUT);
		// The monitor object exists in the ignored cases too; only its flag tells them apart.
		ASSERT_NE(source->audio.monitor, nullptr);
		EXPECT_EQ(source->audio.monitor->ignore, c.ignored);
		// Ends monitoring before the next case selects another monitoring device.
		zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_NONE);
	}
}

} // namespace
