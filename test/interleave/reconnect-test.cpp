// Reconnecting after a reported disconnect, on a clock the test drives: which codes
// reconnect, the back-off between attempts, one reconnect thread at a time, and stopping
// while an attempt waits.
#include "interleave-test.h"

namespace
{

class ReconnectTest : public InterleaveTest
{
      protected:
	zub_output_t *running_output(SignalCounter **signals)
	{
		zub_output_t *output = zub_output_create("probe_video", "link", nullptr, nullptr);
		zub_output_set_video_encoder(output, venc_);
		*signals = new SignalCounter(output, {"reconnect", "stop", "deactivate"});
		zub_output_release(output);
		EXPECT_TRUE(zub_output_start(output));
		return output;
	}

	FakeClock clock_;
};

} // namespace

TEST_F(ReconnectTest, AttemptsBackOffUntilTheRetriesRunOut)
{
	std::vector<uint32_t> defaults;
	for (uint32_t s : {2, 4, 8, 16, 32, 64, 128, 256, 512})
		defaults.push_back(s * 1000);
	defaults.resize(20, 900 * 1000);

	struct Case {
		const char *name;
		int retries, retry_sec; /* -1: the defaults */
		std::vector<uint32_t> waits_ms;
	} cases[] = {
	    {"defaults: 20 attempts, waits doubling up to 900 s", -1, -1, defaults},
	    {"3 attempts from 1 s", 3, 1, {1000, 2000, 4000}},
	    {"one attempt", 1, 5, {5000}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		FakeClock clock; /* fresh record of waits */
		SignalCounter *signals = nullptr;
		zub_output_t *output = running_output(&signals);
		if (c.retries >= 0)
			zub_output_set_reconnect_settings(output, c.retries, c.retry_sec);

		/* Every attempt's start fails by reporting another disconnect from the
		 * reconnect thread. */
		probe_of(output)->fail_start = true;
		zub_output_signal_stop(output, ZUB_OUTPUT_DISCONNECTED);
		ASSERT_TRUE(wait_until([&] { return signals->count("stop") == 1; }));

		EXPECT_EQ(clock.waits(), c.waits_ms);
		/* An attempt that fails inside the type's start waits again on the same
		 * thread instead of leaving a second one running beside it. */
		EXPECT_EQ(clock.waiting_threads(), 1u);
		EXPECT_EQ(signals->count("reconnect"), (int)c.waits_ms.size());
		EXPECT_EQ(signals->last_code, ZUB_OUTPUT_DISCONNECTED);
		EXPECT_EQ(probe_of(output)->starts, 1 + (int)c.waits_ms.size());
		EXPECT_FALSE(zub_output_reconnecting(output));
		ASSERT_TRUE(wait_until([&] { return !zub_output_active(output); }));
		delete signals;
	}
	EXPECT_TRUE(log.has(LOG_INFO, "Output 'link':  Reconnecting in 900 seconds.."));
}

TEST_F(ReconnectTest, OnlyADisconnectStartsReconnecting)
{
	struct Case {
		const char *name;
		int retries;
		int code;
	} cases[] = {
	    {"reconnecting switched off", 0, ZUB_OUTPUT_DISCONNECTED},
	    {"the type's own error", 20, -7},
	    {"success", 20, ZUB_OUTPUT_SUCCESS},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		SignalCounter *signals = nullptr;
		zub_output_t *output = running_output(&signals);
		zub_output_set_reconnect_settings(output, c.retries, 2);
		zub_output_signal_stop(output, c.code);
		EXPECT_FALSE(zub_output_reconnecting(output));
		ASSERT_TRUE(wait_until([&] { return signals->count("deactivate") == 1; }));
		EXPECT_EQ(signals->count("stop"), 1);
		EXPECT_EQ(signals->last_code, c.code);
		EXPECT_EQ(signals->count("reconnect"), 0);
		delete signals;
	}
}

TEST_F(ReconnectTest, ASuccessfulAttemptResumesAndALaterDropStartsOver)
{
	SignalCounter *signals = nullptr;
	zub_output_t *output = running_output(&signals);
	SignalCounter success(output, {"reconnect_success"});

	zub_output_signal_stop(output, ZUB_OUTPUT_DISCONNECTED);
	ASSERT_TRUE(wait_until([&] { return success.count("reconnect_success") == 1; }));
	EXPECT_FALSE(zub_output_reconnecting(output));
	EXPECT_TRUE(zub_output_active(output));

	/* The next outage joins the finished thread and counts its waits from the start. */
	zub_output_signal_stop(output, ZUB_OUTPUT_DISCONNECTED);
	ASSERT_TRUE(wait_until([&] { return success.count("reconnect_success") == 2; }));
	EXPECT_EQ(clock_.waits(), (std::vector<uint32_t>{2000, 2000}));
	EXPECT_EQ(probe_of(output)->starts, 3);

	zub_output_stop(output);
	ASSERT_TRUE(wait_until([&] { return !zub_output_active(output); }));
	EXPECT_EQ(signals->count("stop"), 1);
	delete signals;
}

TEST_F(ReconnectTest, StoppingWhileAnAttemptWaitsEndsAtOnceWithSuccess)
{
	clock_.hold_waits(true);
	SignalCounter *signals = nullptr;
	zub_output_t *output = running_output(&signals);
	zub_output_signal_stop(output, ZUB_OUTPUT_DISCONNECTED);
	ASSERT_TRUE(clock_.wait_for_waits(1));
	EXPECT_TRUE(zub_output_active(output)) << "reconnecting counts as active";

	zub_output_stop(output);
	EXPECT_FALSE(zub_output_reconnecting(output));
	ASSERT_TRUE(wait_until([&] { return !zub_output_active(output); }));
	EXPECT_GE(signals->count("stop"), 1);
	EXPECT_EQ(signals->last_code, 0);
	EXPECT_EQ(probe_of(output)->starts, 1) << "the cancelled attempt never started";
	delete signals;
}
