/* Runs a peer program (ffmpeg, ffprobe, xwd, ...) for tests and benchmarks: an argument
 * vector looked up on PATH, no shell, bounded in time, its standard output captured; and
 * runs servers (nginx, stunnel, ...) in the background on 127.0.0.1 ports. */
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace peer
{

struct Result {
	bool started = false;   /* false when the program could not be started */
	bool timed_out = false; /* killed because the time limit ran out */
	int exit_status = -1;   /* -1 when not started, killed by a signal or timed out */
	std::string output;     /* everything it wrote to its standard output */
	double cpu_seconds = 0; /* user plus system time it used */
	long peak_rss_kb = 0;   /* the most memory it held at once (resident set, KiB) */

	bool ok() const { return exit_status == 0; }
};

struct Options {
	int timeout_ms = 60000;
	/* Standard input: this file when given, else what feed_stdin writes, else /dev/null. */
	std::string stdin_path;
	/* Called on its own thread with the write end of the program's standard input; the end
	 * is closed when it returns.  A write fails (EPIPE) once the program is gone. */
	std::function<void(int fd)> feed_stdin;
	/* Standard output goes to this file (created or truncated) instead of being captured. */
	std::string stdout_path;
};

/* Runs args (args[0] looked up on PATH) to its end and waits for it; stderr is inherited.
 * The program is killed when the time limit runs out.  Safe to call from any thread. */
Result run(const std::vector<std::string> &args, const Options &options);
Result run(const std::vector<std::string> &args, int timeout_ms = 60000);

/* ffprobe's JSON report of path limited to the -show_entries selection, with any extra
 * arguments placed before the file; "" when ffprobe fails. */
std::string probe_json(const std::string &path, const std::string &entries,
		       const std::vector<std::string> &extra = {});

/* A TCP port on 127.0.0.1 that was free a moment ago (another program may take it first). */
int free_port();

/* True when something accepts TCP connections on 127.0.0.1:port. */
bool accepts(int port);

/* The address 127.0.0.1:port. */
struct sockaddr_in loopback(int port);

/* Binds the TCP socket fd to 127.0.0.1:port (0: one the system picks) and listens on it
 * with a backlog of 4; the port it listens on, or 0 when a step fails (fd stays the
 * caller's either way). */
int listen_loopback(int fd, int port = 0);

/* A server program in the background until stop() or destruction, in a process group of
 * its own: a stop signal meant for its parent (Ctrl+C in a terminal) does not reach it, and
 * the parent ends it in its own time.  Not thread-safe. */
class Process
{
      public:
	Process() = default;
	~Process() { stop(); }
	Process(const Process &) = delete;
	Process &operator=(const Process &) = delete;

	/* Starts args (args[0] looked up on PATH) with standard input from /dev/null and its
	 * standard output and error appended to log_path ("" drops them; a new log is readable
	 * by its owner only).  False when it could
	 * not be started or one is running already. */
	bool start(const std::vector<std::string> &args, const std::string &log_path = "");

	/* Waits up to timeout_ms until it accepts on 127.0.0.1:port; false when it ended or
	 * the time ran out (it is left running then). */
	bool wait_accepting(int port, int timeout_ms);

	/* True while it has not ended (an ended program is reaped). */
	bool running();

	/* Sends sig, then SIGKILL when it has not ended within timeout_ms, and reaps it. */
	void stop(int sig = 15 /* SIGTERM */, int timeout_ms = 5000);

	/* Its process id (which is also its process group's), -1 when none is running. */
	pid_t pid() const { return pid_; }

	/* The exit status of the program that ended last, -1 when none has ended or it was
	 * ended by a signal. */
	int exit_status() const { return exit_status_; }

      private:
	void ended(int status);

	pid_t pid_ = -1;
	int exit_status_ = -1;
};

} // namespace peer
