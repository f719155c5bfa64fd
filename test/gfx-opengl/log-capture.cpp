/*
 * Installs a capture object as the log handler for as long as it lives. Construction saves the
 * previous handler and its parameter, the static handler formats each message into lines, and
 * destruction puts the saved pair back. Captures can therefore nest, provided they are destroyed
 * in reverse order of creation.
 */
#include "log-capture.h"

#include <cstdio>

log_capture::log_capture()
{
	base_get_log_handler(&old_handler, &old_param);
	base_set_log_handler(handler, this);
}

log_capture::~log_capture()
{
	base_set_log_handler(old_handler, old_param);
}

void log_capture::handler(int level, const char *format, va_list args, void *param)
{
	char buf[4096];
	// Formatting is bounded by the buffer, so a message keeps at most 4095 characters.
	vsnprintf(buf, sizeof(buf), format, args);
	static_cast<log_capture *>(param)->lines.emplace_back(level, buf);
}

bool log_capture::has(int level, const std::string &text) const
{
	for (auto &l : lines)
		if (l.first == level && l.second == text)
			return true;
	return false;
}

bool log_capture::has_prefix(const std::string &text) const
{
	for (auto &l : lines)
		if (l.second.compare(0, text.size(), text) == 0)
			return true;
	return false;
}

int log_capture::find(const std::string &text, int start) const
{
	for (size_t i = (size_t)start; i < lines.size(); i++)
		if (lines[i].second == text)
			return (int)i;
	return -1;
}

std::string log_capture::dump() const
{
	std::string out;
	for (auto &l : lines)
		out += std::to_string(l.first) + ": " + l.second + "\n";
	return out;
}
