/* Signal handlers: declaration, connection rules, changes made from inside callbacks,
 * global callbacks and handler lifetime through keep-reference connections. */
#include "callback/signal.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

/* Records calls as "<tag>" strings and lets a test attach an action to a callback. */
struct Recorder {
	std::vector<std::string> calls;
};

// Passed by address as the callback's param. Callback and address together identify a connection,
// so a Conn must stay in place while it is connected.
struct Conn {
	Recorder *rec;
	std::string tag;
	std::function<void(calldata_t *)> action;
	int calls = 0;
};

void conn_callback(void *param, calldata_t *data)
{
	Conn *c = static_cast<Conn *>(param);
	c->calls++;
	// The tag is recorded before the action runs, so tags from an emission nested in the action
	// come after the caller's own.
	c->rec->calls.push_back(c->tag);
	if (c->action)
		c->action(data);
}

// Counterpart of Conn for global callbacks. It records "tag:signal", because one global connection
// hears every declared signal of the handler.
struct GlobalConn {
	Recorder *rec;
	std::string tag;
	std::function<void(const char *)> action;
};

void global_callback(void *param, const char *name, calldata_t *)
{
	GlobalConn *g = static_cast<GlobalConn *>(param);
	g->rec->calls.push_back(g->tag + ":" + name);
	if (g->action)
		g->action(name);
}

void emit(signal_handler_t *h, const char *name)
{
	uint8_t stack[128];
	calldata_t cd;
	calldata_init_fixed(&cd, stack, sizeof(stack));
	signal_handler_signal(h, name, &cd);
}

// Gives each test a handler with "save" and "rename" declared, and compares the allocation count
// around it. A reference-keeping connection that a test forgets to remove keeps the handler alive
// and fails the check in TearDown.
class SignalTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		allocs_before = bnum_allocs();
		h = signal_handler_create();
		ASSERT_NE(h, nullptr);
		ASSERT_TRUE(signal_handler_add(h, "void save(ptr source)"));
		ASSERT_TRUE(signal_handler_add(h, "void rename(ptr source, string new_name)"));
	}
	void TearDown() override
	{
		// The test's local Conns are already gone here, so connections that are still listed hold
		// stale params; destroying must not call them.
		signal_handler_destroy(h);
		EXPECT_EQ(bnum_allocs(), allocs_before) << "handler or connections leaked";
	}

	Conn conn(const std::string &tag) { return Conn{&rec, tag, nullptr}; }

	long allocs_before = 0;
	signal_handler_t *h = nullptr;
	Recorder rec;
};

using Calls = std::vector<std::string>;

} // namespace

TEST_F(SignalTest, PlainConnectIsOncePerPairRefConnectAlwaysAppends)
{
	Conn a = conn("a");
	signal_handler_connect(h, "save", conn_callback, &a);
	// The same pair again is ignored, so one emission gives one call and one disconnect is enough
	// to silence it.
	signal_handler_connect(h, "save", conn_callback, &a);
	emit(h, "save");
	EXPECT_EQ(a.calls, 1);
	signal_handler_disconnect(h, "save", conn_callback, &a);
	emit(h, "save");
	EXPECT_EQ(a.calls, 1);

	Conn b = conn("b");
	signal_handler_connect_ref(h, "save", conn_callback, &b);
	signal_handler_connect_ref(h, "save", conn_callback, &b);
	emit(h, "save");
	EXPECT_EQ(b.calls, 2);
	// Each disconnect takes away one of the two equal entries: the emissions add 2 calls, then 1,
	// then 0, for totals of 2, 3 and 3.
	signal_handler_disconnect(h, "save", conn_callback, &b);
	emit(h, "save");
	EXPECT_EQ(b.calls, 3);
	signal_handler_disconnect(h, "save", conn_callback, &b);
	emit(h, "save");
	EXPECT_EQ(b.calls, 3);
}

TEST_F(SignalTest, DifferentParamIsADifferentConnection)
{
	Conn a = conn("a"), b = conn("b");
	signal_handler_connect(h, "save", conn_callback, &a);
	signal_handler_connect(h, "save", conn_callback, &b);
	emit(h, "save");
	EXPECT_EQ(rec.calls, (Calls{"a", "b"}));
	signal_handler_disconnect(h, "save", conn_callback, &b);
	signal_handler_disconnect(h, "save", conn_callback, &b); /* absent: no effect */
	emit(h, "save");
	EXPECT_EQ(rec.calls, (Calls{"a", "b", "a"}));
}

TEST_F(SignalTest, UndeclaredSignalDoesNothingAndConnectWarns)
{
	LogCapture log;
	Conn a = conn("a");
	GlobalConn g{&rec, "g", nullptr};
	signal_handler_connect_global(h, global_callback, &g);
	signal_handler_connect(h, "Save", conn_callback, &a); /* names are case-sensitive */
	EXPECT_TRUE(log.has(LOG_WARNING, "signal_handler_connect: signal 'Save' not found"));
	// The reference-keeping variant logs its warning under the plain function's name too.
	signal_handler_connect_ref(h, "nothing", conn_callback, &a);
	EXPECT_TRUE(log.has(LOG_WARNING, "signal_handler_connect: signal 'nothing' not found"));

	emit(h, "Save");
	emit(h, "nothing");
	// The global callback is connected, yet it stays silent as well: an undeclared name reaches
	// nobody.
	EXPECT_TRUE(rec.calls.empty());
	signal_handler_disconnect(h, "nothing", conn_callback, &a); /* silent */
	EXPECT_EQ(log.count(), 2u);
	signal_handler_disconnect_global(h, global_callback, &g);
}

TEST_F(SignalTest, CallbacksReceiveAndMayChangeTheBlock)
{
	Conn a = conn("a");
	a.action = [](calldata_t *cd) {
		calldata_set_string(cd, "new_name", "changed by callback");
	};
	signal_handler_connect(h, "rename", conn_callback, &a);

	uint8_t stack[128];
	calldata_t cd;
	calldata_init_fixed(&cd, stack, sizeof(stack));
	calldata_set_ptr(&cd, "source", &a);
	calldata_set_string(&cd, "new_name", "x");
	signal_handler_signal(h, "rename", &cd);
	// The new text is longer than the "x" it replaces, so the value has to grow inside the block
	// without disturbing "source", which is checked next.
	EXPECT_STREQ(calldata_string(&cd, "new_name"), "changed by callback");
	EXPECT_EQ(calldata_ptr(&cd, "source"), &a);
}

TEST_F(SignalTest, AddingADuplicateOrInvalidDeclarationFails)
{
	LogCapture log;
	EXPECT_FALSE(signal_handler_add(h, "void save(ptr source)"));
	EXPECT_TRUE(log.has(LOG_WARNING, "Signal declaration 'save' exists"));
	// The name alone decides: different parameters do not make it a new signal.
	EXPECT_FALSE(signal_handler_add(h, "void save(int other)"));

	EXPECT_FALSE(signal_handler_add(h, "void (ptr source)"));
	EXPECT_TRUE(log.has(LOG_ERROR, "Signal declaration invalid: void (ptr source)"));

	const char *list[] = {"void a()", "void save(ptr source)", "void b()", nullptr};
	// "save" is already declared, so the result is false, but the entries around it are still
	// processed.
	EXPECT_FALSE(signal_handler_add_array(h, list));
	const char *good[] = {"void c()", "void d(int x)", nullptr};
	EXPECT_TRUE(signal_handler_add_array(h, good));

	Conn b = conn("b");
	signal_handler_connect(h, "b", conn_callback, &b); /* added despite the failed list */
	emit(h, "b");
	EXPECT_EQ(b.calls, 1);
}

TEST_F(SignalTest, DisconnectingItselfOrALaterConnectionDuringEmission)
{
	Conn a = conn("a"), b = conn("b"), c = conn("c");
	// c comes later in the same walk and must be skipped although the emission began with it
	// connected. b may remove itself while running, which leaves just a for the second emission.
	a.action = [&](calldata_t *) { signal_handler_disconnect(h, "save", conn_callback, &c); };
	b.action = [&](calldata_t *) { signal_handler_disconnect(h, "save", conn_callback, &b); };
	signal_handler_connect(h, "save", conn_callback, &a);
	signal_handler_connect(h, "save", conn_callback, &b);
	signal_handler_connect(h, "save", conn_callback, &c);

	emit(h, "save");
	EXPECT_EQ(rec.calls, (Calls{"a", "b"}));
	emit(h, "save");
	EXPECT_EQ(rec.calls, (Calls{"a", "b", "a"}));
}

TEST_F(SignalTest, ConnectionAddedDuringEmissionRunsInThatEmission)
{
	/* Enough new connections to make the array move while the walk is on it. */
	std::vector<Conn> extra;
	extra.reserve(20);
	for (int i = 0; i < 20; i++)
		extra.push_back(conn("n" + std::to_string(i)));

	Conn a = conn("a");
	a.action = [&](calldata_t *) {
		// Connects the extras on the first call only. They join the end of the list and the
		// running walk still reaches them, which gives 1 + 20 = 21 calls.
		if (a.calls > 1)
			return;
		for (Conn &e : extra)
			signal_handler_connect(h, "save", conn_callback, &e);
	};
	signal_handler_connect(h, "save", conn_callback, &a);
	emit(h, "save");
	ASSERT_EQ(rec.calls.size(), 21u);
	EXPECT_EQ(rec.calls.front(), "a");
	EXPECT_EQ(rec.calls.back(), "n19");
}

TEST_F(SignalTest, ReconnectDuringEmissionStaysConnected)
{
	/* Removing and adding the same pair inside one emission must leave it connected. */
	Conn a = conn("a"), b = conn("b");
	// First emission: a runs, b removes it and adds it again behind itself, and the new entry runs
	// too. The second emission runs b and then a, so a totals 3. If connect took the removed entry
	// for a live duplicate, it would add nothing and a would be lost.
	b.action = [&](calldata_t *) {
		if (b.calls != 1)
			return;
		signal_handler_disconnect(h, "save", conn_callback, &a);
		signal_handler_connect(h, "save", conn_callback, &a);
	};
	signal_handler_connect(h, "save", conn_callback, &a);
	signal_handler_connect(h, "save", conn_callback, &b);

	emit(h, "save");
	emit(h, "save");
	EXPECT_EQ(a.calls, 3) << "a: first emission twice (old entry, re-added entry), then once";

	/* The same through remove_current on itself. */
	Conn c = conn("c");
	// The guard stops the re-added entry, which runs later in the same walk, from repeating the
	// swap. That makes two calls in the first emission and one in the second.
	c.action = [&](calldata_t *) {
		if (c.calls != 1)
			return;
		signal_handler_remove_current();
		signal_handler_connect(h, "save", conn_callback, &c);
	};
	signal_handler_connect(h, "save", conn_callback, &c);
	emit(h, "save");
	emit(h, "save");
	EXPECT_EQ(c.calls, 3);
}

TEST_F(SignalTest, DisconnectDuringEmissionPicksALiveDuplicate)
{
	/* Two reference-keeping connections of one pair; disconnecting twice inside an
	 * emission removes both, not the same one twice. */
	Conn a = conn("a");
	Conn ctl = conn("ctl");
	// ctl is connected first, so both removals happen before the walk reaches either entry for a.
	// If the second disconnect matched the entry already removed, the other one would still run
	// and a.calls would not be 0.
	ctl.action = [&](calldata_t *) {
		if (ctl.calls != 1)
			return;
		signal_handler_disconnect(h, "save", conn_callback, &a);
		signal_handler_disconnect(h, "save", conn_callback, &a);
	};
	signal_handler_connect(h, "save", conn_callback, &ctl);
	signal_handler_connect_ref(h, "save", conn_callback, &a);
	signal_handler_connect_ref(h, "save", conn_callback, &a);
	emit(h, "save");
	emit(h, "save");
	EXPECT_EQ(a.calls, 0);
}

TEST_F(SignalTest, RemoveCurrentAfterConnectingMoreRemovesTheCaller)
{
	std::vector<Conn> extra;
	extra.reserve(16);
	for (int i = 0; i < 16; i++)
		extra.push_back(conn("n" + std::to_string(i)));

	Conn a = conn("a");
	a.action = [&](calldata_t *) {
		for (Conn &e : extra)
			signal_handler_connect(h, "save", conn_callback, &e);
		// Must remove the running connection even if the 16 additions have moved the array, and
		// not the entry added last. Each extra runs in both emissions, a only in the first.
		signal_handler_remove_current();
	};
	signal_handler_connect(h, "save", conn_callback, &a);
	emit(h, "save");
	emit(h, "save");
	EXPECT_EQ(a.calls, 1);
	for (Conn &e : extra)
		EXPECT_EQ(e.calls, 2) << e.tag;
}

TEST_F(SignalTest, RemoveCurrentAfterANestedEmissionStillRemovesTheCaller)
{
	Conn inner = conn("inner");
	Conn a = conn("a");
	a.action = [&](calldata_t *) {
		// The inner emission makes another callback the current one. When it returns, a has to be
		// current again, or the removal below would miss it and a would run a second time.
		emit(h, "rename");
		signal_handler_remove_current();
	};
	signal_handler_connect(h, "rename", conn_callback, &inner);
	signal_handler_connect(h, "save", conn_callback, &a);
	emit(h, "save");
	emit(h, "save");
	EXPECT_EQ(a.calls, 1);
	EXPECT_EQ(inner.calls, 1);

	signal_handler_remove_current(); /* outside any callback: nothing */
	emit(h, "rename");
	EXPECT_EQ(inner.calls, 2);
}

TEST_F(SignalTest, NestedEmissionOfTheSameSignalSkipsNobody)
{
	/* a removes itself and re-emits; the inner emission must not shift entries under
	 * the outer walk. */
	Conn a = conn("a"), b = conn("b"), c = conn("c");
	// Removing first is what ends the recursion: the nested emission no longer finds a. Emitting
	// before the removal would call a again without end.
	a.action = [&](calldata_t *) {
		signal_handler_remove_current();
		emit(h, "save");
	};
	signal_handler_connect(h, "save", conn_callback, &a);
	signal_handler_connect(h, "save", conn_callback, &b);
	signal_handler_connect(h, "save", conn_callback, &c);
	emit(h, "save");
	// a, then b and c from the nested emission, then b and c from the outer walk. An entry erased
	// during the nested emission would shift b into a's place and make the outer walk skip it.
	EXPECT_EQ(rec.calls, (Calls{"a", "b", "c", "b", "c"}));
	emit(h, "save");
	EXPECT_EQ(rec.calls, (Calls{"a", "b", "c", "b", "c", "b", "c"}));
}

TEST_F(SignalTest, GlobalCallbacksRunAfterConnectionsWithTheName)
{
	Conn a = conn("a"), b = conn("b");
	GlobalConn g1{&rec, "g1", nullptr}, g2{&rec, "g2", nullptr};
	signal_handler_connect_global(h, global_callback, &g1);
	signal_handler_connect_global(h, global_callback, &g2);
	signal_handler_connect_global(h, global_callback, &g1); /* duplicate ignored */
	signal_handler_connect(h, "save", conn_callback, &a);
	signal_handler_connect(h, "save", conn_callback, &b);
	emit(h, "save");
	emit(h, "rename");
	// Within one emission the globals follow the named connections, in the order they were
	// connected, even though they were connected first here. "rename" has no connections of its
	// own and still reaches both.
	EXPECT_EQ(rec.calls, (Calls{"a", "b", "g1:save", "g2:save", "g1:rename", "g2:rename"}));

	signal_handler_disconnect_global(h, global_callback, &g1);
	rec.calls.clear();
	emit(h, "rename");
	EXPECT_EQ(rec.calls, (Calls{"g2:rename"}));
	signal_handler_disconnect_global(h, global_callback, &g2);

	signal_handler_connect_global(h, nullptr, &g1); /* null callback: no-op */
	signal_handler_disconnect_global(h, nullptr, &g1);
}

TEST_F(SignalTest, GlobalConnectionsChangedFromInsideGlobalCallbacks)
{
	GlobalConn g1{&rec, "g1", nullptr}, g2{&rec, "g2", nullptr}, g3{&rec, "g3", nullptr};
	int g2_calls = 0;
	/* g2 removes the earlier g1 (not running) and itself; g3 must still run. */
	g2.action = [&](const char *) {
		// Acts on the first call only. g2 removes itself there, so a further call would show up in
		// the recorded list.
		if (++g2_calls > 1)
			return;
		signal_handler_disconnect_global(h, global_callback, &g1);
		signal_handler_remove_current();
	};
	signal_handler_connect_global(h, global_callback, &g1);
	signal_handler_connect_global(h, global_callback, &g2);
	signal_handler_connect_global(h, global_callback, &g3);
	emit(h, "save");
	// g1 ran before g2 removed it, so it is still listed. Dropping two entries in the middle of
	// the walk must not make it pass over g3.
	EXPECT_EQ(rec.calls, (Calls{"g1:save", "g2:save", "g3:save"}));
	rec.calls.clear();
	emit(h, "save");
	EXPECT_EQ(rec.calls, (Calls{"g3:save"}));

	/* Disconnect-and-reconnect inside the walk keeps the connection. */
	bool reconnect = true;
	g3.action = [&](const char *) {
		if (!reconnect)
			return;
		// Cleared before the swap, so that the re-added entry does not swap again if this walk
		// reaches it.
		reconnect = false;
		signal_handler_disconnect_global(h, global_callback, &g3);
		signal_handler_connect_global(h, global_callback, &g3);
	};
	emit(h, "save");
	// Drops what the swapping emission recorded; the next one shows that exactly one g3 connection
	// remains.
	rec.calls.clear();
	emit(h, "save");
	EXPECT_EQ(rec.calls, (Calls{"g3:save"}));
	signal_handler_disconnect_global(h, global_callback, &g3);
}

TEST(SignalLifetime, RefConnectionsKeepTheHandlerAlive)
{
	long before = bnum_allocs();
	signal_handler_t *h = signal_handler_create();
	ASSERT_TRUE(signal_handler_add(h, "void save(ptr source)"));
	Recorder rec;
	Conn a{&rec, "a", nullptr};

	signal_handler_connect_ref(h, "save", conn_callback, &a);
	signal_handler_destroy(h); /* creator's reference gone; the connection keeps it */
	// A count above the starting value shows that the handler has not been freed, so h may still
	// be used below.
	EXPECT_GT(bnum_allocs(), before);
	emit(h, "save");
	EXPECT_EQ(a.calls, 1);
	// Frees the handler, so h must not be touched after this line.
	signal_handler_disconnect(h, "save", conn_callback, &a); /* last reference */
	EXPECT_EQ(bnum_allocs(), before);
}

TEST(SignalLifetime, RemoveCurrentOfRefConnectionsLowersTheCountAfterEmission)
{
	long before = bnum_allocs();
	signal_handler_t *h = signal_handler_create();
	ASSERT_TRUE(signal_handler_add(h, "void save(ptr source)"));
	Recorder rec;
	Conn a{&rec, "a", nullptr};
	a.action = [](calldata_t *) { signal_handler_remove_current(); };

	// Three equal entries, each holding its own reference. Each one runs once and removes itself,
	// so the first emission makes 3 calls and the second none.
	for (int i = 0; i < 3; i++)
		signal_handler_connect_ref(h, "save", conn_callback, &a);
	emit(h, "save");
	EXPECT_EQ(a.calls, 3);
	emit(h, "save");
	EXPECT_EQ(a.calls, 3);

	/* Only the creator's reference is left: destroying frees everything. */
	signal_handler_destroy(h);
	// A reference that was not given back after the emission would keep the handler allocated and
	// the count above its starting value.
	EXPECT_EQ(bnum_allocs(), before);
}

TEST(SignalLifetime, NullHandlerIsANoOp)
{
	Recorder rec;
	Conn a{&rec, "a", nullptr};
	EXPECT_FALSE(signal_handler_add(nullptr, "void x()"));
	signal_handler_connect(nullptr, "x", conn_callback, &a);
	signal_handler_connect_ref(nullptr, "x", conn_callback, &a);
	signal_handler_disconnect(nullptr, "x", conn_callback, &a);
	// The param is a Conn, not the GlobalConn that global_callback casts to; with a null handler
	// nothing is connected, so the cast is not reached.
	signal_handler_connect_global(nullptr, global_callback, &a);
	signal_handler_disconnect_global(nullptr, global_callback, &a);
	signal_handler_signal(nullptr, "x", nullptr);
	signal_handler_destroy(nullptr);
	EXPECT_EQ(a.calls, 0);
}
