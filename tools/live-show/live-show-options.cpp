/* The live show's command line: options, the stream key's sources, the server's scheme. */
#include "live-show-options.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace
{

// Walks the arguments as pairs of option and value, writing values straight into the caller's
// Options and stopping at the first error, so options may be partly filled when false comes back.
// The environment is looked at only after the loop, once it is known whether an option gave a key.
constexpr size_t kMaxKeyBytes = 4096;

bool has_scheme(const std::string &url, const char *scheme)
{
	return strncasecmp(url.c_str(), scheme, strlen(scheme)) == 0;
}

/* The first line of the file, bounded; false when it cannot be read or holds no key. */
bool read_key_file(const std::string &path, std::string &key)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return false;
	// One byte more than the limit is asked for: a file of 4097 bytes or more fills the buffer and
	// is refused below, while one of 4096 passes. The limit covers the whole file, not just its
	// first line.
	std::string text(kMaxKeyBytes + 1, '\0');
	in.read(&text[0], (std::streamsize)text.size());
	text.resize((size_t)in.gcount());
	if (text.size() > kMaxKeyBytes)
		return false;
	key = text.substr(0, text.find_first_of("\r\n"));
	return !key.empty();
}

} // namespace

bool parse_options(int argc, char **argv, Options &options, std::string &error)
{
	bool key_given = false;
	for (int i = 1; i < argc; i++) {
		const std::string arg = argv[i];
		if (arg != "--seconds" && arg != "--url" && arg != "--key" && arg != "--key-file" &&
		    arg != "--record" && arg != "--size" && arg != "--clip") {
			error = "unknown option " + arg;
			return false;
		}
		if (i + 1 >= argc) {
			error = arg + " needs a value";
			return false;
		}
		char *value = argv[++i];
		if (arg == "--seconds") {
			char *end = nullptr;
			const long seconds = strtol(value, &end, 10);
			// *end catches trailing text such as "20s"; a number too big for long is clamped by
			// strtol and fails the range test.
			if (!*value || *end || seconds < 1 || seconds > 24 * 3600) {
				error = "--seconds takes a whole number from 1 to 86400";
				return false;
			}
			options.seconds = (int)seconds;
		} else if (arg == "--url") {
			options.url = value;
			if (!has_scheme(options.url, "rtmp://") &&
			    !has_scheme(options.url, "rtmps://")) {
				error = "--url must start with rtmp:// or rtmps://";
				return false;
			}
		} else if (arg == "--key") {
			options.key = value;
			// Overwrites argv's own bytes, so the copy into options.key has to come first.
			memset(value, 0, strlen(value));
			key_given = true;
		} else if (arg == "--key-file") {
			if (!read_key_file(value, options.key)) {
				error = std::string("no key could be read from ") + value;
				return false;
			}
			key_given = true;
		} else if (arg == "--size") {
			unsigned w = 0, h = 0;
			char extra = 0;
			// %c matches only when something follows the height: "1280x720" converts 2 fields,
			// "1280x720p" converts 3 and is refused.
			if (sscanf(value, "%ux%u%c", &w, &h, &extra) != 2 || w < 16 || h < 16 ||
			    w > 8192 || h > 8192 || w % 2 || h % 2) {
				error = "--size takes WIDTHxHEIGHT, even numbers from 16 to 8192";
				return false;
			}
			options.width = w;
			options.height = h;
		} else if (arg == "--clip") {
			options.clip = value;
		} else {
			options.record = value;
		}
	}
	const char *from_environment = getenv("TAVI_STREAM_KEY");
	// The flag decides, not the key's content: an empty --key still keeps the variable from being
	// used.
	if (!key_given && from_environment)
		options.key = from_environment;
	unsetenv("TAVI_STREAM_KEY");
	return true;
}

std::string usage_text(const char *program)
{
	return std::string("usage: ") + program +
	       " [--seconds N] [--url rtmp[s]://HOST[:PORT]/APP] [--key KEY | --key-file FILE]"
	       " [--record OUT.flv] [--size WxH] [--clip FILE]\n"
	       "  the key may also come from the environment variable TAVI_STREAM_KEY";
}
