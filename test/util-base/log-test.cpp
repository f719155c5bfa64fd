// Log handler routing, the default printer and the fatal-error hook.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "util/base.h"

namespace {

struct Captured {
	int level = 0;
	std::string text;
	void *param = nullptr;
};

void capture_handler(int lvl, const char *msg, va_list args, void *p)
{
	auto *c = static_cast<Captured *>(p);
	char buf[256];
	vsnprintf(buf, sizeof(buf), msg, args);
	c->level = lvl;
	c->text = buf;
	c->param = p;
}

TEST(Log, HandlerReceivesLevelFormattedArgumentsAndParameter)
{
	Captured c;
	base_set_log_handler(capture_handler, &c);
	blog(150, "value %d of %s", 7, "ten");
	base_set_log_handler(nullptr, nullptr);

	EXPECT_EQ(c.level, 150);
	EXPECT_EQ(c.text, "value 7 of ten");
	EXPECT_EQ(c.param, &c);
}

TEST(Log, NullHandlerRestoresDefaultButKeepsParameter)
{
	int marker = 0;
	log_handler_t def = nullptr;
	base_get_log_handler(&def, nullptr);

	base_set_log_handler(nullptr, &marker);
	log_handler_t handler = nullptr;
	void *param = nullptr;
	base_get_log_handler(&handler, &param);
	EXPECT_EQ(handler, def);
	EXPECT_EQ(param, &marker);

	base_get_log_handler(nullptr, &param); // either output may be null
	base_set_log_handler(nullptr, nullptr);
}

/* A test swaps handlers while the core's threads log: every line reaches a handler with
 * that handler's own parameter (and ThreadSanitizer sees the swap ordered). */
struct Tagged {
	std::atomic<int> lines{0};
	std::atomic<int> foreign{0};
};
Tagged first_tag, second_tag;

void first_handler(int, const char *, va_list, void *p)
{
	(p == &first_tag ? first_tag.lines : first_tag.foreign).fetch_add(1);
}

void second_handler(int, const char *, va_list, void *p)
{
	(p == &second_tag ? second_tag.lines : second_tag.foreign).fetch_add(1);
}

TEST(Log, HandlersSwappedWhileAnotherThreadLogsKeepTheirParameters)
{
	std::atomic<bool> done{false};
	base_set_log_handler(first_handler, &first_tag);
	std::thread logger([&] {
		while (!done.load())
			blog(LOG_DEBUG, "line");
	});
	/* Swaps as fast as it can until the other thread has logged 2000 lines under them,
	 * then holds each handler until it has seen a line of its own: a loaded machine may
	 * schedule the logger only between swaps to one of the two. */
	for (int i = 0; first_tag.lines.load() + second_tag.lines.load() < 2000; i++) {
		if (i % 2)
			base_set_log_handler(first_handler, &first_tag);
		else
			base_set_log_handler(second_handler, &second_tag);
	}
	for (Tagged *tag : {&first_tag, &second_tag}) {
		int seen = tag->lines.load();
		base_set_log_handler(tag == &first_tag ? first_handler : second_handler, tag);
		while (tag->lines.load() <= seen)
			std::this_thread::yield();
	}
	done = true;
	logger.join();
	base_set_log_handler(nullptr, nullptr);
	EXPECT_EQ(first_tag.foreign.load(), 0);
	EXPECT_EQ(second_tag.foreign.load(), 0);
	EXPECT_GT(first_tag.lines.load(), 0);
	EXPECT_GT(second_tag.lines.load(), 0);
}

TEST(Log, DefaultHandlerPrefixesAndStreams)
{
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	blog(LOG_INFO, "hello %d", 1);
	blog(LOG_WARNING, "careful");
	blog(LOG_DEBUG, "detail");
	blog(150, "never printed");
	blog(LOG_ERROR, "broken");
	std::string out = testing::internal::GetCapturedStdout();
	std::string err = testing::internal::GetCapturedStderr();

	EXPECT_EQ(out, "info: hello 1\nwarning: careful\ndebug: detail\n");
	EXPECT_EQ(err, "error: broken\n");
}

TEST(Log, DefaultHandlerCutsLongMessagesAt4095Characters)
{
	std::string longtext(5000, 'x');
	testing::internal::CaptureStdout();
	blog(LOG_INFO, "%s", longtext.c_str());
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out, "info: " + std::string(4095, 'x') + "\n");
}

void recursing_crash_handler(const char *, va_list, void *)
{
	bcrash("again");
}

TEST(LogDeathTest, DefaultCrashPrintsMessageAndFailsTheProcess)
{
	EXPECT_EXIT(bcrash("fatal %d", 42), testing::ExitedWithCode(1), "^fatal 42$");
}

TEST(LogDeathTest, CrashInsideTheCrashHandlerExitsWithTwo)
{
	EXPECT_EXIT(
		{
			base_set_crash_handler(recursing_crash_handler, nullptr);
			bcrash("first");
		},
		testing::ExitedWithCode(2), "^Crashed in the crash handler$");
}

} // namespace
