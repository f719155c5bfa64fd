/* Watches the core's log while the show runs for the warnings that say a file of a source
 * could not be decoded.  The media source says so with the file's path when it cannot open
 * the file at all; a file that opens but is damaged further in is reported by FFmpeg's
 * decoder alone, under the decoder's name and without the path, so the decoder of the
 * file's format is watched too (the show has no other decoder of that format).  Every line
 * still reaches the handler that was in place before. */
#pragma once

#include <atomic>
#include <cstdarg>
#include <string>

class DecodeWatch
{
      public:
	/* path: the file; decoder: FFmpeg's name for its decoder (e.g. "flac").  Installs
	 * the watch; call before the core starts its threads. */
	DecodeWatch(std::string path, const std::string &decoder);
	/* Puts the earlier handler back; call after the core has ended. */
	~DecodeWatch();
	DecodeWatch(const DecodeWatch &) = delete;
	DecodeWatch &operator=(const DecodeWatch &) = delete;

	/* True once a warning or error about the file was logged. */
	bool failed() const { return failed_; }

      private:
	static void on_log(int level, const char *format, va_list args, void *param);

	std::string path_;
	std::string decoder_tag_;
	std::atomic<bool> failed_{false};
	void (*previous_)(int, const char *, va_list, void *) = nullptr;
	void *previous_param_ = nullptr;
};
