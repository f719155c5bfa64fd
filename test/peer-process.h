/* Runs a peer program (ffmpeg, ffprobe, xwd, ...) for tests and benchmarks: an argument
 * vector looked up on PATH, no shell, bounded in time, its standard output captured. */
#pragma once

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

	bool ok() const { return exit_status == 0; }
};

struct Options {
	int timeout_ms = 60000;
	/* Standard input: this file when given, else what feed_stdin writes, else /dev/null. */
	std::string stdin_path;
	/* Called on its own thread with the write end of the program's standard input; the end
	 * is closed when it returns.  A write fails (EPIPE) once the program is gone. */
	std::function<void(int fd)> feed_stdin;
};

/* Runs args (args[0] looked up on PATH) to its end and waits for it; stderr is inherited.
 * The program is killed when the time limit runs out.  Safe to call from any thread. */
Result run(const std::vector<std::string> &args, const Options &options);
Result run(const std::vector<std::string> &args, int timeout_ms = 60000);

/* ffprobe's JSON report of path limited to the -show_entries selection, with any extra
 * arguments placed before the file; "" when ffprobe fails. */
std::string probe_json(const std::string &path, const std::string &entries,
		       const std::vector<std::string> &extra = {});

} // namespace peer
