/* Mapping of the x264 encoder's settings onto x264's parameter block: rate control,
 * keyframe interval, preset, profile, tune, options, colour signalling and raw format. */
#include "x264-settings.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Base setup for the passes: 1280x720 at 30/1. Tests replace just the format, colour or frame rate
// they are about.
struct x264_video_setup video_720p(enum video_format format = VIDEO_FORMAT_NV12,
				   enum video_colorspace cs = VIDEO_CS_709,
				   enum video_range_type range = VIDEO_RANGE_PARTIAL)
{
	return {format, 1280, 720, 30, 1, cs, range};
}

/* Runs one settings pass over settings given as JSON (defaults added). */
class SettingsPass
{
      public:
	// The constructor makes a creation pass, so a test can check `params` at once. A later run()
	// with `create` false works on the same block, as an update would.
	explicit SettingsPass(const char *json, struct x264_video_setup video = video_720p())
	{
		run(json, video, true);
	}
	// Releases the strings x264 copied into the block, such as text options.
	~SettingsPass() { x264_param_cleanup(&params); }

	void run(const char *json, struct x264_video_setup video, bool create)
	{
		zub_data_t *data = zub_data_create_from_json(json);
		zub_x264_get_defaults(data);
		struct x264_settings settings;
		x264_settings_read(&settings, data);
		// The mapping reads the defaults as well as the JSON, so "{}" stands for an encoder left
		// at its standard settings.
		ok = x264_settings_pass(&params, &settings, &video, create, &name);
		zub_data_release(data);
	}

	bool warned(const std::string &text) { return log.has(LOG_WARNING, prefix + text); }
	bool informed(const std::string &text) { return log.has(LOG_INFO, prefix + text); }
	// Looks for a beginning, at whatever log level. That suits the summary, which runs over
	// several lines, and the checks that no line of some kind was logged.
	bool any_line_starts(const std::string &start)
	{
		for (const LogCapture::Line &l : log.lines())
			if (l.second.compare(0, prefix.size() + start.size(), prefix + start) == 0)
				return true;
		return false;
	}

	LogCapture log;
	x264_param_t params = {};
	bool ok = false;

      private:
	char name_text[4] = "enc";
	// The pass receives the address of this pointer, not the text itself, so the pointer is a
	// member and lasts as long as the object.
	char *name = name_text;
	const std::string prefix = "[x264 encoder: 'enc'] ";
};

// Asks x264 for a preset's values so that the expectations need no copied numbers. A null tune
// means the preset alone.
x264_param_t preset_params(const char *preset, const char *tune = nullptr)
{
	x264_param_t p;
	// ASSERT_EQ cannot be used in a function that returns a value.
	EXPECT_EQ(x264_param_default_preset(&p, preset, tune), 0);
	return p;
}

/* Fields that tell presets apart. */
void expect_same_preset(const x264_param_t &got, const x264_param_t &want)
{
	// Compares a few fields instead of the whole block, because the pass also writes size, rate
	// and colour, which a bare preset does not have.
	EXPECT_EQ(got.i_frame_reference, want.i_frame_reference);
	EXPECT_EQ(got.analyse.i_subpel_refine, want.analyse.i_subpel_refine);
	EXPECT_EQ(got.analyse.i_me_method, want.analyse.i_me_method);
	EXPECT_EQ(got.rc.i_lookahead, want.rc.i_lookahead);
}

/* ---- keyframe interval ---- */

struct KeyintCase {
	// Zero leaves the preset's interval alone; other values are turned into a number of frames.
	int keyint_sec;
	uint32_t fps_num, fps_den;
	int expected; /* -1: the preset's own interval */
};

void PrintTo(const KeyintCase &c, std::ostream *os)
{
	*os << c.keyint_sec << "s at " << c.fps_num << "/" << c.fps_den;
}

class Keyint : public ::testing::TestWithParam<KeyintCase>
{
};

TEST_P(Keyint, SecondsTimesFrameRateTruncated)
{
	const KeyintCase &c = GetParam();
	std::string json = "{\"keyint_sec\": " + std::to_string(c.keyint_sec) + "}";
	struct x264_video_setup video = video_720p();
	video.fps_num = c.fps_num;
	video.fps_den = c.fps_den;
	SettingsPass pass(json.c_str(), video);
	ASSERT_TRUE(pass.ok);
	// Minus one cannot be an expected interval, so it marks the case that compares with the
	// preset.
	int expected = c.expected < 0 ? preset_params("veryfast").i_keyint_max : c.expected;
	EXPECT_EQ(pass.params.i_keyint_max, expected);
	EXPECT_EQ(pass.params.i_fps_num, c.fps_num);
	EXPECT_EQ(pass.params.i_fps_den, c.fps_den);
	// The time base is the inverse of the frame rate, so one tick is one frame: 30000/1001 fps
	// gives ticks of 1001/30000 s. Timestamps can then simply count pictures.
	EXPECT_EQ(pass.params.i_timebase_num, c.fps_den);
	EXPECT_EQ(pass.params.i_timebase_den, c.fps_num);
	EXPECT_EQ(pass.params.b_vfr_input, 0);
}

// Fractions are cut off, not rounded: 1 x 30000 / 1001 = 29.97 gives 29, and 20 x 60000 / 1001 =
// 1198.8 gives 1198.
INSTANTIATE_TEST_SUITE_P(Intervals, Keyint,
			 ::testing::Values(KeyintCase{2, 30, 1, 60}, KeyintCase{1, 30000, 1001, 29},
					   KeyintCase{20, 60000, 1001, 1198},
					   KeyintCase{0, 30, 1, -1}));

/* ---- rate control ---- */

struct RateCase {
	const char *json;
	// The method alone does not identify a mode: CBR and ABR share X264_RC_ABR and differ in
	// `filler`, while CRF and VBR share X264_RC_CRF and differ in the bitrate and VBV limits.
	int method;
	float rf; /* < 0: the preset's own rate factor */
	int bitrate, vbv_max, vbv_buffer;
	int filler;
};

void PrintTo(const RateCase &c, std::ostream *os)
{
	*os << c.json;
}

class RateControl : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(RateControl, ModeBitrateBufferAndRateFactor)
{
	const RateCase &c = GetParam();
	SettingsPass pass(c.json);
	ASSERT_TRUE(pass.ok);
	EXPECT_EQ(pass.params.rc.i_rc_method, c.method);
	// A mode without a rate factor must leave the preset's value untouched, even when "crf" is
	// given, as in the Abr case.
	float rf = c.rf < 0 ? preset_params("veryfast").rc.f_rf_constant : c.rf;
	EXPECT_FLOAT_EQ(pass.params.rc.f_rf_constant, rf);
	EXPECT_EQ(pass.params.rc.i_bitrate, c.bitrate);
	EXPECT_EQ(pass.params.rc.i_vbv_max_bitrate, c.vbv_max);
	EXPECT_EQ(pass.params.rc.i_vbv_buffer_size, c.vbv_buffer);
	EXPECT_EQ(pass.params.rc.b_filler, c.filler);
}

// CRF clears the bitrate and both VBV values, even with a custom buffer. VBR keeps the rate factor
// 18 but caps it with a VBV of 3000. ABR uses the bitrate without filler. An unknown name such as
// "whatever" is treated as CBR. Unless switched to a custom size, the buffer equals the bitrate.
INSTANTIATE_TEST_SUITE_P(
    Modes, RateControl,
    ::testing::Values(
	/* defaults: CBR at 2500 with filler */
	RateCase{"{}", X264_RC_ABR, -1, 2500, 2500, 2500, 1},
	RateCase{"{\"rate_control\": \"crf\", \"crf\": 18, \"bitrate\": 3000}", X264_RC_CRF, 18, 0,
		 0, 0, 0},
	RateCase{"{\"rate_control\": \"CRF\", \"crf\": 30, \"use_bufsize\": true, "
		 "\"buffer_size\": 900}",
		 X264_RC_CRF, 30, 0, 0, 0, 0},
	RateCase{"{\"rate_control\": \"vbr\", \"crf\": 18, \"bitrate\": 3000}", X264_RC_CRF, 18,
		 3000, 3000, 3000, 0},
	RateCase{"{\"rate_control\": \"Abr\", \"crf\": 18, \"bitrate\": 3000}", X264_RC_ABR, -1,
		 3000, 3000, 3000, 0},
	RateCase{"{\"rate_control\": \"whatever\", \"bitrate\": 800}", X264_RC_ABR, -1, 800, 800,
		 800, 1},
	RateCase{"{\"bitrate\": 4000, \"use_bufsize\": true, \"buffer_size\": 1000}", X264_RC_ABR,
		 -1, 4000, 4000, 1000, 1},
	/* the custom buffer size is used only when switched on */
	RateCase{"{\"bitrate\": 4000, \"buffer_size\": 1000}", X264_RC_ABR, -1, 4000, 4000, 4000,
		 1}));

// The settings contradict each other on purpose. VBR would give X264_RC_CRF without filler, so
// X264_RC_ABR with filler shows that the old switch won, and the summary must name the mode really
// used.
TEST(RateControlSwitch, OutdatedCbrSwitchForcesCbrWithWarning)
{
	SettingsPass pass("{\"rate_control\": \"VBR\", \"cbr\": true, \"bitrate\": 1200}");
	ASSERT_TRUE(pass.ok);
	EXPECT_EQ(pass.params.rc.i_rc_method, X264_RC_ABR);
	EXPECT_EQ(pass.params.rc.b_filler, 1);
	EXPECT_TRUE(pass.warned(
	    "\"cbr\" setting has been deprecated for all encoders!  Please set "
	    "\"rate_control\" to \"CBR\" instead.  Forcing CBR mode.  (Note to all: this "
	    "is why you shouldn't use strings for common settings)"));
	EXPECT_TRUE(pass.any_line_starts("settings:\n\trate_control: CBR\n"));
}

// Zero is a real choice here and differs from a setting that is absent: the first pass keeps the
// preset's B-frames, the second turns them off.
TEST(RateControlSwitch, BframesOnlyWithUserValue)
{
	SettingsPass unset("{}");
	EXPECT_EQ(unset.params.i_bframe, preset_params("veryfast").i_bframe);
	SettingsPass zero("{\"bf\": 0}");
	EXPECT_EQ(zero.params.i_bframe, 0);
}

/* ---- preset, tune and profile ---- */

struct PresetCase {
	const char *json;
	// Preset and tune expected to be in force after the pass; a null tune means none.
	const char *want_preset;
	const char *want_tune;
	const char *warning; /* expected warning, or null */
};

void PrintTo(const PresetCase &c, std::ostream *os)
{
	*os << c.json;
}

class PresetChoice : public ::testing::TestWithParam<PresetCase>
{
};

TEST_P(PresetChoice, ResetsToTheChosenPreset)
{
	const PresetCase &c = GetParam();
	SettingsPass pass(c.json);
	ASSERT_TRUE(pass.ok);
	x264_param_t want = preset_params(c.want_preset, c.want_tune);
	expect_same_preset(pass.params, want);
	// These two fields depend on the tune more than on the preset: zerolatency, for one, turns
	// sliced threads on. They tell whether the right tune was applied.
	EXPECT_EQ(pass.params.analyse.b_psy, want.analyse.b_psy);
	EXPECT_EQ(pass.params.b_sliced_threads, want.b_sliced_threads);
	if (c.warning) {
		EXPECT_TRUE(pass.warned(c.warning)) << c.json;
	} else {
		// Warnings about a refused preset, tune or option profile share this first word, so a
		// single check covers them.
		EXPECT_FALSE(pass.any_line_starts("Invalid")) << c.json;
	}
}

// An empty or unknown preset in the settings falls back to veryfast. A preset in the options
// overrides the setting, but if it is unknown the setting stays: "slow" with "preset=warp" remains
// slow. A tune in the options likewise replaces the one in the settings, and an unknown tune is
// dropped with a warning.
INSTANTIATE_TEST_SUITE_P(
    Presets, PresetChoice,
    ::testing::Values(
	PresetCase{"{}", "veryfast", nullptr, nullptr},
	PresetCase{"{\"preset\": \"\"}", "veryfast", nullptr, nullptr},
	PresetCase{"{\"preset\": \"slow\"}", "slow", nullptr, nullptr},
	PresetCase{"{\"preset\": \"warp\"}", "veryfast", nullptr, "Invalid preset: warp"},
	PresetCase{"{\"preset\": \"slow\", \"x264opts\": \"preset=ultrafast\"}", "ultrafast",
		   nullptr, nullptr},
	/* the option name is compared without regard to case */
	PresetCase{"{\"preset\": \"slow\", \"x264opts\": \"PRESET=ultrafast\"}", "ultrafast",
		   nullptr, nullptr},
	PresetCase{"{\"preset\": \"slow\", \"x264opts\": \"preset=warp\"}", "slow", nullptr,
		   "Invalid preset: warp"},
	PresetCase{"{\"tune\": \"zerolatency\"}", "veryfast", "zerolatency", nullptr},
	PresetCase{"{\"tune\": \"grain\", \"x264opts\": \"tune=zerolatency\"}", "veryfast",
		   "zerolatency", nullptr},
	PresetCase{"{\"tune\": \"blurry\"}", "veryfast", nullptr, "Invalid tune: blurry"}));

// Uses values that differ from the defaults, so the lines cannot match by showing the defaults
// instead of what was chosen.
TEST(PresetChoiceLog, LogsPresetProfileAndTuneInUse)
{
	SettingsPass pass("{\"preset\": \"fast\", \"profile\": \"main\", \"tune\": \"film\"}");
	ASSERT_TRUE(pass.ok);
	EXPECT_TRUE(pass.informed("---------------------------------"));
	EXPECT_TRUE(pass.informed("preset: fast"));
	EXPECT_TRUE(pass.informed("profile: main"));
	EXPECT_TRUE(pass.informed("tune: film"));
}

// Expected effect of a profile, read from two fields that baseline forces to 0. With the default
// preset, veryfast, they are otherwise 1 and 3.
struct ProfileCase {
	const char *json;
	int cabac;          /* baseline turns CABAC off */
	int bframes;        /* and B-frames */
	const char *logged; /* the profile line, or null */
	const char *warning;
};

void PrintTo(const ProfileCase &c, std::ostream *os)
{
	*os << c.json;
}

class ProfileChoice : public ::testing::TestWithParam<ProfileCase>
{
};

TEST_P(ProfileChoice, SettingOrOptionProfileIsApplied)
{
	const ProfileCase &c = GetParam();
	SettingsPass pass(c.json);
	// The pass reports success in each case of the table, even where a profile is refused; the
	// warning is then the only sign.
	ASSERT_TRUE(pass.ok);
	EXPECT_EQ(pass.params.b_cabac, c.cabac) << c.json;
	EXPECT_EQ(pass.params.i_bframe, c.bframes) << c.json;
	if (c.logged) {
		EXPECT_TRUE(pass.informed(c.logged)) << c.json;
	}
	if (c.warning) {
		EXPECT_TRUE(pass.warned(c.warning)) << c.json;
	}
}

// The profile in the options replaces the setting before anything is applied: with baseline in the
// setting and high10 in the options, CABAC stays on and three B-frames remain. An unknown option
// value falls back to the setting, so "ultra" over baseline still gives baseline.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileChoice,
    ::testing::Values(ProfileCase{"{\"profile\": \"baseline\"}", 0, 0, "profile: baseline",
				  nullptr},
		      ProfileCase{"{\"profile\": \"high\", \"x264opts\": \"profile=baseline\"}", 0,
				  0, "profile: baseline", nullptr},
		      ProfileCase{"{\"profile\": \"baseline\", \"x264opts\": \"profile=high10\"}",
				  1, 3, "profile: high10", nullptr},
		      ProfileCase{"{\"profile\": \"baseline\", \"x264opts\": \"profile=ultra\"}", 0,
				  0, "profile: baseline", "Invalid profile: ultra"},
		      /* an unknown profile in the setting fails to apply but the pass succeeds */
		      ProfileCase{"{\"profile\": \"ultra\"}", 1, 3, "profile: ultra",
				  "Failed to set x264 profile 'ultra'"}));

/* ---- free-form options ---- */

TEST(Options, PairsOverrideTheMappingAndBadWordsAreReported)
{
	// The interval mapped from the settings would be 2 x 30 = 60. Options are applied after the
	// mapping, so 120 stands.
	SettingsPass pass("{\"keyint_sec\": 2, \"x264opts\": \"bframes=0 keyint=120 junk =x a=\"}");
	ASSERT_TRUE(pass.ok);
	EXPECT_EQ(pass.params.i_bframe, 0);
	EXPECT_EQ(pass.params.i_keyint_max, 120);
	for (const char *word : {"junk", "=x", "a="})
		EXPECT_TRUE(pass.warned(std::string("ignoring invalid x264 option: ") + word));
	// The block lists just the accepted pairs, in the order given; the three ignored words do not
	// appear in it.
	EXPECT_TRUE(pass.informed("custom settings: \n\tbframes = 0\n\tkeyint = 120"));
	/* the summary shows the interval in force after the options */
	EXPECT_TRUE(pass.informed("settings:\n\trate_control: CBR\n\tbitrate:      2500\n"
				  "\tbuffer size:  2500\n\tcrf:          23\n\tfps_num:      30\n"
				  "\tfps_den:      1\n\twidth:        1280\n\theight:       720\n"
				  "\tkeyint:       120\n"));
}

// An options text with the resulting OpenCL flag and the warning expected, if there is one.
struct SkippedCase {
	const char *options;
	int opencl; /* expected b_opencl */
	const char *warning;
};

void PrintTo(const SkippedCase &c, std::ostream *os)
{
	*os << c.options;
}

class OptionPassing : public ::testing::TestWithParam<SkippedCase>
{
};

TEST_P(OptionPassing, PictureOptionsSkippedOpenclAliasPassed)
{
	const SkippedCase &c = GetParam();
	std::string json = std::string("{\"x264opts\": \"") + c.options + "\"}";
	SettingsPass pass(json.c_str());
	ASSERT_TRUE(pass.ok);
	// Size and frame rate must still be those of the video setup, since they describe the pictures
	// that will really arrive, whatever the options say.
	EXPECT_EQ(pass.params.i_fps_num, 30u);
	EXPECT_EQ(pass.params.i_fps_den, 1u);
	EXPECT_EQ(pass.params.i_width, 1280);
	EXPECT_EQ(pass.params.i_height, 720);
	EXPECT_EQ(pass.params.b_opencl, c.opencl);
	if (c.warning) {
		EXPECT_TRUE(pass.warned(c.warning));
	} else {
		// Skipping is silent: an option held back before it reaches x264 must not show up as one
		// that x264 refused.
		EXPECT_FALSE(pass.any_line_starts("x264 param:"));
	}
}

// Plain "opencl=1" is skipped and leaves the flag at 0, while the long name passes it on and gives
// 1. An option that x264 refuses causes a warning, but the pass still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionPassing,
    ::testing::Values(SkippedCase{"fps=60 width=100 height=50 force-cfr=1", 0, nullptr},
		      SkippedCase{"opencl=1", 0, nullptr},
		      SkippedCase{"opencl_is_experimental_and_potentially_unstable=1", 1, nullptr},
		      SkippedCase{"nosuchoption=1", 0, "x264 param: nosuchoption=1 failed"},
		      /* only the exact lower-case names are skipped */
		      SkippedCase{"Width=100", 0, "x264 param: Width=100 failed"}));

/* ---- colour signalling ---- */

struct VuiCase {
	enum video_colorspace cs;
	enum video_range_type range;
	int primaries, transfer, matrix, fullrange;
};

void PrintTo(const VuiCase &c, std::ostream *os)
{
	*os << "colour space " << c.cs << ", range " << c.range;
}

class Vui : public ::testing::TestWithParam<VuiCase>
{
};

TEST_P(Vui, ColourSpaceAndRangeSignalled)
{
	const VuiCase &c = GetParam();
	SettingsPass pass("{}", video_720p(VIDEO_FORMAT_NV12, c.cs, c.range));
	ASSERT_TRUE(pass.ok);
	EXPECT_EQ(pass.params.vui.i_colorprim, c.primaries);
	EXPECT_EQ(pass.params.vui.i_transfer, c.transfer);
	EXPECT_EQ(pass.params.vui.i_colmatrix, c.matrix);
	EXPECT_EQ(pass.params.vui.b_fullrange, c.fullrange);
	// Pixels are signalled as square in each case, independent of the colour space.
	EXPECT_EQ(pass.params.vui.i_sar_width, 1);
	EXPECT_EQ(pass.params.vui.i_sar_height, 1);
}

// The default space and range are signalled like Rec. 709 partial. sRGB differs from Rec. 709 in
// the transfer code alone, 13 instead of 1. Both 2100 variants share 9 for primaries and matrix
// and are told apart by transfer 16 or 18. The range affects nothing but the last flag.
INSTANTIATE_TEST_SUITE_P(
    ColourSpaces, Vui,
    ::testing::Values(VuiCase{VIDEO_CS_DEFAULT, VIDEO_RANGE_DEFAULT, 1, 1, 1, 0},
		      VuiCase{VIDEO_CS_709, VIDEO_RANGE_PARTIAL, 1, 1, 1, 0},
		      VuiCase{VIDEO_CS_709, VIDEO_RANGE_FULL, 1, 1, 1, 1},
		      VuiCase{VIDEO_CS_601, VIDEO_RANGE_PARTIAL, 6, 6, 6, 0},
		      VuiCase{VIDEO_CS_SRGB, VIDEO_RANGE_FULL, 1, 13, 1, 1},
		      VuiCase{VIDEO_CS_2100_PQ, VIDEO_RANGE_PARTIAL, 9, 16, 9, 0},
		      VuiCase{VIDEO_CS_2100_HLG, VIDEO_RANGE_PARTIAL, 9, 18, 9, 0}));

/* ---- raw format ---- */

struct FormatCase {
	// Formats preferred by the encoder object and delivered by the pipeline, the one to be picked,
	// and x264's name for it.
	enum video_format preferred, pipeline, chosen;
	int csp;
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
	*os << "preferred " << c.preferred << ", pipeline " << c.pipeline;
}

class RawFormat : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(RawFormat, PreferredThenPipelineThenNv12)
{
	const FormatCase &c = GetParam();
	enum video_format chosen = x264_choose_format(c.preferred, c.pipeline);
	EXPECT_EQ(chosen, c.chosen);
	// The pass gets the chosen format, not the pipeline's, because the pictures are requested in
	// that format.
	SettingsPass pass("{}", video_720p(chosen));
	EXPECT_EQ(pass.params.i_csp, c.csp);
}

// I444, I420 and NV12 are the formats picked here. RGBA as a preference is passed over in favour
// of the pipeline's I444; with BGRA or I010 in the pipeline nothing usable is left, and NV12 is
// taken.
INSTANTIATE_TEST_SUITE_P(
    Formats, RawFormat,
    ::testing::Values(
	FormatCase{VIDEO_FORMAT_I444, VIDEO_FORMAT_NV12, VIDEO_FORMAT_I444, X264_CSP_I444},
	FormatCase{VIDEO_FORMAT_I420, VIDEO_FORMAT_I444, VIDEO_FORMAT_I420, X264_CSP_I420},
	FormatCase{VIDEO_FORMAT_NONE, VIDEO_FORMAT_I420, VIDEO_FORMAT_I420, X264_CSP_I420},
	FormatCase{VIDEO_FORMAT_RGBA, VIDEO_FORMAT_I444, VIDEO_FORMAT_I444, X264_CSP_I444},
	FormatCase{VIDEO_FORMAT_RGBA, VIDEO_FORMAT_BGRA, VIDEO_FORMAT_NV12, X264_CSP_NV12},
	FormatCase{VIDEO_FORMAT_NONE, VIDEO_FORMAT_I010, VIDEO_FORMAT_NV12, X264_CSP_NV12}));

/* ---- headers and reconfiguration ---- */

TEST(RepeatHeaders, TurnsOnDelimitersHeadersAndAnnexBAndNeverOff)
{
	// With the switch on, the delimiter flag would be 1; "aud=0" is parsed later and sets it back.
	SettingsPass pass("{\"repeat_headers\": true, \"x264opts\": \"aud=0\"}");
	ASSERT_TRUE(pass.ok);
	/* options come after the switch and may still override it */
	EXPECT_EQ(pass.params.b_aud, 0);

	SettingsPass on("{\"repeat_headers\": true}");
	EXPECT_EQ(on.params.b_aud, 1);
	EXPECT_EQ(on.params.b_repeat_headers, 1);
	EXPECT_EQ(on.params.b_annexb, 1);

	// Works on the block the first pass left behind, without a reset to the preset. The switch
	// sets the three flags when true and does not clear them when false, so they keep their 1.
	on.run("{\"repeat_headers\": false}", video_720p(), false);
	EXPECT_EQ(on.params.b_aud, 1);
	EXPECT_EQ(on.params.b_repeat_headers, 1);
	EXPECT_EQ(on.params.b_annexb, 1);
}

TEST(Reconfigure, KeepsPresetAndProfileAndQuietsCreationLines)
{
	SettingsPass pass("{\"preset\": \"slow\", \"profile\": \"baseline\"}");
	ASSERT_TRUE(pass.ok);
	// Taken before the update, so that lines from the creation pass do not count against it.
	size_t lines_after_create = pass.log.count();

	// Changes the preset and profile, which an update must ignore, together with a bitrate and an
	// option, which it must apply.
	pass.run("{\"preset\": \"ultrafast\", \"profile\": \"high\", \"bitrate\": 6000, "
		 "\"x264opts\": \"bframes=2\"}",
		 video_720p(), false);
	ASSERT_TRUE(pass.ok);
	// Starting over from a preset here would lose what creation had set up, so "ultrafast" must
	// leave no trace.
	expect_same_preset(pass.params, preset_params("slow"));
	EXPECT_EQ(pass.params.b_cabac, 0) << "the profile stays as applied at creation";
	EXPECT_EQ(pass.params.rc.i_bitrate, 6000);
	EXPECT_EQ(pass.params.i_bframe, 2);
	EXPECT_EQ(pass.log.count(), lines_after_create) << "no creation lines on update";
}

// The wrapping case in numbers: 20 x 300000000 is 6000000000, which becomes 1705032704 in 32 bits,
// and dividing by 1000000 gives 1705. A 64-bit product would give 6000.
TEST(PureHelpers, KeyintArithmeticIsUnsigned32Bit)
{
	EXPECT_EQ(x264_keyint_frames(2, 30, 1), 60u);
	EXPECT_EQ(x264_keyint_frames(1, 30000, 1001), 29u);
	/* 20 x 300000000 wraps in 32 bits before the division */
	EXPECT_EQ(x264_keyint_frames(20, 300000000u, 1000000u),
		  (uint32_t)(20u * 300000000u) / 1000000u);
}

// The whole text must match apart from case: "CRF " with a trailing space is not recognised.
// Unknown, empty and null texts give CBR.
TEST(PureHelpers, RateModeNamesIgnoreCase)
{
	struct {
		const char *text;
		enum x264_rate_mode mode;
	} cases[] = {{"CBR", X264_RATE_CBR}, {"abr", X264_RATE_ABR}, {"VbR", X264_RATE_VBR},
		     {"crf", X264_RATE_CRF}, {"", X264_RATE_CBR},    {nullptr, X264_RATE_CBR},
		     {"CRF ", X264_RATE_CBR}};
	for (const auto &c : cases)
		EXPECT_EQ(x264_rate_mode_from_text(c.text), c.mode) << (c.text ? c.text : "null");
}

} // namespace

namespace
{

/* ---- settings form ---- */

struct FormCase {
	const char *rate_control;
	bool use_bufsize;
	struct x264_form_visibility want;
};

void PrintTo(const FormCase &c, std::ostream *os)
{
	*os << (c.rate_control ? c.rate_control : "null") << (c.use_bufsize ? " with" : " without")
	    << " buffer size";
}

class FormVisibility : public ::testing::TestWithParam<FormCase>
{
};

TEST_P(FormVisibility, ControlsShownForTheMode)
{
	const FormCase &c = GetParam();
	// A plain function of the two values, so visibility can be checked here without building a
	// form.
	struct x264_form_visibility v = x264_form_visibility_for(c.rate_control, c.use_bufsize);
	EXPECT_EQ(v.crf, c.want.crf);
	EXPECT_EQ(v.bitrate, c.want.bitrate);
	EXPECT_EQ(v.use_bufsize, c.want.use_bufsize);
	EXPECT_EQ(v.buffer_size, c.want.buffer_size);
}

// The buffer size needs both a mode with a bitrate and the switch: "crf" with the switch on still
// hides it. A null mode shows the same controls as VBR, although x264_rate_mode_from_text() turns
// null into CBR.
INSTANTIATE_TEST_SUITE_P(Modes, FormVisibility,
			 ::testing::Values(FormCase{"CBR", false, {false, true, true, false}},
					   FormCase{"abr", true, {false, true, true, true}},
					   FormCase{"VBR", false, {true, true, true, false}},
					   FormCase{"VBR", true, {true, true, true, true}},
					   FormCase{"crf", true, {true, false, false, false}},
					   FormCase{nullptr, false, {true, true, true, false}}));

} // namespace
