/* Runs ffmpeg and ffprobe for the media tests: argument vectors, no shell, each run
 * bounded in time. */
#pragma once

#include <string>
#include <vector>

namespace media_tools
{

struct RunResult {
	int status = -1; /* exit status, -1 when it could not start, was killed or timed out */
	std::string out; /* everything the program wrote to its standard output */
};

/* Runs a program found on PATH with standard input from /dev/null, killing it after
 * timeout_s seconds. */
RunResult run(const std::vector<std::string> &args, int timeout_s = 60);

/* ffprobe's JSON report of path with the given -show_entries selection (plus any extra
 * arguments before the file); "" on failure. */
std::string probe(const std::string &path, const std::string &entries,
		  const std::vector<std::string> &extra = {});

} // namespace media_tools
