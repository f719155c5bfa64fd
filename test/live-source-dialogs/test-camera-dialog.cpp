/* The camera settings dialog over two test cameras and the real chroma key filter: its
 * two modes, the resolution lists, the value pairs and their live writes, "默认", the
 * source read into the controls, "调整画质" without a main window, a camera removed while
 * the dialog is open; and the key colour picked from the frozen screen of the program's
 * Xvfb. */
#include "camera-core.h"
#include "source-camera-setting-dlg.h"
#include "test-types.h"
#include "widget-test.h"
#include "x11-test-server.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <signal.h>
#include <sys/wait.h>

namespace
{

// Drives the camera settings dialog through its child widgets, found by object name, and checks
// the result in the dialog, in its answer and in the source behind it. Most tests make a camera
// from a record, hand the dialog a reference of its own and change one control; the filter's
// settings are then read back without a confirm button being pressed. The colour picker test also
// needs a window on the X server, which its fixture starts and ends.
template <class W> W *Child(QWidget &dialog, const char *name)
{
	W *child = dialog.findChild<W *>(name);
	EXPECT_NE(child, nullptr) << name;
	return child;
}

/* A camera with its key switched on in red, as the host left it. */
CameraSourceParam RedKeyCamera()
{
	CameraSourceParam param;
	param.device_id = kTestCameraA;
	param.chroma.enabled = true;
	// Red in 0xRRGGBB order. The filter stores the bytes the other way round, so the tests below
	// expect 0x0000FF there.
	param.chroma.key_color = 0xFF0000;
	param.chroma.similarity = 321;
	param.chroma.smoothness = 80;
	param.chroma.spill = 100;
	param.chroma.opacity = 60;
	// The dialog shows this on a slider from 0 to 100 that stands for -1 to 1: (0.5 + 1) * 50 =
	// 75.
	param.chroma.contrast = 0.5f;
	return param;
}

} // namespace

using CameraDialog = CameraDialogTest;

TEST_F(CameraDialog, CreateModeIsShortWithTheKeyGroupBelowAndEditModeIsWhole)
{
	SourceCameraSettingDlg create(0, nullptr);
	EXPECT_EQ(create.height(), 150);
	EXPECT_EQ(Child<QGroupBox>(create, "gb_kou_bei_jing")->pos(), QPoint(5, 100));
	// The dialog is never shown, so isVisible() would be false for both buttons; isHidden() tells
	// which one the mode has hidden.
	EXPECT_FALSE(Child<QPushButton>(create, "btn_tian_jia_she_xiang_tou")->isHidden());
	EXPECT_TRUE(Child<QPushButton>(create, "btn_tiao_zheng_hua_zhi")->isHidden());
	EXPECT_EQ(create.windowTitle(), "Dialog");

	SourceCameraSettingDlg edit(1, nullptr);
	EXPECT_EQ(edit.height(), 500);
	EXPECT_EQ(Child<QGroupBox>(edit, "gb_kou_bei_jing")->pos(), QPoint(5, 85));
	EXPECT_TRUE(Child<QPushButton>(edit, "btn_tian_jia_she_xiang_tou")->isHidden());
	EXPECT_FALSE(Child<QPushButton>(edit, "btn_tiao_zheng_hua_zhi")->isHidden());
	EXPECT_EQ(Child<QLabel>(edit, "lb_yan_se_zhi")->toolTip(), "#ffffff");
}

TEST_F(CameraDialog, EachCameraOffersItsResolutionsAndTheAnswerNamesTheChoice)
{
	SourceCameraSettingDlg dialog(0, nullptr);
	auto *cameras = Child<QComboBox>(dialog, "cb_she_xiang_tou");
	auto *resolutions = Child<QComboBox>(dialog, "cb_fen_bian_lv");
	ASSERT_EQ(cameras->count(), 2);
	EXPECT_EQ(cameras->itemText(0), "Camera A");

	struct Case {
		int camera;
		const char *device;
		int count;
		const char *shown;
	} cases[] = {
	    {0, kTestCameraA, 2, "1280x720"},  /* offered: chosen although second */
	    {1, kTestCameraB, 1, "1920x1080"}, /* not offered: the first */
	    {0, kTestCameraA, 2, "1280x720"},
	};
	// Going back to camera A in the last case shows that the list is refilled and not appended to:
	// its count is 2 again, not 3.
	for (const Case &c : cases) {
		cameras->setCurrentIndex(c.camera);
		EXPECT_EQ(resolutions->count(), c.count) << c.device;
		EXPECT_EQ(resolutions->currentText(), c.shown);
		zub_data_t *answer = dialog.BuildSourceSettings();
		ASSERT_NE(answer, nullptr);
		EXPECT_STREQ(zub_data_get_string(answer, "camera"), c.device);
		EXPECT_STREQ(zub_data_get_string(answer, "resolution"), c.shown);
	}
	// The loop ended on camera A, so index 1 is the other of its two entries. The answer must
	// follow a choice made by hand as well as the one the dialog makes.
	resolutions->setCurrentIndex(1);
	EXPECT_STREQ(zub_data_get_string(dialog.BuildSourceSettings(), "resolution"), "640x480");
}

TEST_F(CameraDialog, SignedValuesMirrorTheirSlidersAndReachTheFilter)
{
	zub_source_t *camera = MakeCamera(RedKeyCamera());
	ASSERT_NE(camera, nullptr);
	SourceCameraSettingDlg dialog(1, nullptr);
	dialog.SetSource(zub_source_get_ref(camera));

	struct Case {
		const char *slider, *box, *key;
	} rows[] = {
	    {"hs_dui_bi_du", "dsb_dui_bi_du", "contrast"},
	    {"hs_liang_du", "dsb_liang_du", "brightness"},
	    {"hs_ga_ma", "dsb_ga_ma", "gamma"},
	};
	// Each row goes both ways: the slider moves the box (75 / 50 - 1 = 0.5), then the box moves
	// the slider (-1 gives 0).
	for (const Case &row : rows) {
		auto *slider = Child<QSlider>(dialog, row.slider);
		auto *box = Child<QDoubleSpinBox>(dialog, row.box);
		slider->setValue(75);
		EXPECT_DOUBLE_EQ(box->value(), 0.5) << row.key;
		zub_source_t *filter = ChromaKeyFilterOf(camera);
		zub_data_t *settings = zub_source_get_settings(filter);
		EXPECT_DOUBLE_EQ(zub_data_get_double(settings, row.key), 0.5) << row.key;
		box->setValue(-1);
		EXPECT_EQ(slider->value(), 0) << row.key;
		// The settings object fetched before the box changed is read again: it is the filter's
		// live object, so the new value appears in it without another fetch.
		EXPECT_DOUBLE_EQ(zub_data_get_double(settings, row.key), -1) << row.key;
		// (0.33 + 1) * 50 = 66.5, which the slider takes as 66; rounding to the nearest would give
		// 67.
		box->setValue(0.33);
		EXPECT_EQ(slider->value(), 66) << row.key << ": truncated";
		zub_data_release(settings);
		zub_source_release(filter);
	}
}

TEST_F(CameraDialog, TypedCountsMoveTheSliderAndAreWrittenAtOnce)
{
	zub_source_t *camera = MakeCamera(RedKeyCamera());
	SourceCameraSettingDlg dialog(1, nullptr);
	dialog.SetSource(zub_source_get_ref(camera));

	struct Case {
		const char *slider, *box, *key;
		int value;
	} rows[] = {
	    {"hs_xiang_si_du", "sb_xiang_si_du", "similarity", 500},
	    {"hs_ping_hua", "sb_ping_hua", "smoothness", 999},
	    {"hs_zhu_se_xiang_lu_jian_shao", "sb_zhu_se_xie_lu_jian_shao", "spill", 7},
	    {"hs_bu_tou_ming_du", "dsb_bu_tou_ming_du", "opacity", 42},
	};
	// Every value differs from the one in RedKeyCamera (500 against 321, 7 against 100), because
	// Qt's setValue signals nothing when the value stays the same. The widgets are found by exact
	// name and class: the spill box is spelt "xie" where its slider has "xiang", and the opacity
	// box is a QSpinBox in spite of its "dsb" prefix.
	for (const Case &row : rows) {
		Child<QSpinBox>(dialog, row.box)->setValue(row.value);
		EXPECT_EQ(Child<QSlider>(dialog, row.slider)->value(), row.value) << row.key;
		EXPECT_EQ(FilterInt(camera, row.key), row.value) << row.key;
		// One less than the box has just set, for example 499 after 500, so that the slider really
		// changes and the way back to the box and the filter is tested too.
		Child<QSlider>(dialog, row.slider)->setValue(row.value - 1);
		EXPECT_EQ(Child<QSpinBox>(dialog, row.box)->value(), row.value - 1) << row.key;
		EXPECT_EQ(FilterInt(camera, row.key), row.value - 1) << row.key;
	}
}

TEST_F(CameraDialog, TheSourceIsShownAndDefaultTurnsTheKeyOffInGreen)
{
	zub_source_t *camera = MakeCamera(RedKeyCamera());
	SourceCameraSettingDlg dialog(1, nullptr);
	dialog.SetSource(zub_source_get_ref(camera));

	EXPECT_TRUE(Child<QCheckBox>(dialog, "checkb_kai_guan")->isChecked());
	EXPECT_EQ(Child<QLabel>(dialog, "lb_yan_se_zhi")->toolTip(), "#ff0000");
	struct Shown {
		const char *slider, *box;
		int value;
	} shown[] = {
	    {"hs_xiang_si_du", "sb_xiang_si_du", 321},
	    {"hs_ping_hua", "sb_ping_hua", 80},
	    {"hs_zhu_se_xiang_lu_jian_shao", "sb_zhu_se_xie_lu_jian_shao", 100},
	    {"hs_bu_tou_ming_du", "dsb_bu_tou_ming_du", 60},
	};
	for (const Shown &row : shown) {
		EXPECT_EQ(Child<QSlider>(dialog, row.slider)->value(), row.value) << row.box;
		EXPECT_EQ(Child<QSpinBox>(dialog, row.box)->value(), row.value) << row.box;
	}
	EXPECT_EQ(Child<QSlider>(dialog, "hs_dui_bi_du")->value(), 75);
	EXPECT_EQ(Child<QComboBox>(dialog, "cb_fen_bian_lv")->currentText(), "1280x720");
	// The record's 0xFF0000 with its bytes swapped: the filter keeps red in the lowest byte. The
	// green checked further down reads the same in both orders, so only this line would notice a
	// missing swap.
	EXPECT_EQ(FilterInt(camera, "key_color"), 0x0000FF);

	// The defaults go to the filter at once. The key is turned off by disabling the filter, not by
	// removing it, and contrast 0 puts its slider in the middle, at 50.
	Child<QPushButton>(dialog, "btn_default")->click();
	EXPECT_FALSE(Child<QCheckBox>(dialog, "checkb_kai_guan")->isChecked());
	EXPECT_EQ(Child<QLabel>(dialog, "lb_yan_se_zhi")->toolTip(), "#00ff00");
	EXPECT_EQ(Child<QSpinBox>(dialog, "sb_xiang_si_du")->value(), 400);
	EXPECT_EQ(Child<QSlider>(dialog, "hs_dui_bi_du")->value(), 50);
	zub_source_t *filter = ChromaKeyFilterOf(camera);
	ASSERT_NE(filter, nullptr) << "the filter stays on the source";
	EXPECT_FALSE(zub_source_enabled(filter));
	zub_source_release(filter);
	EXPECT_EQ(FilterInt(camera, "key_color"), 0x00FF00);
	EXPECT_EQ(FilterInt(camera, "similarity"), 400);

	/* Switching on again keeps the defaults. */
	Child<QCheckBox>(dialog, "checkb_kai_guan")->setChecked(true);
	filter = ChromaKeyFilterOf(camera);
	EXPECT_TRUE(zub_source_enabled(filter));
	zub_source_release(filter);
}

TEST_F(CameraDialog, ChoosingAnotherCameraOrResolutionWritesTheSource)
{
	CameraSourceParam param;
	param.device_id = kTestCameraA;
	param.resolution = "640x480";
	zub_source_t *camera = MakeCamera(param);
	SourceCameraSettingDlg dialog(1, nullptr);
	dialog.SetSource(zub_source_get_ref(camera));
	EXPECT_EQ(Child<QComboBox>(dialog, "cb_fen_bian_lv")->currentText(), "640x480");

	// Camera B does not offer 640x480, so this one change must write both the device and the
	// resolution that the refilled list falls back to.
	Child<QComboBox>(dialog, "cb_she_xiang_tou")->setCurrentIndex(1);
	CameraSourceParam read;
	ASSERT_TRUE(ReadCameraSourceParam(camera, read));
	EXPECT_EQ(read.device_id, kTestCameraB);
	EXPECT_EQ(read.resolution, "1920x1080");
	EXPECT_EQ(read.chroma.enabled, false);
}

TEST_F(CameraDialog, AdjustPictureWithoutAMainWindowDoesNothing)
{
	zub_source_t *camera = MakeCamera(RedKeyCamera());
	SourceCameraSettingDlg dialog(1, nullptr);
	dialog.SetSource(zub_source_get_ref(camera));
	// The counter is a global that other tests may have raised, so it is compared with its value
	// before the click and not with zero.
	const int before = test_camera_config_presses;
	Child<QPushButton>(dialog, "btn_tiao_zheng_hua_zhi")->click();
	EXPECT_EQ(test_camera_config_presses, before);
}

TEST_F(CameraDialog, ACameraRemovedOrGoneWhileOpenIsNoLongerWritten)
{
	zub_source_t *camera = MakeCamera(RedKeyCamera());
	SourceCameraSettingDlg dialog(1, nullptr);
	dialog.SetSource(zub_source_get_ref(camera));
	// A write that must arrive, to prove that the dialog is connected; without it the unchanged
	// values below would prove nothing.
	Child<QSpinBox>(dialog, "sb_xiang_si_du")->setValue(500);
	ASSERT_EQ(FilterInt(camera, "similarity"), 500);

	// Removed but still alive: cameras holds a reference, so the filter and the record can still
	// be read to show that 600 and the second camera were not written.
	zub_source_remove(camera);
	Child<QSpinBox>(dialog, "sb_xiang_si_du")->setValue(600);
	Child<QComboBox>(dialog, "cb_she_xiang_tou")->setCurrentIndex(1);
	EXPECT_EQ(FilterInt(camera, "similarity"), 500);
	CameraSourceParam read;
	ASSERT_TRUE(ReadCameraSourceParam(camera, read));
	EXPECT_EQ(read.device_id, kTestCameraA);

	/* The last reference gone: the dialog's changes land nowhere. */
	zub_source_release(camera);
	// The reference has just been released by hand; left in the list, it would be released again
	// by TearDown. From here on camera must not be used.
	cameras.clear();
	Child<QSpinBox>(dialog, "sb_xiang_si_du")->setValue(700);
	Child<QPushButton>(dialog, "btn_default")->click();
	Child<QCheckBox>(dialog, "checkb_kai_guan")->setChecked(true);
	// The controls themselves still work without a source: "默认" took the box from 700 back to 400.
	EXPECT_EQ(Child<QSpinBox>(dialog, "sb_xiang_si_du")->value(), 400);
}

/* A solid window of a known colour on the program's Xvfb, picked from the frozen screen. */
class ColourPicker : public CameraDialogTest
{
      protected:
	void TearDown() override
	{
		// 0 means that no window was started. The check matters, since kill() with pid 0 signals
		// the whole process group, the test program included. waitpid then reaps the child, so no
		// zombie is left.
		if (clock) {
			kill(clock, SIGTERM);
			waitpid(clock, nullptr, 0);
		}
		CameraDialogTest::TearDown();
	}
	/* A 200 x 200 window at (100, 100) painted in colour (its middle holds the clock's
	 * hands); true once the screen shows it near its corner. */
	bool ShowWindow(const char *colour, uint32_t rgb)
	{
		// Hands and background share one colour, so the hands do not stand out. rgb must be the
		// same colour as a number: "#123456" goes with 0x123456.
		clock = x11test::spawn({"xclock", "-display", widgettest::xvfb_display(),
					"-geometry", "200x200+100+100", "-bg", colour, "-fg",
					colour, "-hd", colour, "-hl", colour});
		if (!clock)
			return false;
		// The window appears some time after the process starts, so the screen is polled: up to
		// 200 times with 50 ms between, about 10 seconds plus the time the captures take.
		for (int i = 0; i < 200; i++) {
			if (ScreenPixel(110, 110) == rgb)
				return true;
			QTest::qWait(50);
		}
		return false;
	}
	static uint32_t ScreenPixel(int x, int y)
	{
		const std::string path = "/tmp/tavi-picker-" + std::to_string(getpid()) + ".xwd";
		// Returned when the capture fails or the point lies outside the picture. No 24-bit colour
		// equals it, so ShowWindow just tries again.
		uint32_t pixel = 0xFFFFFFFF;
		if (x11test::run({"xwd", "-silent", "-root", "-display", widgettest::xvfb_display(),
				  "-out", path}) == 0) {
			x11test::xwd_image image;
			if (image.load(path) && x < (int)image.width && y < (int)image.height)
				pixel = image.pixels[y * image.width + x];
		}
		unlink(path.c_str());
		return pixel;
	}
	pid_t clock = 0;
};

TEST_F(ColourPicker, ALeftClickPicksTheKeyColourAndARightClickCancels)
{
	ASSERT_TRUE(ShowWindow("#123456", 0x123456));
	zub_source_t *camera = MakeCamera(RedKeyCamera());
	SourceCameraSettingDlg dialog(1, nullptr);
	dialog.SetSource(zub_source_get_ref(camera));
	auto *pick = Child<QPushButton>(dialog, "btn_yan_se");

	struct Case {
		Qt::MouseButton button;
		const char *shown;
		long long stored;
	} cases[] = {
	    {Qt::RightButton, "#ff0000", 0x0000FF},
	    {Qt::LeftButton, "#123456", 0x563412},
	};
	// The order matters: the right click must leave the camera's red in place, which could not be
	// seen once the left click had stored another colour.
	for (const Case &c : cases) {
		QSize picker_size;
		// Set up before the click, because the picker runs modally inside pick->click(), which
		// returns only after the picker has closed. The point clicked has the same coordinates as
		// the pixel that ShowWindow waited for.
		widgettest::answer_next_modal([&](QWidget *picker) {
			picker_size = picker->size();
			QTest::mouseClick(picker, c.button, Qt::NoModifier, QPoint(110, 110));
		});
		pick->click();
		EXPECT_EQ(picker_size, QSize(1024, 768));
		EXPECT_EQ(Child<QLabel>(dialog, "lb_yan_se_zhi")->toolTip(), c.shown);
		EXPECT_EQ(FilterInt(camera, "key_color"), c.stored);
	}
	CameraSourceParam read;
	ASSERT_TRUE(ReadCameraSourceParam(camera, read));
	// Reading the record swaps the bytes back: 0x563412 in the filter is 0x123456 here.
	EXPECT_EQ(read.chroma.key_color, 0x123456u);
}
