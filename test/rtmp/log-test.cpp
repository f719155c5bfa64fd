/* The library's log writer, threshold and hex dumps. */
#include "rtmp-log-capture.h"
#include "rtmp-log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/* Runs fn with the default writer and returns what it printed to standard error. */
template <typename F> std::string default_writer_output(int threshold, F fn)
{
	// A null callback selects the default writer again, in case an earlier test installed its own.
	RTMP_SetLogCallback(nullptr);
	RTMP_SetLogLevel(threshold);
	testing::internal::CaptureStderr();
	fn();
	std::string out = testing::internal::GetCapturedStderr();
	// Level and callback are global to the library, so the raised threshold is not left for the
	// next test.
	RTMP_SetLogLevel(RTMP_LOG_ERROR);
	return out;
}

} // namespace

TEST(RtmpLog, DefaultWriterThresholdAndNames)
{
	// A message prints when its level is at or below the threshold. The text "Name: no-name." is
	// the exception: it is dropped at DEBUG2 even as an error, while "no-name." passes at
	// RTMP_LOG_ALL.
	struct {
		int threshold;
		int level;
		const char *text;
		const char *printed;
	} cases[] = {
	    {RTMP_LOG_ERROR, RTMP_LOG_WARNING, "dropped", ""},
	    {RTMP_LOG_ERROR, RTMP_LOG_ERROR, "bad", "ERROR: bad\n"},
	    {RTMP_LOG_ERROR, RTMP_LOG_CRIT, "worse", "CRIT: worse\n"},
	    {RTMP_LOG_WARNING, RTMP_LOG_WARNING, "w", "WARNING: w\n"},
	    {RTMP_LOG_DEBUG2, RTMP_LOG_INFO, "i", "INFO: i\n"},
	    {RTMP_LOG_DEBUG2, RTMP_LOG_DEBUG, "d", "DEBUG: d\n"},
	    {RTMP_LOG_DEBUG2, RTMP_LOG_DEBUG2, "d2", "DEBUG2: d2\n"},
	    {RTMP_LOG_DEBUG2, RTMP_LOG_ERROR, "Name: no-name.", ""},
	    {RTMP_LOG_ALL, RTMP_LOG_ERROR, "no-name.", "ERROR: no-name.\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.text);
		std::string out = default_writer_output(
		    c.threshold, [&] { RTMP_LogMessage(c.level, "%s", c.text); });
		EXPECT_EQ(out, c.printed);
	}
}

TEST(RtmpLog, DefaultWriterCutsLongTexts)
{
	std::string long_text(5000, 'x');
	std::string out = default_writer_output(
	    RTMP_LOG_ERROR, [&] { RTMP_LogMessage(RTMP_LOG_ERROR, "%s", long_text.c_str()); });
	// The limit of 2047 characters applies to the text alone; the level name and the newline are
	// added outside it.
	EXPECT_EQ(out, "ERROR: " + std::string(2047, 'x') + "\n");
}

TEST(RtmpLog, CustomWriterSeesEveryLevel)
{
	// The threshold is ERROR, yet both messages arrive: a custom writer is called for every level
	// and has to filter for itself.
	RtmpLogCapture log(RTMP_LOG_ERROR);
	RTMP_LogMessage(RTMP_LOG_WARNING, "level %d", 2);
	RTMP_LogMessage(RTMP_LOG_DEBUG2, "deep");
	EXPECT_EQ(log.at(RTMP_LOG_WARNING), std::vector<std::string>{"level 2"});
	EXPECT_EQ(log.at(RTMP_LOG_DEBUG2), std::vector<std::string>{"deep"});
}

TEST(RtmpLog, HexBytesLines)
{
	// Eighteen bytes give one full line of 16 and a rest of 2. The values i * 17 run from 00 to
	// ff, then wrap: 272 becomes 10 and 289 becomes 21.
	std::vector<uint8_t> bytes(18);
	for (size_t i = 0; i < bytes.size(); i++)
		bytes[i] = (uint8_t)(i * 17);
	RtmpLogCapture log(RTMP_LOG_DEBUG);
	RTMP_LogHexBytes(RTMP_LOG_DEBUG, bytes.data(), bytes.size());
	RTMP_LogHexBytes(RTMP_LOG_DEBUG, bytes.data(), 0);
	RTMP_LogHexBytes(RTMP_LOG_DEBUG2, bytes.data(), bytes.size()); /* above threshold */
	std::vector<std::string> want = {
	    "00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff",
	    "10 21",
	};
	EXPECT_EQ(log.all(), want);
}

TEST(RtmpLog, HexDumpGoldenLines)
{
	// The space after \xff ends the hex escape. The text is 21 bytes without its terminator, so
	// the second line holds 5.
	const char text[] = "Hello, RTMP!\x01\x02\xff World";
	RtmpLogCapture log(RTMP_LOG_DEBUG);
	RTMP_LogHexDump(RTMP_LOG_DEBUG, (const uint8_t *)text, sizeof(text) - 1);
	// A null pointer prints nothing, even with a length of 4.
	RTMP_LogHexDump(RTMP_LOG_DEBUG, nullptr, 4);
	RTMP_LogHexDump(RTMP_LOG_DEBUG2, (const uint8_t *)text, 4);
	std::vector<std::string> want = {
	    "  0000:  48 65 6c 6c 6f 2c 20 52  54 4d 50 21 01 02 ff 20   Hello, RTMP!...   ",
	    "  0010:  57 6f 72 6c 64                                     World             ",
	};
	std::vector<std::string> got = log.all();
	ASSERT_EQ(got, want);
	// The short line is padded to the same width as a full one.
	for (const std::string &line : got)
		EXPECT_EQ(line.size(), 78u);
}

TEST(RtmpLog, HexDumpOffsetWrapsAt65535)
{
	std::vector<uint8_t> bytes(65536 + 16, 0x41);
	RtmpLogCapture log(RTMP_LOG_DEBUG);
	RTMP_LogHexDump(RTMP_LOG_DEBUG, bytes.data(), bytes.size());
	std::vector<std::string> got = log.all();
	ASSERT_EQ(got.size(), 4097u);
	EXPECT_EQ(got[4095].substr(0, 7), "  fff0:");
	EXPECT_EQ(got[4096].substr(0, 7), "  0001:");
}
