/* The main window's widget-free rules without an application object: the profile
 * defaults and their screen and output sizes, the old keys' conversions, the prompt
 * settings, frame rates, the reset parameters, the encoder fall-back, the canvas fits,
 * the floating chat's first place and the null seams' log. */
#include "models/encoder-fallback.h"
#include "models/floating-chat-place.h"
#include "models/frame-rate.h"
#include "models/preview-fit.h"
#include "models/profile-defaults.h"
#include "models/video-params.h"
#include "seams/beauty-seam.h"
#include "seams/live-tools-seam.h"
#include "seams/room-panels-seam.h"
#include "seams/source-dialogs-seam.h"
#include "seams/vote-companion-seam.h"

#include "log-capture.h"
#include "temp-tree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace
{

/* A profile "basic.ini" in a temporary folder, with its text on disk. */
struct ProfileFile {
	// Declared first because path is built from it. Being a member, it also outlives the
	// destructor body, so the folder still exists when the config is closed.
	TempTree tree;
	config_t *config = nullptr;
	std::string path = (tree / "basic.ini").string();

	// The text goes to disk before the open, so the handle starts with these keys as the file's
	// own values. An empty text stands for a new profile.
	explicit ProfileFile(const std::string &text = "")
	{
		tree.write("basic.ini", text);
		EXPECT_EQ(config_open(&config, path.c_str(), CONFIG_OPEN_ALWAYS), CONFIG_OK);
	}
	~ProfileFile() { config_close(config); }

	// Reads the file directly and not through the handle, so values that were set but never saved
	// do not show here.
	std::string disk() const
	{
		std::ifstream in(path);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}
	/* A fresh reading of the file on disk. */
	config_t *reopen()
	{
		// Closing drops the defaults along with the old handle, so a value found after this came
		// from the file. Any pointer to the old config or its strings is dead from here on;
		// callers must use the returned one, which this struct still owns.
		config_close(config);
		config = nullptr;
		EXPECT_EQ(config_open(&config, path.c_str(), CONFIG_OPEN_EXISTING), CONFIG_OK);
		return config;
	}
};

// Inputs for SetProfileDefaults. The videos folder comes back as both FilePath and FFFilePath and
// the device name as MonitoringDeviceName, which the table test below checks.
ProfileDefaultInputs Inputs(int cx, int cy)
{
	ProfileDefaultInputs in;
	in.screenCX = cx;
	in.screenCY = cy;
	in.myVideos = "/home/host/Videos";
	in.monitoringDeviceName = "Default";
	return in;
}

} // namespace

// DefaultScreenSize picks the base size and SetProfileDefaults derives the output size from it.
// Without the pre-19 flag a screen above 960 x 720 = 691200 pixels gives 960 x 720. The output is
// the base divided by a step from a list: 1280 x 1024 over 1.25 gives 1024 x 819 (819.2 cut), and
// 1920 x 1080 over 1.5 gives 1280 x 720. 7680 x 4320 stops at the last step and stays larger than
// the others.
TEST(ProfileDefaults, ScreenAndOutputSizesFollowTheScreenAndPre19Defaults)
{
	const struct {
		int screenCX, screenCY;
		bool pre19;
		int baseCX, baseCY, outCX, outCY;
	} cases[] = {
	    {1920, 1080, false, 960, 720, 960, 720},
	    {1280, 1024, true, 1280, 1024, 1024, 819},
	    {1920, 1080, true, 1920, 1080, 1280, 720},
	    {960, 720, false, 960, 720, 960, 720},
	    {1024, 675, false, 1024, 675, 1024, 675}, /* 691200 pixels: kept */
	    {3840, 2160, true, 3840, 2160, 1280, 720},
	    {7680, 4320, true, 7680, 4320, 2560, 1440}, /* the list ends at 3.0 */
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.screenCX) + "x" + std::to_string(c.screenCY));
		int cx, cy;
		DefaultScreenSize(c.screenCX, c.screenCY, c.pre19, cx, cy);
		EXPECT_EQ(cx, c.baseCX);
		EXPECT_EQ(cy, c.baseCY);

		ProfileFile profile;
		// The base size just computed goes in, not the raw screen size: SetProfileDefaults stores
		// its inputs as BaseCX and BaseCY without reducing them again.
		SetProfileDefaults(profile.config, Inputs(cx, cy));
		// Checked on a fresh handle, because a size that was only a default would read correctly
		// on the old one and still be missing from the file.
		config_t *disk = profile.reopen();
		EXPECT_EQ(config_get_uint(disk, "Video", "BaseCX"), (uint64_t)c.baseCX);
		EXPECT_EQ(config_get_uint(disk, "Video", "BaseCY"), (uint64_t)c.baseCY);
		EXPECT_EQ(config_get_uint(disk, "Video", "OutputCX"), (uint64_t)c.outCX);
		EXPECT_EQ(config_get_uint(disk, "Video", "OutputCY"), (uint64_t)c.outCY);
	}
}

TEST(ProfileDefaults, SizesOfTheirOwnStayAndOneMissingKeyWritesBoth)
{
	ProfileFile kept("[Video]\nBaseCX=1280\nBaseCY=720\nOutputCX=640\nOutputCY=360\n");
	SetProfileDefaults(kept.config, Inputs(1920, 1080));
	EXPECT_EQ(config_get_uint(kept.config, "Video", "BaseCX"), 1280u);
	EXPECT_EQ(config_get_uint(kept.config, "Video", "OutputCY"), 360u);

	// Each pair has one key here. The lone BaseCX=1280 is replaced together with the missing
	// BaseCY, and the lone OutputCY=360 with the missing OutputCX. The new output follows the new
	// base: 1920 x 1080 over 1.5 is 1280 x 720.
	ProfileFile half("[Video]\nBaseCX=1280\nOutputCY=360\n");
	SetProfileDefaults(half.config, Inputs(1920, 1080));
	config_t *disk = half.reopen();
	EXPECT_EQ(config_get_uint(disk, "Video", "BaseCX"), 1920u);
	EXPECT_EQ(config_get_uint(disk, "Video", "BaseCY"), 1080u);
	EXPECT_EQ(config_get_uint(disk, "Video", "OutputCX"), 1280u);
	EXPECT_EQ(config_get_uint(disk, "Video", "OutputCY"), 720u);
}

TEST(ProfileDefaults, TheTableGivesItsValuesWithoutWritingThem)
{
	// An empty profile has no values of its own, so what is read back below comes from
	// SetProfileDefaults.
	ProfileFile profile;
	SetProfileDefaults(profile.config, Inputs(960, 720));
	const struct {
		const char *section, *key, *value;
	} strings[] = {
	    {"Output", "Mode", "Simple"},
	    {"SimpleOutput", "FilePath", "/home/host/Videos"},
	    {"SimpleOutput", "StreamEncoder", "x264"},
	    {"SimpleOutput", "Preset", "veryfast"},
	    {"SimpleOutput", "RecRBPrefix", "Replay"},
	    {"AdvOut", "Encoder", "zub_x264"},
	    {"AdvOut", "RecEncoder", "none"},
	    {"AdvOut", "FFFilePath", "/home/host/Videos"},
	    {"Output", "FilenameFormatting", "%CCYY-%MM-%DD %hh-%mm-%ss"},
	    {"Output", "BindIP", "default"},
	    {"Video", "FPSCommon", "25"},
	    {"Video", "ScaleType", "bicubic"},
	    {"Video", "ColorFormat", "NV12"},
	    {"Video", "ColorSpace", "601"},
	    {"Video", "ColorRange", "Partial"},
	    {"Audio", "MonitoringDeviceId", "default"},
	    {"Audio", "MonitoringDeviceName", "Default"},
	    {"Audio", "ChannelSetup", "Stereo"},
	};
	for (const auto &s : strings)
		EXPECT_STREQ(config_get_string(profile.config, s.section, s.key), s.value) << s.key;
	const struct {
		const char *section, *key;
		int64_t value;
	} numbers[] = {
	    {"SimpleOutput", "VBitrate", 2000},
	    {"SimpleOutput", "ABitrate", 192},
	    {"SimpleOutput", "RecRBTime", 20},
	    {"SimpleOutput", "RecRBSize", 512},
	    {"AdvOut", "TrackIndex", 1},
	    {"AdvOut", "FFVBitrate", 1500},
	    {"AdvOut", "FFVGOPSize", 25},
	    {"AdvOut", "Track6Bitrate", 64},
	    {"Output", "RetryDelay", 10},
	    {"Output", "MaxRetries", 20},
	    {"Video", "FPSType", 1},
	    {"Video", "FPSInt", 25},
	    {"Video", "ClarityLevel", 2},
	    {"Audio", "SampleRate", 44100},
	};
	for (const auto &n : numbers)
		EXPECT_EQ(config_get_int(profile.config, n.section, n.key), n.value) << n.key;
	EXPECT_TRUE(config_get_bool(profile.config, "SimpleOutput", "EnforceBitrate"));
	EXPECT_TRUE(config_get_bool(profile.config, "Output", "DelayPreserve"));
	EXPECT_FALSE(config_get_bool(profile.config, "Output", "Reconnect"));
	// The value is a double, so it is compared with a tolerance of a few units in the last place
	// and not bit by bit.
	EXPECT_DOUBLE_EQ(config_get_double(profile.config, "Audio", "MeterDecayRate"), 23.53);

	/* Only the sizes and the cookie reach the file. */
	config_t *disk = profile.reopen();
	// config_has_user_value tells a value of the file from a default, which a plain read cannot
	// do.
	EXPECT_FALSE(config_has_user_value(disk, "Output", "Mode"));
	EXPECT_FALSE(config_has_user_value(disk, "Video", "FPSType"));
	EXPECT_TRUE(config_has_user_value(disk, "Video", "BaseCX"));
}

TEST(ProfileDefaults, CookieIdIsMadeOnceAndKept)
{
	ProfileFile profile;
	SetProfileDefaults(profile.config, Inputs(960, 720));
	// Copied into a string, since the pointer belongs to the config and the second call may touch
	// the stored value.
	const std::string first = config_get_string(profile.config, "Panels", "CookieId");
	EXPECT_EQ(first.size(), 16u);
	SetProfileDefaults(profile.config, Inputs(960, 720));
	EXPECT_EQ(config_get_string(profile.config, "Panels", "CookieId"), first);

	// An existing id is kept whatever its length; ABC is not replaced by a 16-character one.
	ProfileFile own("[Panels]\nCookieId=ABC\n");
	SetProfileDefaults(own.config, Inputs(960, 720));
	EXPECT_STREQ(config_get_string(own.config, "Panels", "CookieId"), "ABC");
}

// Old keys hold a track number counted from 1, new ones a bit mask: track n becomes 1 << (n - 1),
// so 3 gives 4, 2 gives 2 and 4 gives 8. Converting FFAudioTrack also sets Pre22.1Settings, and a
// profile that already has that flag is not converted again. RecTrackIndex is converted and
// removed only while RecTracks is absent; otherwise both stay as they are.
TEST(ProfileDefaults, OldKeysAreConvertedAndSaved)
{
	/* -1: no value of the file's own. */
	const struct {
		const char *text;
		int64_t mixes, tracks;
		bool pre22, indexKept;
	} cases[] = {
	    {"[AdvOut]\nFFAudioTrack=3\n", 4, -1, true, false},
	    {"[AdvOut]\nFFAudioTrack=3\nPre22.1Settings=true\n", -1, -1, true, false},
	    {"[AdvOut]\nRecTrackIndex=2\n", -1, 2, false, false},
	    {"[AdvOut]\nRecTrackIndex=2\nRecTracks=5\n", -1, 5, false, true},
	    {"[AdvOut]\nFFAudioTrack=1\nRecTrackIndex=4\n", 1, 8, true, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		ProfileFile profile(c.text);
		SetProfileDefaults(profile.config, Inputs(960, 720));
		config_t *disk = profile.reopen();
		// Presence is checked before the value, because reading an absent key gives 0 and would
		// not show that the key is missing.
		EXPECT_EQ(config_has_user_value(disk, "AdvOut", "FFAudioMixes"), c.mixes >= 0);
		if (c.mixes >= 0) {
			EXPECT_EQ(config_get_int(disk, "AdvOut", "FFAudioMixes"), c.mixes);
		}
		EXPECT_EQ(config_has_user_value(disk, "AdvOut", "RecTracks"), c.tracks >= 0);
		if (c.tracks >= 0) {
			EXPECT_EQ(config_get_int(disk, "AdvOut", "RecTracks"), c.tracks);
		}
		EXPECT_EQ(config_get_bool(disk, "AdvOut", "Pre22.1Settings"), c.pre22);
		EXPECT_EQ(config_has_user_value(disk, "AdvOut", "RecTrackIndex"), c.indexKept);
	}
}

// The flat section of the profile is spread over three nested objects: welcome, level and follow
// flags under audience, the gift keys under gift, and the guide flag and texts under guide.
TEST(ProfileDefaults, RoomPromptSettingsComeFromTheAudienceSection)
{
	ProfileFile profile("[audience]\nwelcomeClicked=true\nfollowClicked=true\n"
			    "giftClicked=true\ngiftValue=520\nguideClicked=true\n"
			    "GuideText1=关注主播\n");
	zub_data_t *settings = BuildRoomPromptSettings(profile.config);
	zub_data_t *audience = zub_data_get_obj(settings, "audience");
	zub_data_t *gift = zub_data_get_obj(settings, "gift");
	zub_data_t *guide = zub_data_get_obj(settings, "guide");
	EXPECT_TRUE(zub_data_get_bool(audience, "welcomeClicked"));
	// The key is not in the section above, so the flag reads as off.
	EXPECT_FALSE(zub_data_get_bool(audience, "levelClicked"));
	EXPECT_TRUE(zub_data_get_bool(audience, "followClicked"));
	EXPECT_TRUE(zub_data_get_bool(gift, "giftClicked"));
	EXPECT_EQ(zub_data_get_int(gift, "giftValue"), 520);
	EXPECT_TRUE(zub_data_get_bool(guide, "guideClicked"));
	EXPECT_STREQ(zub_data_get_string(guide, "GuideText1"), "关注主播");
	// A text the profile lacks is left out of the object altogether, so a reader can tell it from
	// one that was set.
	EXPECT_FALSE(zub_data_has_user_value(guide, "GuideText2"));
	// zub_data_get_obj hands out a reference of its own, so each of the three is released besides
	// the settings object that BuildRoomPromptSettings returned.
	zub_data_release(audience);
	zub_data_release(gift);
	zub_data_release(guide);
	zub_data_release(settings);
}

// FPSType 1 reads a whole number, 2 a fraction, and 0 looks up FPSCommon by its exact name. Type 3
// in the rows is also answered from the names. A name that is not a row, or a missing one, gives
// 30/1. FrameRateOf cuts the fraction: 24000/1001 is 23.976 and gives 23.
TEST(FrameRate, EveryTypeAndCommonName)
{
	const struct {
		const char *text;
		uint32_t num, den;
		int fps;
	} cases[] = {
	    {"[Video]\nFPSType=1\nFPSInt=50\n", 50, 1, 50},
	    {"[Video]\nFPSType=2\nFPSNum=24000\nFPSDen=1001\n", 24000, 1001, 23},
	    {"[Video]\nFPSType=2\nFPSNum=30\nFPSDen=0\n", 30, 0, 1},
	    {"[Video]\nFPSType=0\nFPSCommon=10\n", 10, 1, 10},
	    {"[Video]\nFPSType=0\nFPSCommon=20\n", 20, 1, 20},
	    {"[Video]\nFPSType=0\nFPSCommon=24 NTSC\n", 24000, 1001, 23},
	    {"[Video]\nFPSType=0\nFPSCommon=25 PAL\n", 25, 1, 25},
	    {"[Video]\nFPSType=0\nFPSCommon=29.97\n", 30000, 1001, 29},
	    {"[Video]\nFPSType=0\nFPSCommon=48\n", 48, 1, 48},
	    {"[Video]\nFPSType=0\nFPSCommon=50 PAL\n", 50, 1, 50},
	    {"[Video]\nFPSType=0\nFPSCommon=59.94\n", 60000, 1001, 59},
	    {"[Video]\nFPSType=0\nFPSCommon=60\n", 60, 1, 60},
	    {"[Video]\nFPSType=3\nFPSCommon=25\n", 30, 1, 30}, /* not a row */
	    {"[Video]\nFPSType=0\n", 30, 1, 30},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		ProfileFile profile(c.text);
		// ReadConfiguredFps passes a configured denominator of 0 on unchanged; it is FrameRateOf
		// that avoids the division and answers 1.
		uint32_t num = 0, den = 0;
		ReadConfiguredFps(profile.config, num, den);
		EXPECT_EQ(num, c.num);
		EXPECT_EQ(den, c.den);
		EXPECT_EQ(FrameRateOf(num, den), c.fps);
	}
}

// Widths are rounded up to a multiple of 32 for the core: 1366 becomes 43 * 32 = 1376. Heights are
// passed on as they are. The rounding must not reach the profile, or the user's own size would
// change with a reset.
TEST(VideoParams, TheCoreGetsAlignedWidthsAndTheProfileKeepsItsOwn)
{
	ProfileFile profile("[Video]\nBaseCX=1366\nBaseCY=768\nOutputCX=1366\nOutputCY=768\n"
			    "FPSType=1\nFPSInt=30\nColorFormat=i420\nColorSpace=709\n"
			    "ColorRange=Full\nScaleType=lanczos\n");
	// The adapter index is read from the global config; the other settings come from the profile.
	ProfileFile global("[Video]\nAdapterIdx=2\n");
	// Left without values on purpose of the check: each field tested below has to be filled by
	// FillVideoInfo itself.
	zub_video_info ovi;
	FillVideoInfo(profile.config, global.config, "gfx-opengl.dll", ovi);
	EXPECT_EQ(ovi.base_width, 1376u);
	EXPECT_EQ(ovi.base_height, 768u);
	EXPECT_EQ(ovi.output_width, 1376u);
	EXPECT_EQ(ovi.output_height, 768u);
	EXPECT_EQ(config_get_uint(profile.config, "Video", "BaseCX"), 1366u);
	EXPECT_EQ(ovi.fps_num, 30u);
	EXPECT_EQ(ovi.fps_den, 1u);
	EXPECT_EQ(ovi.output_format, VIDEO_FORMAT_I420);
	EXPECT_EQ(ovi.colorspace, VIDEO_CS_709);
	EXPECT_EQ(ovi.range, VIDEO_RANGE_FULL);
	EXPECT_EQ(ovi.scale_type, ZUB_SCALE_LANCZOS);
	EXPECT_EQ(ovi.adapter, 2u);
	EXPECT_TRUE(ovi.gpu_conversion);
	EXPECT_STREQ(ovi.graphics_module, "gfx-opengl.dll");
}

// One zero in a pair replaces the whole pair. The base becomes 960 x 720 and the output takes the
// base size. The base has to be repaired first: in the last row the output ends as 960 x 720, the
// repaired base, and not 1280 wide as its own key said.
TEST(VideoParams, SizesOfZeroAreRepairedAndWrittenBack)
{
	const struct {
		const char *text;
		uint32_t baseCX, baseCY, outCX, outCY;
	} cases[] = {
	    {"[Video]\nBaseCX=0\nBaseCY=720\nOutputCX=640\nOutputCY=360\n", 960, 720, 640, 360},
	    {"[Video]\nBaseCX=1280\nBaseCY=720\nOutputCX=0\nOutputCY=0\n", 1280, 720, 1280, 720},
	    {"[Video]\nBaseCX=1280\nBaseCY=0\nOutputCX=1280\nOutputCY=0\n", 960, 720, 960, 720},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		ProfileFile profile(c.text);
		zub_video_info ovi;
		// A null global config is accepted here; there is then no adapter setting to read.
		FillVideoInfo(profile.config, nullptr, "gfx-opengl.dll", ovi);
		// The widths in these rows are already multiples of 32 (640, 960, 1280), so the core and
		// the profile get equal numbers.
		EXPECT_EQ(ovi.base_width, AlignTo32(c.baseCX));
		EXPECT_EQ(ovi.base_height, c.baseCY);
		EXPECT_EQ(ovi.output_width, AlignTo32(c.outCX));
		EXPECT_EQ(ovi.output_height, c.outCY);
		EXPECT_EQ(config_get_uint(profile.config, "Video", "BaseCX"), c.baseCX);
		EXPECT_EQ(config_get_uint(profile.config, "Video", "BaseCY"), c.baseCY);
		EXPECT_EQ(config_get_uint(profile.config, "Video", "OutputCX"), c.outCX);
		EXPECT_EQ(config_get_uint(profile.config, "Video", "OutputCY"), c.outCY);
	}
}

// An unknown name never fails but falls back: RGBA for the format, 709 for the colour space,
// partial for the range, bicubic for the scaling and stereo for the speakers. A null format name
// takes the same way as an unknown one.
TEST(VideoParams, NamesMapToTheCoreValuesWithTheirFallBacks)
{
	EXPECT_EQ(OutputFormatOf("NV12"), VIDEO_FORMAT_NV12);
	EXPECT_EQ(OutputFormatOf("i444"), VIDEO_FORMAT_I444);
	EXPECT_EQ(OutputFormatOf("RGB"), VIDEO_FORMAT_RGBA);
	EXPECT_EQ(OutputFormatOf(nullptr), VIDEO_FORMAT_RGBA);
	EXPECT_EQ(ColorSpaceOf("601"), VIDEO_CS_601);
	EXPECT_EQ(ColorSpaceOf("sRGB"), VIDEO_CS_709);
	EXPECT_EQ(ColorRangeOf("full"), VIDEO_RANGE_PARTIAL); /* the name's case counts */
	EXPECT_EQ(ScaleTypeOf("bilinear"), ZUB_SCALE_BILINEAR);
	EXPECT_EQ(ScaleTypeOf("area"), ZUB_SCALE_BICUBIC);
	const struct {
		const char *name;
		speaker_layout layout;
	} layouts[] = {{"Mono", SPEAKERS_MONO},     {"2.1", SPEAKERS_2POINT1},
		       {"4.0", SPEAKERS_4POINT0},   {"4.1", SPEAKERS_4POINT1},
		       {"5.1", SPEAKERS_5POINT1},   {"7.1", SPEAKERS_7POINT1},
		       {"Stereo", SPEAKERS_STEREO}, {"6.1", SPEAKERS_STEREO}};
	for (const auto &l : layouts)
		EXPECT_EQ(SpeakerLayoutOf(l.name), l.layout) << l.name;
}

// Three codes have a text of their own and the others tried here share the generic one. The texts
// are compared exactly, including double spaces and line breaks.
TEST(VideoParams, EachResetCodeHasItsStartUpText)
{
	EXPECT_STREQ(VideoResetFailureText(-5),
		     "Failed to initialize video:  Graphics module not found");
	EXPECT_STREQ(VideoResetFailureText(-3), "Failed to initialize video:  Invalid parameters");
	EXPECT_STREQ(VideoResetFailureText(-2),
		     "Failed to initialize video:\n\nRequired graphics API functionality not "
		     "found.  Your GPU may not be supported.");
	const char *generic = "Failed to initialize video.  Your GPU may not be supported, or "
			      "your graphics drivers may need to be updated.";
	EXPECT_STREQ(VideoResetFailureText(-4), generic);
	EXPECT_STREQ(VideoResetFailureText(-1), generic);
	EXPECT_STREQ(VideoResetFailureText(-7), generic);
}

// The profile holds short names such as nvenc, while the callback is asked for encoder type ids
// such as ffmpeg_nvenc. Stream and recording encoder are judged separately, and the result is true
// when at least one of them changed. A name that is not a known hardware encoder, like custom, is
// left alone even when nothing is available.
TEST(EncoderFallback, AnUnavailableHardwareEncoderBecomesX264AndIsSaved)
{
	const std::set<std::string> none;
	const std::set<std::string> all = {"amd_amf_h264", "zub_qsv11", "ffmpeg_nvenc"};
	const struct {
		const char *stream, *rec;
		const std::set<std::string> *types;
		const char *streamAfter, *recAfter;
		bool saved;
	} cases[] = {
	    {"nvenc", "x264", &none, "x264", "x264", true},
	    {"x264", "x264", &none, "x264", "x264", false},
	    {"qsv", "amd", &none, "x264", "x264", true},
	    {"nvenc", "qsv", &all, "nvenc", "qsv", false},
	    {"amd", "nvenc", &all, "amd", "nvenc", false},
	    {"custom", "nvenc", &none, "custom", "x264", true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.stream) + "/" + c.rec);
		ProfileFile profile(std::string("[SimpleOutput]\nStreamEncoder=") + c.stream +
				    "\nRecEncoder=" + c.rec + "\n");
		// This must follow the constructor, which has already read the encoders into memory;
		// emptied earlier, the handle would have none to fall back from.
		profile.tree.write("basic.ini", "");
		EXPECT_EQ(
		    FallBackSimpleEncoders(profile.config,
					   [&](const char *id) { return c.types->count(id) > 0; }),
		    c.saved);
		EXPECT_STREQ(config_get_string(profile.config, "SimpleOutput", "StreamEncoder"),
			     c.streamAfter);
		EXPECT_STREQ(config_get_string(profile.config, "SimpleOutput", "RecEncoder"),
			     c.recAfter);
		/* The file was emptied behind the settings' back: only a save refills it. */
		EXPECT_EQ(!profile.disk().empty(), c.saved);
	}

	// With no encoder keys in the file, the defaults alone must give x264 for both.
	ProfileFile fresh;
	ApplySimpleEncoderDefaults(fresh.config);
	EXPECT_STREQ(config_get_string(fresh.config, "SimpleOutput", "StreamEncoder"), "x264");
	EXPECT_STREQ(config_get_string(fresh.config, "SimpleOutput", "RecEncoder"), "x264");
}

// The side that runs out first sets the scale and the other is centred. For 1280 x 720 in 1260 x
// 780 the scale is 1260 / 1280 = 0.984375, the height 708.75 is cut to 708, and y is (780 - 708) /
// 2 = 36. In 1000 x 500 the height decides: the width is cut to 888 and x is (1000 - 888) / 2 =
// 56.
TEST(PreviewFit, FitToAreaCentresAndScales)
{
	const struct {
		int baseCX, baseCY, areaCX, areaCY;
		int x, y;
		float scale;
	} cases[] = {
	    {1280, 720, 1260, 780, 0, 36, 0.984375f},  /* wider base: width fills (708 high) */
	    {1280, 720, 1000, 500, 56, 0, 0.6944444f}, /* wider area: height fills */
	    {704, 1280, 600, 600, 135, 0, 0.46875f},   {960, 720, 960, 720, 0, 0, 1.0f},
	    {1920, 1080, 1281, 721, 0, 0, 0.6671875f},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.areaCX) + "x" + std::to_string(c.areaCY));
		// Start values that no row expects, so an output left unset fails the comparison.
		int x = -1, y = -1;
		float scale = 0;
		FitToArea(c.baseCX, c.baseCY, c.areaCX, c.areaCY, x, y, scale);
		EXPECT_EQ(x, c.x);
		EXPECT_EQ(y, c.y);
		EXPECT_NEAR(scale, c.scale, 1e-6);
	}
	// The width always loses 20 and only the height loses the last argument; then 10 is added to
	// both offsets. With 20 the area is 1260 x 780, so y is 36 + 10 = 46. With 40 it is 1260 x
	// 760, so y is (760 - 708) / 2 + 10 = 36, while x stays 10.
	const PreviewGeometry normal = FitWithMargin(1280, 720, 1280, 800, 20);
	EXPECT_EQ(normal.x, 10);
	EXPECT_EQ(normal.y, 46);
	EXPECT_NEAR(normal.scale, 0.984375f, 1e-6);
	const PreviewGeometry back = FitWithMargin(1280, 720, 1280, 800, 40);
	EXPECT_EQ(back.x, 10);
	EXPECT_EQ(back.y, 36);
}

TEST(PreviewFit, BattleFitPutsTheLocalPictureLeftOfTheMiddle)
{
	/* A 1280 x 800 preview of a 1280 x 720 canvas drawn at 1260 x 708. */
	const PreviewGeometry normal{10, 46, 0.984375f};
	// The local picture is 704 x 1280. Filling the half width would need 630 / 704 = 0.895 and a
	// height of about 1145, far above the 690 available, so the scale is 690 / 1280 = 0.539.
	const PkFit fit = FitForPk(704, 1280, 1280, 800, normal, 1260, 708, 1280, 720);
	/* halfW 630 / availH 690 = 0.913 > 0.6716: the height decides. */
	const float scale = 690.0f / 1280.0f;
	EXPECT_FLOAT_EQ(fit.geometry.scale, scale);
	// The picture is pushed to the right end of the left half: 630 - 379.5 is cut to 250, and the
	// margin of 10 makes 260. The inner cut comes before the margin is added, as in the code under
	// test.
	EXPECT_EQ(fit.geometry.x, (int)((int)(630.0 - 704 * scale) + 10.0));
	EXPECT_EQ(fit.geometry.y, 10);
	// The remote picture starts exactly where the local one ends, 260 + 379 = 639, and has the
	// same size, so the two stand side by side without a gap.
	EXPECT_EQ(fit.remoteRect.x, fit.geometry.x + (int)(704 * scale));
	EXPECT_EQ(fit.remoteRect.y, 10);
	EXPECT_EQ(fit.remoteRect.width, (int)(704 * scale));
	EXPECT_EQ(fit.remoteRect.height, (int)(scale * 1280));
	/* The local picture ends at the middle of the preview (within a pixel). */
	EXPECT_NEAR(fit.remoteRect.x, 640, 1);

	// The layout carries the normal geometry and drawn size through unchanged next to the battle
	// values, so one struct describes both states.
	const PkPreviewLayout &l = fit.layout;
	EXPECT_EQ(l.normalX, 10);
	EXPECT_EQ(l.normalY, 46);
	EXPECT_FLOAT_EQ(l.normalScale, 0.984375f);
	EXPECT_EQ(l.normalCX, 1260);
	EXPECT_EQ(l.normalCY, 708);
	EXPECT_EQ(l.pkX, fit.geometry.x);
	EXPECT_EQ(l.pkY, 10);
	EXPECT_FLOAT_EQ(l.pkScale, scale);
	// The battle height against the normal drawn height: 690 / 708 = 0.975.
	EXPECT_FLOAT_EQ(l.heightRatio, scale * 1280 / 708);
	/* (1280 - 720 * 9 / 16) / 2 = 437 in integers. */
	EXPECT_EQ(l.xOffset, (int)(-437.0f * 0.984375f / scale * l.heightRatio));
	EXPECT_EQ(l.reserved, 0);

	/* A narrow preview: the half width decides; a portrait canvas has no offset. */
	const PkFit narrow = FitForPk(704, 1280, 820, 1000, normal, 600, 800, 720, 1280);
	EXPECT_FLOAT_EQ(narrow.geometry.scale, 400.0f / 704.0f);
	EXPECT_EQ(narrow.layout.xOffset, 0);
}

TEST(NullSeams, EachOperationLogsItsAreaOnceAndAnswersNothing)
{
	LogCapture log;
	std::string error;
	// The second round repeats each call with the same answers, but must add no log line.
	for (int round = 0; round < 2; round++) {
		EXPECT_EQ(RoomPanelsSeamSlot::Get().CreateChatWgt(nullptr), nullptr);
		EXPECT_EQ(RoomPanelsSeamSlot::Get().SendRoomMsg("s", "r", "hi", error), -1);
		EXPECT_EQ(RoomPanelsSeamSlot::Get().FindGift("7").price, -1);
		BeautySeamSlot::Get().SaveConfig();
		int type = -1;
		EXPECT_FALSE(SourceDialogsSeamSlot::Get().ChooseSourceType(nullptr, type));
		EXPECT_EQ(LiveToolsSeamSlot::Get().CreateLink(nullptr), nullptr);
		// The request name passed in becomes part of the log line, as does the command name of
		// SendCommand below.
		EXPECT_NE(LiveToolsSeamSlot::Get().RequestPlayer("games::RequestInviteUser", "s",
								 "r", "u", "", error),
			  0);
		VoteCompanionSeamSlot::Get().SendCommand("plug_stop");
	}
	const char *expected[] = {
	    "CMainFrame: Chat::ChatWgt waits for the room panels",
	    "CMainFrame: SendRoomMsg waits for the room panels",
	    "CMainFrame: GlobalGiftData::GiftData::FindGift waits for the room panels",
	    "CMainFrame: BeautySetting::SaveConfig waits for the beauty settings",
	    "CMainFrame: ChoseSourceDlg waits for the source editing dialogs",
	    "CMainFrame: CWndLink waits for the live tools and games",
	    "CMainFrame: games::RequestInviteUser waits for the live tools and games",
	    "CMainFrame: taviPlugIn command plug_stop waits for the vote companion",
	};
	for (const char *line : expected)
		EXPECT_EQ(log.count(LOG_INFO, line), 1) << line;
	// The total equals the number of expected lines, so no operation logged anything else.
	EXPECT_EQ(log.count(), sizeof(expected) / sizeof(expected[0]));
}

TEST(NullSeams, AnInstalledImplementationAnswersInstead)
{
	struct Recording : BeautySeam {
		int saves = 0;
		void SaveConfig() override { saves++; }
	} recording;
	BeautySeamSlot::Install(&recording);
	BeautySeamSlot::Get().SaveConfig();
	// The slot outlives this test and holds a pointer to a local object, so that object is taken
	// out before it goes out of scope.
	BeautySeamSlot::Install(nullptr);
	EXPECT_EQ(recording.saves, 1);
}

// The chat is 330 x 620, placed 8 beside the window and 45 below its top. On the right that is 100
// + 1280 + 8 = 1388; if it would pass the screen edge, the left is tried: 560 - 8 - 330 = 222.
// With neither side free it lies inside the right edge: 1920 - 8 - 330 = 1582. A low window gives
// y = 745, which would end below the screen, so y becomes 1080 - 620 = 460.
TEST(FloatingChatPlace, BesideTheWindowOnItsScreenElseOverItsRightEdge)
{
	const IntRect screen{0, 0, 1920, 1080};
	const struct {
		const char *why;
		IntRect window;
		int x, y;
	} cases[] = {
	    {"room on the right", {100, 100, 1280, 800}, 1388, 145},
	    {"room on the left only", {560, 100, 1280, 800}, 222, 145},
	    {"no room either side", {0, 0, 1920, 1040}, 1582, 45},
	    {"low window: kept on the screen", {100, 700, 1280, 800}, 1388, 460},
	};
	for (const auto &c : cases) {
		const IntRect r = FloatingChatPlace(c.window, 330, 620, screen);
		EXPECT_EQ(r.x, c.x) << c.why;
		EXPECT_EQ(r.y, c.y) << c.why;
		EXPECT_EQ(r.width, 330) << c.why;
		EXPECT_EQ(r.height, 620) << c.why;
	}
	// A screen that does not start at 0: the edges have to be measured from its own x, since 3288
	// + 330 lies within 1920 + 1920 but far beyond 1920.
	const IntRect second{1920, 0, 1920, 1080};
	const IntRect there = FloatingChatPlace({2000, 100, 1280, 800}, 330, 620, second);
	EXPECT_EQ(there.x, 2000 + 1280 + 8) << "on the window's own screen";
	// Pulling the chat up to the bottom edge gives 480 - 620 = -140, so the top of the screen has
	// to win over the bottom.
	const IntRect tiny = FloatingChatPlace({0, 0, 400, 300}, 330, 620, {0, 0, 640, 480});
	EXPECT_EQ(tiny.y, 0) << "taller than the screen: its top";
}
