/* The stop signals in a child process each: the first signal reaches the request on the
 * watcher thread and a run that then ends leaves with its own code; a run that does not
 * end is ended with 128 + the signal when the bound passes; a second signal ends the
 * process at once; a signal before any request ends it at once too. */
#include "stop-signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

enum class Run {
	ends,       /* the request lets the main thread end the run */
	hangs,      /* the run never ends */
	signalled,  /* the run never ends; a second signal follows the request */
	no_request, /* no request is set */
};

struct Case {
	const char *name;
	Run run;
	int first, second;
	int bound_ms;
	int exit_code;
};

/* The child's body: returns only through _exit. */
[[noreturn]] void Child(const Case &c)
{
	static std::atomic<bool> asked{false};
	if (!InstallStopSignals(c.bound_ms))
		_exit(90);
	if (c.run != Run::no_request)
		SetStopSignalRequest([] { asked = true; });
	raise(c.first);
	while (c.run != Run::no_request && !asked)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	switch (c.run) {
	case Run::ends:
		UninstallStopSignals();
		_exit(7);
	case Run::signalled:
		raise(c.second);
		break;
	default:
		break;
	}
	for (;;)
		pause();
}

} // namespace

TEST(StopSignals, EachSignalTakesItsWayOut)
{
	const Case cases[] = {
	    {"a run that ends keeps its exit code", Run::ends, SIGTERM, 0, 60000, 7},
	    {"SIGINT reaches the request too", Run::ends, SIGINT, 0, 60000, 7},
	    {"SIGHUP reaches the request too", Run::ends, SIGHUP, 0, 60000, 7},
	    {"a run that does not end is ended at the bound", Run::hangs, SIGTERM, 0, 100,
	     128 + SIGTERM},
	    {"a second signal ends at once", Run::signalled, SIGTERM, SIGINT, 600000, 128 + SIGINT},
	    {"without a request the signal ends at once", Run::no_request, SIGHUP, 0, 600000,
	     128 + SIGHUP},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0)
			Child(c);
		int status = 0;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
		EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
	}
}

TEST(StopSignals, TheBoundComesFromTheEnvironmentWhenItIsAPositiveNumber)
{
	const struct {
		const char *value;
		int bound;
	} cases[] = {{nullptr, 15000},
		     {"", 15000},
		     {"250", 250},
		     {"0", 15000},
		     {"-5", 15000},
		     {"12x", 15000},
		     {"99999999999999", 15000}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.value ? c.value : "(unset)");
		if (c.value)
			setenv("TAVI_STOP_SIGNAL_BOUND_MS", c.value, 1);
		else
			unsetenv("TAVI_STOP_SIGNAL_BOUND_MS");
		EXPECT_EQ(StopSignalBoundMs(), c.bound);
	}
	unsetenv("TAVI_STOP_SIGNAL_BOUND_MS");
}
