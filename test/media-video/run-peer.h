/* Runs a real peer program (ffprobe) without a shell, bounded in time, and returns what
 * it printed. */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

/* Starts a program found through PATH with its output in a pipe, collects that output until end of
   file or the deadline, and then reaps the child. exit_status stays -1 unless the program was
   started, was not timed out and exited normally. */
extern char **environ;

struct PeerResult {
	bool started = false;
	bool timed_out = false;
	int exit_status = -1;
	std::string output;
};

inline PeerResult run_peer(std::vector<std::string> args, int timeout_ms)
{
	PeerResult result;
	int fds[2];
	/* Close-on-exec keeps the pipe's own descriptors out of the child; the copy made as descriptor
	   1 stays open there. */
	if (pipe2(fds, O_CLOEXEC) != 0)
		return result;

	std::vector<char *> argv;
	for (std::string &a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
	pid_t pid = 0;
	const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	/* While the parent held this end, read() would never report end of file. */
	close(fds[1]);
	if (rc != 0) {
		close(fds[0]);
		return result;
	}
	result.started = true;

	struct timespec start;
	clock_gettime(CLOCK_MONOTONIC, &start);
	for (;;) {
		struct timespec now;
		clock_gettime(CLOCK_MONOTONIC, &now);
		const long elapsed =
		    (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
		if (elapsed >= timeout_ms) {
			result.timed_out = true;
			kill(pid, SIGKILL);
			break;
		}
		struct pollfd pfd = {fds[0], POLLIN, 0};
		/* A timeout or an interrupted poll returns to the deadline check above. */
		if (poll(&pfd, 1, (int)(timeout_ms - elapsed)) <= 0)
			continue;
		char buf[4096];
		const ssize_t n = read(fds[0], buf, sizeof(buf));
		if (n <= 0)
			break;
		result.output.append(buf, (size_t)n);
	}
	close(fds[0]);

	int status = 0;
	if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && !result.timed_out)
		result.exit_status = WEXITSTATUS(status);
	return result;
}
