// The stream delay on a clock the test drives: starts, packets and stops reach the type
// late by the delay, and with preserve-on-disconnect an outage lengthens the delay
// instead of losing packets.
#include "interleave-test.h"

namespace
{

class DelayTest : public InterleaveTest
{
      protected:
	zub_output_t *delayed_output(uint32_t seconds, uint32_t flags)
	{
		zub_output_t *output =
		    zub_output_create("probe_video", "delayed", nullptr, nullptr);
		zub_output_set_video_encoder(output, venc_);
		zub_output_set_delay(output, seconds, flags);
		return output;
	}

	/* A packet arriving at `seconds` on the test clock, tagged with its second. */
	void packet_at(zub_output_t *output, double seconds)
	{
		clock_.set((uint64_t)(seconds * kSec));
		// Each packet gets clock time 0 and a dts in thirtieths of a second, so the ten-second
		// spacing the tests check can only come from `clock_`, which has to be set before the
		// packet is handed over.
		struct encoder_packet packet =
		    make_packet(venc_, ZUB_ENCODER_VIDEO, (int64_t)seconds, 0, 1, 30, false);
		packet.drop_level = (uint32_t)seconds;
		output_on_delayed_packet(output, &packet);
	}

	static std::vector<uint32_t> delivered(zub_output_t *output)
	{
		std::vector<uint32_t> tags;
		for (const auto &packet : probe_of(output)->snapshot())
			tags.push_back(packet.drop_level);
		return tags;
	}

	// Both ends are included: range(1, 9) holds nine tags.
	static std::vector<uint32_t> range(uint32_t first, uint32_t last)
	{
		std::vector<uint32_t> tags;
		for (uint32_t t = first; t <= last; t++)
			tags.push_back(t);
		return tags;
	}

	// As a member it is installed before SetUp runs and stays installed until after TearDown, so
	// outputs released there still see the test's clock.
	FakeClock clock_;
};

} // namespace

TEST_F(DelayTest, StartPacketsAndStopReachTheTypeADelayLate)
{
	zub_output_t *output = delayed_output(10, 0);
	SignalCounter signals(output, {"starting", "start", "stopping", "stop"});
	zub_output_release(output);

	clock_.set(0);
	ASSERT_TRUE(zub_output_start(output));
	EXPECT_EQ(signals.count("starting"), 1);
	EXPECT_EQ(zub_output_get_active_delay(output), 10u);
	EXPECT_TRUE(log.has(LOG_INFO, "Output 'delayed': 10 second delay active, preserve on "
				      "disconnect is off"));

	// An entry leaves only once it is older than the delay, not when it is exactly that old. At 10
	// the start from 0 is 10 s old and stays; at 11 it leaves, while packet 1 is now exactly 10 s
	// old and stays.
	for (int s = 1; s <= 10; s++)
		packet_at(output, s);
	EXPECT_EQ(probe_of(output)->starts, 0) << "10 s after the start is not yet later";
	packet_at(output, 11);
	EXPECT_EQ(probe_of(output)->starts, 1);
	EXPECT_EQ(signals.count("start"), 1);
	EXPECT_TRUE(delivered(output).empty()) << "the first packet is not due yet";

	for (int s = 12; s <= 20; s++)
		packet_at(output, s);
	// The half second puts the stop clearly between packets 20 and 21. At 30 it is 9.5 s old and
	// still queued; at 31 it is 10.5 s old and leaves behind packet 20, while packet 21 is only 10
	// s old.
	clock_.set((uint64_t)(20.5 * kSec));
	zub_output_stop(output);
	EXPECT_EQ(signals.count("stopping"), 1);
	EXPECT_TRUE(zub_output_active(output)) << "the stop waits in the queue";

	for (int s = 21; s <= 30; s++)
		packet_at(output, s);
	EXPECT_TRUE(probe_of(output)->stop_times.empty());
	packet_at(output, 31);
	// The type receives the time at which the stop was asked for, not the time at which it left
	// the queue.
	ASSERT_EQ(probe_of(output)->stop_times, std::vector<uint64_t>{(uint64_t)(20.5 * kSec)});
	EXPECT_EQ(delivered(output), range(1, 20)) << "everything before the stop, nothing after";

	ASSERT_TRUE(wait_until([&] { return !zub_output_active(output); }));
	EXPECT_EQ(signals.count("stop"), 1);
	EXPECT_EQ(zub_output_get_active_delay(output), 0u);
}

TEST_F(DelayTest, PreserveOnDisconnectAddsTheOutageToTheDelay)
{
	zub_output_t *output = delayed_output(10, ZUB_OUTPUT_DELAY_PRESERVE);
	SignalCounter signals(output, {"reconnect", "reconnect_success", "stop"});
	zub_output_release(output);
	// Without the hold the reconnect wait would time out at once, and there would be no outage in
	// which to queue packets.
	clock_.hold_waits(true);

	clock_.set(0);
	ASSERT_TRUE(zub_output_start(output));
	for (int s = 1; s <= 20; s++)
		packet_at(output, s);
	EXPECT_EQ(delivered(output), range(1, 9));

	/* The connection drops; a reconnect attempt waits while 30 s of packets arrive. */
	zub_output_signal_stop(output, ZUB_OUTPUT_DISCONNECTED);
	EXPECT_TRUE(zub_output_reconnecting(output));
	// The attempt must already be waiting before the clock moves on, or the length of the outage
	// would depend on thread timing.
	ASSERT_TRUE(clock_.wait_for_waits(1));
	for (int s = 21; s <= 50; s++)
		packet_at(output, s);
	EXPECT_EQ(delivered(output), range(1, 9)) << "nothing leaves during the outage";
	// The 10 s set at the start plus the outage from 20 to 50 make 40.
	EXPECT_EQ(zub_output_get_active_delay(output), 40u);

	clock_.hold_waits(false);
	ASSERT_TRUE(wait_until([&] { return !zub_output_reconnecting(output); }));
	EXPECT_EQ(signals.count("reconnect_success"), 1);
	for (int s = 51; s <= 60; s++)
		packet_at(output, s);
	// At 60 with a delay of 40 s, packet 19 is 41 s old and has left; packet 20 is exactly 40 s
	// old and stays.
	EXPECT_EQ(delivered(output), range(1, 19)) << "the packets of the outage are kept";

	// The clock stays at 60 and no more packets come, so a stop that queued behind the delay would
	// not come due here.
	zub_output_force_stop(output);
	ASSERT_TRUE(wait_until([&] { return !zub_output_active(output); }));
	EXPECT_EQ(signals.last_code, 0);
}

TEST_F(DelayTest, ADelayOnARawOutputIsRefused)
{
	zub_output_t *raw = zub_output_create("test_raw_av", "raw", nullptr, nullptr);
	zub_output_set_delay(raw, 5, 0);
	EXPECT_EQ(zub_output_get_delay(raw), 0u);
	EXPECT_TRUE(log.has(LOG_WARNING,
			    "Output 'raw': Tried to set a delay value on a non-encoded output"));
	zub_output_release(raw);
}
