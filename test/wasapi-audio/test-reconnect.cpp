// Losing and regaining endpoints on both capture paths: invalidation, the retry with
// one warning per run of failures, and following the default endpoint.
#include "wasapi-test.h"

namespace
{

// The parameter is true for the work queue and false for the capture thread.
class WasapiRecovery : public WasapiTest, public ::testing::WithParamInterface<bool>
{
      protected:
	void SetUp() override
	{
		WasapiTest::SetUp();
		if (GetParam())
			use_work_queue();
		// A short retry interval lets several failed attempts happen within a test's waiting time.
		set_retry_ms(20);
	}
};

TEST_P(WasapiRecovery, RetriesAnInvalidatedEndpointUntilItReturns)
{
	wasapi_script_add_device(eCapture, "mic", "Mic", 48000, 2, 0x3);
	wasapi_script_set_default(eCapture, eCommunications, "mic");
	zub_source_t *source = make("wasapi_input_capture", "default");
	ASSERT_NE(source, nullptr);
	AudioTap tap(source);
	ASSERT_TRUE(streams("mic", 1));

	wasapi_script_remove_device("mic");
	// Three failures show that the retry goes on by itself. This line names the device by its
	// setting, "default", while the warning below still calls it "Mic".
	ASSERT_TRUE(wait_until(
	    [&] { return log_.count(LOG_INFO, "WASAPI: Device 'default' failed to start") >= 3; }));
	EXPECT_TRUE(log_.has(LOG_INFO, "Device 'Mic' invalidated.  Retrying"));
	// At least three attempts have failed, but only the first of the run may warn.
	EXPECT_EQ(log_.count(LOG_WARNING, "[WASAPISource::TryInitialize]:[Mic] Failed "
					  "GetDefaultAudioEndpoint: 80070490"),
		  1);

	// The device returns under the same id and the default is not set again, so the next retry
	// finds it without a notification.
	wasapi_script_add_device(eCapture, "mic", "Mic", 48000, 2, 0x3);
	ASSERT_TRUE(streams("mic", 1));
	// One line from the first start and one from the recovery.
	EXPECT_TRUE(wait_until([&] {
		return log_.count(LOG_INFO, "WASAPI: Device 'Mic' [48000 Hz] initialized") == 2;
	}));
	push("mic", 480, 0.5f);
	ASSERT_TRUE(wait_until([&] { return tap.count() == 1; }));

	/* A new run of failures warns again. */
	wasapi_script_remove_device("mic");
	// The total is 2 because the successful start in between ended the first run of failures.
	ASSERT_TRUE(wait_until([&] {
		return log_.count(LOG_WARNING, "[WASAPISource::TryInitialize]:[Mic] Failed "
					       "GetDefaultAudioEndpoint: 80070490") == 2;
	}));
}

TEST_P(WasapiRecovery, OutputFollowsTheDefaultRenderEndpoint)
{
	wasapi_script_add_device(eRender, "a", "Speakers A", 48000, 2, 0x3);
	wasapi_script_add_device(eRender, "b", "Speakers B", 44100, 2, 0x3);
	wasapi_script_set_default(eRender, eConsole, "a");
	zub_source_t *source = make("wasapi_output_capture", "default");
	ASSERT_NE(source, nullptr);
	AudioTap tap(source);
	ASSERT_TRUE(streams("a", 1));

	wasapi_script_set_default(eRender, eConsole, "b");
	// Checked without waiting: the line is written before the call that sets the default returns.
	EXPECT_EQ(log_.count(LOG_INFO, "WASAPI: Default output device changed"), 1);
	ASSERT_TRUE(streams("b", 1));
	// The old endpoint must lose its stream, or the source would be reading both.
	ASSERT_TRUE(streams("a", 0));
	/* Logged once the stream runs, so possibly after it is counted. */
	EXPECT_TRUE(wait_until([&] {
		return log_.has(LOG_INFO, "WASAPI: Device 'Speakers B' [44100 Hz] initialized");
	}));
	// 441 frames are 10 ms at this endpoint's 44100 Hz.
	push("b", 441, 0.5f);
	ASSERT_TRUE(wait_until([&] { return tap.count() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Paths, WasapiRecovery, ::testing::Values(false, true),
			 [](const ::testing::TestParamInfo<bool> &info) {
				 return info.param ? "WorkQueue" : "CaptureThread";
			 });

TEST_F(WasapiTest, DefaultNotificationsOfOtherRolesFlowsOrRepeatsAreIgnored)
{
	wasapi_script_add_device(eCapture, "mic", "Mic", 48000, 2, 0x3);
	wasapi_script_add_device(eCapture, "line", "Line", 48000, 2, 0x3);
	wasapi_script_set_default(eCapture, eCommunications, "mic");
	zub_source_t *follower = make("wasapi_input_capture", "default");
	// Named by id, so changes of the default must leave this source alone, even those that mention
	// "line".
	zub_source_t *fixed = make("wasapi_input_capture", "line");
	ASSERT_NE(follower, nullptr);
	ASSERT_NE(fixed, nullptr);
	ASSERT_TRUE(streams("mic", 1));
	ASSERT_TRUE(streams("line", 1));

	// The line counts are running totals, so the order matters. The first three rows miss on role
	// or flow; "mic" then counts 1 and its repeat adds nothing; no device at all counts 2, and its
	// repeat adds nothing either.
	const struct {
		EDataFlow flow;
		ERole role;
		const char *id;
		int lines; /* "Default input device changed" lines so far */
	} steps[] = {
	    {eCapture, eMultimedia, "line", 0},
	    {eCapture, eConsole, "line", 0},
	    {eRender, eCommunications, "line", 0},
	    /* The first match differs from the empty start, so it restarts. */
	    {eCapture, eCommunications, "mic", 1},
	    {eCapture, eCommunications, "mic", 1},
	    {eCapture, eCommunications, nullptr, 2},
	    {eCapture, eCommunications, nullptr, 2},
	};
	for (const auto &s : steps) {
		wasapi_script_notify_default(s.flow, s.role, s.id);
		EXPECT_EQ(log_.count(LOG_INFO, "WASAPI: Default input device changed"), s.lines)
		    << (s.id ? s.id : "(none)");
	}
	// The notifications do not alter the scripted default, so each restart leads back to "mic".
	// The exact number of clients is left open, with at least one beyond the first.
	EXPECT_TRUE(wait_until([&] { return wasapi_script_initialized_clients("mic") >= 2; }));
	EXPECT_TRUE(streams("mic", 1));
	// Still its first client, so the fixed source was not restarted.
	EXPECT_EQ(wasapi_script_initialized_clients("line"), 1u);
}

} // namespace
