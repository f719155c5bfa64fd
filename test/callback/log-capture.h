/* Captures blog lines for the duration of a test so their exact texts can be checked. */
#pragma once

#include "util/base.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

/* Swaps in a log handler that stores each formatted line in arrival order, and puts the previous
   handler back when the capture is destroyed. */
struct LogLine {
	int level;
	std::string text;
};

class LogCapture {
public:
	LogCapture()
	{
		base_get_log_handler(&prev_handler_, &prev_param_);
		base_set_log_handler(&LogCapture::handler, this);
	}
	~LogCapture() { base_set_log_handler(prev_handler_, prev_param_); }

	std::vector<LogLine> lines()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		/* Returns a copy made under the lock, so callers can walk it while other threads still
		   log. */
		return lines_;
	}

	bool contains(int level, const std::string &text)
	{
		for (const LogLine &line : lines())
			if (line.level == level && line.text == text)
				return true;
		return false;
	}

	size_t count() { return lines().size(); }

private:
	static void handler(int level, const char *format, va_list args, void *param)
	{
		LogCapture *self = static_cast<LogCapture *>(param);
		char buf[4096];
		/* Longer messages are cut to 4095 characters plus the terminator. */
		vsnprintf(buf, sizeof(buf), format, args);
		std::lock_guard<std::mutex> lock(self->mutex_);
		self->lines_.push_back({level, buf});
	}

	log_handler_t prev_handler_ = nullptr;
	void *prev_param_ = nullptr;
	std::mutex mutex_;
	std::vector<LogLine> lines_;
};
