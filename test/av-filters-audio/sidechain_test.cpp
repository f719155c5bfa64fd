/* The compressor's side chain: look-up by name on the tick with an injected clock,
 * detaching, and what the envelope sees when the side chain delivers too little. */
#include "compressor-internal.h"
#include "filter-harness.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{

// Drives the compressor filter through the harness against fake sources and a fake clock, and
// reads its instance data to see what it holds. Nothing runs by itself: a test calls tick() to let
// the filter look up its side chain, calls deliver() to push samples into the callbacks it
// registered, then filters a block and looks at the result. The clock, audio format and source
// list are global, so the fixture sets them up and tears them down around each test.
constexpr uint64_t kSecond = 1000000000ULL;

class Sidechain : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		fake_audio_set(48000, SPEAKERS_STEREO);
		fake_now_ns = 100 * kSecond;
		compressor_set_clock(fake_clock);
	}
	void TearDown() override
	{
		compressor_set_clock(nullptr);
		fake_sources_clear();
		fake_audio_close();
	}
	/* One graphics frame later. */
	static void tick(FilterHarness &f)
	{
		fake_now_ns += 1000000;
		f.info.video_tick(f.data, 0.016f);
	}
	static SettingsFn named(const char *name)
	{
		return [name](zub_data_t *s) { zub_data_set_string(s, "sidechain_source", name); };
	}
	/* Hands a block of the given level to every capture callback of the source. */
	static void deliver(zub_source_t *src, float level, uint32_t frames, bool muted = false)
	{
		Block b(2, frames, 0, [&](size_t, uint32_t) { return level; });
		// The planes point into b, so they are valid only until this function returns.
		struct audio_data ad = {};
		for (size_t c = 0; c < 2; c++)
			ad.data[c] = b.audio.data[c];
		ad.frames = frames;
		for (auto &cb : src->captures)
			cb.first(cb.second, src, &ad, muted);
	}
};

TEST_F(Sidechain, SourceCreatedLaterIsFoundWithinThreeSeconds)
{
	FilterHarness f(compressor_filter, named("mic"));
	auto *cd = f.as<compressor_data>();

	tick(f); /* looked up at once: not there yet */
	EXPECT_EQ(cd->weak_sidechain, nullptr);

	zub_source_t *mic = fake_source_add("mic");
	const struct {
		uint64_t advance_ns;
		bool attached;
	} steps[] = {{kSecond, false}, {kSecond, false}, {kSecond + 1, true}};
	// tick() adds 1 ms itself, so these ticks come 1.001 s, 2.002 s and just over 3.003 s after
	// the first look-up; the source already exists at the first two, yet is not attached until
	// three seconds have passed.
	for (const auto &s : steps) {
		fake_now_ns += s.advance_ns;
		tick(f);
		EXPECT_EQ(cd->weak_sidechain != nullptr, s.attached) << fake_now_ns;
	}
	EXPECT_EQ(mic->captures.size(), 1u);
	EXPECT_EQ(mic->refs, 1) << "the look-up reference is released";

	/* Attached: further ticks do nothing. */
	fake_now_ns += 10 * kSecond;
	tick(f);
	EXPECT_EQ(mic->captures.size(), 1u);
}

TEST_F(Sidechain, NoneDetachesAtOnce)
{
	zub_source_t *mic = fake_source_add("mic");
	FilterHarness f(compressor_filter, named("mic"));
	tick(f);
	ASSERT_EQ(mic->captures.size(), 1u);
	ASSERT_EQ(fake_weak_live(), 1);

	// No tick follows, so the update itself has to drop the callback and the weak reference.
	f.update(named("none"));
	EXPECT_TRUE(mic->captures.empty());
	EXPECT_EQ(fake_weak_live(), 0);
	EXPECT_EQ(f.as<compressor_data>()->sidechain_name, nullptr);
	EXPECT_EQ(mic->refs, 1);
}

TEST_F(Sidechain, RenamingMovesToTheNewSourceAndDestroyDetaches)
{
	zub_source_t *a = fake_source_add("a");
	zub_source_t *b = fake_source_add("b");
	{
		// The harness ends with this block, so the checks after it see what destroying the filter
		// leaves behind.
		FilterHarness f(compressor_filter, named("a"));
		tick(f);
		ASSERT_EQ(a->captures.size(), 1u);
		f.update(named("b"));
		EXPECT_TRUE(a->captures.empty());
		tick(f); /* the new name is looked up at the next tick */
		EXPECT_EQ(b->captures.size(), 1u);
	}
	EXPECT_TRUE(b->captures.empty());
	EXPECT_EQ(fake_weak_live(), 0);
}

TEST_F(Sidechain, EnvelopeFollowsSidechainAndFallsSilentWhenItStarves)
{
	zub_source_t *mic = fake_source_add("mic");
	FilterHarness f(compressor_filter, named("mic"));
	tick(f);

	const struct {
		const char *what;
		float sidechain_level; /* < 0: nothing delivered */
		bool muted;
		bool compressed;
	} cases[] = {
	    {"loud side chain", 1.0f, false, true},
	    {"starved", -1.0f, false, false},
	    {"loud again", 1.0f, false, true},
	    {"muted", 1.0f, true, false},
	};
	// The cases share one filter and run in order, so each starts from the envelope the one before
	// left; twenty blocks of 480 frames give it 0.2 s.
	for (const auto &c : cases) {
		/* Let the carried envelope settle on this case's input first. */
		for (int k = 0; k < 20; k++) {
			if (c.sidechain_level >= 0.0f)
				deliver(mic, c.sidechain_level, 480, c.muted);
			Block quiet(2, 480, 0, [](size_t, uint32_t) { return 0.05f; });
			f.filter(&quiet.audio);
			if (k == 19) {
				// The input is 0.05 throughout, so an output below 0.01 has to come from the side
				// chain's level; with a starved or muted side chain the block passes unchanged.
				const float out = quiet.planes[0][479];
				if (c.compressed)
					EXPECT_LT(out, 0.05f * 0.2f) << c.what;
				else
					EXPECT_NEAR(out, 0.05f, 1e-4f) << c.what;
			}
		}
	}
}

TEST_F(Sidechain, QueueIsTrimmedWhenSidechainRunsAhead)
{
	zub_source_t *mic = fake_source_add("mic");
	FilterHarness f(compressor_filter, named("mic"));
	tick(f);
	auto *cd = f.as<compressor_data>();
	for (int k = 0; k < 50; k++)
		deliver(mic, 0.5f, 480);
	// Nothing is filtered here, so 50 untrimmed blocks would leave 96000 bytes per channel; the
	// limit is three blocks, 5760 bytes.
	EXPECT_LE(cd->sidechain_data[0].size, 3 * 480 * sizeof(float));
	EXPECT_EQ(cd->sidechain_data[0].size, cd->sidechain_data[1].size);
}

TEST_F(Sidechain, FormListsAudioSourcesExceptTheParent)
{
	zub_source_t *parent = fake_source_add("music");
	fake_source_add("mic");
	fake_source_add("camera", ZUB_SOURCE_VIDEO);
	FilterHarness f(compressor_filter);
	f.source.parent = parent;

	zub_properties_t *props = f.info.get_properties(f.data);
	zub_property_t *list = zub_properties_get(props, "sidechain_source");
	ASSERT_NE(list, nullptr);
	// These are "none" and "mic": music is left out as the parent, camera as a video source.
	ASSERT_EQ(zub_property_list_item_count(list), 2u);
	EXPECT_STREQ(zub_property_list_item_string(list, 0), "none");
	EXPECT_STREQ(zub_property_list_item_name(list, 0), "None");
	EXPECT_STREQ(zub_property_list_item_string(list, 1), "mic");
	zub_properties_destroy(props);
}

} // namespace
