// Deinterlacing through the graphics thread: an interlaced picture made by ffmpeg (top
// field light, bottom field dark) is pushed twice, as a still pair, into a source in each
// mode and field order; the first rendered picture is due its first field, later ones
// their second.  Each mode must pick its own effect and show the fields it stands for.
#include "async-render-fixture.h"

namespace
{

constexpr int kLight = 214; /* studio luma 200 in full range */
constexpr int kDark = 51;   /* studio luma 60 */

/* What the lines of a picture show. */
enum class shows { light, dark, weave, mixed };

const char *name_of(shows s)
{
	switch (s) {
	case shows::light:
		return "light";
	case shows::dark:
		return "dark";
	case shows::weave:
		return "weave";
	case shows::mixed:
		return "mixed";
	}
	return "?";
}

/* Mean of the red channel over the middle columns of the even and of the odd lines. */
void line_means(const std::vector<uint8_t> &picture, uint32_t w, uint32_t h, double &even,
		double &odd)
{
	double sums[2] = {0, 0};
	int counts[2] = {0, 0};
	for (uint32_t y = 2; y + 2 < h; y++)
		for (uint32_t x = w / 4; x < 3 * w / 4; x++) {
			sums[y % 2] += picture[((size_t)y * w + x) * 4];
			counts[y % 2]++;
		}
	even = sums[0] / counts[0];
	odd = sums[1] / counts[1];
}

bool near(double v, int want)
{
	return std::fabs(v - want) <= 8.0;
}

/* How a picture looks, or a description of it when it fits none of the kinds. */
std::string classify(const std::vector<uint8_t> &picture, uint32_t w, uint32_t h)
{
	double even, odd;
	line_means(picture, w, h, even, odd);
	if (near(even, kLight) && near(odd, kLight))
		return name_of(shows::light);
	if (near(even, kDark) && near(odd, kDark))
		return name_of(shows::dark);
	if (near(even, kLight) && near(odd, kDark))
		return name_of(shows::weave);
	if (std::fabs(even - odd) < 8.0 && even > kDark + 20 && even < kLight - 20)
		return name_of(shows::mixed);
	return "even " + std::to_string(even) + " odd " + std::to_string(odd);
}

/* Pushes a frame twice, one frame interval apart, stamped with the current time. */
struct pair_push {
	zub_source_t *source;
	struct zub_source_frame frame;

	static void run(void *param)
	{
		pair_push *self = static_cast<pair_push *>(param);
		self->frame.timestamp = os_gettime_ns();
		zub_source_output_video(self->source, &self->frame);
		self->frame.timestamp += 33333333;
		zub_source_output_video(self->source, &self->frame);
	}
};

} // namespace

TEST_F(async_render_test, EachModeDrawsItsFieldsInFieldOrder)
{
	const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
	const std::string raw = dir + "/fields.yuv420p";
	ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=" + size + ":r=1", "-vf",
			    "format=yuv420p,geq=lum='if(mod(Y\\,2)\\,60\\,200)':cb=128:cr=128",
			    "-frames:v", "1", "-f", "rawvideo", raw}));
	const std::vector<uint8_t> bytes = read_file(raw);
	ASSERT_EQ(bytes.size(), (size_t)kWidth * kHeight * 3 / 2);

	async_test::owned_frame frame(VIDEO_FORMAT_I420, kWidth, kHeight);
	const uint8_t *at = bytes.data();
	for (int p = 0; p < 3; p++) {
		const uint32_t row = p ? kWidth / 2 : kWidth, rows = p ? kHeight / 2 : kHeight;
		for (uint32_t y = 0; y < rows; y++, at += row)
			memcpy(frame.frame.data[p] + (size_t)y * frame.frame.linesize[p], at, row);
	}

	struct mode_case {
		enum zub_deinterlace_mode mode;
		enum zub_deinterlace_field_order order;
		shows first, later;
	} cases[] = {
	    {ZUB_DEINTERLACE_MODE_DISCARD, ZUB_DEINTERLACE_FIELD_ORDER_TOP, shows::light,
	     shows::light},
	    {ZUB_DEINTERLACE_MODE_DISCARD, ZUB_DEINTERLACE_FIELD_ORDER_BOTTOM, shows::dark,
	     shows::dark},
	    {ZUB_DEINTERLACE_MODE_RETRO, ZUB_DEINTERLACE_FIELD_ORDER_TOP, shows::light,
	     shows::dark},
	    {ZUB_DEINTERLACE_MODE_RETRO, ZUB_DEINTERLACE_FIELD_ORDER_BOTTOM, shows::dark,
	     shows::light},
	    {ZUB_DEINTERLACE_MODE_BLEND, ZUB_DEINTERLACE_FIELD_ORDER_TOP, shows::mixed,
	     shows::mixed},
	    {ZUB_DEINTERLACE_MODE_BLEND_2X, ZUB_DEINTERLACE_FIELD_ORDER_TOP, shows::mixed,
	     shows::mixed},
	    {ZUB_DEINTERLACE_MODE_LINEAR, ZUB_DEINTERLACE_FIELD_ORDER_TOP, shows::light,
	     shows::light},
	    {ZUB_DEINTERLACE_MODE_LINEAR, ZUB_DEINTERLACE_FIELD_ORDER_BOTTOM, shows::dark,
	     shows::dark},
	    {ZUB_DEINTERLACE_MODE_LINEAR_2X, ZUB_DEINTERLACE_FIELD_ORDER_TOP, shows::light,
	     shows::dark},
	    /* A still pair keeps both fields. */
	    {ZUB_DEINTERLACE_MODE_YADIF, ZUB_DEINTERLACE_FIELD_ORDER_TOP, shows::weave,
	     shows::weave},
	    {ZUB_DEINTERLACE_MODE_YADIF_2X, ZUB_DEINTERLACE_FIELD_ORDER_TOP, shows::weave,
	     shows::weave},
	};

	for (const mode_case &c : cases) {
		SCOPED_TRACE("mode " + std::to_string(c.mode) + " order " +
			     std::to_string(c.order));
		new_source();
		zub_source_set_deinterlace_mode(source, c.mode);
		zub_source_set_deinterlace_field_order(source, c.order);
		EXPECT_EQ(source->async_video.deinterlace_effect,
			  zub->video.deinterlace_effects[c.mode - 1]);
		EXPECT_NE(source->async_video.deinterlace_effect, nullptr);

		/* Pictures of the last source may still be on their way. */
		clear_picture();

		/* The same picture twice, one frame apart: a still pair, pushed between two
		 * ticks so that the first tick sees both. */
		const size_t before = sink.count();
		pair_push push = {source, frame.frame};
		zub_queue_task(ZUB_TASK_GRAPHICS, pair_push::run, &push, true);

		/* The later field is due from the third picture on; a loaded machine's late
		 * ticks can show the second frame's first field there, and a late graphics
		 * thread has the output repeat its last picture for each frame it missed, so
		 * the later field may come up to two seconds' pictures after. */
		const std::vector<uint8_t> first = sink.wait_for(before, true);
		ASSERT_FALSE(first.empty());
		EXPECT_EQ(classify(first, kWidth, kHeight), name_of(c.first));
		std::string later;
		for (size_t nth = 3; nth < 60 && later != name_of(c.later); nth++) {
			const std::vector<uint8_t> picture = sink.wait_for(before, true, nth);
			ASSERT_FALSE(picture.empty());
			later = classify(picture, kWidth, kHeight);
		}
		EXPECT_EQ(later, name_of(c.later));
	}
}

TEST_F(async_render_test, DisablingDeinterlacingDrawsTheFrameAsItIs)
{
	/* The previous-frame textures come and go with the mode; switching between modes
	 * keeps them. */
	async_test::owned_frame frame(VIDEO_FORMAT_I420, kWidth, kHeight);
	memset(frame.frame.data[0], 200, frame.frame.linesize[0] * kHeight);
	memset(frame.frame.data[1], 128, frame.frame.linesize[1] * kHeight / 2);
	memset(frame.frame.data[2], 128, frame.frame.linesize[2] * kHeight / 2);
	ASSERT_FALSE(show(frame.frame).empty());
	EXPECT_EQ(source->async_video.prev_textures[0], nullptr);

	/* The first previous texture exists in every layout (a plane for the shaders, the
	 * picture where the CPU converts). */
	zub_source_set_deinterlace_mode(source, ZUB_DEINTERLACE_MODE_BLEND);
	gs_texture_t *prev = source->async_video.prev_textures[0];
	EXPECT_NE(prev, nullptr);
	zub_source_set_deinterlace_mode(source, ZUB_DEINTERLACE_MODE_YADIF);
	EXPECT_EQ(source->async_video.prev_textures[0], prev);
	EXPECT_EQ(zub_source_get_deinterlace_mode(source), ZUB_DEINTERLACE_MODE_YADIF);

	zub_source_set_deinterlace_mode(source, ZUB_DEINTERLACE_MODE_DISABLE);
	EXPECT_EQ(source->async_video.prev_texrender, nullptr);
	EXPECT_EQ(source->async_video.prev_textures[0], nullptr);
	const std::vector<uint8_t> picture = show(frame.frame);
	ASSERT_FALSE(picture.empty());
	EXPECT_EQ(classify(picture, kWidth, kHeight), name_of(shows::light));
}
