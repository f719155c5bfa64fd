// The stream status hook: which forwarders reach which callbacks, replacement, removal
// and removal while a report is under way.
#include "outputs-test.h"

namespace
{

// Records status reports as strings such as "duration:120", so that one comparison covers which
// callbacks ran, with what value and in what order. The forwarders take no handle: they go to the
// single registered record, whose param is the recorder here. The first test walks through
// registration, replacement and removal on one thread, and the second holds a callback open to
// check that removal waits for it.
struct Seen {
	std::mutex mutex;
	std::vector<std::string> calls;
	void add(const std::string &call)
	{
		std::lock_guard<std::mutex> lock(mutex);
		calls.push_back(call);
	}
};

void on_ip(const char *ip, void *param)
{
	static_cast<Seen *>(param)->add(std::string("ip:") + ip);
}
void on_duration(uint32_t ms, void *param)
{
	static_cast<Seen *>(param)->add("duration:" + std::to_string(ms));
}
void on_size(uint32_t bytes, void *param)
{
	static_cast<Seen *>(param)->add("size:" + std::to_string(bytes));
}
void on_status(int status, void *param)
{
	static_cast<Seen *>(param)->add("status:" + std::to_string(status));
}
void on_error(int code, void *param)
{
	static_cast<Seen *>(param)->add("error:" + std::to_string(code));
}

// Calls each forwarder once. The expected lists follow this order, not the order of the callbacks
// in the record.
void report_all()
{
	zub_set_output_ip("");
	zub_set_output_connect_duration(120);
	zub_set_output_error(0);
	zub_set_output_connect_status(1);
	zub_set_output_total_size(4096);
}

} // namespace

TEST(StreamStatus, ForwardersReachOnlyTheRegisteredCallbacks)
{
	Seen first, second;
	struct Case {
		const char *name;
		struct rtmp_status_callbacks record;
		std::vector<std::string> first_calls;
	} cases[] = {
	    {"nothing registered", {}, {}},
	    {"all callbacks",
	     {&first, on_ip, on_duration, on_size, on_status, on_error},
	     {"ip:", "duration:120", "error:0", "status:1", "size:4096"}},
	    {"no error callback",
	     {&first, on_ip, on_duration, on_size, on_status, nullptr},
	     {"ip:", "duration:120", "status:1", "size:4096"}},
	    {"null parameter silences all",
	     {nullptr, on_ip, on_duration, on_size, on_status, on_error},
	     {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		first.calls.clear();
		// Each case registers over the previous one without removing it, so the loop itself relies
		// on replacement.
		zub_add_rtmp_status_callback(&c.record);
		report_all();
		EXPECT_EQ(first.calls, c.first_calls);
	}

	/* A second registration replaces the first completely; removal by another param is
	 * ignored, by its own param it silences everything. */
	first.calls.clear();
	struct rtmp_status_callbacks a = {&first, on_ip, on_duration, on_size, on_status, on_error};
	// Only the error callback is set. If registrations were merged instead of replaced, the first
	// recorder would still receive the other four reports.
	struct rtmp_status_callbacks b = {&second, nullptr, nullptr, nullptr, nullptr, on_error};
	zub_add_rtmp_status_callback(&a);
	zub_add_rtmp_status_callback(&b);
	report_all();
	EXPECT_TRUE(first.calls.empty());
	EXPECT_EQ(second.calls, std::vector<std::string>{"error:0"});

	// The registered param is the second recorder, so this removal does not match and the -3 below
	// still arrives as its second call.
	zub_remove_rtmp_status_callback(&first);
	zub_set_output_error(-3);
	EXPECT_EQ(second.calls.size(), 2u);
	// Besides being checked, this removal leaves no record pointing at the recorders on this
	// test's stack.
	zub_remove_rtmp_status_callback(&second);
	zub_set_output_error(-4);
	EXPECT_EQ(second.calls.size(), 2u);
}

TEST(StreamStatus, RemovalWaitsForAReportInProgress)
{
	struct Slow {
		std::atomic<bool> inside{false};
		std::atomic<bool> release{false};
		std::atomic<bool> finished{false};
	};
	// Lives on the heap because the remover thread frees it, as a host would after removal.
	auto *slow = new Slow();
	struct rtmp_status_callbacks record = {};
	record.param = slow;
	record.on_total_size = [](uint32_t, void *param) {
		Slow *s = static_cast<Slow *>(param);
		s->inside = true;
		while (!s->release)
			std::this_thread::yield();
		// Must be the callback's last use of the object, since the remover may delete it once the
		// callback has returned.
		s->finished = true;
	};
	zub_add_rtmp_status_callback(&record);

	std::thread sender([] { zub_set_output_total_size(1); });
	// The remover may start only once the callback is running; otherwise removal could come first
	// and would have nothing to wait for.
	ASSERT_TRUE(wait_until([&] { return slow->inside.load(); }));
	std::thread remover([&] {
		zub_remove_rtmp_status_callback(slow);
		/* Only now may the host free its parameter. */
		EXPECT_TRUE(slow->finished.load());
		delete slow;
	});
	// Gives the remover time to enter the removal while the callback is still held. A removal that
	// did not wait would then find finished false.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	slow->release = true;
	sender.join();
	remover.join();
	// The parameter is freed by now, so a callback still registered would touch deleted memory.
	zub_set_output_total_size(2); /* reaches nothing */
}
