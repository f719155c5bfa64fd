/* The delay filters: the asynchronous queue through its filter_video slot with the
 * parent's frames, and the GPU delay's ring of render targets. */
#include "filter-test.h"

#include "delay-filter-internal.h"
#include "zub-source-internal.h"

namespace
{

class DelayFilterTest : public FilterTest
{
      protected:
	/* A frame as the parent would hand it to a filter. */
	static struct zub_source_frame *frame_at(uint64_t ms)
	{
		auto *frame = static_cast<struct zub_source_frame *>(
		    bzalloc(sizeof(struct zub_source_frame)));
		frame->timestamp = ms * 1000000ULL;
		frame->refs = 1;
		return frame;
	}

	static size_t queued(const struct async_delay_data *f)
	{
		return f->frames.size / sizeof(struct zub_source_frame *);
	}
};

TEST_F(DelayFilterTest, AsyncDelayHoldsFramesForTheInterval)
{
	struct step {
		uint64_t ms;   /* timestamp of the incoming frame */
		int returned;  /* index of the frame let out, or -1 */
		size_t queued; /* frames held afterwards */
	};
	const struct {
		const char *settings;
		std::vector<step> steps;
	} cases[] = {
	    /* No delay: every frame goes out at once. */
	    {"{\"delay_ms\": 0}", {{0, 0, 0}, {33, 1, 0}, {66, 2, 0}}},
	    /* 100 ms: held until the newest is 100 ms younger than the oldest, then one out
	     * for each one in. */
	    {"{\"delay_ms\": 100}",
	     {{0, -1, 1}, {50, -1, 2}, {100, 0, 2}, {150, 1, 2}, {200, 2, 2}}},
	    /* A timestamp going back starts over. */
	    {"{\"delay_ms\": 100}", {{500, -1, 1}, {600, 0, 1}, {100, -1, 1}, {150, -1, 2}}},
	    /* A jump of more than a second starts over. */
	    {"{\"delay_ms\": 100}", {{0, -1, 1}, {100, 0, 1}, {1101, -1, 1}, {1201, 2, 1}}},
	};
	for (const auto &c : cases) {
		zub_source_t *source = async_source();
		zub_source_t *filter = add_filter(source, "async_delay_filter", c.settings);
		ASSERT_NE(filter, nullptr);
		auto *f = instance<async_delay_data>(filter);
		std::vector<struct zub_source_frame *> frames;
		for (size_t i = 0; i < c.steps.size(); i++) {
			frames.push_back(frame_at(c.steps[i].ms));
			struct zub_source_frame *out = filter->info.filter_video(f, frames.back());
			const int want = c.steps[i].returned;
			EXPECT_EQ(out, want < 0 ? nullptr : frames[(size_t)want])
			    << c.settings << " step " << i;
			EXPECT_EQ(queued(f), c.steps[i].queued) << c.settings << " step " << i;
			zub_source_release_frame(nullptr, out);
		}
		zub_source_filter_remove(source, filter);
	}
}

TEST_F(DelayFilterTest, AsyncDelayUpdatesStartOver)
{
	ASSERT_TRUE(start_video());
	zub_source_t *source = async_source();
	zub_source_t *filter = add_filter(source, "async_delay_filter", "{\"delay_ms\": 200}");
	ASSERT_NE(filter, nullptr);
	auto *f = instance<async_delay_data>(filter);
	for (uint64_t ms = 0; ms < 150; ms += 50)
		EXPECT_EQ(filter->info.filter_video(f, frame_at(ms)), nullptr);
	EXPECT_EQ(queued(f), 3u);

	/* A lower delay hands the held frames back at once. */
	Settings lower("{\"delay_ms\": 100}");
	zub_source_update(filter, lower);
	tick(source);
	EXPECT_EQ(queued(f), 0u);
	EXPECT_EQ(f->interval, 100000000u);

	for (uint64_t ms = 150; ms < 250; ms += 50)
		EXPECT_EQ(filter->info.filter_video(f, frame_at(ms)), nullptr);
	EXPECT_EQ(queued(f), 2u);

	/* An equal or higher one empties the queue with the next frame. */
	Settings higher("{\"delay_ms\": 300}");
	zub_source_update(filter, higher);
	tick(source);
	EXPECT_EQ(queued(f), 2u);
	EXPECT_EQ(filter->info.filter_video(f, frame_at(250)), nullptr);
	EXPECT_EQ(queued(f), 1u);

	/* Removing the filter hands back what it holds. */
	zub_source_filter_remove(source, filter);
}

TEST_F(DelayFilterTest, GpuDelayRingSize)
{
	ASSERT_TRUE(start_video(64, 36, 30));
	const struct {
		const char *settings;
		size_t targets;
	} cases[] = {
	    {"{\"delay_ms\": 100}", 3},
	    {"{\"delay_ms\": 20}", 0},
	    {"{\"delay_ms\": 500}", 15},
	    {"{}", 0},
	};
	for (const auto &c : cases) {
		zub_source_t *source = picture_source(64, 36);
		zub_source_t *filter = add_filter(source, "gpu_delay", c.settings);
		ASSERT_NE(filter, nullptr);
		tick(source);
		auto *f = instance<gpu_delay_data>(filter);
		EXPECT_EQ(f->interval, 33333333u) << c.settings;
		EXPECT_EQ(f->frames.size / sizeof(gs_texrender_t *), c.targets) << c.settings;
	}
}

/* With three targets the picture drawn was rendered two frames earlier; before that
 * nothing is drawn. */
TEST_F(DelayFilterTest, GpuDelayShowsFramesTwoFramesLate)
{
	ASSERT_TRUE(start_video(16, 16, 30));
	const char *const colours[] = {"red", "green", "blue", "white", "yellow"};
	std::vector<Picture> pictures;
	for (const char *colour : colours)
		pictures.push_back(
		    make_picture(std::string("color=c=") + colour + ":size=16x16", 16, 16));

	zub_source_t *source = picture_source(16, 16, pictures[0]);
	ASSERT_NE(add_filter(source, "gpu_delay", "{\"delay_ms\": 100}"), nullptr);
	for (size_t i = 0; i < pictures.size(); i++) {
		set_picture(source, pictures[i]);
		tick(source);
		const Picture out = render(source, 16, 16);
		ASSERT_EQ(out.cx, 16u);
		if (i < 2)
			EXPECT_EQ(out.at(8, 8)[3], 0) << "frame " << i;
		else
			EXPECT_EQ(memcmp(out.at(8, 8), pictures[i - 2].at(8, 8), 4), 0)
			    << "frame " << i;
	}
}

} // namespace
