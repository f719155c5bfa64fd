/* The seams of the start-up: the empty hooks' behaviour (logged once), the ids a crash
 * reads and the profiler dump's name and contents. */
#include "log-capture.h"
#include "log-handler.h"
#include "profiler-dump.h"
#include "startup-hooks.h"
#include "temp-tree.h"

#include <gtest/gtest.h>

#include <util/bmem.h>
#include <util/platform.h>

#include <algorithm>

// Drives the start-up wrappers with an empty hook set and then with small lambdas, and checks how
// the profiler dump's path follows from a log file name. SetStartupHooks replaces the set that the
// wrappers use, so both hook tests install their own before calling anything. Log lines are
// counted by exact text, from a capture opened before the calls it has to see.
static size_t count_lines(const LogCapture &log, const std::string &text)
{
	auto lines = log.lines();
	return (size_t)std::count_if(lines.begin(), lines.end(),
				     [&](const LogCapture::Line &l) { return l.second == text; });
}

TEST(StartupHooks, EmptyHooksBehaveAsBeforeSignInAndLogOnce)
{
	SetStartupHooks(StartupHooks());
	LogCapture log;
	// Three rounds, so that a count of one below proves a line per hook rather than per call.
	for (int i = 0; i < 3; i++) {
		StartupCreateSplash();
		StartupShowSplash();
		StartupLogin("code");
		EXPECT_EQ(StartupCheckUpdate(true), 1);
		StartupFinishSplash(nullptr);
		// Filled beforehand, so an empty result shows that the call wrote the buffer.
		char id[8] = "x";
		StartupSessionId(id, sizeof(id));
		EXPECT_STREQ(id, "");
		strcpy(id, "x");
		StartupTaviId(id, sizeof(id));
		EXPECT_STREQ(id, "");
	}
	for (const char *hook :
	     {"create_splash", "show_splash", "login_at_startup", "check_update", "finish_splash"})
		EXPECT_EQ(count_lines(log, std::string("Start-up hook '") + hook +
					       "' not set: using its empty behaviour"),
			  1u)
		    << hook;
}

static std::string seen_code;

TEST(StartupHooks, FilledHooksAreCalledAndIdsAreCutToTheBuffer)
{
	StartupHooks hooks;
	hooks.login_at_startup = [](const std::string &code) { seen_code = code; };
	// Two different answers show that the argument reaches the hook and its result comes back
	// unchanged.
	hooks.check_update = [](bool at_startup) { return at_startup ? 0 : 7; };
	hooks.session_id = [](char *buf, size_t size) {
		snprintf(buf, size, "session-0123456789");
	};
	hooks.tavi_id = [](char *buf, size_t size) {
		/* A hook that ignores the size's terminator rule still ends terminated. */
		memset(buf, 'a', size);
	};
	SetStartupHooks(hooks);
	StartupLogin("saved-code");
	EXPECT_EQ(seen_code, "saved-code");
	EXPECT_EQ(StartupCheckUpdate(true), 0);
	EXPECT_EQ(StartupCheckUpdate(false), 7);
	char id[8];
	StartupSessionId(id, sizeof(id));
	// Eight bytes hold seven characters and the terminator, so "session-0123456789" is cut before
	// the dash.
	EXPECT_STREQ(id, "session");
	StartupTaviId(id, sizeof(id));
	EXPECT_STREQ(id, "aaaaaaa");
	// Leaves no test lambdas installed for whatever runs next in this process.
	SetStartupHooks(StartupHooks());
}

TEST(ProfilerDump, NamedAfterTheLogFileAndSkippedWithoutOne)
{
	TempTree tree;
	ScopedEnv root("TAVI_CONFIG_ROOT", tree.root.string());
	const std::string folder = (tree / "tavi/profiler_data/").string();
	const struct {
		const char *log_name;
		std::string path;
	} rows[] = {
	    {"2026-12-14 04-30-00.txt", folder + "2026-12-14 04-30-00.csv.gz"},
	    {"a.b.txt", folder + "a.b.csv.gz"},
	    {"no-dot", ""},
	    {"", ""},
	};
	// Only the last extension is replaced: "a.b.txt" keeps "a.b", while a name without a dot gives
	// no path.
	for (const auto &row : rows)
		EXPECT_EQ(ProfilerDumpPath(row.log_name), row.path) << row.log_name;

	/* Without a log file (a second copy of the program) nothing is written. */
	fs::create_directories(folder);
	// Gives the profiler a finished root, so the folder does not stay empty merely for want of
	// data.
	profiler_start();
	profile_register_root("run_program_init", 0);
	profile_start("run_program_init");
	profile_end("run_program_init");
	{
		LogCapture log;
		FinishProfiler();
	}
	EXPECT_TRUE(fs::is_empty(folder));
}
