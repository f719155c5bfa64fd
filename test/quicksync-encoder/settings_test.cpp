/* Settings of the QuickSync encoders: upgrade of older keys, the translation into the
 * session parameters, the settings log lines, the form and the decode timestamps of old
 * runtimes. */
#include "log-capture.h"
#include "qsv-form.h"
#include "qsv-platform.h"
#include "qsv-settings.h"
#include "qsv-timestamps.h"
#include "x264-encoder/fake-core.h"

#include <gtest/gtest.h>
#include <mfxstructures.h>

#include <string>

namespace
{
// Holds one settings object for the length of a scope. The defaults are set after the JSON is
// parsed, and the tests below show that a value given in the JSON still wins over them. A copy
// would share the pointer and release it twice, so keep one instance per object.
struct Settings {
	explicit Settings(const char *json) : data(zub_data_create_from_json(json))
	{
		qsv_settings_defaults(data);
	}
	~Settings() { zub_data_release(data); }
	zub_data_t *data;
};

// One set of old or new keys and the two values that the upgrade must leave behind for it.
struct UpgradeCase {
	const char *json;
	const char *latency;
	bool enhancements;
};

class SettingsUpgrade : public ::testing::TestWithParam<UpgradeCase>
{
};

TEST_P(SettingsUpgrade, OldKeysBecomeLatencyAndEnhancements)
{
	Settings s(GetParam().json);
	qsv_settings_upgrade(s.data);
	EXPECT_STREQ(zub_data_get_string(s.data, "latency"), GetParam().latency);
	EXPECT_EQ(zub_data_get_bool(s.data, "enhancements"), GetParam().enhancements);
	// Looks for the item itself instead of reading a value, because a getter also answers for a
	// key that is absent. The check runs for every row, so no row may leave one of the four old
	// keys behind.
	for (const char *gone : {"async_depth", "la_depth", "mbbrc", "CQM"})
		EXPECT_EQ(zub_data_item_byname(s.data, gone), nullptr) << gone;
}

// A depth of 1 in async_depth gives "ultra-low", while 4 gives "normal"; a la_depth of 8 gives
// "low" and 40 gives "normal". Enhancements need both mbbrc and CQM, as the three rows with those
// keys show. The last row already has the new keys and must come through unchanged.
INSTANTIATE_TEST_SUITE_P(
    OldSettings, SettingsUpgrade,
    ::testing::Values(UpgradeCase{R"({"async_depth": 1, "rate_control": "CBR"})", "ultra-low",
				  false},
		      UpgradeCase{R"({"la_depth": 8, "rate_control": "LA_VBR"})", "low", false},
		      UpgradeCase{R"({"la_depth": 40, "rate_control": "LA_CBR"})", "normal",
				  false},
		      UpgradeCase{R"({"async_depth": 4, "rate_control": "VBR"})", "normal", false},
		      UpgradeCase{R"({"mbbrc": false, "CQM": true})", "normal", false},
		      UpgradeCase{R"({"mbbrc": true})", "normal", false},
		      UpgradeCase{R"({"mbbrc": true, "CQM": true})", "normal", true},
		      UpgradeCase{R"({"latency": "low", "enhancements": true})", "low", true}));

class SettingsRead : public ::testing::Test
{
      protected:
	// The pinned platform is state of the whole process, so a test that pins Ivy Bridge would
	// otherwise change the B-frame results of the tests after it.
	void TearDown() override { qsv_pin_cpu_platform(-1); }
	// Runs the translation on fresh settings and returns the struct by value. The settings are
	// released on return, so compare only the numbers in the result and follow no pointer that
	// might lead back into them.
	struct qsv_param_t read(const char *json, uint32_t fps_num = 30, uint32_t width = 1280,
				uint32_t height = 720)
	{
		Settings s(json);
		// Zeroed first, so a field that the translation leaves alone reads as 0; the tests with
		// unknown names depend on this.
		struct qsv_param_t params = {};
		struct qsv_video_setup video = {width, height, fps_num, 1};
		qsv_settings_read(&params, s.data, &video, "enc");
		return params;
	}
	LogCapture log;
};

// The lookahead follows the frame rate within 10 to 100: "normal" takes one second of pictures, so
// 60 fps gives 60, 5 gives 10 and 240 gives 100. "low" takes half a second, so 60 gives 30, and 12
// would give 6 but is raised to 10. "ultra-low" has no lookahead and an async depth of 1.
TEST_F(SettingsRead, LatencyGivesDepthsClampedLookahead)
{
	struct {
		const char *latency;
		uint32_t fps;
		uint16_t async_depth, lookahead;
	} cases[] = {{"normal", 60, 4, 60}, {"normal", 5, 4, 10},  {"normal", 240, 4, 100},
		     {"low", 60, 4, 30},    {"low", 12, 4, 10},    {"ultra-low", 60, 1, 0}};
	for (const auto &c : cases) {
		std::string json = std::string("{\"latency\": \"") + c.latency + "\"}";
		struct qsv_param_t p = read(json.c_str(), c.fps);
		EXPECT_EQ(p.nAsyncDepth, c.async_depth) << c.latency << " " << c.fps;
		EXPECT_EQ(p.nLADEPTH, c.lookahead) << c.latency << " " << c.fps;
	}
}

TEST_F(SettingsRead, RateControlNamesIgnoreCaseAndUnknownLeavesZero)
{
	EXPECT_EQ(read(R"({"rate_control": "cbr"})").nRateControl, 1);
	EXPECT_EQ(read(R"({"rate_control": "la_icq"})").nRateControl, 11);
	EXPECT_EQ(read(R"({"rate_control": "nonsense"})").nRateControl, 0);
	// The old boolean key beats an explicit rate control: VBR is asked for, yet the result is 1,
	// the same value as for "cbr" above.
	EXPECT_EQ(read(R"({"rate_control": "VBR", "cbr": true})").nRateControl, 1);
	EXPECT_TRUE(log.has(LOG_WARNING, "[qsv encoder: 'enc'] \"cbr\" setting has been "
					 "deprecated for all encoders!  Please set \"rate_control\" "
					 "to \"CBR\" instead.  Forcing CBR mode.  (Note to all: this "
					 "is why you shouldn't use strings for common settings)"));
}

TEST_F(SettingsRead, TablesAndBFrameOverride)
{
	struct qsv_param_t p = read(R"({"target_usage": "Faster", "profile": "main", "bf": 1})");
	EXPECT_EQ(p.nTargetUsage, 6);
	EXPECT_EQ(p.nCodecProfile, 77);
	EXPECT_EQ(p.nbFrames, 1);
	// Nothing carries over from the first read: the 0 comes from the zeroed struct, while the
	// profile, the three B-frames and the 3 second keyframe interval come from the defaults.
	p = read(R"({"target_usage": "warp"})");
	EXPECT_EQ(p.nTargetUsage, 0) << "an unknown name leaves the field";
	EXPECT_EQ(p.nCodecProfile, 100);
	EXPECT_EQ(p.nbFrames, 3);
	EXPECT_EQ(p.nKeyIntSec, 3);
}

// Both reads use empty JSON, so the platform is the only difference between 0 and the default 3
// B-frames.
TEST_F(SettingsRead, IvyBridgeHasNoBFrames)
{
	qsv_pin_cpu_platform(QSV_CPU_PLATFORM_IVB);
	EXPECT_EQ(read("{}").nbFrames, 0);
	qsv_pin_cpu_platform(QSV_CPU_PLATFORM_SKL);
	EXPECT_EQ(read("{}").nbFrames, 3);
}

// The block lists only the values that its rate control uses, followed by the video setup passed
// by read(). Label width and line order are part of the expected text; qpb comes before qpp.
TEST_F(SettingsRead, SettingsLinesPerRateControl)
{
	read(R"({"rate_control": "CQP", "qpi": 20, "qpp": 22, "qpb": 24})");
	EXPECT_TRUE(log.has(LOG_INFO, "[qsv encoder: 'enc'] settings:\n"
				      "\trate_control:   CQP\n"
				      "\tqpi:            20\n"
				      "\tqpb:            24\n"
				      "\tqpp:            22\n"
				      "\tfps_num:        30\n"
				      "\tfps_den:        1\n"
				      "\twidth:          1280\n"
				      "\theight:         720"));
	read(R"({"rate_control": "VBR", "bitrate": 4000, "max_bitrate": 5000})");
	EXPECT_TRUE(log.has(LOG_INFO, "[qsv encoder: 'enc'] settings:\n"
				      "\trate_control:   VBR\n"
				      "\ttarget_bitrate: 4000\n"
				      "\tmax_bitrate:    5000\n"
				      "\tfps_num:        30\n"
				      "\tfps_den:        1\n"
				      "\twidth:          1280\n"
				      "\theight:         720"));
	// No lookahead is given here: the depth of 30 follows from normal latency at the 30 fps that
	// read() uses by default.
	read(R"({"rate_control": "LA_ICQ", "icq_quality": 30})");
	EXPECT_TRUE(log.has(LOG_INFO, "[qsv encoder: 'enc'] settings:\n"
				      "\trate_control:   LA_ICQ\n"
				      "\tICQ Quality:    30\n"
				      "\tLookahead Depth:30\n"
				      "\tfps_num:        30\n"
				      "\tfps_den:        1\n"
				      "\twidth:          1280\n"
				      "\theight:         720"));
	EXPECT_TRUE(log.has(LOG_INFO, "[qsv encoder: 'enc'] debug info:"));
}

// Model 0x3A appears three times and counts as Ivy Bridge only with the Intel vendor string and
// family 6. An Intel family 6 model that is not in the table, here 0x99, gives the general Intel
// value instead of unknown.
TEST(CpuPlatform, ModelsAndVendors)
{
	EXPECT_EQ(qsv_platform_from_cpuid("AuthenticAMD", 6, 0x3A), QSV_CPU_PLATFORM_UNKNOWN);
	EXPECT_EQ(qsv_platform_from_cpuid("GenuineIntel", 15, 0x3A), QSV_CPU_PLATFORM_UNKNOWN);
	EXPECT_EQ(qsv_platform_from_cpuid("GenuineIntel", 6, 0x3A), QSV_CPU_PLATFORM_IVB);
	EXPECT_EQ(qsv_platform_from_cpuid("GenuineIntel", 6, 0x9E), QSV_CPU_PLATFORM_KBL);
	EXPECT_EQ(qsv_platform_from_cpuid("GenuineIntel", 6, 0x7E), QSV_CPU_PLATFORM_ICL);
	EXPECT_EQ(qsv_platform_from_cpuid("GenuineIntel", 6, 0x99), QSV_CPU_PLATFORM_INTEL);
}

// The flag accuracy also stands for the convergence property, and qp for both qpi and qpb.
struct VisibilityCase {
	const char *rate_control;
	bool max_bitrate, bitrate, accuracy, qp, icq, enhancements;
};

class FormVisibility : public ::testing::TestWithParam<VisibilityCase>
{
      protected:
	// The pin must come before the form is built, since the platform decides which properties
	// exist. FormLists below finds no "enhancements" on Haswell, and the lookup in this test would
	// then follow a null pointer.
	void SetUp() override { qsv_pin_cpu_platform(QSV_CPU_PLATFORM_SKL); }
	void TearDown() override { qsv_pin_cpu_platform(-1); }
};

TEST_P(FormVisibility, PropertiesFollowTheRateControl)
{
	const VisibilityCase &c = GetParam();
	zub_properties_t *props = qsv_get_properties(nullptr);
	std::string json = std::string("{\"rate_control\": \"") + c.rate_control + "\"}";
	Settings s(json.c_str());
	zub_property_t *rc = zub_properties_get(props, "rate_control");
	// Calls the list's change callback directly, with the rate control already in the settings, so
	// visibility is tested without a user interface.
	ASSERT_TRUE(rc->modified(props, rc, s.data));
	auto visible = [props](const char *name) { return zub_properties_get(props, name)->visible; };
	EXPECT_EQ(visible("max_bitrate"), c.max_bitrate);
	EXPECT_EQ(visible("bitrate"), c.bitrate);
	EXPECT_EQ(visible("accuracy"), c.accuracy);
	EXPECT_EQ(visible("convergence"), c.accuracy);
	EXPECT_EQ(visible("qpi"), c.qp);
	EXPECT_EQ(visible("qpb"), c.qp);
	EXPECT_EQ(visible("icq_quality"), c.icq);
	EXPECT_EQ(visible("enhancements"), c.enhancements);
	zub_properties_destroy(props);
}

// The columns follow the order of the struct's fields. VBR, for example, shows max_bitrate,
// bitrate and enhancements, and hides the rest. Only CBR and VBR show enhancements.
INSTANTIATE_TEST_SUITE_P(
    RateControls, FormVisibility,
    ::testing::Values(VisibilityCase{"CBR", false, true, false, false, false, true},
		      VisibilityCase{"VBR", true, true, false, false, false, true},
		      VisibilityCase{"VCM", true, true, false, false, false, false},
		      VisibilityCase{"CQP", false, false, false, true, false, false},
		      VisibilityCase{"AVBR", false, true, true, false, false, false},
		      VisibilityCase{"ICQ", false, false, false, false, true, false},
		      VisibilityCase{"LA_ICQ", false, false, false, false, true, false},
		      VisibilityCase{"LA_CBR", false, true, false, false, false, false}));

TEST(FormLists, HaswellRateControlsOnlyOnHaswellOrLater)
{
	for (int platform : {QSV_CPU_PLATFORM_UNKNOWN, QSV_CPU_PLATFORM_HSW}) {
		qsv_pin_cpu_platform(platform);
		zub_properties_t *props = qsv_get_properties(nullptr);
		size_t items = zub_properties_get(props, "rate_control")->items.size();
		EXPECT_EQ(items, platform == QSV_CPU_PLATFORM_HSW ? 9u : 4u);
		EXPECT_EQ(zub_properties_get(props, "enhancements"), nullptr);
		zub_properties_destroy(props);
	}
	// This test has no fixture to undo the pin. The checks in the loop are EXPECT, not ASSERT, so
	// a failed one still lets control reach this line.
	qsv_pin_cpu_platform(-1);
}

TEST(OldRuntimeTimestamps, DerivedFromFrameTypes)
{
	struct qsv_param_t p = {};
	p.nKeyIntSec = 2;
	p.nFpsNum = 30;
	p.nFpsDen = 1;
	p.nbFrames = 3;
	struct qsv_timestamps ts;
	// The GOP is 2 s at 30 fps, or 60 pictures, and three B-frames make groups of 4, which divide
	// 60 evenly.
	qsv_timestamps_init(&ts, &p, 1, 6);
	EXPECT_EQ(ts.gop_size, 60);
	EXPECT_EQ(ts.shift, 0) << "60 mod 4";
	EXPECT_EQ(qsv_timestamps_dts(&ts, 100, 0, MFX_FRAMETYPE_I, 30, 1), 97);
	EXPECT_EQ(qsv_timestamps_dts(&ts, 104, 0, MFX_FRAMETYPE_P, 30, 1), 94);
	EXPECT_EQ(qsv_timestamps_dts(&ts, 101, 0, MFX_FRAMETYPE_B, 30, 1), 95);

	// The first packet's state lives in the struct, not in a static: this one starts at 10 and
	// gives 7, untouched by the packets that went through ts.
	struct qsv_timestamps other;
	qsv_timestamps_init(&other, &p, 1, 6);
	EXPECT_EQ(qsv_timestamps_dts(&other, 10, 0, MFX_FRAMETYPE_I, 30, 1), 7)
	    << "a second encoder has its own first packet";

	qsv_timestamps_init(&ts, &p, 1, 7);
	EXPECT_EQ(ts.shift, -1);
	// With version 1, 7 the result comes from the timestamp passed in: 9000 ticks of the 90 kHz
	// media clock are 0.1 s, which is 3 pictures at 30 fps.
	EXPECT_EQ(qsv_timestamps_dts(&ts, 0, 9000, MFX_FRAMETYPE_P, 30, 1), 3);
}
} // namespace
