// The stinger over a real file played by the FFmpeg media plug-in: the switch's length and
// transition point measured from the file, and the video playing while the switch runs.
#include "scene-transitions-test.h"

#include "peer-process.h"
#include "stinger.h"
#include "zub-module.h"
#include "zub-source-media.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace
{

/* Waits, within a bound, until ready() holds; the media plug-in opens files on its own
 * threads. */
template <typename F> bool eventually(F ready)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (!ready()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return true;
}

} // namespace

TEST_F(SceneTransitionsTest, StingerMeasuresARealFileThroughTheMediaPlugin)
{
	zub_module_t *media_module = nullptr;
	ASSERT_EQ(zub_open_module(&media_module, FFMPEG_MEDIA_MODULE, FFMPEG_MEDIA_DATA), 0);
	ASSERT_TRUE(zub_init_module(media_module));

	char folder[] = "/tmp/tavi-stinger-XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	const std::string file = std::string(folder) + "/stinger.mp4";
	/* 2 s at 10 fps: 20 frames. */
	peer::Result made = peer::run({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
				       "testsrc2=size=64x36:rate=10", "-t", "2", "-pix_fmt",
				       "yuv420p", "-c:v", "libx264", file});
	ASSERT_TRUE(made.ok()) << made.output;

	zub_source_t *a = color("a", 32, 32, RED);
	zub_source_t *b = color("b", 32, 32, BLUE);
	const std::string settings =
	    "{\"path\":\"" + file + "\",\"tp_type\":1,\"transition_point\":5}";
	zub_source_t *tr = transition("zub_stinger_transition", settings.c_str());
	zub_source_video_tick(tr, 0.0f);
	auto *s = static_cast<stinger_info *>(zub_obj_get_data(tr));
	ASSERT_NE(s->media_source, nullptr) << "the media plug-in made the stinger's source";
	/* The engine opens the file on its own thread; the duration and the frame count
	 * are both known only once it has. */
	auto frames = [&] {
		calldata_t cd = {0};
		proc_handler_call(zub_source_get_proc_handler(s->media_source), "get_nb_frames",
				  &cd);
		const long long n = calldata_int(&cd, "num_frames");
		calldata_free(&cd);
		return n;
	};
	ASSERT_TRUE(eventually([&] {
		return zub_source_media_get_duration(s->media_source) > 0 && frames() > 0;
	}));

	zub_source_inc_active(tr);
	zub_transition_set(tr, a);
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 0, b));
	EXPECT_NEAR((double)tr->transition.fixed_duration, 2250.0, 60.0);
	EXPECT_NEAR(s->transition_point, 5.0f / 20.0f, 0.02f);
	EXPECT_TRUE(zub_source_active(s->media_source));

	/* Activation (the media source's next tick) plays the file: its frames arrive, at
	 * the file's size.  They are looked for where they arrive, in the source's queue:
	 * this core runs no video, so no clock moves the queue on and no picture is drawn. */
	zub_source_video_tick(s->media_source, 0.016f);
	auto queued_width = [&] {
		struct zub_source_async *q = &s->media_source->async_video;
		pthread_mutex_lock(&q->mutex);
		uint32_t width = 0;
		if (q->cur)
			width = q->cur->width;
		else if (q->queue.num)
			width = q->queue.array[0]->width;
		pthread_mutex_unlock(&q->mutex);
		return width;
	};
	EXPECT_TRUE(eventually([&] { return queued_width() == 64; })) << queued_width();

	zub_transition_force_stop(tr);
	EXPECT_FALSE(zub_source_active(s->media_source));
	zub_source_dec_active(tr);
	zub_source_release(tr);
	zub_source_release(a);
	zub_source_release(b);
	std::filesystem::remove_all(folder);
}
