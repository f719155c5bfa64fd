// Log handler routing, the default printer and the fatal-error hook.
#include <gtest/gtest.h>

#include <string>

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
