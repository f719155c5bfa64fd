/* The mask, blend and sharpness filters: the image's fit, the colour, reloading a changed
 * file on the tick, GIF animation on an injected clock, only the offered effect files, an
 * alpha mask drawn on Mesa, and sharpening at the size of a scaled source. */
#include "filter-test.h"

#include "mask-filter-internal.h"
#include "peer-process.h"

#include <dlfcn.h>
#include <sys/time.h>
#include <utime.h>

namespace
{

// Time in nanoseconds that test_clock reports. It moves only where a test moves it, so the GIF
// case does not depend on real time.
uint64_t clock_ns = 0;

uint64_t test_clock(void)
{
	return clock_ns;
}

class MaskFilterTest : public FilterTest
{
      protected:
	void SetUp() override
	{
		FilterTest::SetUp();
		// The setter is found by name in the loaded module rather than linked. The check for null
		// comes before the call, so a missing symbol ends the test instead of crashing it.
		auto set_clock = reinterpret_cast<void (*)(uint64_t(*)(void))>(
		    dlsym(zub_get_module_lib(module), "av_filters_set_clock"));
		ASSERT_NE(set_clock, nullptr);
		// Set before the clock is installed, so each case starts from one second and not from a
		// value an earlier case in this process left behind.
		clock_ns = 1000000000ULL;
		set_clock(test_clock);
	}

      public:
	// Lets ffmpeg draw a single frame of a lavfi graph into a file in the test's folder. A
	// function that returns a value cannot use ASSERT, so a failed run is recorded but the path is
	// still returned.
	std::string png(const std::string &name, const std::string &graph)
	{
		EXPECT_TRUE(peer::run({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
				       graph, "-frames:v", "1", path(name)})
				.ok());
		return path(name);
	}

	/* Sets the file's modification time `seconds` after the epoch. */
	static void set_mtime(const std::string &file, time_t seconds)
	{
		struct utimbuf times = {seconds, seconds};
		ASSERT_EQ(utime(file.c_str(), &times), 0);
	}

	// `more` is pasted in straight after the image path, so it must be empty or begin with a comma
	// and hold valid JSON members. Nothing is escaped: the path must hold no quotes or
	// backslashes.
	std::string settings(const std::string &file, const std::string &more = "")
	{
		return "{\"image_path\": \"" + file + "\"" + more + "}";
	}
};

TEST(MaskFit, CentresTheImageKeepingItsAspect)
{
	// The factors take a position in the source, 0 to 1, to one in the image as position x mul +
	// add. A 1000x500 image fits 1920x1080 at full width as 1920x960, so mul.y is 1080 / 960 =
	// 1.125 and add.y is -60 / 960 = -0.0625, 60 being the band left above. The 500x1000 image
	// fits by height as 540x1080, leaving 690 at each side.
	const struct {
		float sw, sh, tw, th;
		float mul_x, mul_y, add_x, add_y;
	} cases[] = {
	    {1920, 1080, 1000, 500, 1.0f, 1.125f, 0.0f, -0.0625f},
	    {1920, 1080, 500, 1000, 1920.0f / 540.0f, 1.0f, -690.0f / 540.0f, 0.0f},
	    {1920, 1080, 1920, 1080, 1.0f, 1.0f, 0.0f, 0.0f},
	};
	for (const auto &c : cases) {
		struct vec2 mul, add;
		mask_fit(c.sw, c.sh, c.tw, c.th, &mul, &add);
		EXPECT_NEAR(mul.x, c.mul_x, 1e-5) << c.tw << "x" << c.th;
		EXPECT_NEAR(mul.y, c.mul_y, 1e-5) << c.tw << "x" << c.th;
		EXPECT_NEAR(add.x, c.add_x, 1e-5) << c.tw << "x" << c.th;
		EXPECT_NEAR(add.y, c.add_y, 1e-5) << c.tw << "x" << c.th;
	}
}

TEST_F(MaskFilterTest, ColourOpacityAndOfferedTypes)
{
	ASSERT_TRUE(start_video());
	const std::string image = png("m.png", "color=c=white:size=16x16");
	// The two versions read their settings differently. The first takes opacity in percent, so 50
	// gives 0.5, while the second takes 0.25 as it stands. 8421504 is 0x808080, 128 in each
	// channel: the first version keeps 128 / 255, the second holds the sRGB-decoded linear value
	// 0.2158605. Rows without an opacity expect 1.
	const struct {
		const char *id;
		std::string more;
		float channel, opacity;
		bool effect;
	} cases[] = {
	    {"mask_filter", ", \"opacity\": 50", 1.0f, 0.5f, true},
	    {"mask_filter_v2", ", \"color\": 8421504, \"opacity\": 0.25", 0.2158605f, 0.25f, true},
	    {"mask_filter", ", \"color\": 8421504", 128.0f / 255.0f, 1.0f, true},
	    {"mask_filter_v2", ", \"type\": \"blend_sub_filter.effect\"", 1.0f, 1.0f, true},
	    /* Only the five offered files: no other effect of the folder, no path. */
	    {"mask_filter_v2", ", \"type\": \"crop_filter.effect\"", 1.0f, 1.0f, false},
	    {"mask_filter_v2", ", \"type\": \"../av-filters/data/blend_add_filter.effect\"", 1.0f,
	     1.0f, false},
	    {"mask_filter_v2",
	     ", \"type\": \"" + std::string(AV_FILTERS_DATA) + "/blend_add_filter.effect\"", 1.0f,
	     1.0f, false},
	};
	zub_source_t *source = picture_source(16, 16);
	for (const auto &c : cases) {
		zub_source_t *filter = add_filter(source, c.id, settings(image, c.more));
		ASSERT_NE(filter, nullptr);
		tick(source);
		auto *f = instance<mask_filter_data>(filter);
		EXPECT_NEAR(f->color.x, c.channel, 1e-6) << c.id << c.more;
		EXPECT_NEAR(f->color.w, c.opacity, 1e-6) << c.id << c.more;
		EXPECT_EQ(f->effect != nullptr, c.effect) << c.id << c.more;
		// Taken off again, so each row runs with a single filter on the shared source.
		zub_source_filter_remove(source, filter);
	}
}

TEST_F(MaskFilterTest, UnknownTypePassesTheSourceThrough)
{
	ASSERT_TRUE(start_video());
	const Picture input = make_picture("testsrc2=size=64x36", 64, 36);
	// Black and as large as the source, so a mask that took its weight from the image's colour
	// would show against the input.
	const std::string image = png("black.png", "color=c=black:size=64x36");
	zub_source_t *source = picture_source(64, 36, input);
	ASSERT_NE(add_filter(source, "mask_filter_v2",
			     settings(image, ", \"type\": \"../../../etc/passwd\"")),
		  nullptr);
	tick(source);
	EXPECT_EQ(psnr_rgb(render(source, 64, 36), input), 99.0);
}

TEST_F(MaskFilterTest, ChangedFileReloadsWithinASecond)
{
	ASSERT_TRUE(start_video());
	const std::string file = path("mask.png");
	// The two widths differ so that image.cx tells which file is loaded.
	png("small.png", "color=c=white:size=32x32");
	png("large.png", "color=c=white:size=48x48");
	std::filesystem::copy_file(path("small.png"), file);
	set_mtime(file, 1000000);

	zub_source_t *source = picture_source(64, 36);
	zub_source_t *filter = add_filter(source, "mask_filter_v2", settings(file));
	ASSERT_NE(filter, nullptr);
	tick(source, 0.0f);
	auto *f = instance<mask_filter_data>(filter);
	ASSERT_EQ(f->image.cx, 32u);

	std::filesystem::copy_file(path("large.png"), file,
				   std::filesystem::copy_options::overwrite_existing);
	// Set after the copy, because writing stamps the file with the current time. The fixed times
	// differ by a million seconds, so the change shows in the modification time however quickly
	// the two copies follow each other.
	set_mtime(file, 2000000);
	const struct {
		float seconds;
		uint32_t cx;
	} steps[] = {{0.5f, 32}, {0.4f, 32}, {0.2f, 48}, {0.5f, 48}};
	// The ticks add up to 0.5, 0.9, 1.1 and 1.6 seconds. The old image has to stay until the sum
	// passes one second in the third step, and the fourth shows that the new one is kept.
	for (const auto &s : steps) {
		tick(source, s.seconds);
		EXPECT_EQ(f->image.cx, s.cx) << "after " << s.seconds;
	}

	/* A deleted file fails its check and leaves nothing to mask with. */
	std::filesystem::remove(file);
	// A whole second in one tick makes the next check due, however much of the interval had
	// already passed.
	tick(source, 1.0f);
	EXPECT_EQ(f->target, nullptr);
	EXPECT_FALSE(f->image.loaded);
}

TEST_F(MaskFilterTest, GifFramesAdvance)
{
	ASSERT_TRUE(start_video());
	const std::string gif = path("anim.gif");
	// Three frames at 10 per second give 100 ms each, a loop of 300 ms.
	ASSERT_TRUE(peer::run({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
			       "testsrc2=size=32x32:rate=10", "-frames:v", "3", gif})
			.ok());
	zub_source_t *source = picture_source(32, 32);
	zub_source_t *filter = add_filter(source, "mask_filter_v2", settings(gif));
	ASSERT_NE(filter, nullptr);
	tick(source, 0.0f);
	auto *f = instance<mask_filter_data>(filter);
	ASSERT_TRUE(f->image.is_animated_gif);
	const int first = f->image.cur_frame;
	// 150 ms falls inside the second frame, which lasts from 100 to 200 ms, and is too short for
	// the loop to come round to the first again. The injected clock and the tick's seconds advance
	// by the same amount.
	clock_ns += 150000000ULL;
	tick(source, 0.15f);
	EXPECT_NE(f->image.cur_frame, first);
	EXPECT_NE(f->target, nullptr);
}

TEST_F(MaskFilterTest, AlphaMaskFromAPicture)
{
	ASSERT_TRUE(start_video());
	const Picture input = make_picture("testsrc2=size=64x36", 64, 36);
	// The image is white throughout and differs only in alpha: 255 in columns 0 to 31, 0 from
	// column 32 on. Any difference between the halves therefore comes from alpha and not from
	// colour.
	const std::string mask =
	    png("alpha.png", "color=c=white:size=64x36,format=rgba,geq=r=255:g=255:b=255:"
			     "a='if(lt(X,32),255,0)'");
	zub_source_t *source = picture_source(64, 36, input);
	ASSERT_NE(add_filter(source, "mask_filter_v2",
			     settings(mask, ", \"type\": \"mask_alpha_filter.effect\"")),
		  nullptr);
	tick(source);
	const Picture out = render(source, 64, 36);
	ASSERT_EQ(out.cx, 64u);
	// Columns 10 and 50 lie well away from the edge at 32, and the rows sample top, middle and
	// bottom. On the left all four bytes must equal the input; on the right only alpha is checked.
	for (uint32_t y : {2u, 18u, 33u}) {
		EXPECT_EQ(out.at(10, y)[3], 255) << y;
		EXPECT_EQ(memcmp(out.at(10, y), input.at(10, y), 4), 0) << y;
		EXPECT_EQ(out.at(50, y)[3], 0) << y;
	}
}

TEST_F(MaskFilterTest, SharpnessUsesTheScaledSize)
{
	ASSERT_TRUE(start_video());
	const Picture input = make_picture("testsrc2=size=64x36", 64, 36);
	zub_source_t *source = picture_source(64, 36, input);
	// Added before the sharpness filter, which therefore has to work at 32x18 and not at the
	// source's own 64x36.
	ASSERT_NE(add_filter(source, "scale_filter", "{\"resolution\": \"32x18\"}"), nullptr);
	zub_source_t *sharp = add_filter(source, "sharpness_filter_v2", "{\"sharpness\": 0.0}");
	ASSERT_NE(sharp, nullptr);
	tick(source);
	const Picture plain = render(source, 32, 18);
	// Read while the filter is still attached; f must not be used after the removal below.
	auto *f = instance<sharpness_filter_data>(sharp);
	EXPECT_EQ(f->texture_width, 32u);
	EXPECT_EQ(f->texture_height, 18u);

	/* Strength 0 changes nothing; a strong one does. */
	zub_source_filter_remove(source, sharp);
	const Picture scaled = render(source, 32, 18);
	// A lower bound and not equality, which leaves room for small rounding differences from the
	// extra pass.
	EXPECT_GE(psnr_rgb(plain, scaled), 45.0);
	// This time the first version's id, compared with the same picture without sharpening.
	ASSERT_NE(add_filter(source, "sharpness_filter", "{\"sharpness\": 1.0}"), nullptr);
	tick(source);
	EXPECT_LT(psnr_rgb(render(source, 32, 18), scaled), 40.0);
}

} // namespace
