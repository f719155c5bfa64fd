/* Work on the graphics and audio threads: queued tasks (also those queued before the first
 * reset and across resets), inline nesting, the wait for the destruction queue, and the
 * per-frame tick and main-render callbacks in their order. */
#include "video-core-fixture.h"

#include <chrono>
#include <thread>

namespace
{

struct thread_check {
	std::atomic<int> runs{0};
	std::atomic<bool> on_graphics{false};
	std::atomic<bool> on_audio{false};

	static void task(void *param)
	{
		thread_check *self = static_cast<thread_check *>(param);
		self->on_graphics = zub_in_task_thread(ZUB_TASK_GRAPHICS);
		self->on_audio = zub_in_task_thread(ZUB_TASK_AUDIO);
		self->runs++;
	}

	bool wait_runs(int count)
	{
		for (int i = 0; i < 2000 && runs < count; i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		return runs >= count;
	}
};

struct nesting {
	thread_check inner;
	std::atomic<int> inner_runs_seen{-1};

	static void outer(void *param)
	{
		nesting *self = static_cast<nesting *>(param);
		/* Queued from the graphics thread, so it runs inline before this returns. */
		zub_queue_task(ZUB_TASK_GRAPHICS, thread_check::task, &self->inner, false);
		self->inner_runs_seen = self->inner.runs.load();
	}
};

} // namespace

TEST_F(video_core_test, GraphicsTasksRunOnTheGraphicsThread)
{
	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);

	thread_check check;
	zub_queue_task(ZUB_TASK_GRAPHICS, thread_check::task, &check, true);
	EXPECT_EQ(check.runs, 1);
	EXPECT_TRUE(check.on_graphics);
	EXPECT_FALSE(check.on_audio);
	EXPECT_FALSE(zub_in_task_thread(ZUB_TASK_GRAPHICS));

	nesting nest;
	zub_queue_task(ZUB_TASK_GRAPHICS, nesting::outer, &nest, true);
	EXPECT_EQ(nest.inner_runs_seen, 1);
}

TEST_F(video_core_test, TasksQueuedBeforeAResetRunOnTheNextThread)
{
	thread_check early, across;
	zub_queue_task(ZUB_TASK_GRAPHICS, thread_check::task, &early, false);

	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	ASSERT_TRUE(early.wait_runs(1));
	EXPECT_TRUE(early.on_graphics);

	/* A reset between queueing and running keeps the task too. */
	zub_queue_task(ZUB_TASK_GRAPHICS, thread_check::task, &across, false);
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	ASSERT_TRUE(across.wait_runs(1));
	EXPECT_EQ(early.runs, 1);
}

TEST_F(video_core_test, AudioTasksRunOnTheAudioThreadAndTheDestroyQueueWaits)
{
	EXPECT_FALSE(zub_wait_for_destroy_queue());

	thread_check early;
	zub_queue_task(ZUB_TASK_AUDIO, thread_check::task, &early, false);
	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));
	ASSERT_TRUE(early.wait_runs(1));

	thread_check check;
	zub_queue_task(ZUB_TASK_AUDIO, thread_check::task, &check, true);
	EXPECT_EQ(check.runs, 1);
	EXPECT_TRUE(check.on_audio);

	EXPECT_FALSE(zub_wait_for_destroy_queue());
	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	/* Returns once both threads finished a cycle and the queued destruction work ran
	 * (true only when some of it was still pending, which depends on timing). */
	thread_check destroyed;
	zub_queue_task(ZUB_TASK_DESTROY, thread_check::task, &destroyed, false);
	zub_wait_for_destroy_queue();
	EXPECT_EQ(destroyed.runs, 1);
}

TEST_F(video_core_test, TickAndRenderCallbacksRunEachFrameOldestFirst)
{
	struct recorder {
		std::mutex mutex;
		std::vector<std::string> calls;
		float seconds = 0;
		uint32_t cx = 0, cy = 0;

		void add(const std::string &what)
		{
			std::lock_guard<std::mutex> lock(mutex);
			if (calls.size() < 12)
				calls.push_back(what);
		}
		static void tick_a(void *p, float s)
		{
			static_cast<recorder *>(p)->seconds = s;
			static_cast<recorder *>(p)->add("tick a");
		}
		static void tick_b(void *p, float) { static_cast<recorder *>(p)->add("tick b"); }
		static void draw_a(void *p, uint32_t cx, uint32_t cy)
		{
			recorder *self = static_cast<recorder *>(p);
			self->cx = cx;
			self->cy = cy;
			self->add("draw a");
		}
		static void draw_b(void *p, uint32_t, uint32_t)
		{
			static_cast<recorder *>(p)->add("draw b");
		}
	} rec;

	zub_add_tick_callback(recorder::tick_a, &rec);
	zub_add_tick_callback(recorder::tick_b, &rec);
	zub_add_main_render_callback(recorder::draw_a, &rec);
	zub_add_main_render_callback(recorder::draw_b, &rec);

	struct zub_video_info ovi = small_video(80, 40);
	ovi.output_width = 40;
	ovi.output_height = 20;
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	zub_queue_task(
	    ZUB_TASK_GRAPHICS, [](void *) {}, nullptr, true);
	zub_queue_task(
	    ZUB_TASK_GRAPHICS, [](void *) {}, nullptr, true);

	zub_remove_main_render_callback(recorder::draw_a, &rec);
	zub_remove_main_render_callback(recorder::draw_b, &rec);
	zub_remove_tick_callback(recorder::tick_a, &rec);
	zub_remove_tick_callback(recorder::tick_b, &rec);

	std::lock_guard<std::mutex> lock(rec.mutex);
	ASSERT_GE(rec.calls.size(), 4u);
	EXPECT_EQ(rec.calls[0], "tick a");
	EXPECT_EQ(rec.calls[1], "tick b");
	EXPECT_EQ(rec.calls[2], "draw a");
	EXPECT_EQ(rec.calls[3], "draw b");
	EXPECT_EQ(rec.cx, 80u);
	EXPECT_EQ(rec.cy, 40u);
	EXPECT_GT(rec.seconds, 0.0f);
}

/* Core calls made without a core return and run nothing: before the start, and after a
 * shutdown (a fixture's teardown, a late release), for every kind of task, waiting or
 * not.  A waiting call does not wait for a task that nothing will run. */
TEST(TasksWithoutACore, EveryKindReturnsAndRunsNothing)
{
	const enum zub_task_type kinds[] = {ZUB_TASK_UI, ZUB_TASK_GRAPHICS, ZUB_TASK_AUDIO,
					    ZUB_TASK_DESTROY};
	auto try_all = [&](const char *when) {
		SCOPED_TRACE(when);
		for (enum zub_task_type kind : kinds)
			for (bool wait : {false, true}) {
				thread_check check;
				zub_queue_task(kind, thread_check::task, &check, wait);
				EXPECT_EQ(check.runs, 0) << (int)kind << " wait " << wait;
			}
		EXPECT_FALSE(zub_in_task_thread(ZUB_TASK_DESTROY));
		EXPECT_FALSE(zub_wait_for_destroy_queue());
	};

	ASSERT_FALSE(zub_initialized());
	try_all("before the start");

	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));
	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	zub_shutdown();
	try_all("after a shutdown");
}
