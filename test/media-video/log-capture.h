/* Collects log lines while alive; lines may come from any thread. */
#pragma once

#include "util/base.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/* Installs itself as the log handler when constructed and puts the earlier handler back when
   destroyed. Each line is formatted on the thread that logs it and stored with its level, and the
   queries read the stored lines under the same mutex. Captures that overlap must be destroyed in
   reverse order, or the handler of a destroyed one is put back. */
class LogCapture
{
      public:
	LogCapture()
	{
		base_get_log_handler(&old_handler_, &old_param_);
		base_set_log_handler(&LogCapture::handle, this);
	}
	~LogCapture() { base_set_log_handler(old_handler_, old_param_); }

	/* Lines at level that equal text. */
	int count(int level, const std::string &text) const
	{
		std::lock_guard<std::mutex> lock(mutex_);
		int n = 0;
		for (const auto &l : lines_)
			n += l.first == level && l.second == text;
		return n;
	}
	bool has(int level, const std::string &text) const { return count(level, text) > 0; }
	bool has_prefix(int level, const std::string &prefix) const
	{
		std::lock_guard<std::mutex> lock(mutex_);
		for (const auto &l : lines_)
			if (l.first == level && l.second.compare(0, prefix.size(), prefix) == 0)
				return true;
		return false;
	}
	std::string all() const
	{
		std::lock_guard<std::mutex> lock(mutex_);
		std::string s;
		for (const auto &l : lines_)
			s += std::to_string(l.first) + ": " + l.second + "\n";
		return s;
	}

      private:
	static void handle(int level, const char *format, va_list args, void *param)
	{
		/* Longer lines are cut to 1023 characters, so count() with the full text of such a line
		   finds nothing. */
		char text[1024];
		vsnprintf(text, sizeof(text), format, args);
		LogCapture *self = static_cast<LogCapture *>(param);
		std::lock_guard<std::mutex> lock(self->mutex_);
		self->lines_.emplace_back(level, text);
	}

	mutable std::mutex mutex_;
	std::vector<std::pair<int, std::string>> lines_;
	log_handler_t old_handler_ = nullptr;
	void *old_param_ = nullptr;
};
