/* An Xvfb server on a display number it picks itself (-displayfd), so parallel runs never
 * share one (header-only; link tavi-peers and include "xvfb-server.h").  It listens on no
 * TCP port, runs in a process group of its own (a stop signal meant for its parent does
 * not reach it), ends when the object goes, and ends by itself once its last client is
 * gone should its parent die first. */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

namespace peer
{

struct xvfb_server {
	pid_t pid = 0;
	std::string display; /* ":N" once started */

	/* screen: Xvfb's "WIDTHxHEIGHTxDEPTH" for screen 0.  False when the server did not
	 * name its display within 10 s (it is ended then). */
	bool start(const std::string &screen = "320x240x24")
	{
		int fds[2];
		if (pipe2(fds, O_CLOEXEC) != 0)
			return false;
		/* Only the write end goes to the server, which writes its display number. */
		int write_fd = fcntl(fds[1], F_DUPFD, 10);
		close(fds[1]);
		std::vector<std::string> args = {
		    "Xvfb",      "-displayfd", std::to_string(write_fd),
		    "-screen",   "0",          screen,
		    "-nolisten", "tcp",        "-terminate"};
		std::vector<char *> argv;
		for (std::string &a : args)
			argv.push_back(&a[0]);
		argv.push_back(nullptr);
		posix_spawnattr_t attr;
		posix_spawnattr_init(&attr);
		posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
		posix_spawnattr_setpgroup(&attr, 0);
		if (posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ) != 0)
			pid = 0;
		posix_spawnattr_destroy(&attr);
		close(write_fd);

		std::string number;
		struct pollfd pfd = {fds[0], POLLIN, 0};
		char c = 0;
		while (pid && poll(&pfd, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
			number += c;
		close(fds[0]);
		if (number.empty()) {
			stop();
			return false;
		}
		display = ":" + number;
		return true;
	}

	void stop()
	{
		if (!pid)
			return;
		kill(pid, SIGTERM);
		waitpid(pid, nullptr, 0);
		pid = 0;
	}

	~xvfb_server() { stop(); }
};

} // namespace peer
