/* Finding and ending the run tree's companion program: real children started from copies
 * of a small program named like the companion, in the run tree and elsewhere. */
#include "process-helpers.h"
#include "temp-tree.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

/* A copy of sleep named taviPlugIn in folder, started; its pid. */
static pid_t start_companion(const fs::path &folder)
{
	fs::create_directories(folder);
	fs::path program = folder / "taviPlugIn";
	if (!fs::exists(program))
		fs::copy_file("/bin/sleep", program);
	std::string path = program.string();
	char *argv[] = {path.data(), const_cast<char *>("60"), nullptr};
	pid_t pid = 0;
	if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
		return 0;
	return pid;
}

/* Ends a child (if still running) and reaps it; the signal that ended it, 0 otherwise. */
static int reap(pid_t pid, bool end_first)
{
	if (end_first)
		kill(pid, SIGKILL);
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

static bool still_running(pid_t pid)
{
	return waitpid(pid, nullptr, WNOHANG) == 0;
}

TEST(ProcessHelpers, TheRunTreesCompanionIsFoundAndEndedAndAnotherIsLeftRunning)
{
	TempTree tree;
	const std::string run_tree = (tree / "bin/64bit").string();
	pid_t other = start_companion(tree / "other-install");
	pid_t ours = start_companion(tree / "bin/64bit");
	ASSERT_GT(other, 0);
	ASSERT_GT(ours, 0);

	struct Case {
		std::wstring name;
		pid_t expected;
	} cases[] = {
	    {L"taviPlugIn.exe", ours},
	    {L"taviPlugIn", ours},
	    {L"taviplugin.exe", 0},
	    {L"TAVIPLUGIN.EXE", 0},
	    {L"../other-install/taviPlugIn", 0},
	    {L"sleep", 0},
	};
	for (const Case &c : cases)
		EXPECT_EQ(FindProgramProcess(run_tree, c.name), c.expected);

	EXPECT_FALSE(KillProgramProcess(run_tree, L"taviplugin.exe"));
	EXPECT_TRUE(KillProgramProcess(run_tree, L"taviPlugIn.exe"));
	EXPECT_EQ(reap(ours, false), SIGTERM);
	EXPECT_TRUE(still_running(other));
	EXPECT_EQ(FindProgramProcess(run_tree, L"taviPlugIn.exe"), 0);
	EXPECT_FALSE(KillProgramProcess(run_tree, L"taviPlugIn.exe"));
	reap(other, true);
}

TEST(ProcessHelpers, OnlyTheFirstOfTwoCompanionsIsEnded)
{
	TempTree tree;
	const std::string run_tree = (tree / "bin/64bit").string();
	pid_t a = start_companion(tree / "bin/64bit");
	pid_t b = start_companion(tree / "bin/64bit");
	ASSERT_GT(a, 0);
	ASSERT_GT(b, 0);
	pid_t first = std::min(a, b), second = std::max(a, b);

	EXPECT_TRUE(KillProgramProcess(run_tree, L"taviPlugIn.exe"));
	EXPECT_EQ(reap(first, false), SIGTERM);
	EXPECT_TRUE(still_running(second));
	EXPECT_EQ(FindProgramProcess(run_tree, L"taviPlugIn.exe"), second);
	reap(second, true);
}

TEST(ProcessHelpers, ByNameLooksInTheProgramsOwnFolder)
{
	/* The test program's folder holds no companion. */
	EXPECT_FALSE(IsProcessRunning(L"taviPlugIn.exe"));
	EXPECT_FALSE(KillProcessByName(L"taviPlugIn.exe"));
}
