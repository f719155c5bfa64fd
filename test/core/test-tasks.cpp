// Routing of tasks to the interface, graphics, audio and destruction threads.
#include "core-test.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace
{

/* A stand-in interface thread: the UI task handler hands tasks to it. */
class UiThread
{
      public:
	// thread_ is the last member declared, so the mutex, queue and stop flag are already built
	// when run() starts using them.
	UiThread() : thread_([this] { run(); }) {}
	~UiThread()
	{
		// The flag is set by a task on the thread itself, so it needs no lock, and posting it also
		// wakes a waiting run(). Tasks posted earlier still run first.
		post([this] { stop_ = true; });
		thread_.join();
	}

	void post(std::function<void()> fn)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		queue_.push_back(std::move(fn));
		cv_.notify_one();
	}

	// The handler is a plain function with no object passed to it, so it finds its thread here. A
	// test must set this before installing the handler.
	static UiThread *current;

	static void handler(zub_task_t task, void *param, bool wait)
	{
		std::mutex done_mutex;
		std::condition_variable done_cv;
		bool done = false;
		current->post([&, task, param] {
			task(param);
			// The lock is held across the notify, so the caller cannot wake, return and destroy
			// done_cv while it is still being signalled.
			std::lock_guard<std::mutex> lock(done_mutex);
			done = true;
			done_cv.notify_one();
		});
		/* Waits even when not asked to, which the contract allows and which keeps the
		 * captured locals alive until the task ran. */
		UNUSED_PARAMETER(wait);
		std::unique_lock<std::mutex> lock(done_mutex);
		done_cv.wait(lock, [&] { return done; });
	}

      private:
	void run()
	{
		while (!stop_) {
			std::function<void()> fn;
			{
				std::unique_lock<std::mutex> lock(mutex_);
				cv_.wait(lock, [this] { return !queue_.empty(); });
				fn = std::move(queue_.front());
				queue_.pop_front();
			}
			// Runs after the lock is released, so a task may call post() without deadlocking.
			fn();
		}
	}

	std::mutex mutex_;
	std::condition_variable cv_;
	std::deque<std::function<void()>> queue_;
	bool stop_ = false;
	std::thread thread_;
};

UiThread *UiThread::current = nullptr;

// The fields are atomic because tasks write them on other threads while the test reads them.
struct TaskProbe {
	std::atomic<int> runs{0};
	std::atomic<bool> in_ui{false};
	std::atomic<bool> in_destroy{false};
	std::atomic<bool> nested_ran{false};
};

void probe_task(void *param)
{
	TaskProbe *probe = static_cast<TaskProbe *>(param);
	probe->in_ui = zub_in_task_thread(ZUB_TASK_UI);
	probe->in_destroy = zub_in_task_thread(ZUB_TASK_DESTROY);
	probe->runs++;
}

void nested_task(void *param)
{
	static_cast<TaskProbe *>(param)->nested_ran = true;
}

/* Queues and waits for a task of its own thread, which must run inline. */
void queue_own_type(void *param)
{
	zub_queue_task(ZUB_TASK_DESTROY, nested_task, param, true);
	static_cast<TaskProbe *>(param)->runs++;
}

} // namespace

TEST_F(CoreTest, UiTaskWithoutHandlerIsDroppedAndAWaitingCallerReturns)
{
	TaskProbe probe;
	// With wait set, a dropped task that never signalled its caller would hang the test here.
	zub_queue_task(ZUB_TASK_UI, probe_task, &probe, true);
	EXPECT_EQ(probe.runs, 0);
	EXPECT_TRUE(log.has(LOG_ERROR, "UI task could not be queued, there's no UI task handler!"));
}

TEST_F(CoreTest, UiTaskHandlerMarksItsThreadAsTheInterfaceThread)
{
	UiThread ui;
	UiThread::current = &ui;
	zub_set_ui_task_handler(UiThread::handler);

	TaskProbe probe;
	zub_queue_task(ZUB_TASK_UI, probe_task, &probe, true);
	EXPECT_EQ(probe.runs, 1);
	EXPECT_TRUE(probe.in_ui);
	// The mark belongs to the thread that ran the task, so the test's own thread is still not the
	// interface thread.
	EXPECT_FALSE(zub_in_task_thread(ZUB_TASK_UI));

	// Cleared while ui is still alive. The test queues nothing after this, so the error expected
	// next has to come from this call.
	zub_set_ui_task_handler(nullptr);
	EXPECT_TRUE(log.has(LOG_ERROR, "UI task could not be queued, there's no UI task handler!"));
}

TEST_F(CoreTest, WaitingTaskOfAnUnknownTypeReturnsAtOnce)
{
	TaskProbe probe;
	zub_queue_task(static_cast<enum zub_task_type>(7), probe_task, &probe, true);
	EXPECT_EQ(probe.runs, 0);
	EXPECT_TRUE(log.has(LOG_ERROR, "zub_queue_task: unknown task type 7, task dropped"));
	EXPECT_FALSE(zub_in_task_thread(static_cast<enum zub_task_type>(7)));
}

TEST_F(CoreTest, DestroyTasksRunOnTheQueueWorkerAndNestedOnesInline)
{
	TaskProbe probe;
	zub_queue_task(ZUB_TASK_DESTROY, probe_task, &probe, true);
	EXPECT_EQ(probe.runs, 1);
	EXPECT_TRUE(probe.in_destroy);
	EXPECT_FALSE(zub_in_task_thread(ZUB_TASK_DESTROY));

	zub_queue_task(ZUB_TASK_DESTROY, queue_own_type, &probe, true);
	EXPECT_EQ(probe.runs, 2);
	EXPECT_TRUE(probe.nested_ran);

	zub_queue_task(ZUB_TASK_DESTROY, probe_task, &probe, false);
	// The task above was queued without waiting, so the queue must drain before the count is read:
	// one probe, one nested run and this one make 3.
	os_task_queue_wait(zub->destruction_task_thread);
	EXPECT_EQ(probe.runs, 3);
}

TEST_F(CoreTest, GraphicsAndAudioTasksWaitInTheirQueuesBeforeTheThreadsExist)
{
	TaskProbe probe;
	zub_queue_task(ZUB_TASK_GRAPHICS, probe_task, &probe, false);
	zub_queue_task(ZUB_TASK_AUDIO, probe_task, &probe, false);
	zub_queue_task(ZUB_TASK_AUDIO, probe_task, &probe, false);

	EXPECT_EQ(probe.runs, 0);
	// size counts bytes, not tasks: one graphics task takes one record and two audio tasks take
	// two.
	EXPECT_EQ(zub->video.tasks.size, sizeof(struct zub_queued_task));
	EXPECT_EQ(zub->audio.tasks.size, 2 * sizeof(struct zub_queued_task));
	EXPECT_FALSE(zub_wait_for_destroy_queue());
}

// Uses no fixture, so no core is running, and the waiting call must still return.
TEST(CoreTasks, NothingIsQueuedWithoutACore)
{
	TaskProbe probe;
	zub_queue_task(ZUB_TASK_DESTROY, probe_task, &probe, true);
	EXPECT_EQ(probe.runs, 0);
	EXPECT_FALSE(zub_in_task_thread(ZUB_TASK_DESTROY));
}
