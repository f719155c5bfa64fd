/* Shared pieces of the stream-outputs tests: a recording session over the real core with
 * the modules of the run tree, a temporary file, and readers of FLV files. */
#pragma once

#include "record-session.h"
#include "amf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

/* Starts a session on the run tree's modules with locale (null: none). */
inline void start_session(RecordSession &session, const char *locale = "en-US")
{
	ASSERT_TRUE(session.start(locale, TEST_RUN_TREE));
}

/* A small configuration for tests that do not look at the pictures. */
inline RecordConfig small_config()
{
	RecordConfig config;
	config.width = 160;
	config.height = 90;
	config.preset = "ultrafast";
	return config;
}

/* A path in the temporary folder, removed when the object goes. */
class TempPath
{
      public:
	explicit TempPath(const char *suffix);
	~TempPath();
	const char *c_str() const { return path_.c_str(); }

      private:
	std::string path_;
};

std::vector<uint8_t> read_file(const char *path);

/* One tag of an FLV file. */
struct FlvTag {
	uint8_t type;
	int32_t time; /* sign taken from bit 30 */
	std::vector<uint8_t> data;
};

/* The tags after the 13-byte file header; stops at the first incomplete tag. */
std::vector<FlvTag> parse_tags(const std::vector<uint8_t> &file);

/* The onMetaData entries of a script tag's data ("@setDataFrame", "onMetaData", ECMA
 * array) as (name, number or boolean) pairs; the string entry "encoder" gives NaN.
 * Empty when the data is not such a tag. */
std::vector<std::pair<std::string, double>> meta_entries(const std::vector<uint8_t> &data);
