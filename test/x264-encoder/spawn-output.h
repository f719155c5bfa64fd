/* Runs a peer program (ffprobe, ffmpeg) with an argument vector and returns what it wrote
 * to standard output; no shell is involved. */
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

/* Standard output of `args` (args[0] is looked up in PATH), or "" when it could not be
 * started.  `status` receives the wait status when given. */
inline std::string spawn_output(const std::vector<std::string> &args, int *status = nullptr)
{
	std::vector<char *> argv;
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);

	int fds[2];
	if (pipe(fds) != 0)
		return "";
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
	posix_spawn_file_actions_addclose(&actions, fds[0]);
	pid_t pid;
	int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(fds[1]);
	std::string out;
	if (rc == 0) {
		char buf[4096];
		ssize_t n;
		while ((n = read(fds[0], buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR))
			if (n > 0)
				out.append(buf, (size_t)n);
		int st = 0;
		while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
		}
		if (status)
			*status = st;
	}
	close(fds[0]);
	return out;
}
