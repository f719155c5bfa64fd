/* Raw frames out of the graphics thread: a solid canvas converted into each output format
 * and read back byte by byte, frame times on the interval grid, lagged cycles counted, the
 * raw user count, and silent mixes of the raw audio output. */
#include "video-core-fixture.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{

// Resets video with small canvases, draws on them through main render callbacks and checks what
// raw callbacks receive. The expected bytes come from a separate floating-point conversion, or,
// for the CPU path, from the shaders' own output for the same picture. Sinks live on the test's
// stack and are filled from outside the test's thread, so each test waits on a sink, removes the
// callback and then reads the frames under the sink's mutex. Some tests also look into the core's
// video state to see which conversion path or texture a reset chose.
struct yuv {
	int y, u, v;
};

/* Studio-range or full-range YUV of a straight RGB colour. */
yuv to_yuv(double r, double g, double b, double kr, double kb, bool full)
{
	// The three weights add up to one, so grey has no colour difference. The divisors below bring
	// both differences into -0.5 to 0.5: for pure blue y is kb, and pb becomes (1 - kb) / (2 (1 -
	// kb)) = 0.5.
	double kg = 1.0 - kr - kb;
	double y = kr * r + kg * g + kb * b;
	double pb = (b - y) / (2.0 * (1.0 - kb));
	double pr = (r - y) / (2.0 * (1.0 - kr));
	if (full)
		return {(int)std::lround(y * 255.0), (int)std::lround(128.0 + pb * 255.0),
			(int)std::lround(128.0 + pr * 255.0)};
	// Studio range puts luma in 16 to 235 and chroma in 16 to 240 around 128. Pure red with the
	// 709 weights gives y = 16 + 0.2126 * 219 = 63, u = 102 and v = 240.
	return {(int)std::lround(16.0 + y * 219.0), (int)std::lround(128.0 + pb * 224.0),
		(int)std::lround(128.0 + pr * 224.0)};
}

struct format_case {
	const char *name;
	enum video_format format;
	enum video_colorspace cs;
	enum video_range_type range;
	// The two RGBA rows differ in this flag alone and must yield the same bytes.
	bool gpu_conversion;
};

const format_case kFormats[] = {
    {"NV12 709 partial", VIDEO_FORMAT_NV12, VIDEO_CS_709, VIDEO_RANGE_PARTIAL, true},
    {"I420 709 partial", VIDEO_FORMAT_I420, VIDEO_CS_709, VIDEO_RANGE_PARTIAL, true},
    {"I444 601 full", VIDEO_FORMAT_I444, VIDEO_CS_601, VIDEO_RANGE_FULL, true},
    {"RGBA", VIDEO_FORMAT_RGBA, VIDEO_CS_709, VIDEO_RANGE_FULL, true},
    {"RGBA without conversion", VIDEO_FORMAT_RGBA, VIDEO_CS_709, VIDEO_RANGE_FULL, false},
};

/* Bytes of the first pixel of each plane that the format should carry. */
std::vector<std::vector<int>> expected_pixels(const format_case &c, const solid_fill &fill)
{
	if (c.format == VIDEO_FORMAT_RGBA)
		return {{(int)std::lround(fill.r * 255), (int)std::lround(fill.g * 255),
			 (int)std::lround(fill.b * 255), 255}};
	// Range follows from the colour space here, 601 meaning full and the rest 709 partial, which
	// holds for the YUV rows of kFormats. A row with another pairing needs its own case, as
	// c.range is not looked at.
	yuv v = c.cs == VIDEO_CS_601 ? to_yuv(fill.r, fill.g, fill.b, 0.299, 0.114, true)
				     : to_yuv(fill.r, fill.g, fill.b, 0.2126, 0.0722, false);
	// NV12 interleaves U and V, so its second plane has two bytes to check where the planar
	// formats have one in each of two planes.
	if (c.format == VIDEO_FORMAT_NV12)
		return {{v.y}, {v.u, v.v}};
	return {{v.y}, {v.u}, {v.v}};
}

} // namespace

TEST_F(video_core_test, SolidCanvasArrivesInEachOutputFormat)
{
	// Three unequal channels make swapped planes or channels show up. In NV12 709 partial this
	// colour is expected as luma 102 and the chroma pair 93, 186.
	solid_fill fill;
	fill.r = 0.8f;
	fill.g = 0.3f;
	fill.b = 0.1f;
	zub_add_main_render_callback(solid_fill::draw, &fill);

	for (const format_case &c : kFormats) {
		SCOPED_TRACE(c.name);
		struct zub_video_info ovi = small_video(64, 36, c.format);
		ovi.colorspace = c.cs;
		ovi.range = c.range;
		ovi.gpu_conversion = c.gpu_conversion;
		ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);

		std::vector<std::vector<int>> want = expected_pixels(c, fill);
		frame_sink sink;
		// The sink is told as many bytes per row as there are expected values, which is how far
		// the comparison below indexes into each plane.
		for (size_t p = 0; p < want.size(); p++)
			sink.row_bytes[p] = (uint32_t)want[p].size();
		ASSERT_TRUE(zub_add_raw_video_callback(nullptr, frame_sink::receive, &sink));
		// Four frames are awaited but the last one alone is compared, so the first frames after a
		// reset are not judged.
		ASSERT_TRUE(sink.wait_for(4));
		zub_remove_raw_video_callback(frame_sink::receive, &sink);

		// Declared after the sink, so the lock is released before the sink and its mutex are
		// destroyed at the end of the round.
		std::lock_guard<std::mutex> lock(sink.mutex);
		const frame_sink::frame &last = sink.frames.back();
		ASSERT_EQ(last.planes.size(), want.size());
		for (size_t p = 0; p < want.size(); p++)
			for (size_t i = 0; i < want[p].size(); i++)
				EXPECT_NEAR(last.planes[p][i], want[p][i], 2)
				    << "plane " << p << " byte " << i;
	}
	zub_remove_main_render_callback(solid_fill::draw, &fill);
}

TEST_F(video_core_test, FramesFollowTheIntervalAndLaggedCyclesAreCounted)
{
	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);

	/* One cycle that takes two and a half intervals. */
	struct slow_cycle {
		std::atomic<int> calls{0};
		static void draw(void *param, uint32_t, uint32_t)
		{
			slow_cycle *self = static_cast<slow_cycle *>(param);
			// The fifth call alone sleeps, which puts the stall inside the twelve frames awaited,
			// with ordinary cycles on both sides.
			if (++self->calls == 5)
				std::this_thread::sleep_for(std::chrono::microseconds(41667));
		}
	} slow;

	frame_sink sink;
	// The counters are compared with their values from before the stall, so earlier cycles do not
	// matter.
	uint32_t lagged_before = zub_get_lagged_frames();
	uint32_t total_before = zub_get_total_frames();
	ASSERT_TRUE(zub_add_raw_video_callback(nullptr, frame_sink::receive, &sink));
	zub_add_main_render_callback(slow_cycle::draw, &slow);
	ASSERT_TRUE(sink.wait_for(12));
	zub_remove_main_render_callback(slow_cycle::draw, &slow);
	zub_remove_raw_video_callback(frame_sink::receive, &sink);

	uint64_t interval = zub_get_frame_interval_ns();
	// One second divided by 60, cut to whole nanoseconds.
	EXPECT_EQ(interval, 16666666u);
	EXPECT_GE(zub_get_lagged_frames(), lagged_before + 1);
	EXPECT_GE(zub_get_total_frames(), total_before + 12);

	std::lock_guard<std::mutex> lock(sink.mutex);
	// A step may span several intervals after the slow cycle, so it has to be a multiple, not
	// equal: 33333332 passes as two. The strict comparison is needed too, since a repeated
	// timestamp would give a step of 0 and pass the remainder check.
	for (size_t i = 1; i < sink.frames.size(); i++) {
		uint64_t step = sink.frames[i].timestamp - sink.frames[i - 1].timestamp;
		EXPECT_GT(sink.frames[i].timestamp, sink.frames[i - 1].timestamp);
		EXPECT_EQ(step % interval, 0u) << "frame " << i;
	}
}

TEST_F(video_core_test, RawUserCountFollowsAddAndRemove)
{
	/* The count goes up even when there is no output to connect to. */
	frame_sink sink;
	EXPECT_FALSE(zub_add_raw_video_callback(nullptr, frame_sink::receive, &sink));
	EXPECT_TRUE(zub_video_active());
	// The failed add was counted, so it needs its own remove to bring the count back down.
	zub_remove_raw_video_callback(frame_sink::receive, &sink);
	EXPECT_FALSE(zub_video_active());

	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	frame_sink other;
	ASSERT_TRUE(zub_connect_raw_video(zub_get_video(), nullptr, frame_sink::receive, &sink));
	ASSERT_TRUE(zub_add_raw_video_callback(nullptr, frame_sink::receive, &other));
	/* The same pair twice is refused by the output but still counted. */
	EXPECT_FALSE(zub_add_raw_video_callback(nullptr, frame_sink::receive, &other));
	// The receiver was added twice, so after this first remove one count is left and video stays
	// active. The second remove finds no connected pair any more but must still lower the count.
	zub_remove_raw_video_callback(frame_sink::receive, &other);
	zub_disconnect_raw_video(zub_get_video(), frame_sink::receive, &sink);
	EXPECT_TRUE(zub_video_active());
	zub_remove_raw_video_callback(frame_sink::receive, &other);
	EXPECT_FALSE(zub_video_active());
	EXPECT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
}

TEST_F(video_core_test, RawAudioReceiversGetSilentPeriods)
{
	struct audio_sink {
		std::mutex mutex;
		std::condition_variable cv;
		int blocks = 0;
		bool silent = true;
		uint32_t frames = 0;

		static void receive(void *param, size_t mix, struct audio_data *data)
		{
			audio_sink *self = static_cast<audio_sink *>(param);
			std::lock_guard<std::mutex> lock(self->mutex);
			// Each channel has its own array of floats. One sample other than zero clears the flag
			// for good.
			for (int ch = 0; ch < 2; ch++) {
				const float *s = reinterpret_cast<const float *>(data->data[ch]);
				for (uint32_t i = 0; i < data->frames; i++)
					self->silent = self->silent && s[i] == 0.0f;
			}
			self->frames = data->frames;
			// The comparison adds one for mix 1 and nothing for others, so the wait below cannot
			// be satisfied by blocks of another mix.
			self->blocks += mix == 1;
			self->cv.notify_all();
		}
	} sink;

	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));
	ASSERT_TRUE(zub_add_raw_audio_callback(1, nullptr, audio_sink::receive, &sink));
	{
		// The inner scope releases the mutex before the callback is removed. The receiver takes
		// the same mutex, so holding it across the removal could leave the two waiting for each
		// other.
		std::unique_lock<std::mutex> lock(sink.mutex);
		ASSERT_TRUE(sink.cv.wait_for(lock, std::chrono::seconds(10),
					     [&] { return sink.blocks >= 3; }));
	}
	zub_remove_raw_audio_callback(1, audio_sink::receive, &sink);
	EXPECT_TRUE(sink.silent);
	EXPECT_EQ(sink.frames, 1024u);
	// A mix index far out of range has to be refused.
	EXPECT_FALSE(zub_add_raw_audio_callback(99, nullptr, audio_sink::receive, &sink));
}

TEST_F(video_core_test, TenBitFramesCarryStudioBlackInTheirWordLayout)
{
	/* Black in studio range is code 64 of 1023: I010 keeps codes in the low bits of each
	 * 16-bit word, P010 in the high bits. */
	struct ten_bit_case {
		enum video_format format;
		// The expected luma word as stored: 64 for I010, and 64 << 6 = 4096 for P010, whose ten
		// bits sit at the top of the word.
		int black;
	};
	const ten_bit_case cases[] = {{VIDEO_FORMAT_I010, 64}, {VIDEO_FORMAT_P010, 64 << 6}};
	solid_fill fill; /* opaque black */
	zub_add_main_render_callback(solid_fill::draw, &fill);
	for (const ten_bit_case &c : cases) {
		SCOPED_TRACE(get_video_format_name(c.format));
		struct zub_video_info ovi = small_video(64, 36, c.format);
		ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
		frame_sink sink;
		sink.row_bytes[0] = 2;
		// The second plane of P010 holds U and V side by side, two bytes each, while I010 has a
		// plane for each.
		sink.row_bytes[1] = c.format == VIDEO_FORMAT_P010 ? 4 : 2;
		ASSERT_TRUE(zub_add_raw_video_callback(nullptr, frame_sink::receive, &sink));
		ASSERT_TRUE(sink.wait_for(4));
		zub_remove_raw_video_callback(frame_sink::receive, &sink);

		std::lock_guard<std::mutex> lock(sink.mutex);
		const frame_sink::frame &last = sink.frames.back();
		EXPECT_GE(last.linesize[0], 128u); /* 64 two-byte samples */
		// Samples are put together low byte first: 4096 arrives as the bytes 0x00, 0x10.
		int y = last.planes[0][0] | last.planes[0][1] << 8;
		int u = last.planes[1][0] | last.planes[1][1] << 8;
		// The tolerances scale with the word layout. Luma may be off by two codes, which is 2 in
		// I010 and 128 in P010. Neutral chroma is code 512, eight times black, and may be off by
		// 16 codes.
		EXPECT_NEAR(y, c.black, c.black / 32);
		EXPECT_NEAR(u, c.black * 8, c.black / 4);
	}
	zub_remove_main_render_callback(solid_fill::draw, &fill);
}

namespace
{

/* Draws a picture with colour gradients, hard edges and fine chroma detail, made on first
 * use in the graphics thread. */
struct pattern_draw {
	static const uint32_t cx = 160, cy = 90;
	// Created by draw() and kept for later frames and resets; the test destroys it once the
	// callback is gone.
	gs_texture_t *texture = nullptr;

	static void draw(void *param, uint32_t w, uint32_t h)
	{
		pattern_draw *self = static_cast<pattern_draw *>(param);
		if (!self->texture) {
			std::vector<uint8_t> pixels(cx * cy * 4);
			for (uint32_t y = 0; y < cy; y++) {
				for (uint32_t x = 0; x < cx; x++) {
					uint8_t *p = &pixels[(y * cx + x) * 4];
					// Dividing by the last index makes the ramp reach both ends: x = 0 gives 0 and
					// x = 159 gives 255.
					p[0] = (uint8_t)(x * 255 / (cx - 1));
					p[1] = (uint8_t)(y * 255 / (cy - 1));
					// Blue forms a chequerboard of 8x8 squares, which puts hard edges in both
					// directions.
					p[2] = (x / 8 + y / 8) % 2 ? 230 : 20;
					p[3] = 255;
					// In the right quarter every third pixel along a row changes colour, finer
					// than the two-pixel chroma grid, so differences in chroma filtering become
					// visible.
					if (x >= 120 &&
					    ((x + y) % 3 == 0)) /* fine red and green lines */
						p[0] = 250, p[1] = 10;
				}
			}
			const uint8_t *levels[] = {pixels.data()};
			self->texture = gs_texture_create(cx, cy, GS_RGBA, 1, levels, 0);
		}
		gs_effect_t *effect = zub_get_base_effect(ZUB_EFFECT_DEFAULT);
		gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), self->texture);
		gs_blend_state_push();
		// Without blending the picture replaces what is on the canvas instead of mixing with it.
		gs_enable_blending(false);
		// The sprite is stretched to the canvas, so the same 160x90 picture also serves the 36x22
		// and 4x2 cases.
		while (gs_effect_loop(effect, "Draw"))
			gs_draw_sprite(self->texture, 0, w, h);
		gs_blend_state_pop();
	}
};

/* Keeps every plane of the last frame it receives whole. */
struct whole_frame_sink {
	std::mutex mutex;
	std::condition_variable cv;
	size_t count = 0;
	std::vector<std::vector<uint8_t>> planes;
	// To be filled in before the sink is connected, as receive() reads them for each frame. The
	// first plane with zero row bytes ends the list, so NV12 yields two planes.
	uint32_t row_bytes[3] = {}, rows[3] = {};

	static void receive(void *param, struct video_data *data)
	{
		whole_frame_sink *self = static_cast<whole_frame_sink *>(param);
		std::lock_guard<std::mutex> lock(self->mutex);
		self->planes.clear();
		for (int p = 0; p < 3 && self->row_bytes[p]; p++) {
			std::vector<uint8_t> plane;
			for (uint32_t y = 0; y < self->rows[p]; y++) {
				// Rows are copied one by one without the padding that linesize may add, so planes
				// from two resets can be compared byte for byte.
				const uint8_t *row = data->data[p] + (size_t)y * data->linesize[p];
				plane.insert(plane.end(), row, row + self->row_bytes[p]);
			}
			self->planes.push_back(std::move(plane));
		}
		self->count++;
		self->cv.notify_all();
	}

	bool wait_for(size_t n)
	{
		std::unique_lock<std::mutex> lock(mutex);
		// The count is tested before waiting, so frames that arrived earlier are not missed. After
		// 20 seconds without enough frames the result is false.
		return cv.wait_for(lock, std::chrono::seconds(20), [&] { return count >= n; });
	}
};

// Peak signal-to-noise ratio in decibels of two planes, which must have the same size and not be
// empty. Identical planes have no error to divide by and get 99. The limit of 45 used below allows
// a mean squared error of about 2.
double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
	double sum = 0;
	for (size_t i = 0; i < a.size(); i++)
		sum += (double)(a[i] - b[i]) * (a[i] - b[i]);
	double mse = sum / (double)a.size();
	return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

/* The planes of the fourth frame of a reset with the device taken as software or not. */
std::vector<std::vector<uint8_t>> converted_frame(struct zub_video_info ovi, bool software,
						  bool *cpu_conversion)
{
	// Set ahead of the reset, which picks the conversion path from it. The value stays in the
	// core's state after this function returns.
	zub->video.software_rasterizer = software;
	EXPECT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	*cpu_conversion = zub->video.cpu_conversion;

	uint32_t w = ovi.output_width, h = ovi.output_height;
	whole_frame_sink sink;
	sink.row_bytes[0] = w;
	sink.rows[0] = h;
	if (ovi.output_format == VIDEO_FORMAT_NV12) {
		sink.row_bytes[1] = w;
		sink.rows[1] = h / 2;
	} else {
		sink.row_bytes[1] = sink.row_bytes[2] = w / 2;
		sink.rows[1] = sink.rows[2] = h / 2;
	}
	EXPECT_TRUE(zub_add_raw_video_callback(nullptr, whole_frame_sink::receive, &sink));
	EXPECT_TRUE(sink.wait_for(4));
	zub_remove_raw_video_callback(whole_frame_sink::receive, &sink);
	// The planes are copied into the result while the lock is held, before the sink goes away.
	std::lock_guard<std::mutex> lock(sink.mutex);
	return sink.planes;
}

} // namespace

TEST_F(video_core_test, SoftwareRasteriserConvertsOnTheCpuAsCloseAsTheShaders)
{
	/* The tests draw on Mesa's llvmpipe, which the OpenGL module reports as software. */
	struct zub_video_info first = small_video();
	ASSERT_EQ(zub_reset_video(&first), ZUB_VIDEO_SUCCESS);
	// Checked before converted_frame() overwrites the flag, so this is the device's own answer.
	EXPECT_TRUE(zub->video.software_rasterizer);
	EXPECT_TRUE(log.has(LOG_INFO, "The graphics device is a software rasteriser"));
	/* The backend still answers as OpenGL: the question is its own export. */
	zub_enter_graphics();
	EXPECT_STREQ(gs_get_device_name(), "OpenGL");
	zub_leave_graphics();

	pattern_draw pattern;
	zub_add_main_render_callback(pattern_draw::draw, &pattern);
	struct conversion_case {
		const char *name;
		enum video_format format;
		enum video_colorspace cs;
		enum video_range_type range;
	};
	const conversion_case cases[] = {
	    {"NV12 709 partial", VIDEO_FORMAT_NV12, VIDEO_CS_709, VIDEO_RANGE_PARTIAL},
	    {"I420 601 full", VIDEO_FORMAT_I420, VIDEO_CS_601, VIDEO_RANGE_FULL},
	    {"NV12 sRGB partial", VIDEO_FORMAT_NV12, VIDEO_CS_SRGB, VIDEO_RANGE_PARTIAL},
	};
	/* The pattern's size, and sizes whose rows end inside a group of eight pixels. */
	const std::pair<uint32_t, uint32_t> sizes[] = {
	    {pattern_draw::cx, pattern_draw::cy}, {36, 22}, {4, 2}};
	for (const auto &size : sizes)
		for (const conversion_case &c : cases) {
			SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.first) + "x" +
				     std::to_string(size.second));
			struct zub_video_info ovi = small_video(size.first, size.second, c.format);
			ovi.colorspace = c.cs;
			ovi.range = c.range;
			// Both start at the opposite of what is expected, so a value that was not filled in
			// would fail the checks.
			bool gpu_cpu = true, cpu_cpu = false;
			// The same settings run through the shaders first and the CPU second, and the two
			// results are compared with each other.
			auto gpu = converted_frame(ovi, false, &gpu_cpu);
			auto cpu = converted_frame(ovi, true, &cpu_cpu);
			EXPECT_FALSE(gpu_cpu);
			EXPECT_TRUE(cpu_cpu);
			ASSERT_EQ(gpu.size(), cpu.size());
			ASSERT_FALSE(gpu.empty());
			for (size_t p = 0; p < gpu.size(); p++) {
				ASSERT_EQ(gpu[p].size(), cpu[p].size());
				EXPECT_GE(psnr(gpu[p], cpu[p]), 45.0) << "plane " << p;
			}
		}
	zub_remove_main_render_callback(pattern_draw::draw, &pattern);

	/* Formats the CPU conversion does not take stay on the shaders. */
	const enum video_format gpu_only[] = {VIDEO_FORMAT_I444, VIDEO_FORMAT_I010,
					      VIDEO_FORMAT_P010, VIDEO_FORMAT_RGBA};
	// The last converted_frame() call left the device marked as software, so it is the format that
	// keeps these on the shaders.
	for (enum video_format format : gpu_only) {
		struct zub_video_info ovi = small_video(64, 36, format);
		ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
		EXPECT_FALSE(zub->video.cpu_conversion) << get_video_format_name(format);
	}
	/* So does a frame of an odd height (widths are whole groups of four). */
	struct zub_video_info odd = small_video(64, 37);
	ASSERT_EQ(zub_reset_video(&odd), ZUB_VIDEO_SUCCESS);
	EXPECT_FALSE(zub->video.cpu_conversion);
	/* So does a frame scaled to its output size. */
	struct zub_video_info scaled = small_video(80, 44);
	scaled.output_width = 64;
	scaled.output_height = 36;
	ASSERT_EQ(zub_reset_video(&scaled), ZUB_VIDEO_SUCCESS);
	EXPECT_FALSE(zub->video.cpu_conversion);

	// Graphics calls from the test's thread need the context entered. The callback was removed
	// above, so no frame draws with the texture any more.
	zub_enter_graphics();
	gs_texture_destroy(pattern.texture);
	zub_leave_graphics();
}

TEST_F(video_core_test, OutputTextureOnlyWhereTheOutputIsDrawnIntoIt)
{
	/* A YUV output of the base size is converted from the main texture itself. */
	struct texture_case {
		const char *name;
		uint32_t base_w, base_h, out_w, out_h;
		enum video_format format;
		// False where the YUV shaders read the main texture directly; true for scaled output, for
		// RGBA and for the width of 66.
		bool has_output_texture;
	};
	const texture_case cases[] = {
	    {"NV12 of the base size", 64, 36, 64, 36, VIDEO_FORMAT_NV12, false},
	    {"I444 of the base size", 64, 36, 64, 36, VIDEO_FORMAT_I444, false},
	    {"NV12 scaled", 80, 44, 64, 36, VIDEO_FORMAT_NV12, true},
	    {"RGBA of the base size", 64, 36, 64, 36, VIDEO_FORMAT_RGBA, true},
	    {"base width not a multiple of four", 66, 36, 66, 36, VIDEO_FORMAT_NV12, true},
	};
	solid_fill fill;
	fill.r = 1.0f;
	zub_add_main_render_callback(solid_fill::draw, &fill);
	for (const texture_case &c : cases) {
		SCOPED_TRACE(c.name);
		struct zub_video_info ovi = small_video(c.base_w, c.base_h, c.format);
		ovi.output_width = c.out_w;
		ovi.output_height = c.out_h;
		ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
		EXPECT_EQ(zub->video.output_texture != nullptr, c.has_output_texture);
		/* Frames come either way, red all over. */
		frame_sink sink;
		// One byte per row is enough here: red for RGBA, luma for the YUV formats.
		sink.row_bytes[0] = 1;
		ASSERT_TRUE(zub_add_raw_video_callback(nullptr, frame_sink::receive, &sink));
		ASSERT_TRUE(sink.wait_for(3));
		zub_remove_raw_video_callback(frame_sink::receive, &sink);
		std::lock_guard<std::mutex> lock(sink.mutex);
		const int first = sink.frames.back().planes[0][0];
		// Full red is close to 255 in RGBA, while its studio-range luma is 63.
		if (c.format == VIDEO_FORMAT_RGBA)
			EXPECT_GE(first, 250);
		else
			EXPECT_NEAR(first, to_yuv(1, 0, 0, 0.2126, 0.0722, false).y, 2);
	}
	zub_remove_main_render_callback(solid_fill::draw, &fill);
}
