// The card manager and its entries: initialisation of every model against the card's
// register file, card identity, enumeration, release at unload, and channel ownership
// (the edge cases in one table, and many owners racing for one channel).
#include "aja-test.h"

#include "aja-rules.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <thread>

using namespace aja;

namespace
{

// Gives eight upper-case digits with leading zeros, the form the journal uses: 255 becomes
// "0x000000FF". The text takes 10 characters and a terminator, so 16 bytes are enough.
std::string hex(uint32_t v)
{
	char text[16];
	snprintf(text, sizeof(text), "0x%08X", v);
	return text;
}

// Builds the journal line of one register write. Other operations, such as "ClearRouting", appear
// in the journal as plain text and are written out directly in the expected lists.
std::string reg(const std::string &name, uint32_t v)
{
	return name + " = " + hex(v);
}

// Translates a scanner index into the simulator's handle by trying handles in turn, for tests that
// got their entry from plug() and so never saw the handle. The two numbers differ once cards come
// and go, because a card keeps its handle while its index can move. Gives -1 when none of the
// first 10000 handles matches.
int handle_at(uint32_t index)
{
	for (int h = 0; h < 10000; h++)
		if (ajasim::scanner_index(h) == int(index))
			return h;
	return -1;
}

/* The journal a KONA 5 (4 bidirectional 12G SDI connectors, 4 audio systems, 4 frame
 * stores, level conversion, multi-format) writes while it initialises from task mode 0. */
std::vector<std::string> kona5_golden(uint32_t pid)
{
	// The order is part of the expectation: the task mode goes first, then the application claims
	// the card, then the routing is cleared, and only then are the card's settings written. In
	// kRegGlobalControl2, 0x10000 is bit 16, the multi-format switch; the 3 in kRegGlobalControl
	// selects the free-running reference.
	std::vector<std::string> g = {reg("kVRegEveryFrameTaskFilter", 1),
				      reg("kVRegEveryFrameTaskFilter", 2),
				      reg("kVRegApplicationCode", 0x5A554220),
				      reg("kVRegApplicationPID", pid),
				      reg("kVRegAcquireReferenceCount", 1),
				      reg("kVRegSuspendSystemAudio", 1),
				      "ClearRouting",
				      reg("kRegGlobalControl2", 0x10000),
				      reg("kRegGlobalControl", 3)};
	for (int a = 1; a <= 4; a++)
		g.push_back(reg("kRegAud" + std::to_string(a) + "Control", 0));
	// Both registers of one connector are written before the next connector's turn, so this must
	// stay one loop.
	for (int i = 1; i <= 4; i++) {
		g.push_back(reg("kRegCh" + std::to_string(i) + "InputFrame", 255));
		g.push_back(reg("kRegSDIIn" + std::to_string(i) + "Control", 0));
	}
	// Each of the six settings is a write of its own, and the journal keeps a write even when the
	// value does not change, hence six equal lines per output.
	for (int i = 1; i <= 4; i++)
		for (int k = 0; k < 6; k++) /* 3G on; 3Gb, 6G, 12G, A-to-B, RGB level A off */
			g.push_back(reg("kRegSDIOut" + std::to_string(i) + "Control", 0x01000000));
	for (int i = 1; i <= 4; i++) {
		// The control register is built up in two writes: the second keeps 0x100 and adds 0x80,
		// giving 0x180.
		g.push_back(reg("kRegCh" + std::to_string(i) + "VideoFormat", 24));
		g.push_back(reg("kRegCh" + std::to_string(i) + "Control", 0x100));
		g.push_back(reg("kRegCh" + std::to_string(i) + "Control", 0x180));
	}
	return g;
}

TEST_F(AjaTest, InitializeWritesEveryStepInOrderOnAKona5)
{
	int card = ajasim::add_card("KONA 5", "5X77");
	// The entry is made directly on index 0 instead of through the manager, so Initialize runs
	// only where the test calls it.
	CardEntry entry(0, "Kona5_5X77");
	// Leaves only the writes of Initialize in the journal, which is compared as a whole.
	ajasim::clear_journal(card);
	ASSERT_TRUE(entry.Initialize());
	EXPECT_EQ(journal_texts(card), kona5_golden(uint32_t(getpid())));
	EXPECT_TRUE(log_.has(LOG_DEBUG, "NTV2 Card Initialized: Kona5_5X77"));

	/* The task mode goes to 1, waits 100 ms, then to 2. */
	auto j = ajasim::journal(card);
	ASSERT_GE(j.size(), 2u);
	// Times are in nanoseconds, so the limit is 100 ms. Only a lower limit is checked, as a busy
	// machine may take longer.
	EXPECT_GE(j[1].ns - j[0].ns, 100000000ull);

	/* Already in mode 1: straight to 2, no wait; the application takes a second reference. */
	ajasim::write_register(card, kVRegEveryFrameTaskFilter, 1);
	// Cleared after the test's own register write, so that the first entry is the first step of
	// Initialize.
	ajasim::clear_journal(card);
	ASSERT_TRUE(entry.Initialize());
	auto again = journal_texts(card);
	ASSERT_GE(again.size(), 2u);
	EXPECT_EQ(again[0], reg("kVRegEveryFrameTaskFilter", 2));
	// The count comes right after the task mode, in the place where the first run wrote the
	// application code. The code and PID are not written in between this time.
	EXPECT_EQ(again[1], reg("kVRegAcquireReferenceCount", 2));
}

TEST_F(AjaTest, InitializeFollowsEachModelsCapabilities)
{
	const uint32_t pid = uint32_t(getpid());
	/* KONA LHi: two audio systems although the kit counts one; no 3G, no level
	 * conversion, no multi-format; two SDI inputs and outputs, two frame stores. */
	int lhi = ajasim::add_card("KONA LHi", "LH1");
	// Starting in mode 1 avoids both the extra write and the 100 ms wait of a start from 0, so the
	// expected list begins with 2.
	ajasim::write_register(lhi, kVRegEveryFrameTaskFilter, 1);
	CardEntry lhi_entry(0, "KonaLHi_LH1");
	ajasim::clear_journal(lhi);
	ASSERT_TRUE(lhi_entry.Initialize());
	// What is missing matters as much as what is listed: a kRegGlobalControl2, kRegSDIIn or
	// kRegSDIOut line would mean that a step ran which this model does not support.
	EXPECT_EQ(
	    journal_texts(lhi),
	    (std::vector<std::string>{
		reg("kVRegEveryFrameTaskFilter", 2), reg("kVRegApplicationCode", 0x5A554220),
		reg("kVRegApplicationPID", pid), reg("kVRegAcquireReferenceCount", 1),
		reg("kVRegSuspendSystemAudio", 1), "ClearRouting", reg("kRegGlobalControl", 3),
		reg("kRegAud1Control", 0), reg("kRegAud2Control", 0), reg("kRegCh1InputFrame", 255),
		reg("kRegCh2InputFrame", 255), reg("kRegCh1VideoFormat", 24),
		reg("kRegCh1Control", 0x100), reg("kRegCh1Control", 0x180),
		reg("kRegCh2VideoFormat", 24), reg("kRegCh2Control", 0x100),
		reg("kRegCh2Control", 0x180)}));

	/* Corvid HB-R: one frame store although the kit counts four; AutoCirculate running on
	 * it is stopped first; its single 3G output has no 12G. */
	ajasim::remove_all();
	// The previous card had to be removed first, because the new entry opens whatever card is at
	// index 0.
	int hbr = ajasim::add_card("Corvid HB-R", "HB1");
	ajasim::write_register(hbr, kVRegEveryFrameTaskFilter, 1);
	// Leaves the channel as if an earlier user had not stopped it, which Initialize has to cope
	// with.
	ajasim::set_autocirculate(hbr, NTV2_CHANNEL1, NTV2_AUTOCIRCULATE_RUNNING);
	CardEntry hbr_entry(0, "CorvidHBR_HB1");
	ajasim::clear_journal(hbr);
	ASSERT_TRUE(hbr_entry.Initialize());
	std::vector<std::string> expected = {
	    reg("kVRegEveryFrameTaskFilter", 2), reg("kVRegApplicationCode", 0x5A554220),
	    reg("kVRegApplicationPID", pid),     reg("kVRegAcquireReferenceCount", 1),
	    reg("kVRegSuspendSystemAudio", 1),   "ClearRouting",
	    reg("kRegGlobalControl", 3),         reg("kRegAud1Control", 0)};
	// Input frames follow the number of video inputs, not of frame stores: all four are set
	// although only channel 1 gets a video format below.
	for (int i = 1; i <= 4; i++)
		expected.push_back(reg("kRegCh" + std::to_string(i) + "InputFrame", 255));
	// Two output writes take the place of the KONA 5's six, since steps for abilities the
	// connector lacks are left out. The stop comes after the connectors are set and before the
	// channel gets its format.
	expected.insert(expected.end(),
			{reg("kRegSDIOut1Control", 0x01000000),
			 reg("kRegSDIOut1Control", 0x01000000), "AutoCirculateStop Ch1 abort",
			 reg("kRegCh1VideoFormat", 24), reg("kRegCh1Control", 0x100),
			 reg("kRegCh1Control", 0x180)});
	EXPECT_EQ(journal_texts(hbr), expected);
	EXPECT_EQ(ajasim::autocirculate(hbr, NTV2_CHANNEL1), NTV2_AUTOCIRCULATE_DISABLED);
}

TEST_F(AjaTest, EveryModelInitializesIntoTheSameWorkingState)
{
	const char *models[] = {
	    "Kona 1",      "KONA LHi",  "KONA LHe+",   "Kona HDMI", "KONA 3G",    "IoXT",
	    "Io4K",        "Io4K UFC",  "Io4K+",       "KONA 4",    "KONA 4 UFC", "KONA 5",
	    "KONA 5 8KMK", "KONA 5 8K", "KONA 5 2x4K", "IoX3",      "T-TAP Pro",  "Corvid HB-R"};
	for (const char *model : models) {
		SCOPED_TRACE(model);
		// Every entry below opens index 0, so the card of the previous round must be gone.
		ajasim::remove_all();
		int card = ajasim::add_card(model, "S1");
		// Skips the 100 ms wait that a start from mode 0 costs, about 1.8 seconds over the 18
		// models.
		ajasim::write_register(card, kVRegEveryFrameTaskFilter, 1);
		// The second argument is only the entry's ID, so the plain model name will do; the device
		// ID is read from the card.
		CardEntry entry(0, model);
		ASSERT_TRUE(entry.Initialize());
		NTV2DeviceID id = entry.GetDeviceID();
		EXPECT_EQ(ajasim::read_register(card, kVRegEveryFrameTaskFilter), 2u);
		EXPECT_EQ(ajasim::read_register(card, kVRegApplicationCode), 0x5A554220u);
		EXPECT_EQ(ajasim::read_register(card, kVRegApplicationPID), uint32_t(getpid()));
		EXPECT_EQ(ajasim::read_register(card, kVRegSuspendSystemAudio), 1u);
		EXPECT_EQ(ajasim::read_register(card, kRegGlobalControl),
			  uint32_t(NTV2_REFERENCE_FREERUN));
		// The shift binds tighter than the mask, so this picks out bit 16 alone.
		EXPECT_EQ(ajasim::read_register(card, kRegGlobalControl2) >> 16 & 1,
			  NTV2DeviceCanDoMultiFormat(id) ? 1u : 0u);
		int loopbacks = 0;
		// rfind with position 0 matches only at the start of the line, and each match adds 1. The
		// total is compared with AudioSystemCount, not with the kit's own count, because the two
		// differ on the KONA LHi.
		for (const std::string &line : journal_texts(card))
			loopbacks += line.rfind("kRegAud", 0) == 0;
		EXPECT_EQ(loopbacks, int(AudioSystemCount(id)));
		// Relies on the registers of neighbouring channels having neighbouring numbers, as do the
		// loops below.
		for (uint32_t i = 0; i < NTV2DeviceGetNumVideoInputs(id); i++)
			EXPECT_EQ(ajasim::read_register(card, kRegCh1InputFrame + i), 255u);
		// An output without 3G must read 0, so a 3G bit set on an incapable connector fails here.
		for (uint32_t i = 0; i < NTV2DeviceGetNumVideoOutputs(id); i++)
			EXPECT_EQ(ajasim::read_register(card, kRegSDIOut1Control + i),
				  NTV2DeviceCanDo3GOut(id, i) ? 0x01000000u : 0u);
		for (uint32_t i = 0; i < FrameStoreCount(id); i++) {
			EXPECT_EQ(ajasim::read_register(card, kRegCh1VideoFormat + i), 24u);
			EXPECT_EQ(ajasim::read_register(card, kRegCh1Control + i), 0x180u);
		}
	}
}

TEST_F(AjaTest, CardIdentityComesFromModelAndSerialOrTheDescription)
{
	// With a serial, the ID joins a form of the model name and the serial with "_". Without one it
	// is the description "Io4K - 0", which contains the index, and the display name drops its
	// brackets.
	const struct {
		const char *model, *serial, *id, *display;
		NTV2DeviceID device;
	} cases[] = {
	    {"KONA 5", "5X000123", "Kona5_5X000123", "0 - KONA 5 (5X000123)", DEVICE_ID_KONA5},
	    {"Io4K", "", "Io4K - 0", "0 - Io4K", DEVICE_ID_IO4K},
	    {"T-TAP Pro", "TP42", "TTapPro_TP42", "0 - T-TAP Pro (TP42)", DEVICE_ID_TTAP_PRO},
	    {"IoX3", "X3", "IoX3_X3", "0 - IoX3 (X3)", DEVICE_ID_IOX3},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.model);
		reset();
		CardEntryPtr entry = plug(c.model, c.serial);
		ASSERT_TRUE(entry);
		EXPECT_EQ(entry->GetCardID(), c.id);
		EXPECT_EQ(entry->GetDisplayName(), c.display);
		EXPECT_EQ(entry->GetCardString(), c.serial);
		EXPECT_EQ(entry->GetDeviceID(), c.device);
		EXPECT_EQ(entry->GetCardIndex(), 0u);
		ASSERT_TRUE(entry->GetCard());
		// The manager must return the very entry that plug() gave, not an equal one.
		EXPECT_EQ(CardManager::Instance().GetCardEntry(c.id), entry);
	}
	// Differs from the first serial in its last digit: a lookup needs the full ID and gives null
	// for a near match.
	EXPECT_EQ(CardManager::Instance().GetCardEntry("Kona5_5X000124"), nullptr);

	/* An entry whose card cannot be opened. */
	CardEntry none(7, "ghost");
	// No card sits at index 7, so each query has to give its fallback value.
	EXPECT_EQ(none.GetCard(), nullptr);
	EXPECT_EQ(none.GetDisplayName(), "Unknown");
	EXPECT_EQ(none.GetDeviceID(), DEVICE_ID_NOTFOUND);
	EXPECT_EQ(int32_t(none.GetDeviceID()), -1);
	EXPECT_EQ(none.GetCardString(), "");
	EXPECT_FALSE(none.ChannelInUse(NTV2_CHANNEL1));
	EXPECT_FALSE(none.Initialize());
	EXPECT_TRUE(log_.has(LOG_ERROR, "Invalid card instance ghost!"));
	/* Ownership is still recorded. */
	EXPECT_TRUE(none.AcquireChannel(NTV2_CHANNEL1, NTV2_MODE_CAPTURE, "a"));
	// Refusing "b" shows that ownership lives in the entry itself and does not need an open card.
	EXPECT_FALSE(none.ChannelReady(NTV2_CHANNEL1, "b"));
	EXPECT_TRUE(none.ReleaseChannel(NTV2_CHANNEL1, NTV2_MODE_CAPTURE, "a"));
}

TEST_F(AjaTest, EnumerationKeepsUnchangedEntriesAndRenewsReindexedOnes)
{
	CardManager &manager = CardManager::Instance();
	int a = ajasim::add_card("KONA 4", "A");
	int b = ajasim::add_card("KONA 5", "B");
	manager.EnumerateCards();
	ASSERT_EQ(manager.NumCardEntries(), 2u);
	CardEntryPtr kona4 = manager.GetCardEntry("Kona4_A");
	CardEntryPtr kona5 = manager.GetCardEntry("Kona5_B");
	ASSERT_TRUE(kona4 && kona5);
	// This record serves as a marker: it must survive while the entry is kept and be absent from a
	// renewed one.
	ASSERT_TRUE(kona5->AcquireChannel(NTV2_CHANNEL1, NTV2_MODE_CAPTURE, "src"));

	manager.EnumerateCards();
	// Compares pointers, so an equal but newly made entry would fail.
	EXPECT_EQ(manager.GetCardEntry("Kona4_A"), kona4);
	EXPECT_EQ(manager.GetCardEntry("Kona5_B"), kona5);

	/* The first card goes away: the second moves to index 0 and gets a fresh entry, its
	 * ownership records gone; the vanished card's entry stays. */
	ajasim::set_plugged(a, false);
	manager.EnumerateCards();
	CardEntryPtr renewed = manager.GetCardEntry("Kona5_B");
	ASSERT_TRUE(renewed);
	EXPECT_NE(renewed, kona5);
	EXPECT_EQ(renewed->GetCardIndex(), 0u);
	// "other" could not have channel 1 while the record of "src" existed.
	EXPECT_TRUE(renewed->ChannelReady(NTV2_CHANNEL1, "other"));
	EXPECT_EQ(manager.GetCardEntry("Kona4_A"), kona4);
	EXPECT_EQ(manager.NumCardEntries(), 2u);
	// The kept entry still has a card object, so GetCard() is not null although the hardware is
	// gone. Callers have to look at the model name to tell.
	EXPECT_EQ(kona4->GetCard()->GetModelName(), "(Not Found)");

	/* The old entry lives on for its holder, also after the map is emptied. */
	manager.ClearCardEntries();
	EXPECT_EQ(manager.NumCardEntries(), 0u);
	EXPECT_EQ(kona5->GetCardID(), "Kona5_B");
	// The old entry still refuses "other", because the record of "src" went neither to the new
	// entry nor away with the map.
	EXPECT_FALSE(kona5->ChannelReady(NTV2_CHANNEL1, "other"));
	ASSERT_TRUE(kona5->GetCard());
	EXPECT_EQ(kona5->GetCard()->GetModelName(), "KONA 5");
	(void)b;
}

TEST_F(AjaTest, ACardThatFailsIsLeftOutAndTriedAgainAtTheNextEnumeration)
{
	CardManager &manager = CardManager::Instance();
	int card = ajasim::add_card("Io4K+", "P1");
	ajasim::set_open_fails(card, true);
	manager.EnumerateCards();
	EXPECT_EQ(manager.NumCardEntries(), 0u);
	// Only the start of the message is checked, which leaves the ID in it open.
	EXPECT_TRUE(log_.has_prefix("Invalid card instance "));

	ajasim::set_open_fails(card, false);
	// The failed card left no entry behind, so another enumeration is enough to pick it up without
	// plugging it in again.
	manager.EnumerateCards();
	ASSERT_EQ(manager.NumCardEntries(), 1u);
	// The "+" of the model name is spelled out as "Plus" in the ID.
	EXPECT_TRUE(manager.GetCardEntry("Io4KPlus_P1"));
}

TEST_F(AjaTest, ClearingTheEntriesGivesEveryCardBackToTheSystem)
{
	CardManager &manager = CardManager::Instance();
	int hdmi = ajasim::add_card("KONA 5", "K5");      /* has an HDMI output */
	int plain = ajasim::add_card("Corvid HB-R", "H"); /* has none */
	manager.EnumerateCards();
	ASSERT_EQ(manager.NumCardEntries(), 2u);
	// Both registers get the same non-zero value after initialisation, so a reset to 0 can be told
	// from a register nobody touched.
	ajasim::write_register(hdmi, kRegHDMIOutControl, 0x31);
	ajasim::write_register(plain, kRegHDMIOutControl, 0x31);

	manager.ClearCardEntries();
	for (int card : {hdmi, plain}) {
		SCOPED_TRACE(card);
		EXPECT_EQ(ajasim::read_register(card, kVRegSuspendSystemAudio), 0u);
		// The mode is left at 1, the value Initialize passes through, and not at the 0 a fresh
		// card starts from.
		EXPECT_EQ(ajasim::read_register(card, kVRegEveryFrameTaskFilter), 1u);
		EXPECT_EQ(ajasim::read_register(card, kVRegApplicationCode), 0u);
		EXPECT_EQ(ajasim::read_register(card, kVRegAcquireReferenceCount), 0u);
	}
	EXPECT_EQ(ajasim::read_register(hdmi, kRegHDMIOutControl), 0u); /* pair 1-2 of system 1 */
	// A card without an HDMI output must keep its 0x31: the register is reset only where the
	// output exists.
	EXPECT_EQ(ajasim::read_register(plain, kRegHDMIOutControl), 0x31u);
	EXPECT_EQ(manager.NumCardEntries(), 0u);
}

TEST_F(AjaTest, ChannelInUseFollowsTheAutoCirculateState)
{
	int card = ajasim::add_card("KONA 4", "U");
	CardEntry entry(0, "Kona4_U");
	const struct {
		NTV2AutoCirculateState state;
		bool in_use;
	} cases[] = {
	    {NTV2_AUTOCIRCULATE_DISABLED, false},         {NTV2_AUTOCIRCULATE_INIT, true},
	    {NTV2_AUTOCIRCULATE_STARTING, true},          {NTV2_AUTOCIRCULATE_PAUSED, true},
	    {NTV2_AUTOCIRCULATE_STOPPING, false},         {NTV2_AUTOCIRCULATE_RUNNING, true},
	    {NTV2_AUTOCIRCULATE_STARTING_AT_TIME, false}, {NTV2_AUTOCIRCULATE_INVALID, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.state);
		ajasim::set_autocirculate(card, NTV2_CHANNEL3, c.state);
		EXPECT_EQ(entry.ChannelInUse(NTV2_CHANNEL3), c.in_use);
	}
	// The last row left the channel in a state that counts as free, so a true result can come only
	// from the failed query. A channel whose state is unknown counts as used.
	ajasim::set_autocirculate_status_fails(card, NTV2_CHANNEL3, true);
	EXPECT_TRUE(entry.ChannelInUse(NTV2_CHANNEL3));
}

/* One step of an ownership script: an operation of the entry and its expected result. */
struct Step {
	// Ready, Acquire and Release read arg as a channel index, the In and Out operations read it as
	// an IOSelection, and Rename ignores it.
	enum Op {
		Ready,
		Acquire,
		Release,
		InReady,
		OutReady,
		AcquireIn,
		ReleaseIn,
		AcquireOut,
		ReleaseOut,
		Rename
	} op;
	int arg;           /* channel index (from 0) or IOSelection value */
	std::string owner; /* for Rename: the old name */
	bool expect;
	std::string other = ""; /* for Rename: the new name */
	// Only Acquire and Release use the mode; the selection operations choose their own.
	NTV2Mode mode = NTV2_MODE_CAPTURE;
};

struct OwnershipCase {
	const char *name;
	const char *model;
	std::vector<Step> steps;
	/* Lines the run must log, in this order among the others. */
	std::vector<std::string> lines = {};
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const OwnershipCase &c, std::ostream *os)
{
	*os << c.name;
}

// Carries out one step and returns the entry's own answer. The argument is converted to both types
// beforehand, but only the one that the operation reads has a meaning: 8 is the pair SDI 1 & 2 for
// AcquireIn.
bool run(CardEntry &entry, const Step &s)
{
	NTV2Channel ch = NTV2Channel(s.arg);
	IOSelection io = IOSelection(s.arg);
	NTV2DeviceID id = entry.GetDeviceID();
	switch (s.op) {
	case Step::Ready:
		return entry.ChannelReady(ch, s.owner);
	case Step::Acquire:
		return entry.AcquireChannel(ch, s.mode, s.owner);
	case Step::Release:
		return entry.ReleaseChannel(ch, s.mode, s.owner);
	case Step::InReady:
		return entry.InputSelectionReady(io, id, s.owner);
	case Step::OutReady:
		return entry.OutputSelectionReady(io, id, s.owner);
	case Step::AcquireIn:
		return entry.AcquireInputSelection(io, id, s.owner);
	case Step::ReleaseIn:
		return entry.ReleaseInputSelection(io, id, s.owner);
	case Step::AcquireOut:
		return entry.AcquireOutputSelection(io, id, s.owner);
	case Step::ReleaseOut:
		return entry.ReleaseOutputSelection(io, id, s.owner);
	case Step::Rename:
		return entry.UpdateChannelOwnerName(s.owner, s.other);
	}
	// Reached only with a value outside the enum. The switch has no default, so a compiler can
	// warn when a new operation is not handled.
	return false;
}

class AjaOwnership : public AjaTest, public ::testing::WithParamInterface<OwnershipCase>
{
};

TEST_P(AjaOwnership, FollowsTheScript)
{
	const OwnershipCase &c = GetParam();
	CardEntryPtr entry = plug(c.model, "S");
	ASSERT_TRUE(entry);
	// All steps share one entry, so each starts from the ownership the earlier ones left. A wrong
	// result does not end the run, and the trace gives the step counted from 0.
	for (size_t i = 0; i < c.steps.size(); i++) {
		SCOPED_TRACE("step " + std::to_string(i));
		EXPECT_EQ(run(*entry, c.steps[i]), c.steps[i].expect);
	}
	std::vector<std::string> logged;
	for (const auto &line : log_.lines())
		logged.push_back(line.second);
	// The search resumes behind the last match, so other lines may lie between the wanted ones,
	// but their order counts. A line wanted twice must also be logged twice, as with "Released
	// Channel NTV2_CHANNEL1" in partial_release_counts.
	size_t at = 0;
	for (const std::string &want : c.lines) {
		auto it = std::find(logged.begin() + at, logged.end(), want);
		ASSERT_NE(it, logged.end()) << want;
		at = size_t(it - logged.begin()) + 1;
	}
}

// Names for IOSelection values only. Channel steps use plain indexes, so a 2 in an Acquire step is
// channel 3.
const int SDI1 = 0, SDI3 = 2, SDI5 = 4, SDI1_2 = 8, SDI1_4 = 12, HDMI_OUT = 19;

// A selection that fails on one channel still tries the rest and then gives back what it got, so
// "third" finds channels 1, 2 and 4 free in the quad case. A release frees what the owner holds
// even when it returns false for a channel it lacks. Renaming to an owner that already has a
// record keeps that owner's channels and drops those of the old name. Ready is no promise either:
// SDI 1 on the Kona 1 reports ready while the acquisition fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, AjaOwnership,
    ::testing::Values(
	OwnershipCase{"two_owners",
		      "KONA 5",
		      {{Step::Acquire, 0, "A", true},
		       {Step::Ready, 0, "B", false},
		       {Step::Ready, 0, "A", true},
		       {Step::Acquire, 0, "A", true}, /* again: idempotent */
		       {Step::Acquire, 0, "B", false},
		       {Step::Release, 0, "A", true},
		       {Step::Acquire, 0, "B", true},
		       {Step::Ready, 0, "A", false}}},
	OwnershipCase{"quad_with_a_channel_held_elsewhere",
		      "KONA 5",
		      {{Step::Acquire, 2, "other", true},
		       {Step::InReady, SDI1_4, "me", false},
		       {Step::AcquireIn, SDI1_4, "me", false},
		       {Step::Ready, 0, "third", true},
		       {Step::Ready, 1, "third", true},
		       {Step::Ready, 3, "third", true},
		       {Step::Ready, 2, "third", false}},
		      {"Source me acquired channel NTV2_CHANNEL1",
		       "Source me acquired channel NTV2_CHANNEL2",
		       "Source me could not acquire channel NTV2_CHANNEL3",
		       "Source me acquired channel NTV2_CHANNEL4"}},
	OwnershipCase{"release_what_is_not_held",
		      "KONA 5",
		      {{Step::Release, 0, "A", false},
		       {Step::Acquire, 0, "A", true},
		       {Step::Release, 1, "A", false},
		       {Step::Release, 0, "B", false},
		       {Step::Release, 0, "A", true},
		       {Step::Release, 0, "A", false}}},
	OwnershipCase{"rename",
		      "KONA 5",
		      {{Step::AcquireIn, SDI1_2, "old", true},
		       {Step::Rename, 0, "old", true, "new"},
		       {Step::Ready, 0, "new", true},
		       {Step::Ready, 1, "new", true},
		       {Step::Ready, 0, "old", false},
		       {Step::Ready, 1, "x", false},
		       {Step::Rename, 0, "old", false, "newer"},
		       {Step::Acquire, 3, "keep", true},
		       {Step::Rename, 0, "new", true, "keep"}, /* keep has a record: its own set */
		       {Step::Ready, 0, "x", true},
		       {Step::Ready, 3, "keep", true},
		       {Step::Ready, 3, "x", false}},
		      {"Source old acquired channel NTV2_CHANNEL1",
		       "Source old acquired channel NTV2_CHANNEL2"}},
	OwnershipCase{"partial_release_counts",
		      "KONA 5",
		      {{Step::Acquire, 0, "A", true},
		       {Step::ReleaseIn, SDI1_2, "A", false},
		       {Step::Ready, 0, "B", true},
		       {Step::AcquireIn, SDI1_2, "A", true},
		       {Step::ReleaseIn, SDI1_2, "A", true}},
		      {"Released Channel NTV2_CHANNEL1", "Source A acquired channel NTV2_CHANNEL1",
		       "Source A acquired channel NTV2_CHANNEL2", "Released Channel NTV2_CHANNEL1",
		       "Released Channel NTV2_CHANNEL2"}},
	OwnershipCase{"kona1_sdi1_always_ready",
		      "Kona 1",
		      {{Step::Acquire, 0, "other", true},
		       {Step::InReady, SDI1, "me", true},
		       {Step::OutReady, SDI1, "me", true},
		       {Step::AcquireIn, SDI1, "me", false}}},
	OwnershipCase{
	    "hdmi_monitor_output_uses_channel_4",
	    "KONA 5",
	    {{Step::Acquire, 0, "src", true},
	     {Step::OutReady, HDMI_OUT, "out", true},
	     {Step::AcquireOut, HDMI_OUT, "out", true},
	     {Step::Ready, 3, "src", false},
	     {Step::Ready, 0, "out", false},
	     {Step::OutReady, HDMI_OUT, "out2", false},
	     {Step::ReleaseOut, HDMI_OUT, "out", true},
	     {Step::Ready, 3, "src", true}},
	    {"Output out acquired channel NTV2_CHANNEL4", "Released Channel NTV2_CHANNEL4"}},
	OwnershipCase{"io4k_sdi5_uses_channel_4",
		      "Io4K",
		      {{Step::Acquire, 3, "src", true},
		       {Step::OutReady, SDI5, "out", false},
		       {Step::AcquireOut, SDI5, "out", false},
		       {Step::Release, 3, "src", true},
		       {Step::AcquireOut, SDI5, "out", true},
		       {Step::Ready, 4, "x", true},
		       {Step::Ready, 3, "x", false}},
		      {"Output out could not acquire channel NTV2_CHANNEL4",
		       "Output out acquired channel NTV2_CHANNEL4"}},
	OwnershipCase{"hdmi_out_without_monitor_uses_its_destination",
		      "KONA 3G",
		      {{Step::Acquire, 0, "src", true},
		       {Step::OutReady, HDMI_OUT, "out", false},
		       {Step::OutReady, SDI3, "out", true},
		       {Step::OutReady, 22, "out", false},
		       {Step::InReady, 22, "out", false},
		       {Step::InReady, HDMI_OUT, "out", false}}}));

TEST_F(AjaTest, AcquiringAndReleasingSwitchTheChannelsInterruptsAndEvents)
{
	CardEntryPtr entry = plug("KONA 5", "IRQ");
	ASSERT_TRUE(entry);
	// The entry knows only its scanner index, while the simulator's queries want the handle.
	int card = handle_at(entry->GetCardIndex());
	ASSERT_TRUE(entry->AcquireChannel(NTV2_CHANNEL2, NTV2_MODE_CAPTURE, "src"));
	ASSERT_TRUE(entry->AcquireChannel(NTV2_CHANNEL3, NTV2_MODE_DISPLAY, "out"));
	EXPECT_TRUE(ajasim::input_interrupt_enabled(card, NTV2_CHANNEL2));
	EXPECT_EQ(ajasim::input_subscriptions(card, NTV2_CHANNEL2), 1);
	// A capture must not switch on the output side of its channel.
	EXPECT_FALSE(ajasim::output_interrupt_enabled(card, NTV2_CHANNEL2));
	EXPECT_TRUE(ajasim::output_interrupt_enabled(card, NTV2_CHANNEL3));
	EXPECT_EQ(ajasim::output_subscriptions(card, NTV2_CHANNEL3), 1);

	/* A release of what the owner does not hold makes no kit call. */
	ajasim::clear_journal(card);
	// The first call names the wrong owner and the second a channel nobody holds; both have to
	// stop before reaching the card.
	EXPECT_FALSE(entry->ReleaseChannel(NTV2_CHANNEL2, NTV2_MODE_CAPTURE, "out"));
	EXPECT_FALSE(entry->ReleaseChannel(NTV2_CHANNEL4, NTV2_MODE_DISPLAY, "out"));
	EXPECT_TRUE(journal_texts(card).empty());

	EXPECT_TRUE(entry->ReleaseChannel(NTV2_CHANNEL2, NTV2_MODE_CAPTURE, "src"));
	EXPECT_TRUE(entry->ReleaseChannel(NTV2_CHANNEL3, NTV2_MODE_DISPLAY, "out"));
	// The mode decides which side is switched off, and the interrupt goes before its event
	// subscription. The two refused releases add nothing to this list.
	EXPECT_EQ(journal_texts(card),
		  (std::vector<std::string>{
		      "DisableInputInterrupt Ch2", "UnsubscribeInputVerticalEvent Ch2",
		      "DisableOutputInterrupt Ch3", "UnsubscribeOutputVerticalEvent Ch3"}));
	EXPECT_FALSE(ajasim::input_interrupt_enabled(card, NTV2_CHANNEL2));
	EXPECT_EQ(ajasim::output_subscriptions(card, NTV2_CHANNEL3), 0);
}

/* Lets n threads meet before each phase of a round. */
class Barrier
{
      public:
	explicit Barrier(int n) : n_(n) {}
	// Blocks until n threads have called it, then lets them all go and is ready for the next
	// meeting. The last one to arrive does not wait: it resets the count, moves the generation on
	// and wakes the others.
	void wait()
	{
		std::unique_lock<std::mutex> lock(mutex_);
		// Remembered under the lock, so the thread knows which meeting it belongs to.
		uint64_t gen = generation_;
		if (++waiting_ == n_) {
			waiting_ = 0;
			generation_++;
			cv_.notify_all();
			return;
		}
		// Waits for the generation and not for the count. A released thread may call wait() again
		// and raise the count before a slower one has woken, and the slower one would then miss
		// its release. The condition also absorbs spurious wake-ups.
		cv_.wait(lock, [&] { return gen != generation_; });
	}

      private:
	std::mutex mutex_;
	std::condition_variable cv_;
	int n_, waiting_ = 0;
	uint64_t generation_ = 0;
};

TEST_F(AjaTest, OwnersRacingForOneChannelGetOneOwnerPerRound)
{
	CardEntryPtr entry = plug("KONA 5", "RACE");
	ASSERT_TRUE(entry);
	constexpr int kThreads = 8, kRounds = 10000;
	Barrier barrier(kThreads);
	// Counts the successful acquisitions of each round. The loop below sets every counter to 0,
	// because a default-made atomic has no defined value before C++20.
	std::atomic<int> winners[kRounds];
	for (auto &w : winners)
		w = 0;
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		// t is copied because the loop goes on changing it. The rest is shared by reference and
		// outlives the threads, which are joined before the test ends.
		threads.emplace_back([&, t] {
			const std::string owner = "owner" + std::to_string(t);
			for (int round = 0; round < kRounds; round++) {
				// Lets all threads try at about the same moment, to make the calls overlap as much
				// as possible.
				barrier.wait();
				bool won =
				    entry->AcquireChannel(NTV2_CHANNEL1, NTV2_MODE_CAPTURE, owner);
				if (won)
					winners[round]++;
				// Holds the winner back until everyone has tried. Without this, a fast winner
				// could release the channel and a late thread could win it in the same round,
				// giving a count of 2. The release is done before the winner reaches the next
				// round's first barrier, so the channel is free again when that opens.
				barrier.wait();
				if (won)
					entry->ReleaseChannel(NTV2_CHANNEL1, NTV2_MODE_CAPTURE,
							      owner);
			}
		});
	}
	for (auto &t : threads)
		t.join();
	int bad = 0;
	// Counts rounds with no winner as well as rounds with several, and reports one total instead
	// of up to 10000 failures.
	for (int round = 0; round < kRounds; round++)
		bad += winners[round] != 1;
	EXPECT_EQ(bad, 0);
}

} // namespace
