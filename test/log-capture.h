/* Captures the blog lines written while a test runs, so their exact texts can be checked.
 * The handler is process-wide; lines may come from any thread, also while a capture ends:
 * the handler installed is a dispatcher that lives for the whole process, and a capture
 * leaves it under the dispatcher's lock, so a line already on its way never reaches a
 * capture that is gone. */
#pragma once

#include "util/base.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class LogCapture
{
      public:
	/* A line as written: its level and its formatted text. */
	using Line = std::pair<int, std::string>;

	LogCapture()
	{
		Dispatcher &d = dispatcher();
		std::lock_guard<std::recursive_mutex> lock(d.mutex);
		log_handler_t handler;
		void *param;
		base_get_log_handler(&handler, &param);
		if (!d.current) {
			d.old_handler = handler;
			d.old_param = param;
		}
		if (handler != &LogCapture::dispatch)
			base_set_log_handler(&LogCapture::dispatch, nullptr);
		outer_ = d.current;
		d.current = this;
	}
	/* The innermost capture gets the lines; when the last one ends, the handler that
	 * was there before comes back. */
	~LogCapture()
	{
		Dispatcher &d = dispatcher();
		std::lock_guard<std::recursive_mutex> lock(d.mutex);
		for (LogCapture **link = &d.current; *link; link = &(*link)->outer_) {
			if (*link == this) {
				*link = outer_;
				break;
			}
		}
		if (!d.current)
			base_set_log_handler(d.old_handler, d.old_param);
	}
	LogCapture(const LogCapture &) = delete;
	LogCapture &operator=(const LogCapture &) = delete;

	/* A copy of the lines so far, oldest first. */
	std::vector<Line> lines() const
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return lines_;
	}
	void clear()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		lines_.clear();
	}

	/* How many lines there are. */
	size_t count() const { return lines().size(); }
	/* How many lines at level equal text. */
	int count(int level, const std::string &text) const
	{
		int n = 0;
		for (const Line &l : lines())
			n += l.first == level && l.second == text;
		return n;
	}
	/* True when some line at level equals text. */
	bool has(int level, const std::string &text) const { return count(level, text) > 0; }
	/* True when some line at any level begins with prefix. */
	bool has_prefix(const std::string &prefix) const
	{
		for (const Line &l : lines())
			if (l.second.compare(0, prefix.size(), prefix) == 0)
				return true;
		return false;
	}
	/* True when some line at level begins with prefix. */
	bool has_prefix(int level, const std::string &prefix) const
	{
		for (const Line &l : lines())
			if (l.first == level && l.second.compare(0, prefix.size(), prefix) == 0)
				return true;
		return false;
	}
	/* Index of the first line equal to text at or after start, or -1. */
	int find(const std::string &text, int start = 0) const
	{
		const std::vector<Line> all = lines();
		for (size_t i = (size_t)start; i < all.size(); i++)
			if (all[i].second == text)
				return (int)i;
		return -1;
	}
	/* Every line as "level: text", one a line, for failure messages. */
	std::string dump() const
	{
		std::string s;
		for (const Line &l : lines())
			s += std::to_string(l.first) + ": " + l.second + "\n";
		return s;
	}

      private:
	/* Never destroyed: threads may still log while the process exits. */
	struct Dispatcher {
		std::recursive_mutex mutex;
		LogCapture *current = nullptr;
		log_handler_t old_handler = nullptr;
		void *old_param = nullptr;
	};
	static Dispatcher &dispatcher()
	{
		static Dispatcher *d = new Dispatcher;
		return *d;
	}
	static void dispatch(int level, const char *format, va_list args, void *)
	{
		Dispatcher &d = dispatcher();
		std::lock_guard<std::recursive_mutex> lock(d.mutex);
		if (!d.current) {
			if (d.old_handler)
				d.old_handler(level, format, args, d.old_param);
			return;
		}
		char text[4096];
		vsnprintf(text, sizeof(text), format, args);
		std::lock_guard<std::mutex> lines_lock(d.current->mutex_);
		d.current->lines_.emplace_back(level, text);
	}

	mutable std::mutex mutex_;
	std::vector<Line> lines_;
	LogCapture *outer_ = nullptr;
};
