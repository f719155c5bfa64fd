/* Procedure handlers: calls by name, duplicates, invalid declarations, calls from inside
 * procedures and from several threads. */
#include "callback/proc.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Registers procedures on a proc_handler and calls them by name, with a calldata block carrying
// arguments in and results out. A ProcState is each procedure's param: its call counter shows
// which registration ran, and its id shifts the result. The last test chains one procedure into
// another from four threads at once, so the counter is atomic.
struct ProcState {
	proc_handler_t *handler = nullptr;
	std::atomic<int> calls{0};
	int id = 0;
};

void refresh_proc(void *param, calldata_t *cd)
{
	ProcState *s = static_cast<ProcState *>(param);
	s->calls++;
	calldata_set_int(cd, "result", calldata_int(cd, "seconds") * 2 + s->id);
}

/* Calls another procedure of the same handler: only possible because calls run outside
 * the handler's lock. */
void outer_proc(void *param, calldata_t *cd)
{
	ProcState *s = static_cast<ProcState *>(param);
	s->calls++;
	// Passes the same block on, so "seconds" reaches the inner procedure and its "result" comes
	// back to the outer caller.
	proc_handler_call(s->handler, "twitch_ingests_refresh", cd);
}

} // namespace

TEST(Proc, CallsByNameWithArgumentsAndResults)
{
	long before = bnum_allocs();
	proc_handler_t *ph = proc_handler_create();
	ASSERT_NE(ph, nullptr);
	ProcState s;
	proc_handler_add(ph, "void twitch_ingests_refresh(int seconds)", refresh_proc, &s);

	calldata_t cd;
	calldata_init(&cd);
	calldata_set_int(&cd, "seconds", 20);
	EXPECT_TRUE(proc_handler_call(ph, "twitch_ingests_refresh", &cd));
	EXPECT_EQ(calldata_int(&cd, "result"), 40);
	EXPECT_EQ(s.calls, 1);

	// The name has to match exactly: a capital first letter finds nothing, and the counter stays
	// at 1.
	EXPECT_FALSE(proc_handler_call(ph, "Twitch_ingests_refresh", &cd));
	EXPECT_FALSE(proc_handler_call(ph, "unknown", &cd));
	EXPECT_FALSE(proc_handler_call(nullptr, "twitch_ingests_refresh", &cd));
	EXPECT_EQ(s.calls, 1);

	calldata_free(&cd);
	proc_handler_destroy(ph);
	proc_handler_destroy(nullptr);
	EXPECT_EQ(bnum_allocs(), before);
}

TEST(Proc, DuplicateKeepsFirstAndInvalidIsRefused)
{
	LogCapture log;
	proc_handler_t *ph = proc_handler_create();
	ProcState first, second;
	first.id = 1;
	second.id = 2;
	proc_handler_add(ph, "int get(int seconds)", refresh_proc, &first);
	proc_handler_add(ph, "void get(ptr source)", refresh_proc, &second);
	EXPECT_TRUE(log.has(LOG_WARNING, "Procedure 'get' already exists"));

	proc_handler_add(ph, "void broken(ptr)", refresh_proc, &second);
	EXPECT_TRUE(log.has(LOG_ERROR, "Function declaration invalid: void broken(ptr)"));
	proc_handler_add(nullptr, "void x()", refresh_proc, &second);

	calldata_t cd;
	calldata_init(&cd);
	EXPECT_TRUE(proc_handler_call(ph, "get", &cd));
	// The block holds no "seconds", which reads as 0, so the result is 0 * 2 + id: 1 means the
	// first registration answered, 2 would mean the second replaced it.
	EXPECT_EQ(calldata_int(&cd, "result"), 1);
	EXPECT_FALSE(proc_handler_call(ph, "broken", &cd));
	EXPECT_EQ(second.calls, 0);
	calldata_free(&cd);
	proc_handler_destroy(ph);
}

TEST(Proc, ProceduresCallProceduresAndRunConcurrently)
{
	proc_handler_t *ph = proc_handler_create();
	ProcState inner, outer;
	outer.handler = ph;
	proc_handler_add(ph, "void twitch_ingests_refresh(int seconds)", refresh_proc, &inner);
	proc_handler_add(ph, "void outer(int seconds)", outer_proc, &outer);

	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([ph, t] {
			for (int i = 0; i < 200; i++) {
				// Each call gets its own block on the thread's stack; a shared one would let
				// threads overwrite each other's "seconds" and "result".
				uint8_t stack[128];
				calldata_t cd;
				calldata_init_fixed(&cd, stack, sizeof(stack));
				calldata_set_int(&cd, "seconds", t * 1000 + i);
				ASSERT_TRUE(proc_handler_call(ph, "outer", &cd));
				ASSERT_EQ(calldata_int(&cd, "result"), (t * 1000 + i) * 2);
			}
		});
	}
	for (std::thread &t : threads)
		t.join();
	// 4 threads times 200 calls, each reaching both procedures once.
	EXPECT_EQ(outer.calls, 800);
	EXPECT_EQ(inner.calls, 800);
	proc_handler_destroy(ph);
}
