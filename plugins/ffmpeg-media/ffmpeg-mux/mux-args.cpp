/* Reading the muxing program's command line. */
#include "mux-args.h"

#include <cerrno>
#include <cstdlib>

namespace
{

// Turns the argument vector into a filled mux_args, reading strictly from left to right. A cursor
// that starts after the program name hands out one token per call, and the first bad token stops
// the chain with a reason in error. The video flag and the track count decide which groups of
// tokens follow, so the order has to match the one mux_build_command_line writes.
class Tokens
{
      public:
	Tokens(int argc, char **argv) : argc_(argc), argv_(argv) {}

	bool text(const char *what, std::string &out, std::string &error)
	{
		if (next_ >= argc_) {
			error = std::string("missing ") + what;
			return false;
		}
		out = argv_[next_++];
		return true;
	}

	// The whole token must be a decimal number: "12x" fails on the leftover x, an empty token is
	// refused, and errno catches values too large for long. The default limit of 2^30 keeps the
	// result within int.
	bool number(const char *what, int &out, std::string &error, long min = 0,
		    long max = 1L << 30)
	{
		std::string token;
		if (!text(what, token, error))
			return false;
		errno = 0;
		char *end = nullptr;
		const long value = strtol(token.c_str(), &end, 10);
		if (token.empty() || *end || errno || value < min || value > max) {
			error = std::string("bad ") + what + " '" + token + "'";
			return false;
		}
		out = (int)value;
		return true;
	}

	bool done() const { return next_ == argc_; }

      private:
	int argc_;
	char **argv_;
	int next_ = 1;
};

// The && chain stops at the first failure, so error names that token and later fields keep their
// defaults.
bool parse_video(Tokens &t, mux_video_params &v, std::string &error)
{
	return t.text("video codec", v.codec, error) &&
	       t.number("video bitrate", v.bitrate_kbps, error) &&
	       t.number("width", v.width, error, 1, 16384) &&
	       t.number("height", v.height, error, 1, 16384) &&
	       t.number("colour primaries", v.primaries, error, 0, 255) &&
	       t.number("transfer characteristic", v.transfer, error, 0, 255) &&
	       t.number("matrix coefficients", v.matrix, error, 0, 255) &&
	       t.number("colour range", v.range, error, 0, 2) &&
	       t.number("maximum luminance", v.max_luminance, error) &&
	       t.number("frame-rate numerator", v.fps_num, error, 1) &&
	       t.number("frame-rate denominator", v.fps_den, error, 1);
}

bool parse_audio(Tokens &t, mux_audio_params &a, std::string &error)
{
	return t.text("audio track name", a.name, error) &&
	       t.number("audio bitrate", a.bitrate_kbps, error) &&
	       t.number("sample rate", a.sample_rate, error, 1, 768000) &&
	       t.number("frame size", a.frame_size, error) &&
	       t.number("channel count", a.channels, error, 1, 64);
}

} // namespace

bool mux_parse_args(int argc, char **argv, mux_args &args, std::string &error)
{
	Tokens t(argc, argv);
	int has_video = 0;
	int tracks = 0;
	if (!t.text("target", args.target, error) ||
	    !t.number("video flag", has_video, error, 0, 1) ||
	    !t.number("audio track count", tracks, error, 0, MUX_MAX_AUDIO_TRACKS))
		return false;
	if (!has_video && !tracks) {
		error = "no video and no audio track";
		return false;
	}
	args.has_video = has_video == 1;
	if (args.has_video && !parse_video(t, args.video, error))
		return false;
	if (tracks) {
		if (!t.text("audio codec", args.audio_codec, error))
			return false;
		// Sized from the checked count, so each element takes the next five tokens in turn.
		args.audio.resize((size_t)tracks);
		for (mux_audio_params &a : args.audio)
			if (!parse_audio(t, a, error))
				return false;
	}
	std::string key_token;
	if (!t.text("stream key", key_token, error) ||
	    !t.text("muxer settings", args.muxer_settings, error))
		return false;
	// The token must be present but empty; any text in it is refused.
	if (!key_token.empty()) {
		error = "the stream key is read from standard input, not the command line";
		return false;
	}
	// Leftover tokens mean that the two sides disagree about the layout, so they are an error.
	if (!t.done()) {
		error = "too many arguments";
		return false;
	}
	return true;
}
