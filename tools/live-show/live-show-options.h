/* The live show's command line: its options, where the stream key comes from, and the
 * check of the server address. */
#pragma once

#include <cstdint>
#include <string>

struct Options {
	int seconds = 20;
	std::string url;
	std::string key; /* empty: none was given */
	std::string record;
	uint32_t width = 1280; /* the picture's size */
	uint32_t height = 720;
	std::string clip; /* a video file looped in the picture's place; empty: the picture */
};

/* Reads the command line into options.  The key comes from --key or --key-file (the last
 * one given), else from the environment variable TAVI_STREAM_KEY; the variable is removed
 * so that no child inherits it, and the text of a --key argument is blanked so that the
 * process list stops showing it.  False with a one-line reason in error on a usage error
 * (an unknown option, a missing value, a length out of range, an unreadable or empty key
 * file, a server address that is neither rtmp:// nor rtmps://). */
bool parse_options(int argc, char **argv, Options &options, std::string &error);

/* The usage text, without a trailing newline. */
std::string usage_text(const char *program);
