/* Raw frames whose read-back fails: the OpenGL module is made to fail its stagings (its test
 * hook), on the path that converts on the CPU after read-back and on the one that converts
 * with the shaders before it.  Every frame delivered meanwhile is the last good picture
 * (or black before the first one), never what the failed staging left in its buffer; the
 * failures are counted and logged once per run of them. */
#include "video-core-fixture.h"
#include "time-scale.h"
#include "zub-render-failures.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>

namespace
{

/* Every frame it receives, whole (the planes of a 4:2:0 picture). */
struct all_frames_sink {
	std::mutex mutex;
	std::condition_variable cv;
	std::vector<std::vector<std::vector<uint8_t>>> frames;
	uint32_t row_bytes[3] = {}, rows[3] = {};

	static void receive(void *param, struct video_data *data)
	{
		all_frames_sink *self = static_cast<all_frames_sink *>(param);
		std::vector<std::vector<uint8_t>> planes;
		for (int p = 0; p < 3 && self->row_bytes[p]; p++) {
			std::vector<uint8_t> plane;
			for (uint32_t y = 0; y < self->rows[p]; y++) {
				const uint8_t *row = data->data[p] + (size_t)y * data->linesize[p];
				plane.insert(plane.end(), row, row + self->row_bytes[p]);
			}
			planes.push_back(std::move(plane));
		}
		std::lock_guard<std::mutex> lock(self->mutex);
		self->frames.push_back(std::move(planes));
		self->cv.notify_all();
	}

	bool wait_for(size_t n)
	{
		std::unique_lock<std::mutex> lock(mutex);
		return cv.wait_for(lock, scaled(std::chrono::seconds(20)),
				   [&] { return frames.size() >= n; });
	}

	size_t size()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return frames.size();
	}
};

/* The test build's control of its stage fault, from the copy of the module the core loaded
 * (by its first video reset). */
void (*fail_stagings())(uint32_t)
{
	std::string path = TAVI_GFX_OPENGL_MODULE;
	path.replace(path.rfind(".dll"), 4, ".so");
	void *module = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
	EXPECT_NE(module, nullptr) << path;
	return module ? reinterpret_cast<void (*)(uint32_t)>(dlsym(module, "gl_test_fail_stagings"))
		      : nullptr;
}

struct yuv {
	int y, u, v;
};

/* Rec. 709 studio-range YUV of a straight RGB colour (black is 16, 128, 128). */
yuv rec709(const solid_fill &c)
{
	const double kr = 0.2126, kb = 0.0722;
	const double y = kr * c.r + (1.0 - kr - kb) * c.g + kb * c.b;
	return {(int)std::lround(16.0 + y * 219.0),
		(int)std::lround(128.0 + (c.b - y) / (2.0 * (1.0 - kb)) * 224.0),
		(int)std::lround(128.0 + (c.r - y) / (2.0 * (1.0 - kr)) * 224.0)};
}

/* Whether an NV12 picture is one flat colour, within two steps of each value. */
bool flat(const std::vector<std::vector<uint8_t>> &planes, yuv c)
{
	const int y = c.y, u = c.u, v = c.v;
	for (uint8_t b : planes[0])
		if (std::abs(b - y) > 2)
			return false;
	for (size_t i = 0; i < planes[1].size(); i++)
		if (std::abs(planes[1][i] - (i % 2 ? v : u)) > 2)
			return false;
	return true;
}

const char *const kRunStart = "A rendered frame could not be read back from the GPU: the "
			      "output repeats the last good picture until rendering recovers";

struct path_case {
	const char *name;
	bool software; /* llvmpipe taken as a software rasteriser: NV12 converted on the CPU */
};

} // namespace

TEST_F(video_core_test, FramesWhoseReadBackFailsRepeatTheLastGoodPicture)
{
	solid_fill fill;
	zub_add_main_render_callback(solid_fill::draw, &fill);
	for (const path_case &c : {path_case{"CPU conversion", true},
				   path_case{"GPU conversion", false}}) {
		SCOPED_TRACE(c.name);
		fill.r = 0.8f, fill.g = 0.3f, fill.b = 0.1f;
		const yuv orange = rec709(fill);
		struct zub_video_info ovi = small_video();
		zub->video.software_rasterizer = c.software;
		ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
		EXPECT_EQ(zub->video.cpu_conversion, c.software);
		void (*fail)(uint32_t) = fail_stagings();
		ASSERT_NE(fail, nullptr);

		all_frames_sink sink;
		sink.row_bytes[0] = sink.row_bytes[1] = 64;
		sink.rows[0] = 36;
		sink.rows[1] = 18;
		log.clear();
		const uint32_t failed_before = zub_get_failed_render_frames();
		ASSERT_TRUE(zub_add_raw_video_callback(nullptr, all_frames_sink::receive, &sink));
		ASSERT_TRUE(sink.wait_for(4));

		/* The canvas turns blue in the same frame as the read-backs start to fail: the
		 * graphics thread draws no frame while the test holds the context. */
		zub_enter_graphics();
		fill.r = 0.1f, fill.g = 0.6f, fill.b = 0.9f;
		const yuv blue = rec709(fill);
		fail(UINT32_MAX);
		const size_t good = sink.size();
		const uint32_t skipped_before = video_output_get_skipped_frames(zub_get_video());
		zub_leave_graphics();
		ASSERT_TRUE(sink.wait_for(good + 12));

		zub_enter_graphics();
		fail(0);
		const size_t failing_end = sink.size();
		const uint32_t skipped =
		    video_output_get_skipped_frames(zub_get_video()) - skipped_before;
		zub_leave_graphics();
		/* Then the picture of the moment: orange until the blue one comes through, after
		 * the frames still in flight when the failures ended (more of them when the
		 * machine is slow). */
		size_t recovered_at = 0;
		for (size_t more = 6; !recovered_at && more <= 60; more += 6) {
			ASSERT_TRUE(sink.wait_for(failing_end + more));
			std::lock_guard<std::mutex> lock(sink.mutex);
			for (size_t i = failing_end; i < sink.frames.size() && !recovered_at; i++)
				if (sink.frames[i] != sink.frames[good - 1])
					recovered_at = i;
		}
		zub_remove_raw_video_callback(all_frames_sink::receive, &sink);

		std::lock_guard<std::mutex> lock(sink.mutex);
		const auto &last_good = sink.frames[good - 1];
		ASSERT_TRUE(flat(last_good, orange)) << "the orange frame before the failures";
		for (size_t i = good; i < failing_end; i++)
			EXPECT_EQ(sink.frames[i], last_good) << "frame " << i << " while failing";
		ASSERT_NE(recovered_at, 0u) << "the picture did not come back within 60 frames";
		for (size_t i = recovered_at; i < sink.frames.size(); i++)
			EXPECT_TRUE(flat(sink.frames[i], blue)) << "frame " << i;

		/* Frames that the raw output still held when the failures began came out in the
		 * window as well, and so did those in flight when they ended: the count is at
		 * most the repeated frames, with those the output skipped meanwhile (a busy
		 * machine makes the video thread fall behind). */
		const uint32_t failed = zub_get_failed_render_frames() - failed_before;
		EXPECT_GE(failed, 1u);
		EXPECT_LE(failed, recovered_at - good + 2 + skipped);
		std::vector<std::string> errors = log.texts_at(LOG_ERROR);
		EXPECT_EQ(std::count(errors.begin(), errors.end(), kRunStart), 1)
		    << "the run is logged once, not per frame";
		std::vector<std::string> infos = log.texts_at(LOG_INFO);
		const std::string recovered_line = "Rendered frames are read back again after ";
		EXPECT_EQ(std::count_if(infos.begin(), infos.end(),
					[&](const std::string &line) {
						return line.rfind(recovered_line, 0) == 0;
					}),
			  1);
	}
	zub_remove_main_render_callback(solid_fill::draw, &fill);
}

TEST_F(video_core_test, FramesWhoseReadBackFailsBeforeAnyGoodOneAreBlack)
{
	solid_fill fill;
	fill.r = 0.8f, fill.g = 0.3f, fill.b = 0.1f;
	zub_add_main_render_callback(solid_fill::draw, &fill);

	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	void (*fail)(uint32_t) = fail_stagings();
	ASSERT_NE(fail, nullptr);
	fail(UINT32_MAX);
	all_frames_sink sink;
	sink.row_bytes[0] = sink.row_bytes[1] = 64;
	sink.rows[0] = 36;
	sink.rows[1] = 18;
	ASSERT_TRUE(zub_add_raw_video_callback(nullptr, all_frames_sink::receive, &sink));
	ASSERT_TRUE(sink.wait_for(6));
	zub_remove_raw_video_callback(all_frames_sink::receive, &sink);
	fail(0);
	zub_remove_main_render_callback(solid_fill::draw, &fill);

	std::lock_guard<std::mutex> lock(sink.mutex);
	for (size_t i = 0; i < sink.frames.size(); i++)
		EXPECT_TRUE(flat(sink.frames[i], yuv{16, 128, 128})) << "frame " << i << " is not black";
}
