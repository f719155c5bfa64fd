// Events, semaphores and thread names, meant to run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include "util/threading.h"

#include <pthread.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// Ties an event to a scope so that it is destroyed even when an ASSERT returns early. Declare it
// before the threads that use it, and join them before it goes.
struct event_holder {
	os_event_t *event = nullptr;
	explicit event_holder(os_event_type type) { EXPECT_EQ(os_event_init(&event, type), 0); }
	~event_holder() { os_event_destroy(event); }
};

TEST(Events, AutomaticResetSatisfiesExactlyOneTry)
{
	event_holder e(OS_EVENT_TYPE_AUTO);
	// A new event starts unsignalled, which a try reports as 11. A timed wait that runs out
	// returns 138.
	EXPECT_EQ(os_event_try(e.event), 11);
	EXPECT_EQ(os_event_signal(e.event), 0);
	EXPECT_EQ(os_event_signal(e.event), 0); /* signals without waiters do not add up */
	// The successful try consumes the signal, so the next one gets 11 even though two signals were
	// sent.
	EXPECT_EQ(os_event_try(e.event), 0);
	EXPECT_EQ(os_event_try(e.event), 11);
	EXPECT_EQ(os_event_timedwait(e.event, 0), 138);

	os_event_signal(e.event);
	EXPECT_EQ(os_event_wait(e.event), 0);
	EXPECT_EQ(os_event_timedwait(e.event, 1), 138);

	os_event_signal(e.event);
	// A reset throws away a signal that nobody has taken yet.
	os_event_reset(e.event);
	EXPECT_EQ(os_event_try(e.event), 11);
}

TEST(Events, ManualResetStaysSignalledUntilReset)
{
	event_holder e(OS_EVENT_TYPE_MANUAL);
	EXPECT_EQ(os_event_timedwait(e.event, 0), 138);
	os_event_signal(e.event);
	// Waiting does not consume a manual event, so all three kinds of wait succeed on every pass.
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(os_event_try(e.event), 0);
		EXPECT_EQ(os_event_wait(e.event), 0);
		EXPECT_EQ(os_event_timedwait(e.event, 0), 0);
	}
	os_event_reset(e.event);
	EXPECT_EQ(os_event_try(e.event), 11);
	EXPECT_EQ(os_event_timedwait(e.event, 2), 138);
}

TEST(Events, NullHandlesGiveFailureValues)
{
	EXPECT_EQ(os_event_wait(nullptr), 22);
	EXPECT_EQ(os_event_timedwait(nullptr, 10), 22);
	EXPECT_EQ(os_event_try(nullptr), 22);
	EXPECT_EQ(os_event_signal(nullptr), 22);
	os_event_reset(nullptr);
	os_event_destroy(nullptr);
	EXPECT_EQ(os_event_init(nullptr, OS_EVENT_TYPE_AUTO), -1);

	EXPECT_EQ(os_sem_post(nullptr), -1);
	EXPECT_EQ(os_sem_wait(nullptr), -1);
	os_sem_destroy(nullptr);
	EXPECT_EQ(os_sem_init(nullptr, 0), -1);
	os_sem_t *sem = nullptr;
	// A negative start count is refused, and the handle must stay null.
	EXPECT_EQ(os_sem_init(&sem, -1), -1);
	EXPECT_EQ(sem, nullptr);
}

/* Counts how many of the started waiters have entered the wait and returned. */
struct waiters {
	std::vector<std::thread> threads;
	std::atomic<int> entered{0};
	std::atomic<int> released{0};
	// The threads keep the raw event pointer, so the event must outlive them. Call join before
	// this object goes, as destroying a running std::thread ends the program.
	void start(int n, os_event_t *event)
	{
		for (int i = 0; i < n; i++)
			threads.emplace_back([this, event] {
				// Counted before the wait, because a blocked thread can no longer report. It shows
				// only that the thread is about to wait, hence the pause in settle.
				entered++;
				EXPECT_EQ(os_event_wait(event), 0);
				released++;
			});
	}
	/* Waits until every waiter is about to wait, then gives them time to block. */
	void settle(int n)
	{
		while (entered.load() < n)
			std::this_thread::yield();
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	void join()
	{
		for (auto &t : threads)
			t.join();
		threads.clear();
	}
};

/* Spins until the count holds or a generous limit passes (not a timing check). */
template <typename F> bool eventually(F cond)
{
	// 20000 sleeps of at least 1 ms allow 20 seconds or more, so a slow run under ThreadSanitizer
	// does not fail here.
	for (int i = 0; i < 20000; i++) {
		if (cond())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return cond();
}

TEST(Events, BackToBackSignalsReleaseOneBlockedWaiterEach)
{
	for (int round = 0; round < 10; round++) {
		event_holder e(OS_EVENT_TYPE_AUTO);
		const int n = 4;
		waiters w;
		w.start(n, e.event);
		w.settle(n);
		/* All waiters are blocked, so each of these signals belongs to one of them;
		 * none may be swallowed by the one before it. */
		for (int i = 0; i < n; i++)
			os_event_signal(e.event);
		bool all = eventually([&] { return w.released.load() == n; });
		if (!all) {
			/* Free the sleepers one by one so the test ends instead of hanging. */
			while (w.released.load() < n) {
				os_event_signal(e.event);
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
			w.join();
			FAIL() << "a waiter stayed asleep after " << n << " signals";
		}
		w.join();
		// Four signals for four waiters leave nothing over, so the event must be unsignalled.
		EXPECT_EQ(os_event_try(e.event), 11);
	}
}

TEST(Events, EachSignalReleasesExactlyOneOfManyWaiters)
{
	event_holder e(OS_EVENT_TYPE_AUTO);
	const int n = 6;
	waiters w;
	w.start(n, e.event);
	w.settle(n);
	for (int i = 1; i <= n; i++) {
		os_event_signal(e.event);
		// Waits for at least i, so that releasing too many does not time out here but is caught by
		// the exact check after the pause.
		ASSERT_TRUE(eventually([&] { return w.released.load() >= i; }));
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		EXPECT_EQ(w.released.load(), i);
	}
	w.join();
	EXPECT_EQ(os_event_try(e.event), 11);
}

TEST(Events, ManualSignalReleasesAllWaitersEvenIfResetAtOnce)
{
	event_holder e(OS_EVENT_TYPE_MANUAL);
	waiters w;
	w.start(5, e.event);
	w.settle(5);
	os_event_signal(e.event);
	// The waiters may wake only after this reset, so the signal itself must have released them; if
	// not, the join below would hang.
	os_event_reset(e.event);
	w.join();
	EXPECT_EQ(w.released.load(), 5);
}

TEST(Events, TimedWaitIsSatisfiedBySignalFromAnotherThread)
{
	event_holder e(OS_EVENT_TYPE_AUTO);
	std::thread t([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		os_event_signal(e.event);
	});
	// The 60 seconds are only a ceiling for failure. If the signal comes before the wait begins,
	// the event stays signalled and the wait returns at once.
	EXPECT_EQ(os_event_timedwait(e.event, 60000), 0);
	t.join();
}

TEST(Events, ProducerConsumerLosesNoSignal)
{
	/* A handshake: every signal is consumed before the next, across two threads. */
	event_holder ping(OS_EVENT_TYPE_AUTO), pong(OS_EVENT_TYPE_AUTO);
	const int rounds = 2000;
	std::thread t([&] {
		for (int i = 0; i < rounds; i++) {
			ASSERT_EQ(os_event_wait(ping.event), 0);
			os_event_signal(pong.event);
		}
	});
	for (int i = 0; i < rounds; i++) {
		os_event_signal(ping.event);
		// Waiting for pong proves that the other thread took the ping, so the next signal cannot
		// merge with this one.
		ASSERT_EQ(os_event_timedwait(pong.event, 60000), 0) << i;
	}
	t.join();
}

TEST(Semaphores, WaitBlocksUntilPostAndCountsPosts)
{
	os_sem_t *sem = nullptr;
	ASSERT_EQ(os_sem_init(&sem, 0), 0);
	std::atomic<int> passed{0};
	std::vector<std::thread> threads;
	for (int i = 0; i < 3; i++)
		threads.emplace_back([&] {
			EXPECT_EQ(os_sem_wait(sem), 0);
			passed++;
		});
	std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_EQ(passed.load(), 0);
	EXPECT_EQ(os_sem_post(sem), 0);
	EXPECT_EQ(os_sem_post(sem), 0);
	// Two posts let two of the three threads through. The pause after it gives a third the chance
	// to slip past wrongly before the count is checked again.
	ASSERT_TRUE(eventually([&] { return passed.load() == 2; }));
	std::this_thread::sleep_for(std::chrono::milliseconds(5));
	EXPECT_EQ(passed.load(), 2);
	// Without this third post the last thread would stay blocked and the joins would never return.
	EXPECT_EQ(os_sem_post(sem), 0);
	for (auto &t : threads)
		t.join();
	EXPECT_EQ(passed.load(), 3);
	os_sem_destroy(sem);
}

TEST(Semaphores, InitialCountAndMaximum)
{
	os_sem_t *sem = nullptr;
	ASSERT_EQ(os_sem_init(&sem, 2), 0);
	EXPECT_EQ(os_sem_wait(sem), 0);
	EXPECT_EQ(os_sem_wait(sem), 0);
	os_sem_destroy(sem);

	// 0x7fffffff is the highest count, so a post on top of it fails. The wait that follows takes
	// one off and makes room for one more post.
	ASSERT_EQ(os_sem_init(&sem, 0x7fffffff), 0);
	EXPECT_EQ(os_sem_post(sem), -1);
	EXPECT_EQ(os_sem_wait(sem), 0);
	EXPECT_EQ(os_sem_post(sem), 0);
	os_sem_destroy(sem);
}

// Does nothing, but has to exist: the default action of SIGUSR1 ends the process, and an ignored
// signal would not interrupt the wait.
void handler(int) {}

TEST(Semaphores, InterruptedWaitIsResumed)
{
	struct sigaction sa = {};
	sa.sa_handler = handler; /* no SA_RESTART: sem_wait sees EINTR */
	struct sigaction old;
	ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);

	os_sem_t *sem = nullptr;
	ASSERT_EQ(os_sem_init(&sem, 0), 0);
	std::atomic<bool> started{false};
	// -2 is neither of the results 0 and -1 that os_sem_wait gives in these tests, so it means the
	// wait has not returned.
	std::atomic<int> result{-2};
	std::thread t([&] {
		started = true;
		result = os_sem_wait(sem);
	});
	ASSERT_TRUE(eventually([&] { return started.load(); }));
	for (int i = 0; i < 5; i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		pthread_kill(t.native_handle(), SIGUSR1);
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(5));
	// After five interruptions the thread must still be waiting; only the post below may end the
	// wait.
	EXPECT_EQ(result.load(), -2);
	os_sem_post(sem);
	t.join();
	EXPECT_EQ(result.load(), 0);
	os_sem_destroy(sem);
	sigaction(SIGUSR1, &old, nullptr);
}

// Sets the name on a thread of its own, so the test's thread keeps its name, and reads back what
// the system stored. The join must come before out is read.
std::string name_of_thread_after(const char *name)
{
	std::string out;
	std::thread t([&] {
		os_set_thread_name(name);
		char buf[64] = {0};
		pthread_getname_np(pthread_self(), buf, sizeof(buf));
		out = buf;
	});
	t.join();
	return out;
}

TEST(ThreadNames, CutToFifteenBytesWithoutSplittingCharacters)
{
	// Linux stores 15 bytes and a terminator. The last row has 14 letters and a two-byte
	// character; byte 15 would be half of it, so the whole character is dropped and 14 bytes
	// remain.
	const struct {
		const char *name;
		const char *expected;
	} cases[] = {
	    {"encoder", "encoder"},
	    {"tiny_tubular_task_thread", "tiny_tubular_ta"},
	    {"exactly15_bytes", "exactly15_bytes"},
	    /* "视频编码线程" is 18 bytes; its first 15 are five whole characters. */
	    {"\xE8\xA7\x86\xE9\xA2\x91\xE7\xBC\x96\xE7\xA0\x81\xE7\xBA\xBF\xE7\xA8\x8B",
	     "\xE8\xA7\x86\xE9\xA2\x91\xE7\xBC\x96\xE7\xA0\x81\xE7\xBA\xBF"},
	    /* With one more byte in front, byte 15 falls inside the fifth character. */
	    {"a\xE8\xA7\x86\xE9\xA2\x91\xE7\xBC\x96\xE7\xA0\x81\xE7\xBA\xBF\xE7\xA8\x8B",
	     "a\xE8\xA7\x86\xE9\xA2\x91\xE7\xBC\x96\xE7\xA0\x81"},
	    {"abcdefghijklmn\xC3\xA9", "abcdefghijklmn"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(name_of_thread_after(c.name), c.expected) << c.name;
	os_set_thread_name(nullptr);
}

} // namespace
