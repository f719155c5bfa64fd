/* Captions: the caption triplets of a CDP in the frame's first ancillary packet reach the
 * source's caption callbacks with the frame's time; other first packets, an inactive
 * service and a count larger than the packet give none. */
#include "caption-packet.h"
#include "decklink-test.h"

#include "zub-source-audio.h"

#include <mutex>

namespace
{

constexpr int64_t kId = 31;
const char *const kModel = "DeckLink SDI 4K";

// receive appends under the mutex; the test reads seen without it, after the step has returned.
struct CaptionTap {
	std::mutex mutex;
	std::vector<std::pair<std::vector<uint8_t>, uint64_t>> seen;
	static void receive(void *param, zub_source_t *, const struct zub_source_cea708 *c)
	{
		auto *tap = static_cast<CaptionTap *>(param);
		std::lock_guard<std::mutex> lock(tap->mutex);
		// A triplet takes three bytes, so packets * 3 is the byte count: three packets give the
		// nine bytes of kTriplets. The bytes are copied, so the record does not depend on how long
		// the core keeps its buffer.
		tap->seen.push_back(
		    {std::vector<uint8_t>(c->data, c->data + c->packets * 3), c->timestamp});
	}
};

// Three triplets. The cases that pass 4 and 31 as the count claim more than this and must deliver
// nothing, not even the three that are there.
const std::vector<uint8_t> kTriplets = {0xfc, 0x94, 0x20, 0xfc, 0xc1, 0xc2, 0xfe, 0x01, 0x02};

} // namespace

class CaptionTest : public DeckLinkCoreTest
{
};

TEST_F(CaptionTest, OnlyAFirstCaptionPacketThatFitsReachesTheCore)
{
	const struct {
		const char *name;
		std::vector<DeckLinkSimAncillary> packets;
		bool delivered;
	} cases[] = {
	    {"a CDP", {{0x61, 0x01, caption_packet(kTriplets, false, true)}}, true},
	    {"a CDP with a time code", {{0x61, 0x01, caption_packet(kTriplets, true, true)}}, true},
	    {"a CDP after another packet",
	     {{0x41, 0x05, {1, 2, 3}}, {0x61, 0x01, caption_packet(kTriplets, false, true)}},
	     false},
	    {"another SDID", {{0x61, 0x02, caption_packet(kTriplets, false, true)}}, false},
	    {"an inactive caption service",
	     {{0x61, 0x01, caption_packet(kTriplets, false, false)}},
	     false},
	    {"a count beyond the packet",
	     {{0x61, 0x01, caption_packet(kTriplets, false, true, 31)}},
	     false},
	    {"a count of one more triplet",
	     {{0x61, 0x01, caption_packet(kTriplets, true, true, 4)}},
	     false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// The same card id is used in each case, so the loop ends by releasing the sources and
		// resetting the simulator.
		const int card = plug(capture_card(kModel, kId));
		decklink_sim_set_stepped(card, true);
		DeckLinkSimSignal signal;
		signal.ancillary = c.packets;
		decklink_sim_set_signal(card, signal);
		zub_source_t *source = make_input(capture_json(kId, kModel, 1));
		ASSERT_NE(source, nullptr);
		CaptionTap tap;
		// Added before the first step so that neither frame's captions are missed. The tap is
		// local to the iteration, so the callback has to be removed before it ends.
		zub_source_add_caption_callback(source, CaptionTap::receive, &tap);

		ASSERT_TRUE(decklink_sim_step(card, 2));
		if (c.delivered) {
			ASSERT_EQ(tap.seen.size(), 2u);
			EXPECT_EQ(tap.seen[0].first, kTriplets);
			// The second frame lies one period in: 1001 * 1000000000 / 60000 = 16683333 ns, with
			// the fraction cut off.
			EXPECT_EQ(tap.seen[1].second, 1001ull * 1000000000ull / 60000);
		} else {
			EXPECT_TRUE(tap.seen.empty());
		}
		// Both video frames must arrive in the refused cases too: unusable captions do not cost a
		// picture.
		EXPECT_EQ(drain(source).size(), 2u);
		zub_source_remove_caption_callback(source, CaptionTap::receive, &tap);
		release_sources();
		decklink_sim_reset();
	}
}
