/* Runs ffmpeg with an argument vector (no shell) and returns what it wrote to standard
 * output and standard error together. */
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

/* Builds an ffmpeg command line from the caller's arguments, starts it with its input on /dev/null
   and its output on a pipe, drains the pipe to the end and then collects the exit status; the code
   stays -1 when the pipe or the start fails or a signal ends ffmpeg. */
extern char **environ;

inline std::string run_ffmpeg(const std::vector<std::string> &args, int *exit_code)
{
	std::vector<std::string> full = {"ffmpeg", "-hide_banner", "-nostdin", "-timelimit", "60"};
	full.insert(full.end(), args.begin(), args.end());
	std::vector<char *> argv;
	for (const std::string &a : full)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);

	*exit_code = -1;
	int fds[2];
	if (pipe(fds) != 0)
		return "";
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
	posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
	posix_spawn_file_actions_addclose(&actions, fds[0]);
	pid_t pid;
	const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	/* While this process held its own write end open, the read below would never see end of file. */
	close(fds[1]);
	std::string out;
	if (rc == 0) {
		char buf[4096];
		ssize_t n;
		/* Emptying the pipe before waitpid keeps ffmpeg from blocking on a full pipe. */
		while ((n = read(fds[0], buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR))
			if (n > 0)
				out.append(buf, (size_t)n);
		int st = 0;
		while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
		}
		*exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
	}
	close(fds[0]);
	return out;
}
