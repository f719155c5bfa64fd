/* Device-id texts, the capability walk, the display names of formats and intervals, and
 * the type's defaults. */
#include "source-test.h"

#include "zub-source-object.h"

using DShow::VideoFormat;
using DShow::VideoInfo;

// Checks the module's conversion helpers against tables of inputs and expected results: device ids
// as text, a requested mode matched against capabilities, and the names and core formats of
// capture formats. These tests need neither scripted devices nor a started core. The last test
// uses the fixture instead, because flags and defaults can be asked for once the source type is
// registered.
TEST(DeviceId, EscapingRoundTripsNamesAndPathsWithHashesAndColons)
{
	const struct {
		std::wstring name, path;
		const char *id;
	} cases[] = {
	    {L"Cam", L"usb", "Cam:usb"},
	    {L"A:B", L"\\\\?\\usb#vid_1:2", "A#3AB:\\\\?\\usb#22vid_1#3A2"},
	    {L"#3A", L"#22", "#223A:#2222"},
	    {L"Kamera \u00e9", L"", "Kamera \xc3\xa9:"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.id);
		EXPECT_EQ(EncodeDeviceId(c.name, c.path), c.id);
		// Both start non-empty so that the case with an empty path proves the decoder writes the
		// empty text instead of leaving the variable alone.
		std::wstring name = L"x", path = L"x";
		ASSERT_TRUE(DecodeDeviceId(c.id, name, path));
		EXPECT_EQ(name, c.name);
		EXPECT_EQ(path, c.path);
	}
	// Text without a colon is refused, as are empty and null, and the caller's name stays as it
	// was.
	for (const char *bad : {"", "no colon", static_cast<const char *>(nullptr)}) {
		std::wstring name = L"kept", path = L"kept";
		EXPECT_FALSE(DecodeDeviceId(bad, name, path));
		EXPECT_EQ(name, L"kept");
	}
	/* The name ends at the first colon; the path keeps the others. */
	std::wstring name, path;
	ASSERT_TRUE(DecodeDeviceId("a:b:c", name, path));
	EXPECT_EQ(name, L"a");
	EXPECT_EQ(path, L"b:c");
}

TEST(Capabilities, TheWalkClampsTheIntervalAndAllowsTwentyUnits)
{
	// Both capabilities share one size range and differ in format and interval: YUY2 covers 333333
	// to 666666, MJPEG 166666 to 200000, with a gap between them.
	VideoInfo yuy2;
	yuy2.minWidth = 640, yuy2.minHeight = 480, yuy2.maxWidth = 1920, yuy2.maxHeight = 1080;
	yuy2.minInterval = 333333, yuy2.maxInterval = 666666;
	yuy2.format = VideoFormat::YUY2;
	VideoInfo mjpeg = yuy2;
	mjpeg.minInterval = 166666, mjpeg.maxInterval = 200000;
	mjpeg.format = VideoFormat::MJPEG;
	const std::vector<VideoInfo> caps = {yuy2, mjpeg};

	// formatMatched needs size and format to fit; capsMatched also needs the interval to fit
	// within 20 units. best is the request clamped into the range, or LLONG_MAX when nothing fits.
	// With Any and 180000, YUY2 could give 333333 at best, but MJPEG takes the value unchanged, so
	// 180000 wins. The requests 0 and -1 match and give the shortest interval.
	const struct {
		int cx, cy;
		VideoFormat format;
		long long interval;
		bool formatMatched, capsMatched;
		long long best;
	} cases[] = {
	    {1280, 720, VideoFormat::YUY2, 333333, true, true, 333333},
	    {1280, 720, VideoFormat::YUY2, 333313, true, true, 333333},  /* 20 below */
	    {1280, 720, VideoFormat::YUY2, 333312, true, false, 333333}, /* 21 below */
	    {1280, 720, VideoFormat::YUY2, 666686, true, true, 666666},  /* 20 above */
	    {1280, 720, VideoFormat::YUY2, 0, true, true, 333333},
	    {1280, 720, VideoFormat::YUY2, -1, true, true, 333333},
	    {1280, 720, VideoFormat::Any, 180000, true, true, 180000},
	    {1280, 720, VideoFormat::MJPEG, 333333, true, false, 200000},
	    {1280, 720, VideoFormat::NV12, 333333, false, false, LLONG_MAX},
	    {320, 240, VideoFormat::Any, 333333, false, false, LLONG_MAX},
	    {1280, -720, VideoFormat::Any, 333333, false, false, LLONG_MAX},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy) + " " +
			     std::to_string((int)c.format) + " " + std::to_string(c.interval));
		const CapabilityMatch m = MatchCapabilities(caps, c.cx, c.cy, c.format, c.interval);
		EXPECT_EQ(m.formatMatched, c.formatMatched);
		EXPECT_EQ(m.capsMatched, c.capsMatched);
		EXPECT_EQ(m.bestInterval, c.best);
	}
}

TEST(Names, FormatsAndIntervalsAreNamedFromTheTables)
{
	EXPECT_EQ(VideoFormatName(VideoFormat::Any), "VideoFormat.Any");
	EXPECT_EQ(VideoFormatName(VideoFormat::HDYC), "HDYC");
	/* The test's text lookup answers the key itself, "%1" included. */
	EXPECT_EQ(VideoFormatName(VideoFormat::RGB24), "VideoFormat.Unknown");
	EXPECT_EQ(FrameIntervalName(-1), "FPS.Matching");
	EXPECT_EQ(FrameIntervalName(0), "FPS.Highest");
	EXPECT_EQ(FrameIntervalName(333666), "29.97 NTSC");
	EXPECT_EQ(FrameIntervalName(10000000), "1");
	// 10000000 / 300000 is 33.333333: a rate without a name is written as the number with six
	// decimals.
	EXPECT_EQ(FrameIntervalName(300000), "33.333333");

	EXPECT_EQ(ToCoreVideoFormat(VideoFormat::ARGB), VIDEO_FORMAT_BGRA);
	EXPECT_EQ(ToCoreVideoFormat(VideoFormat::XRGB), VIDEO_FORMAT_BGRX);
	// YV12 is I420 with its two chroma planes exchanged, and HDYC has the byte layout of UYVY, so
	// each shares a core format.
	EXPECT_EQ(ToCoreVideoFormat(VideoFormat::YV12), VIDEO_FORMAT_I420);
	EXPECT_EQ(ToCoreVideoFormat(VideoFormat::HDYC), VIDEO_FORMAT_UYVY);
	EXPECT_EQ(ToCoreVideoFormat(VideoFormat::MJPEG), VIDEO_FORMAT_NONE);
	EXPECT_EQ(ToCoreVideoFormat(VideoFormat::RGB24), VIDEO_FORMAT_NONE);
}

TEST_F(SourceTest, TheTypeRegistersWithItsFlagsAndDefaults)
{
	// Compared as one number, so a flag gained or lost fails the test.
	EXPECT_EQ(zub_get_source_output_flags("dshow_input"), 135u);
	EXPECT_STREQ(zub_source_get_display_name("dshow_input"), "VideoCaptureDevice");
	zub_data_t *d = zub_get_source_defaults("dshow_input");
	ASSERT_NE(d, nullptr);
	// -1 is the entry "FPS.Matching"; the zeros below select the device's preferred mode and any
	// format.
	EXPECT_EQ(zub_data_get_int(d, "frame_interval"), -1);
	EXPECT_EQ(zub_data_get_int(d, "res_type"), 0);
	EXPECT_EQ(zub_data_get_int(d, "video_format"), 0);
	EXPECT_TRUE(zub_data_get_bool(d, "active"));
	EXPECT_TRUE(zub_data_get_bool(d, "autorotation"));
	EXPECT_FALSE(zub_data_get_bool(d, "hw_decode"));
	EXPECT_STREQ(zub_data_get_string(d, "color_space"), "default");
	EXPECT_STREQ(zub_data_get_string(d, "color_range"), "default");
	EXPECT_EQ(zub_data_get_int(d, "audio_output_mode"), 0);
	EXPECT_FALSE(zub_data_get_bool(d, "deactivate_when_not_showing"));
	zub_data_release(d);
}
