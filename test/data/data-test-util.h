// Shared helpers of the settings tree tests: a fixture that fails a test which leaves
// counted blocks behind, and a log recorder.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "zub-data.h"
#include "util/base.h"
#include "util/bmem.h"

/* Every test starts and ends with the same number of live counted blocks. */
class DataTest : public ::testing::Test
{
      protected:
	void SetUp() override { allocs_before = bnum_allocs(); }
	void TearDown() override
	{
		EXPECT_EQ(bnum_allocs(), allocs_before) << "counted blocks leaked by the test";
	}

      private:
	long allocs_before = 0;
};

/* Collects log lines while it lives. */
class LogRecorder
{
      public:
	struct Line {
		int level;
		std::string text;
	};

	LogRecorder()
	{
		base_get_log_handler(&old_handler, &old_param);
		base_set_log_handler(&LogRecorder::handler, this);
	}
	~LogRecorder() { base_set_log_handler(old_handler, old_param); }

	std::vector<Line> lines;

	size_t count_containing(const std::string &needle, int level = 0) const
	{
		size_t n = 0;
		for (const Line &l : lines)
			if (l.text.find(needle) != std::string::npos &&
			    (!level || l.level == level))
				n++;
		return n;
	}

      private:
	static void handler(int level, const char *fmt, va_list args, void *param)
	{
		char buf[4096];
		vsnprintf(buf, sizeof(buf), fmt, args);
		static_cast<LogRecorder *>(param)->lines.push_back({level, buf});
	}

	log_handler_t old_handler = nullptr;
	void *old_param = nullptr;
};

/* The item names of an object in list order. */
inline std::vector<std::string> ItemNames(zub_data_t *data)
{
	std::vector<std::string> names;
	zub_data_item_t *item = zub_data_first(data);
	for (; item; zub_data_item_next(&item))
		names.push_back(zub_data_item_get_name(item));
	return names;
}
