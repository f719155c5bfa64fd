// The card kit stand-in: interrupt clocks per format, field IDs, waits on a stepped clock,
// unplugging, scanner order and the application ownership of a card.
#include "aja-test.h"

#include "aja-kit.h"
#include "peer-process.h"

#include <unistd.h>

#include <atomic>
#include <thread>

namespace
{

// The simulated clock counts nanoseconds, so kSecond / 1000 steps it by one millisecond.
constexpr uint64_t kSecond = 1000000000ull;

struct ClockCase {
	NTV2VideoFormat format;
	uint64_t seconds;
	// Interlaced formats count fields: 1080i50 gives 200 in 4 s, while 1080p25 gives 100. At 59.94
	// Hz, 10 s hold 599.4 periods, hence 599.
	uint64_t interrupts; /* expected, +-1 */
	bool fields;
};

// GoogleTest calls this to print the parameter, which would otherwise appear as raw bytes.
void PrintTo(const ClockCase &c, std::ostream *os)
{
	*os << NTV2VideoFormatToString(c.format);
}

class AjaClock : public AjaTest, public ::testing::WithParamInterface<ClockCase>
{
};

TEST_P(AjaClock, CountsInterruptsAtTheChannelsRate)
{
	const ClockCase &c = GetParam();
	int handle = ajasim::add_card("KONA 5", "5X1");
	CNTV2Card card(UWord(ajasim::scanner_index(handle)));
	ASSERT_TRUE(card.IsOpen());
	ajasim::set_stepped_clock(handle, true);
	// Only channel 2 gets the format and only channel 2 is read below, so the counts show that
	// channel's own rate.
	ASSERT_TRUE(card.SetVideoFormat(c.format, false, false, NTV2_CHANNEL2));

	ULWord start = 0, in = 0, out = 0;
	ASSERT_TRUE(card.GetOutputVerticalInterruptCount(start, NTV2_CHANNEL2));
	NTV2FieldID field = NTV2_FIELD0, previous = NTV2_FIELD0;
	// Read before the first step, so the starting field is not counted as a toggle.
	card.GetOutputFieldID(NTV2_CHANNEL2, previous);
	int toggles = 0;
	/* Step a millisecond at a time, so every field of the run is seen. */
	for (uint64_t ms = 0; ms < c.seconds * 1000; ms++) {
		ajasim::advance(handle, kSecond / 1000);
		card.GetOutputFieldID(NTV2_CHANNEL2, field);
		toggles += field != previous;
		previous = field;
	}
	ASSERT_TRUE(card.GetOutputVerticalInterruptCount(out, NTV2_CHANNEL2));
	ASSERT_TRUE(card.GetInputVerticalInterruptCount(in, NTV2_CHANNEL2));
	// The run need not start on an interrupt, so the count may be one off either way.
	EXPECT_NEAR(double(out - start), double(c.interrupts), 1.0);
	EXPECT_EQ(in, out);
	/* The field ID follows every interrupt: it toggles once per field. */
	EXPECT_NEAR(double(toggles), double(c.interrupts), 1.0);
	// The field ID toggles for progressive formats too, so whether a format has fields is asked
	// separately.
	EXPECT_EQ(NTV2VideoFormatIsFieldBased(c.format), c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AjaClock,
    ::testing::Values(ClockCase{NTV2_FORMAT_1080p_5994_A, 10, 599, false},
		      ClockCase{NTV2_FORMAT_720p_5994, 10, 599, false},
		      ClockCase{NTV2_FORMAT_1080i_5994, 10, 599, true}, /* 29.97 frames */
		      ClockCase{NTV2_FORMAT_1080i_5000, 4, 200, true},
		      ClockCase{NTV2VideoFormat(10), 4, 100, false}, /* 1080p25 */
		      ClockCase{NTV2VideoFormat(211), 2, 119, false} /* UHDp59.94 */));

TEST_F(AjaTest, AWaitOnASteppedClockReturnsWhenTheTestStepsPastTheNextInterrupt)
{
	int handle = ajasim::add_card("Io4K", "IO1");
	CNTV2Card card(0);
	ajasim::set_stepped_clock(handle, true);
	ULWord before = 0, after = 0;
	card.GetOutputVerticalInterruptCount(before, NTV2_CHANNEL1);

	std::atomic<bool> woke{false};
	// The wait blocks until the clock moves, and only this test moves it, so it has to run on a
	// second thread.
	std::thread waiter([&] { woke = card.WaitForOutputVerticalInterrupt(NTV2_CHANNEL1, 3); });
	/* Three 59.94 Hz frames take 50.05 ms; step well past them in small steps. */
	for (int i = 0; i < 200 && !woke; i++) {
		ajasim::advance(handle, kSecond / 1000);
		// Gives the waiter real time to start and to notice each step; the simulated clock does
		// not move meanwhile.
		usleep(500);
	}
	waiter.join();
	EXPECT_TRUE(woke);
	card.GetOutputVerticalInterruptCount(after, NTV2_CHANNEL1);
	EXPECT_GE(after, before + 3);

	/* Without a step the wait gives up. */
	EXPECT_FALSE(card.WaitForInputVerticalInterrupt(NTV2_CHANNEL1));

	/* The field wait lands on the asked field of an interlaced format. */
	card.SetVideoFormat(NTV2_FORMAT_1080i_5000, false, false, NTV2_CHANNEL1);
	// woke is still true from the first wait, so the loop below takes all its 200 steps instead of
	// stopping on it. The thread stores its own result before the join, and that is what is
	// checked.
	std::thread fielder([&] { woke = card.WaitForInputFieldID(NTV2_FIELD0, NTV2_CHANNEL1); });
	for (int i = 0; i < 200; i++) {
		ajasim::advance(handle, kSecond / 1000);
		usleep(500);
	}
	fielder.join();
	EXPECT_TRUE(woke);
}

TEST_F(AjaTest, UnpluggingACardMakesItReadNotFoundAndMovesTheCardsAfterIt)
{
	int first = ajasim::add_card("KONA 5", "A1");
	int second = ajasim::add_card("Kona HDMI", "B2");
	// Index 1 is the second card as long as both are plugged.
	CNTV2Card card(1);
	ASSERT_EQ(card.GetModelName(), "Kona HDMI");
	EXPECT_EQ(CNTV2DeviceScanner().GetNumDevices(), 2u);

	ajasim::set_plugged(second, false);
	EXPECT_EQ(card.GetModelName(), "(Not Found)");
	EXPECT_EQ(card.GetDeviceID(), DEVICE_ID_NOTFOUND);
	ULWord value = 0;
	EXPECT_FALSE(card.ReadRegister(kRegGlobalControl, value));
	EXPECT_FALSE(card.WaitForOutputVerticalInterrupt());
	// An unplugged card has no place in the scanner's list.
	EXPECT_EQ(ajasim::scanner_index(second), -1);

	ajasim::set_plugged(second, true);
	ajasim::set_plugged(first, false);
	// With the first card out, the second moves from index 1 to 0.
	EXPECT_EQ(ajasim::scanner_index(second), 0);
	CNTV2DeviceScanner scanner;
	ASSERT_EQ(scanner.GetNumDevices(), 1u);
	EXPECT_EQ(scanner.GetDeviceInfoList()[0].deviceID, DEVICE_ID_KONAHDMI);
	/* The card opened before stays bound to its physical card. */
	EXPECT_EQ(card.GetModelName(), "Kona HDMI");
	// Cards opened now follow the new order, so index 1 no longer opens.
	EXPECT_EQ(CNTV2Card(0).GetModelName(), "Kona HDMI");
	EXPECT_FALSE(CNTV2Card(1).IsOpen());
	EXPECT_EQ(CNTV2Card(1).GetModelName(), "(Not Found)");
}

TEST_F(AjaTest, AnApplicationHoldsACardByReferenceAndKeepsOthersOut)
{
	ajasim::add_card("KONA 4", "K4");
	CNTV2Card card(0);
	const ULWord code = 0x5A554220;
	ULWord held = 0;
	int32_t pid = 0;
	EXPECT_TRUE(card.AcquireStreamForApplicationWithReference(code, 1234));
	// A repeated acquire by the same holder succeeds and adds a reference, so two releases are
	// needed below.
	EXPECT_TRUE(card.AcquireStreamForApplicationWithReference(code, 1234));
	// Code and process must both match: the first try differs in the process, the second in the
	// code.
	EXPECT_FALSE(card.AcquireStreamForApplicationWithReference(code, 99));
	EXPECT_FALSE(card.AcquireStreamForApplicationWithReference(0x41424344, 1234));
	EXPECT_FALSE(card.ReleaseStreamForApplicationWithReference(code, 99));
	EXPECT_TRUE(card.ReleaseStreamForApplicationWithReference(code, 1234));
	card.GetStreamingApplication(held, pid);
	// One reference is left, so the card still names its holder.
	EXPECT_EQ(held, code);
	EXPECT_EQ(pid, 1234);
	EXPECT_TRUE(card.ReleaseStreamForApplicationWithReference(code, 1234));
	card.GetStreamingApplication(held, pid);
	EXPECT_EQ(held, 0u);
	// With the last reference gone, a different application can take the card.
	EXPECT_TRUE(card.AcquireStreamForApplicationWithReference(0x41424344, 99));
}

TEST_F(AjaTest, CardsComeFromTheEnvironmentAndTheFirstUseSaysTheyAreSimulated)
{
	/* A fresh process reads TAVI_AJA_SIM at its first use of the kit. */
	const struct {
		const char *json;
		std::string listing;
	} cases[] = {
	    {"[{\"model\":\"KONA 5\",\"serial\":\"5X0001\"},{\"model\":\"IoX3\"}]",
	     "0 KONA 5 5X0001 0x10798400\n1 IoX3 - 0x10920400\n"},
	    {"{\"model\":\"TTapPro\",\"serial\":\"TP9\"}", "0 T-TAP Pro TP9 0x10879000\n"},
	    {"{\"model\":\"Nope\"}",
	     "warning: [aja kit] TAVI_AJA_SIM: unknown card model 'Nope'\n"},
	    {"", ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.json);
		setenv("TAVI_AJA_SIM", c.json, 1);
		// The child inherits the variable set just above. It is unset before the assertion, which
		// could otherwise leave the test early with it still set.
		peer::Result r = peer::run({AJA_SIM_LIST}, 30000);
		unsetenv("TAVI_AJA_SIM");
		ASSERT_TRUE(r.ok());
		// The output is the log lines followed by one line per card, so an unknown model adds a
		// warning and no card.
		EXPECT_EQ(r.output, "info: [aja kit] stand-in AJA kit: every card is simulated in "
				    "this process; no card driver is used\n" +
					c.listing);
	}
}

} // namespace
