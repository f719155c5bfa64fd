/* Collects the lines that the backend logs while a test runs. */
#pragma once

#include <string>
#include <vector>

#include "util/base.h"

class log_capture
{
      public:
	log_capture();
	~log_capture();
	log_capture(const log_capture &) = delete;
	log_capture &operator=(const log_capture &) = delete;

	/* True when some line at that level equals the text exactly. */
	bool has(int level, const std::string &text) const;
	/* True when some line at any level begins with the text. */
	bool has_prefix(const std::string &text) const;
	/* Index of the first line equal to the text at or after start, or -1. */
	int find(const std::string &text, int start = 0) const;
	void clear() { lines.clear(); }
	std::string dump() const;

	std::vector<std::pair<int, std::string>> lines;

      private:
	static void handler(int level, const char *format, va_list args, void *param);
	log_handler_t old_handler = nullptr;
	void *old_param = nullptr;
};
