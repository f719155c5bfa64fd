/* Collects formatted log lines while alive (process-wide handler; tests are single-threaded). */
#pragma once

#include "util/base.h"

#include <cstdio>
#include <string>
#include <vector>

struct ImageLog {
	std::vector<std::pair<int, std::string>> lines;
	log_handler_t old_handler = nullptr;
	void *old_param = nullptr;

	ImageLog()
	{
		base_get_log_handler(&old_handler, &old_param);
		base_set_log_handler(&ImageLog::handle, this);
	}
	~ImageLog() { base_set_log_handler(old_handler, old_param); }

	static void handle(int level, const char *format, va_list args, void *param)
	{
		char text[4096];
		vsnprintf(text, sizeof(text), format, args);
		static_cast<ImageLog *>(param)->lines.emplace_back(level, text);
	}

	/* True when a line at `level` equals `text`. */
	bool has(int level, const std::string &text) const
	{
		for (const auto &l : lines)
			if (l.first == level && l.second == text)
				return true;
		return false;
	}
	/* True when any line starts with `prefix`. */
	bool has_prefix(const std::string &prefix) const
	{
		for (const auto &l : lines)
			if (l.second.compare(0, prefix.size(), prefix) == 0)
				return true;
		return false;
	}
	std::string all() const
	{
		std::string s;
		for (const auto &l : lines)
			s += std::to_string(l.first) + ": " + l.second + "\n";
		return s;
	}
};
