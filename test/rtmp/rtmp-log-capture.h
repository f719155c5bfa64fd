/* Collects the RTMP library's log lines while a test runs, and restores the default
 * writer and threshold afterwards. */
#pragma once

#include "rtmp-log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

/* Installs a static callback that formats each RTMP log line and stores it with its level, for
   tests to search. The storage is static and so shared by every instance: use one capture at a
   time, since a second one clears the lines and the first destructor removes the callback for
   both. */
class RtmpLogCapture
{
      public:
	explicit RtmpLogCapture(int threshold = RTMP_LOG_ALL)
	{
		/* Clearing before the callback goes in keeps an earlier test's lines out of this capture. */
		clear();
		RTMP_SetLogLevel(threshold);
		RTMP_SetLogCallback(writer);
	}
	~RtmpLogCapture()
	{
		RTMP_SetLogCallback(nullptr);
		RTMP_SetLogLevel(RTMP_LOG_ERROR);
	}

	std::vector<std::string> all() const
	{
		std::lock_guard<std::mutex> lock(mutex());
		return lines();
	}
	bool has(const std::string &part) const
	{
		/* all() takes the lock itself and returns a copy, so the search runs unlocked; locking
		   here as well would deadlock. */
		auto v = all();
		return std::any_of(v.begin(), v.end(), [&](const std::string &l) {
			return l.find(part) != std::string::npos;
		});
	}
	/* Lines at exactly this level. */
	std::vector<std::string> at(int level) const
	{
		std::lock_guard<std::mutex> lock(mutex());
		std::vector<std::string> out;
		/* Both vectors grow together under the lock, so index i names one line and its level. */
		for (size_t i = 0; i < lines().size(); i++)
			if (levels()[i] == level)
				out.push_back(lines()[i]);
		return out;
	}
	void clear()
	{
		std::lock_guard<std::mutex> lock(mutex());
		lines().clear();
		levels().clear();
	}

      private:
	static std::mutex &mutex()
	{
		static std::mutex m;
		return m;
	}
	static std::vector<std::string> &lines()
	{
		static std::vector<std::string> l;
		return l;
	}
	static std::vector<int> &levels()
	{
		static std::vector<int> l;
		return l;
	}
	static void writer(int level, const char *format, va_list args)
	{
		char buf[4096];
		/* Longer lines are cut to 4095 characters. */
		vsnprintf(buf, sizeof(buf), format, args);
		std::lock_guard<std::mutex> lock(mutex());
		lines().push_back(buf);
		levels().push_back(level);
	}
};
