/* Peer program runs: posix_spawnp with an argument vector, output read through poll so the
 * time limit holds even when the program hangs without writing. */
#include "peer-process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

// Starts a program with its input and output redirected, collects what it prints until end of file
// or the deadline, then reaps it and records its exit status and CPU time. An optional feeder
// thread writes its input meanwhile, so neither side waits for the other on a full pipe.
extern char **environ;

namespace peer
{

static long long now_ms()
{
	// The monotonic clock keeps the deadline fixed when the system time is changed.
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

Result run(const std::vector<std::string> &args, const Options &options)
{
	Result result;
	if (args.empty())
		return result;
	int out_fds[2];
	// Close-on-exec keeps these ends out of other children; the copies made by dup2 on 0 and 1 do
	// not have the flag.
	if (pipe2(out_fds, O_CLOEXEC) != 0)
		return result;
	int in_fds[2] = {-1, -1};
	const bool feeding = options.stdin_path.empty() && options.feed_stdin;
	if (feeding && pipe2(in_fds, O_CLOEXEC) != 0) {
		close(out_fds[0]);
		close(out_fds[1]);
		return result;
	}

	std::vector<char *> argv;
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (feeding)
		posix_spawn_file_actions_adddup2(&actions, in_fds[0], 0);
	else
		posix_spawn_file_actions_addopen(
		    &actions, 0,
		    options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(), O_RDONLY,
		    0);
	posix_spawn_file_actions_adddup2(&actions, out_fds[1], 1);
	pid_t pid = 0;
	const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	// While the parent held this end, the read loop would never see end of file.
	close(out_fds[1]);
	if (feeding)
		close(in_fds[0]);
	if (rc != 0) {
		close(out_fds[0]);
		if (feeding)
			close(in_fds[1]);
		return result;
	}
	result.started = true;

	std::thread feeder;
	if (feeding) {
		/* A program that stops reading must not kill the test with SIGPIPE. */
		signal(SIGPIPE, SIG_IGN);
		const int fd = in_fds[1];
		feeder = std::thread([&options, fd] {
			options.feed_stdin(fd);
			close(fd);
		});
	}

	const long long deadline = now_ms() + options.timeout_ms;
	char buf[65536];
	for (;;) {
		const long long left = deadline - now_ms();
		// Checked on each pass, so a program that writes without pause is stopped too.
		if (left <= 0) {
			result.timed_out = true;
			break;
		}
		struct pollfd pfd = {out_fds[0], POLLIN, 0};
		const int ready = poll(&pfd, 1, (int)left);
		if (ready < 0 && errno != EINTR)
			break;
		// A poll timeout or a signal goes back to the top, where the time left decides.
		if (ready <= 0)
			continue;
		const ssize_t n = read(out_fds[0], buf, sizeof(buf));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		result.output.append(buf, (size_t)n);
	}
	// Closed before the wait, so a program still writing gets an error and does not block on a
	// full pipe.
	close(out_fds[0]);

	if (result.timed_out)
		kill(pid, SIGKILL);
	int status = 0;
	struct rusage usage = {};
	pid_t waited;
	// wait4 reports the usage of this child, where getrusage would add up all reaped children.
	while ((waited = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
	}
	// Joined after the program is reaped: with the reader gone, a blocked write fails and the
	// feeder can return.
	if (feeder.joinable())
		feeder.join();
	if (waited == pid) {
		result.cpu_seconds = (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
				     (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
		// After a timeout or a fatal signal exit_status stays -1, so ok() is false.
		if (!result.timed_out && WIFEXITED(status))
			result.exit_status = WEXITSTATUS(status);
	}
	return result;
}

Result run(const std::vector<std::string> &args, int timeout_ms)
{
	Options options;
	options.timeout_ms = timeout_ms;
	return run(args, options);
}

std::string probe_json(const std::string &path, const std::string &entries,
		       const std::vector<std::string> &extra)
{
	std::vector<std::string> args = {"ffprobe", "-v", "error", "-of", "json"};
	args.insert(args.end(), extra.begin(), extra.end());
	args.insert(args.end(), {"-show_entries", entries, path});
	const Result r = run(args);
	// Partial output of a failed run is discarded.
	return r.ok() ? r.output : std::string();
}

} // namespace peer
