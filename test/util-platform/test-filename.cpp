// Recording file names: time and video placeholders, spaces, extension and length.
#include <gtest/gtest.h>

#include "util/bmem.h"
#include "util/platform.h"

#include <string.h>
#include <time.h>

#include <string>

namespace
{

// Generates file names through os_generate_formatted_filename and compares them with expected
// texts. The fixture registers fill_video as the callback, which answers from test_video and
// test_video_active, so a test changes those globals before it generates a name. Time placeholders
// are checked against strftime, the others against fixed strings. take() copies each returned text
// and frees it.
std::string take(char *text)
{
	std::string out(text ? text : "<null>");
	bfree(text);
	return out;
}

struct os_filename_video_info test_video;
bool test_video_active = true;

// Returning false reports that no video is active and leaves info untouched.
bool fill_video(struct os_filename_video_info *info)
{
	if (!test_video_active)
		return false;
	*info = test_video;
	return true;
}

/* Installs the test's video settings for one test. */
class FileNames : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		test_video = {30, 1, 1920, 1080, 1280, 720, 2};
		test_video_active = true;
		os_set_filename_video_info_cb(fill_video);
	}
	// The callback setting outlives the fixture, so it is cleared for whatever runs next.
	void TearDown() override { os_set_filename_video_info_cb(nullptr); }

	/* Generates a name and the expected text from strftime at the same second
	 * (retried when the clock ticks over in between). */
	static void expect_time_format(const char *format, const char *strftime_fmt,
				       const char *ext, bool space, const std::string &suffix)
	{
		for (int attempt = 0; attempt < 5; attempt++) {
			time_t before = time(nullptr);
			std::string got = take(os_generate_formatted_filename(ext, space, format));
			time_t after = time(nullptr);
			// Equal seconds before and after mean the name was made within that second, so
			// formatting "before" must give the same text.
			if (before != after)
				continue;
			struct tm tm;
			localtime_r(&before, &tm);
			char buf[256];
			strftime(buf, sizeof(buf), strftime_fmt, &tm);
			EXPECT_EQ(got, std::string(buf) + suffix) << format;
			return;
		}
		FAIL() << "clock kept ticking";
	}
};

TEST_F(FileNames, DateAndTimePlaceholders)
{
	// With space false the blank in the format becomes an underscore, which is why the strftime
	// pattern has one there.
	expect_time_format("%CCYY-%MM-%DD %hh-%mm-%ss", "%Y-%m-%d_%H-%M-%S", "mp4", false, ".mp4");
	expect_time_format("%CCYY-%MM-%DD %hh-%mm-%ss", "%Y-%m-%d %H-%M-%S", "flv", true, ".flv");
	expect_time_format("%YY%m%d-%H%M%S", "%y%m%d-%H%M%S", "mkv", false, ".mkv");
	expect_time_format("%Y %B %A", "%Y_%B_%A", "ts", false, ".ts");
}

TEST_F(FileNames, FixedTimeZonePlaceholders)
{
	const char *old = getenv("TZ");
	// Copied because setenv may invalidate the text that getenv returned; from here on "old" only
	// tells whether TZ was set.
	std::string saved = old ? old : "";
	setenv("TZ", "UTC", 1);
	// localtime_r is not required to reread TZ, so the change is applied explicitly, and again
	// after restoring.
	tzset();
	expect_time_format("rec %z %Z", "rec_%z_%Z", "mp4", false, ".mp4");
	if (old)
		setenv("TZ", saved.c_str(), 1);
	else
		unsetenv("TZ");
	tzset();
}

TEST_F(FileNames, VideoPlaceholdersAndLiterals)
{
	// The first two video numbers are the frame rate as a fraction: 60000 / 1001 gives 59.94,
	// while a denominator of 0 gives the plain 30. An unknown placeholder loses only its percent
	// sign, a lone one at the end vanishes, and a null or empty extension still leaves the dot.
	const struct {
		struct os_filename_video_info video;
		const char *format;
		bool space;
		const char *ext;
		const char *expected;
	} cases[] = {
	    {{60000, 1001, 1920, 1080, 1280, 720, 1},
	     "Rec %FPS %ORES",
	     false,
	     "mp4",
	     "Rec_59.94_1280x720.mp4"},
	    {{30, 1, 1920, 1080, 1280, 720, 1},
	     "Rec %FPS %ORES",
	     false,
	     "mp4",
	     "Rec_30_1280x720.mp4"},
	    {{30, 0, 1920, 1080, 1280, 720, 1}, "%FPS", false, "mp4", "30.mp4"},
	    {{30, 1, 1920, 1080, 1280, 720, 18}, "%CRES %VF", true, "mkv", "1920x1080 P010.mkv"},
	    {{30, 1, 1, 1, 1, 1, 19}, "%VF", false, "mkv", "None.mkv"},
	    {{30, 1, 1, 1, 1, 1, 0}, "%VF", false, "mkv", "None.mkv"},
	    {{30, 1, 1, 1, 1, 1, 4}, "%VF", false, "mkv", "YUY2.mkv"},
	    {{}, "100%%", false, "mp4", "100%.mp4"},
	    {{}, "%Q", false, "mp4", "Q.mp4"},
	    {{}, "a%", false, "mp4", "a.mp4"},
	    {{}, "%%FPS", false, "mp4", "%FPS.mp4"},
	    {{}, "name", false, nullptr, "name."},
	    {{}, "name", false, "", "name."},
	    {{}, nullptr, false, "mp4", ".mp4"},
	};
	for (const auto &c : cases) {
		// Must be set before the call, because the callback reads it while the name is being
		// built.
		test_video = c.video;
		EXPECT_EQ(take(os_generate_formatted_filename(c.ext, c.space, c.format)),
			  c.expected)
		    << (c.format ? c.format : "(null)");
	}
}

TEST_F(FileNames, NoActiveVideoGivesZeros)
{
	test_video_active = false;
	EXPECT_EQ(take(os_generate_formatted_filename("mp4", false, "%FPS %CRES %ORES %VF")),
		  "0_0x0_0x0_None.mp4");
	// Having no callback counts the same as a callback that returns false.
	os_set_filename_video_info_cb(nullptr);
	EXPECT_EQ(take(os_generate_formatted_filename("mp4", false, "%FPS")), "0.mp4");
}

TEST_F(FileNames, LongNamesAreCutTo255BytesOnACharacterBoundary)
{
	std::string ascii(300, 'a');
	std::string got = take(os_generate_formatted_filename("mp4", false, ascii.c_str()));
	// The limit covers the extension too: 300 + 4 bytes are cut to 255 and ".mp4" is lost.
	EXPECT_EQ(got, std::string(255, 'a'));

	/* After two ASCII bytes, byte 255 falls inside the 85th three-byte character, so
	 * the name ends after the 84th. */
	std::string wide = "ab";
	for (int i = 0; i < 100; i++)
		wide += "\xE5\xBD\x95"; /* 录 */
	got = take(os_generate_formatted_filename("mp4", false, wide.c_str()));
	EXPECT_LE(got.size(), 255u);
	// That is 254 bytes; one more character would make 257.
	EXPECT_EQ(got.size(), 2u + 84u * 3u);
	EXPECT_EQ(got, wide.substr(0, got.size()));
}

} // namespace
