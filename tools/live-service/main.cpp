/* tavi-live-service: runs the local stand-in of the live service until SIGTERM or SIGINT.
 *
 *   tavi-live-service --dir RUN_FOLDER [--port P] [--threads N] [--parent-pid PID]
 *
 * With --parent-pid it ends when that process (the test that started it) is gone, so a
 * crashed test leaves no server behind.
 * It is not the live service: it answers what tests script through its control listener
 * (see service.h for the run folder and README.md for the control routes). */
#include "service.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static int usage(const char *program)
{
	fprintf(stderr, "usage: %s --dir RUN_FOLDER [--port P] [--threads N] [--parent-pid PID]\n",
		program);
	return 2;
}

int main(int argc, char **argv)
{
	live_service::ServiceOptions options;
	long parent = 0;
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (arg == "--dir" && i + 1 < argc)
			options.dir = argv[++i];
		else if (arg == "--port" && i + 1 < argc)
			options.port = atoi(argv[++i]);
		else if (arg == "--threads" && i + 1 < argc)
			options.threads = atoi(argv[++i]);
		else if (arg == "--parent-pid" && i + 1 < argc)
			parent = atol(argv[++i]);
		else
			return usage(argv[0]);
	}
	if (options.dir.empty() || options.port < 0 || options.port > 65535)
		return usage(argv[0]);

	/* The serving threads inherit the blocked set, so only sigwait sees the signals. */
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, SIGTERM);
	sigaddset(&set, SIGINT);
	pthread_sigmask(SIG_BLOCK, &set, nullptr);
	signal(SIGPIPE, SIG_IGN);
	if (parent > 0) {
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		if (getppid() != (pid_t)parent)
			return 1; /* the parent left before the signal was set */
	}

	live_service::Service service;
	std::string err;
	if (!service.start(options, err)) {
		fprintf(stderr, "tavi-live-service: %s\n", err.c_str());
		return 1;
	}
	fprintf(stderr,
		"tavi-live-service: local stand-in of the live service on 127.0.0.1:%d and "
		"127.0.0.2:%d, control on 127.0.0.1:%d, run folder %s\n",
		service.port(), service.port(), service.control_port(), options.dir.c_str());
	int sig = 0;
	sigwait(&set, &sig);
	service.stop();
	return 0;
}
