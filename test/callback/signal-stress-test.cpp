/* Several threads connecting, disconnecting and emitting on one handler at once.  Run under
 * ThreadSanitizer this catches unguarded state; the final allocation count catches lost or
 * doubled reference-count updates (a lost update leaks the handler or frees it early). */
#include "callback/signal.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kRounds = 400;

struct Counter {
	std::atomic<long> calls{0};
};

void count_callback(void *param, calldata_t *)
{
	static_cast<Counter *>(param)->calls++;
}

/* A reference-keeping connection that removes itself the first time it runs. */
void once_callback(void *param, calldata_t *)
{
	static_cast<Counter *>(param)->calls++;
	signal_handler_remove_current();
}

void global_count(void *param, const char *, calldata_t *)
{
	static_cast<Counter *>(param)->calls++;
}

void emit(signal_handler_t *h, const char *name, int i)
{
	uint8_t stack[128];
	calldata_t cd;
	calldata_init_fixed(&cd, stack, sizeof(stack));
	calldata_set_int(&cd, "i", i);
	signal_handler_signal(h, name, &cd);
}

} // namespace

TEST(SignalStress, ConcurrentConnectDisconnectEmit)
{
	long before = bnum_allocs();
	signal_handler_t *h = signal_handler_create();
	ASSERT_TRUE(signal_handler_add(h, "void tick(int i)"));
	ASSERT_TRUE(signal_handler_add(h, "void tock(int i)"));

	std::vector<Counter> counters(8);
	Counter once_calls;
	std::vector<std::thread> threads;

	/* Emitters of both signals. */
	for (int t = 0; t < 2; t++)
		threads.emplace_back([&, t] {
			for (int i = 0; i < kRounds; i++)
				emit(h, (i + t) % 2 ? "tick" : "tock", i);
		});

	/* Plain connections coming and going. */
	for (int t = 0; t < 2; t++)
		threads.emplace_back([&, t] {
			for (int i = 0; i < kRounds; i++) {
				const char *sig = i % 2 ? "tick" : "tock";
				signal_handler_connect(h, sig, count_callback, &counters[t]);
				signal_handler_disconnect(h, sig, count_callback, &counters[t]);
			}
		});

	/* Reference-keeping connections, removed by disconnect or by the connection itself
	 * during an emission: the count changes from both sides at once. */
	threads.emplace_back([&] {
		for (int i = 0; i < kRounds; i++) {
			signal_handler_connect_ref(h, "tick", count_callback, &counters[2]);
			signal_handler_connect_ref(h, "tock", once_callback, &once_calls);
			signal_handler_disconnect(h, "tick", count_callback, &counters[2]);
		}
	});

	/* Global callbacks coming and going. */
	threads.emplace_back([&] {
		for (int i = 0; i < kRounds; i++) {
			signal_handler_connect_global(h, global_count, &counters[3]);
			signal_handler_disconnect_global(h, global_count, &counters[3]);
		}
	});

	for (std::thread &t : threads)
		t.join();

	/* Any self-removing connections left run and go now. */
	emit(h, "tock", 0);
	EXPECT_GT(once_calls.calls.load(), 0);

	signal_handler_destroy(h);
	EXPECT_EQ(bnum_allocs(), before) << "reference count out of step";
}

TEST(SignalStress, ReferenceCountsChangedFromEmissionSweepsAndConnectsAtOnce)
{
	/* One thread's emissions drop references in their sweep while another thread takes
	 * and drops references on another signal (a different lock): every change must land. */
	constexpr int kLoops = 5000;
	long before = bnum_allocs();
	signal_handler_t *h = signal_handler_create();
	ASSERT_TRUE(signal_handler_add(h, "void tick(int i)"));
	ASSERT_TRUE(signal_handler_add(h, "void tock(int i)"));
	Counter once_calls, tick_calls;
	std::atomic<int> ready{0};

	std::thread sweeper([&] {
		ready++;
		while (ready < 2) {
		}
		for (int i = 0; i < kLoops; i++) {
			signal_handler_connect_ref(h, "tock", once_callback, &once_calls);
			emit(h, "tock", i);
		}
	});
	std::thread connector([&] {
		ready++;
		while (ready < 2) {
		}
		for (int i = 0; i < kLoops; i++) {
			signal_handler_connect_ref(h, "tick", count_callback, &tick_calls);
			signal_handler_disconnect(h, "tick", count_callback, &tick_calls);
		}
	});
	sweeper.join();
	connector.join();

	EXPECT_EQ(once_calls.calls.load(), kLoops);
	signal_handler_destroy(h);
	EXPECT_EQ(bnum_allocs(), before) << "reference count out of step";
}

TEST(SignalStress, CallbacksChangingConnectionsWhileOthersEmit)
{
	long before = bnum_allocs();
	signal_handler_t *h = signal_handler_create();
	ASSERT_TRUE(signal_handler_add(h, "void tick(int i)"));

	struct Ctx {
		signal_handler_t *h;
		Counter self_calls;
		Counter peer;
	} ctx{h, {}, {}};

	/* Inside each emission: connect the peer, disconnect it, re-connect itself. */
	auto churn = [](void *param, calldata_t *) {
		Ctx *c = static_cast<Ctx *>(param);
		c->self_calls.calls++;
		signal_handler_connect(c->h, "tick", count_callback, &c->peer);
		signal_handler_disconnect(c->h, "tick", count_callback, &c->peer);
		signal_handler_remove_current();
		signal_handler_connect(c->h, "tick", +[](void *p, calldata_t *cd) {
			static_cast<Ctx *>(p)->self_calls.calls++;
			(void)cd;
		}, c);
	};
	signal_handler_connect(h, "tick", churn, &ctx);

	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back([&] {
			for (int i = 0; i < kRounds; i++)
				emit(h, "tick", i);
		});
	for (std::thread &t : threads)
		t.join();

	EXPECT_EQ(ctx.self_calls.calls.load(), 4 * kRounds + 1);
	signal_handler_destroy(h);
	EXPECT_EQ(bnum_allocs(), before);
}

TEST(SignalStress, HandlersOnManyThreadsDeclaringTheSameSignals)
{
	/* Like sources being made on several threads: each handler declares the same texts. */
	constexpr int kThreads = 6;
	constexpr int kHandlers = 150;
	const char *decls[] = {"void destroy(ptr source)", "void rename(ptr source, string name)",
			       "void volume(ptr source, in out float volume)",
			       "void update(ptr source)", nullptr};
	const char *names[] = {"destroy", "rename", "volume", "update"};
	std::vector<long> wrong(kThreads, 0);
	LogCapture log;
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&, t] {
			for (int n = 0; n < kHandlers; n++) {
				signal_handler_t *h = signal_handler_create();
				if (!signal_handler_add_array(h, decls) ||
				    signal_handler_add(h, decls[1])) /* a duplicate is refused */
					wrong[t]++;
				Counter direct, global;
				signal_handler_connect(h, "volume", count_callback, &direct);
				signal_handler_connect_global(h, global_count, &global);
				for (const char *name : names)
					emit(h, name, n);
				if (direct.calls != 1 || global.calls != 4)
					wrong[t]++;
				signal_handler_destroy(h);
			}
		});
	}
	for (std::thread &th : threads)
		th.join();
	for (int t = 0; t < kThreads; t++)
		EXPECT_EQ(wrong[t], 0) << "thread " << t;
	EXPECT_EQ(log.count(), (size_t)(kThreads * kHandlers));
	EXPECT_EQ(log.count(LOG_WARNING, "Signal declaration 'rename' exists"),
		  kThreads * kHandlers);
}
