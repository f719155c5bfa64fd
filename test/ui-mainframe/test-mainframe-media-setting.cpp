/* The media settings dialog in CMainFrame over the run's private PulseAudio daemon
 * (mainframe-test-main.cpp): the device lists and the unknown device, the clarity buttons
 * from the profile and from the service's clarity configuration, the presets, what
 * closing writes (profile keys, the saved file, the core's video, the output channels),
 * the folder chooser answered through the picker table, and the settings button. */
#include "mainframe-test.h"

#include "dialogs/media-setting.h"

#include "dialog-helpers.h"
#include "ui-locale.h"

#include <util/config-file.h>
#include <zub.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTest>
#include <QToolButton>

#include <fstream>
#include <sstream>
#include <vector>

using namespace mainframetest;

namespace
{

// Gives the "device_id" of the source on an output channel, or an empty string when the channel
// holds none. The getter hands out a reference, so source and settings are both released; device
// and name are copied into strings first because the pointers belong to those objects.
std::string ChannelDevice(int channel, std::string *name = nullptr)
{
	zub_source_t *source = zub_get_output_source((uint32_t)channel);
	if (!source)
		return "";
	zub_data_t *settings = zub_source_get_settings(source);
	std::string device = zub_data_get_string(settings, "device_id");
	zub_data_release(settings);
	if (name)
		*name = zub_source_get_name(source);
	zub_source_release(source);
	return device;
}

QStringList Texts(QComboBox *combo)
{
	QStringList texts;
	for (int i = 0; i < combo->count(); i++)
		texts << combo->itemText(i);
	return texts;
}

// Meant for lists whose item data is text, such as the device lists. A QSize has no string form in
// QVariant and would come out empty.
QStringList Datas(QComboBox *combo)
{
	QStringList data;
	for (int i = 0; i < combo->count(); i++)
		data << combo->itemData(i).toString();
	return data;
}

// Builds one clarity entry by hand, so a test can fill m_clarityConfig without a service. Each
// size is a label followed by its width and height.
EncodeConfigItem Entry(const char *title, int level, std::vector<ResolutionOption> sizes,
		       std::vector<int> fps, std::vector<int> bitrates)
{
	EncodeConfigItem item;
	item.title = title;
	item.clarity_level = level;
	item.resolutions = std::move(sizes);
	item.frame_rates = std::move(fps);
	item.vbit_rates = std::move(bitrates);
	return item;
}

/* The folder picker's answer and what it was asked. */
QString pickerAnswer;
// What the last call asked for. These live at namespace level because the picker table takes plain
// function pointers, which cannot capture a test's locals.
QString pickerTitle, pickerStart;
// Stands in for the folder chooser and returns at once. An empty pickerAnswer plays the cancelled
// chooser, as QFileDialog also returns an empty string then.
QString AnswerDirectory(QWidget *, const QString &caption, const QString &dir, QFileDialog::Options)
{
	pickerTitle = caption;
	pickerStart = dir;
	return pickerAnswer;
}

} // namespace

// Gives each test a started core and an initialised window. A test stores its values first and
// then calls Open, because the dialog picks its buttons and list entries from the profile when it
// is made; closing through "btn_close" is what writes back.
class MediaSettingTest : public MainFrameTest
{
      protected:
	// The profile is fetched last, once Init has succeeded. A failed ASSERT leaves SetUp early,
	// and gtest then skips the test body, so no test runs with a null profile. The pointer is
	// borrowed from the window and not freed here.
	void SetUp() override
	{
		MainFrameTest::SetUp();
		ASSERT_TRUE(StartCore());
		Build();
		ASSERT_EQ(Init(), "");
		profile = window->ProfileConfig();
	}

	// Changes the profile in memory only; a test that compares the file calls SaveConfig itself.
	// OutputCX, OutputCY, FPSInt and FPSDen are left alone, so tests that depend on them set them
	// separately.
	void Profile(int cx, int cy, int level, int bitrate, int fps)
	{
		config_set_uint(profile, "Video", "BaseCX", (uint64_t)cx);
		config_set_uint(profile, "Video", "BaseCY", (uint64_t)cy);
		config_set_int(profile, "Video", "ClarityLevel", level);
		config_set_int(profile, "SimpleOutput", "VBitrate", bitrate);
		config_set_int(profile, "Video", "FPSNum", fps);
	}

	// The caller owns the dialog. It is destroyed at the end of the test body at the latest,
	// before the fixture takes the window down.
	std::unique_ptr<mediaSetting> Open()
	{
		return std::make_unique<mediaSetting>(window->m_mediaSettings, window);
	}

	// Looks a child up by type and object name. A missing one is recorded as a failure under its
	// name and comes back as null, since gtest's ASSERT cannot be used in a function that returns
	// a value.
	template <typename T> static T *Find(QWidget *dialog, const char *name)
	{
		T *child = dialog->findChild<T *>(name);
		EXPECT_NE(child, nullptr) << name;
		return child;
	}

	// Returns the first checked clarity button, or null when none is checked, which is a valid
	// outcome for a size that no preset has. The two buttons that start hidden are searched as
	// well.
	static QRadioButton *Checked(QWidget *dialog)
	{
		for (const char *name : {"radioButton_super", "radioButton_high",
					 "radioButton_normal", "radioButton_4", "radioButton_5"})
			if (auto *button = dialog->findChild<QRadioButton *>(name))
				if (button->isChecked())
					return button;
		return nullptr;
	}

	config_t *profile = nullptr;
};

TEST_F(MediaSettingTest, WidgetTreeNamesPlacesAndTexts)
{
	auto dialog = Open();
	EXPECT_EQ(dialog->objectName(), "MediaSetting");
	EXPECT_EQ(dialog->size(), QSize(520, 325));
	EXPECT_EQ(dialog->windowTitle(), "Form");
	EXPECT_EQ(dialog->styleSheet(), "background-color: #342d3d;");
	EXPECT_EQ(Find<QWidget>(dialog.get(), "widget")->height(), 36);
	EXPECT_EQ(Find<QPushButton>(dialog.get(), "btn_close")->geometry(), QRect(461, 2, 26, 26));
	EXPECT_TRUE(Find<QPushButton>(dialog.get(), "btn_close")->text().isEmpty());

	struct Place {
		const char *name, *text;
		QRect rect;
	};
	// geometry() is relative to the parent widget, so fields on different pages can share a
	// position: "label" and "label_6" both sit at 15,30. A null text means that only the place is
	// compared.
	const Place places[] = {
	    {"label_7", "直播设置", {10, 1, 141, 31}},
	    {"radioButton_super", "超清", {10, 30, 80, 30}},
	    {"radioButton_high", "高清", {90, 30, 80, 30}},
	    {"radioButton_normal", "标清", {170, 30, 80, 30}},
	    {"radioButton_4", "标清", {260, 30, 80, 30}},
	    {"radioButton_5", "标清", {340, 30, 80, 30}},
	    {"label_2", "分辨率", {15, 70, 70, 30}},
	    {"comboBox_resolution", nullptr, {100, 70, 200, 30}},
	    {"label_3", "码率", {15, 120, 70, 30}},
	    {"comboBox_bitrate", nullptr, {100, 120, 200, 30}},
	    {"label_4", "帧率", {15, 170, 70, 30}},
	    {"comboBox_framerate", nullptr, {100, 170, 200, 30}},
	    {"label", "音频输出：", {15, 30, 70, 30}},
	    {"comboBox_output", nullptr, {100, 30, 200, 30}},
	    {"label_5", "音频输入：", {15, 90, 70, 30}},
	    {"comboBox_input", nullptr, {100, 90, 200, 30}},
	    {"label_6", "录制文件存放路径", {15, 30, 151, 30}},
	    {"lineEdit", nullptr, {15, 80, 280, 30}},
	    {"toolButton", "修改", {310, 80, 80, 30}},
	};
	for (const Place &place : places) {
		// Find has already recorded a missing widget, so the loop skips it and still checks the
		// remaining places.
		QWidget *child = Find<QWidget>(dialog.get(), place.name);
		if (!child)
			continue;
		EXPECT_EQ(child->geometry(), place.rect) << place.name;
		if (!place.text)
			continue;
		// Read through the property system because the table mixes labels, radio buttons and a
		// tool button, which have no common base class with text().
		const QVariant text = child->property("text");
		EXPECT_EQ(text.toString(), QString::fromUtf8(place.text)) << place.name;
	}
	// The dialog is never shown in this test, so isVisible() would be false for all its children.
	// isHidden() tells a button that was hidden on purpose from one that merely waits for its
	// parent.
	EXPECT_TRUE(Find<QRadioButton>(dialog.get(), "radioButton_4")->isHidden());
	EXPECT_TRUE(Find<QRadioButton>(dialog.get(), "radioButton_5")->isHidden());

	auto *list = Find<QListWidget>(dialog.get(), "listWidget");
	ASSERT_EQ(list->count(), 3);
	EXPECT_EQ(list->item(2)->text(), QString::fromUtf8("保存目录"));
	auto *stack = Find<QStackedWidget>(dialog.get(), "stackedWidget");
	EXPECT_EQ(stack->currentWidget()->objectName(), "page_video");
	// Choosing a row in the list is what turns the stack: row 2 brings up the folder page, while
	// the dialog opens on the video page.
	list->setCurrentRow(2);
	EXPECT_EQ(stack->currentWidget()->objectName(), "page_record");
	EXPECT_EQ(Texts(Find<QComboBox>(dialog.get(), "comboBox_framerate")),
		  QStringList({"40", "30", "25", "20"}));
}

/* Each page drawn (kept as media-settings-<page>.png among the test artifacts) in the
 * window's dark palette: the fields on the dark field colour, the chosen page's row in the
 * frame colour, and nowhere the system's blue highlight. */
TEST_F(MediaSettingTest, PagesAreDrawnInTheWindowsDarkPalette)
{
	auto dialog = Open();
	dialog->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
	auto *list = Find<QListWidget>(dialog.get(), "listWidget");
	// Taken from the application's palette, not the dialog's, so a widget that falls back to the
	// system highlight is found.
	const QColor blue = QApplication::palette().color(QPalette::Highlight);
	const QColor field(0x26, 0x23, 0x2c), frame(0x49, 0x40, 0x55);
	// The order must match the rows of the list, because the loop below uses the row number as the
	// index into this table.
	const struct {
		const char *shot;
		std::vector<const char *> fields;
	} pages[] = {
	    {"media-settings-video.png",
	     {"comboBox_resolution", "comboBox_bitrate", "comboBox_framerate"}},
	    {"media-settings-audio.png", {"comboBox_output", "comboBox_input"}},
	    {"media-settings-record.png", {"lineEdit"}},
	};
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	for (int row = 0; row < 3; row++) {
		list->setCurrentRow(row);
		// Lets the page switch be laid out and painted before the picture is taken.
		QApplication::processEvents();
		const QImage image = dialog->grab().toImage();
		EXPECT_TRUE(image.save(QString(TAVI_ARTIFACT_DIR "/") + pages[row].shot));
		int blues = 0;
		// Counts over the whole picture, so a single highlight pixel anywhere on the page fails
		// it.
		for (int y = 0; y < image.height(); y++)
			for (int x = 0; x < image.width(); x++)
				blues += QColor(image.pixel(x, y)) == blue;
		EXPECT_EQ(blues, 0) << pages[row].shot;
		for (const char *name : pages[row].fields) {
			QWidget *w = Find<QWidget>(dialog.get(), name);
			// Half way across and 4 px down: for a field of 200 x 30 that is 100,4, inside the
			// border but above the centred text. The point is used directly as a pixel position,
			// which holds at a device pixel ratio of 1.
			const QPoint inside = w->mapTo(dialog.get(), QPoint(w->width() / 2, 4));
			EXPECT_EQ(QColor(image.pixel(inside)), field) << name;
		}
		const QRect chosen = list->visualItemRect(list->item(row));
		// Subtracting QPoint(4, -2) moves 4 px left and 2 px down from the row's top right corner,
		// into the row's background and away from its text. visualItemRect is in viewport
		// coordinates, hence the mapping from the viewport.
		const QPoint at = list->viewport()->mapTo(dialog.get(), chosen.topRight() - QPoint(4, -2));
		EXPECT_EQ(QColor(image.pixel(at)), frame) << pages[row].shot;
	}
}

TEST_F(MediaSettingTest, DeviceListsBeginDisabledAndKeepAnUnknownDevice)
{
	// No device called "gone_mic" is offered by the sound daemon, so the dialog has to add an
	// entry for it, whereas "tavi_sink" on channel 1 is a device it does list.
	window->ResetAudioChannelSource("wasapi_input_capture", "gone_mic", "Mic", 3);
	window->ResetAudioChannelSource("wasapi_output_capture", "tavi_sink", "Desk", 1);
	auto dialog = Open();

	auto *input = Find<QComboBox>(dialog.get(), "comboBox_input");
	const QStringList inputs = Datas(input);
	// The unknown device, "disabled" and "tavi_mic" make three. More are allowed, because the
	// daemon may offer further inputs.
	ASSERT_GE(inputs.size(), 3);
	EXPECT_EQ(inputs[0], "gone_mic");
	EXPECT_EQ(input->itemText(0),
		  QString::fromUtf8(LookupUiText("Basic.Settings.Audio.UnknownAudioDevice")));
	EXPECT_EQ(inputs[1], "disabled");
	EXPECT_EQ(input->itemText(1), QString::fromUtf8(LookupUiText("禁用")));
	EXPECT_TRUE(inputs.contains("tavi_mic")) << inputs.join(",").toStdString();
	EXPECT_EQ(input->currentIndex(), 0);

	auto *output = Find<QComboBox>(dialog.get(), "comboBox_output");
	// With a known device nothing is put in front, so "disabled" comes first here and the stored
	// device is merely selected.
	EXPECT_EQ(output->itemData(0).toString(), "disabled");
	EXPECT_EQ(output->currentData().toString(), "tavi_sink")
	    << Datas(output).join(",").toStdString();

	/* The unknown device stays on its channel when the dialog closes. */
	Find<QPushButton>(dialog.get(), "btn_close")->click();
	EXPECT_EQ(dialog->result(), 1);
	// Had closing replaced the unknown device by a listed one, the host's choice would be lost
	// while the device is only unplugged.
	EXPECT_EQ(ChannelDevice(3), "gone_mic");
	EXPECT_EQ(ChannelDevice(1), "tavi_sink");
}

TEST_F(MediaSettingTest, DevicesChosenOnCloseClearOrCreateTheChannelSource)
{
	window->ResetAudioChannelSource("wasapi_input_capture", "tavi_mic", "Mic", 3);
	window->ResetAudioChannelSource("wasapi_output_capture", "disabled", "Desk", 1);
	// Empties channel 1 directly, so the test starts without a source there whatever the call
	// above does for "disabled".
	zub_set_output_source(1, nullptr);
	auto dialog = Open();
	auto *input = Find<QComboBox>(dialog.get(), "comboBox_input");
	auto *output = Find<QComboBox>(dialog.get(), "comboBox_output");
	EXPECT_EQ(output->currentData().toString(), "disabled");
	// The two directions are changed in opposite ways: channel 3 goes from a device to nothing and
	// channel 1 from nothing to a device.
	input->setCurrentIndex(input->findData("disabled"));
	const int sink = output->findData("tavi_sink");
	// findData gives -1 for an absent device; stopping here prints the offered devices instead of
	// failing later on an empty selection.
	ASSERT_GE(sink, 0) << Datas(output).join(",").toStdString();
	output->setCurrentIndex(sink);
	Find<QPushButton>(dialog.get(), "btn_close")->click();

	EXPECT_EQ(zub_get_output_source(3), nullptr);
	std::string name;
	EXPECT_EQ(ChannelDevice(1, &name), "tavi_sink");
	// There was no source on the channel to keep, so the new one is named with the locale's text
	// and not with the "Desk" used above.
	EXPECT_EQ(name, LookupUiText("Basic.DesktopDevice1"));
}

TEST_F(MediaSettingTest, StoredValuesPickTheButtonTheSizeBitrateAndFrameRate)
{
	struct Case {
		int cx, cy, level, bitrate, fps;
		const char *button; /* null: none checked */
		const char *resolution, *bitrateText, *fpsText;
	};
	// With level 0 the button follows from the stored size: 704 wide gives radioButton_high, 544
	// radioButton_normal and 1440 radioButton_super, while 800 gives none. A level of 1, 2 or 3
	// decides by itself: 1280x720 at level 3 checks radioButton_super although that size belongs
	// to the preset of radioButton_high.
	const Case cases[] = {
	    {704, 1280, 0, 4000, 30, "radioButton_high", "竖屏9:16 704x1280", "4000", "30"},
	    /* Values the lists lack are added and shown, not replaced. */
	    {704, 1280, 0, 1234, 33, "radioButton_high", "竖屏9:16 704x1280", "1234", "33"},
	    /* Nothing stored: the list's defaults. */
	    {704, 1280, 0, 0, 0, "radioButton_high", "竖屏9:16 704x1280", "2500", "25"},
	    {544, 960, 0, 2000, 25, "radioButton_normal", "竖屏9:16 544x960", "2000", "25"},
	    {1440, 1080, 0, 3500, 20, "radioButton_super", "横屏4:3 1440x1080", "3500", "20"},
	    /* A stored size that the level's preset lacks is added and shown. */
	    {1280, 720, 3, 1500, 40, "radioButton_super", "1280x720", "1500", "40"},
	    {1280, 720, 1, 5000, 25, "radioButton_normal", "1280x720", "5000", "25"},
	    {800, 600, 0, 3000, 25, nullptr, "800x600", "3000", "25"},
	    {1366, 768, 2, 2800, 24, "radioButton_high", "1366x768", "2800", "24"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy) + " level " +
			     std::to_string(c.level));
		Profile(c.cx, c.cy, c.level, c.bitrate, c.fps);
		// A fresh dialog for each case, since the stored values are read while it is being built.
		auto dialog = Open();
		QRadioButton *checked = Checked(dialog.get());
		// No checked button and a null expectation both become an empty string, so the two can be
		// compared directly.
		EXPECT_EQ(checked ? checked->objectName().toStdString() : "",
			  c.button ? c.button : "");
		EXPECT_EQ(Find<QComboBox>(dialog.get(), "comboBox_resolution")->currentText(),
			  QString::fromUtf8(c.resolution));
		EXPECT_EQ(Find<QComboBox>(dialog.get(), "comboBox_bitrate")->currentText(),
			  c.bitrateText);
		EXPECT_EQ(Find<QComboBox>(dialog.get(), "comboBox_framerate")->currentText(),
			  c.fpsText);
	}
}

TEST_F(MediaSettingTest, PresetsFillTheirLists)
{
	// 800x600 at level 0 checks no button, so even the first click below is a real change of
	// choice.
	Profile(800, 600, 0, 3000, 30);
	auto dialog = Open();
	struct Preset {
		const char *button;
		QStringList texts;
		QList<QSize> sizes;
		const char *bitrate;
	};
	const Preset presets[] = {
	    {"radioButton_super",
	     {QString::fromUtf8("横屏16:9 1920x1080"), QString::fromUtf8("竖屏9:16 1056x1920"),
	      QString::fromUtf8("横屏4:3 1440x1080")},
	     {{1920, 1080}, {1056, 1920}, {1440, 1080}},
	     "3500"},
	    {"radioButton_high",
	     {QString::fromUtf8("横屏16:9 1280x720"), QString::fromUtf8("竖屏9:16 704x1280"),
	      QString::fromUtf8("横屏4:3 1280x960")},
	     {{1280, 720}, {704, 1280}, {1280, 960}},
	     "2500"},
	    {"radioButton_normal",
	     {QString::fromUtf8("横屏16:9 960x540"), QString::fromUtf8("竖屏9:16 544x960"),
	      QString::fromUtf8("横屏4:3 960x720")},
	     {{960, 540}, {544, 960}, {960, 720}},
	     "2000"},
	};
	auto *resolution = Find<QComboBox>(dialog.get(), "comboBox_resolution");
	auto *bitrate = Find<QComboBox>(dialog.get(), "comboBox_bitrate");
	auto *fps = Find<QComboBox>(dialog.get(), "comboBox_framerate");
	for (const Preset &preset : presets) {
		SCOPED_TRACE(preset.button);
		Find<QRadioButton>(dialog.get(), preset.button)->click();
		// The comparison is exact, so it also shows that the stored 800x600, added when the dialog
		// opened, is gone once a preset fills the list.
		EXPECT_EQ(Texts(resolution), preset.texts);
		// Bounded by both counts, so a list of the wrong length is reported by the comparison
		// above without reading past either end.
		for (int i = 0; i < resolution->count() && i < preset.sizes.size(); i++)
			EXPECT_EQ(resolution->itemData(i).toSize(), preset.sizes[i]);
		EXPECT_EQ(bitrate->currentText(), preset.bitrate);
		// A click sets the preset's defaults over the stored values: the 30 fps from the profile
		// gives way to 25, and the 3000 to the preset's own bitrate.
		EXPECT_EQ(fps->currentText(), "25");
		EXPECT_EQ(Texts(bitrate).size(), 7);
	}
}

TEST_F(MediaSettingTest, ClarityConfigurationRelabelsTheButtonsAndFillsTheLists)
{
	// The position of an entry decides its button and the entry only supplies title and level: the
	// first goes to radioButton_super with level 2, the second to radioButton_high with level 3.
	// The third button has no entry and keeps its text with level 1.
	window->m_clarityConfig.items = {
	    Entry("高清", 2, {{"<b>横屏</b> 1280x720", 1280, 720}, {"竖屏 720x1280", 720, 1280}},
		  {30, 25}, {3000, 2500}),
	    Entry("超清", 3, {{"横屏 1920x1080", 1920, 1080}}, {25, 20}, {4500, 3500})};
	// Level 3 selects the second entry, which lacks all the other stored values: 720x1280 belongs
	// only to the first entry, 9999 to neither, and 30 fps is not among its 25 and 20.
	Profile(720, 1280, 3, 9999, 30);
	auto dialog = Open();

	auto *super = Find<QRadioButton>(dialog.get(), "radioButton_super");
	auto *high = Find<QRadioButton>(dialog.get(), "radioButton_high");
	auto *normal = Find<QRadioButton>(dialog.get(), "radioButton_normal");
	EXPECT_EQ(super->text(), QString::fromUtf8("高清"));
	EXPECT_EQ(super->property("ClarityLevel").toInt(), 2);
	EXPECT_EQ(high->text(), QString::fromUtf8("超清"));
	EXPECT_EQ(high->property("ClarityLevel").toInt(), 3);
	EXPECT_EQ(normal->text(), QString::fromUtf8("标清"));
	EXPECT_EQ(normal->property("ClarityLevel").toInt(), 1);
	EXPECT_TRUE(Find<QRadioButton>(dialog.get(), "radioButton_4")->isHidden());
	EXPECT_TRUE(Find<QRadioButton>(dialog.get(), "radioButton_5")->isHidden());

	/* Level 3 clicked radioButton_high: its preset, then the "超清" entry's lists; the
	 * stored size and bitrate, which the entry lacks, are added and stay chosen. */
	EXPECT_TRUE(high->isChecked());
	auto *resolution = Find<QComboBox>(dialog.get(), "comboBox_resolution");
	EXPECT_EQ(Texts(resolution),
		  QStringList({QString::fromUtf8("横屏 1920x1080"), "720x1280"}));
	EXPECT_EQ(resolution->currentData().toSize(), QSize(720, 1280));
	EXPECT_EQ(Texts(Find<QComboBox>(dialog.get(), "comboBox_bitrate")),
		  QStringList({"4500", "3500", "9999"}));
	EXPECT_EQ(Find<QComboBox>(dialog.get(), "comboBox_bitrate")->currentText(), "9999");
	EXPECT_EQ(Find<QComboBox>(dialog.get(), "comboBox_framerate")->currentText(), "30");

	/* The "高清" entry: its sizes (the label shown as it is), bitrate 3000 for level 2. */
	super->click();
	EXPECT_EQ(resolution->itemText(0), QString::fromUtf8("<b>横屏</b> 1280x720"));
	EXPECT_EQ(resolution->itemData(1).toSize(), QSize(720, 1280));
	EXPECT_EQ(Find<QComboBox>(dialog.get(), "comboBox_bitrate")->currentText(), "3000");

	Find<QPushButton>(dialog.get(), "btn_close")->click();
	// The click replaced every stored choice, so closing writes them all: the level from the
	// button's property, the first size of the entry, its 3000 and the 25 fps, although 30 heads
	// the entry's rates.
	EXPECT_EQ(config_get_int(profile, "Video", "ClarityLevel"), 2);
	EXPECT_EQ(config_get_uint(profile, "Video", "BaseCX"), 1280u);
	EXPECT_EQ(config_get_int(profile, "SimpleOutput", "VBitrate"), 3000);
	EXPECT_EQ(config_get_int(profile, "Video", "FPSNum"), 25);
	window->m_clarityConfig = MediaEncodeConfig();
}

TEST_F(MediaSettingTest, ClosingUntouchedLeavesBasicIniByteIdentical)
{
	struct Case {
		const char *name;
		bool service_levels; /* the stand-in's two named levels as the configuration */
		int cx, cy, level, bitrate, fps;
		int output_cx, output_cy, fps_den;
	};
	// Each case holds a value that a careless close would rewrite: a 352x640 output beside a
	// 704x1280 base, a denominator of 2 that a rate change would turn into 1, or a level of 7 that
	// could fall back to that of some button.
	const Case cases[] = {
	    {"values the presets lack", false, 1280, 720, 2, 2800, 24, 1280, 720, 1},
	    {"30 fps and 2500 kb/s on the service's levels", true, 1280, 720, 2, 2500, 30, 1280,
	     720, 1},
	    {"level 0 picked by width, a scaled output", false, 704, 1280, 0, 4000, 30, 352, 640,
	     1},
	    {"a size no list holds, a fraction's denominator", true, 1344, 768, 3, 6000, 50,
	     1344, 768, 2},
	    {"a level no button holds", true, 1920, 1080, 7, 3500, 25, 1920, 1080, 1},
	};
	char path[512];
	ASSERT_GT(window->ProfileFilePath(path, sizeof(path), "basic.ini"), 0);
	// Opened in binary mode, so line endings are compared exactly as they are stored.
	auto read_file = [&path]() {
		std::ifstream in(path, std::ios::binary);
		std::stringstream bytes;
		bytes << in.rdbuf();
		return bytes.str();
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// The configuration stays in the window from one case to the next, so it is emptied before
		// a case that wants the built-in presets.
		window->m_clarityConfig.items.clear();
		if (c.service_levels)
			window->m_clarityConfig.items = {
			    Entry("高清", 2, {{"720P", 1280, 720}}, {20, 25}, {1500}),
			    Entry("超清", 3, {{"1080P", 1920, 1080}}, {25, 30}, {3500})};
		Profile(c.cx, c.cy, c.level, c.bitrate, c.fps);
		config_set_uint(profile, "Video", "OutputCX", (uint64_t)c.output_cx);
		config_set_uint(profile, "Video", "OutputCY", (uint64_t)c.output_cy);
		config_set_int(profile, "Video", "FPSInt", c.fps);
		config_set_int(profile, "Video", "FPSDen", c.fps_den);
		// Saved before the dialog opens, so the file already holds the values set above. Otherwise
		// the save on closing would add them and the comparison would fail for the wrong reason.
		window->SaveConfig();
		const std::string before = read_file();
		// Proves that the file was really read; two empty strings would also compare equal below.
		ASSERT_NE(before.find("FPSNum=" + std::to_string(c.fps)), std::string::npos);

		auto dialog = Open();
		// All three lists must show the stored values, also where the preset or entry lacks them,
		// since a shown value that differs would count as a change on closing.
		EXPECT_EQ(Find<QComboBox>(dialog.get(), "comboBox_bitrate")->currentText(),
			  QString::number(c.bitrate));
		EXPECT_EQ(Find<QComboBox>(dialog.get(), "comboBox_framerate")->currentText(),
			  QString::number(c.fps));
		EXPECT_EQ(Find<QComboBox>(dialog.get(), "comboBox_resolution")
			      ->currentData()
			      .toSize(),
			  QSize(c.cx, c.cy));
		Find<QPushButton>(dialog.get(), "btn_close")->click();
		EXPECT_EQ(dialog->result(), 1);
		EXPECT_EQ(read_file(), before);

		/* The close still reset video from the profile. */
		zub_video_info video = {};
		ASSERT_TRUE(zub_get_video_info(&video));
		EXPECT_EQ(video.base_width, (uint32_t)c.cx);
		// The scaled case tells the two apart: 704 for the base and 352 for the output.
		EXPECT_EQ(video.output_width, (uint32_t)c.output_cx);
	}
	window->m_clarityConfig = MediaEncodeConfig();
}

TEST_F(MediaSettingTest, ClosingWritesOnlyWhatTheHostChanged)
{
	Profile(704, 1280, 0, 4000, 30);
	// Half the base size in both directions, so a close that copied the base size into the output
	// would be noticed.
	config_set_uint(profile, "Video", "OutputCX", 352);
	config_set_uint(profile, "Video", "OutputCY", 640);
	config_set_int(profile, "Video", "FPSDen", 1);
	auto dialog = Open();
	auto *bitrate = Find<QComboBox>(dialog.get(), "comboBox_bitrate");
	bitrate->setCurrentIndex(bitrate->findText("3000"));
	Find<QPushButton>(dialog.get(), "btn_close")->click();
	EXPECT_EQ(config_get_int(profile, "SimpleOutput", "VBitrate"), 3000);
	EXPECT_EQ(config_get_uint(profile, "Video", "OutputCX"), 352u);
	// The width had checked a button when the dialog opened, but the host did not press it, so the
	// stored 0 stays and is not replaced by that button's level.
	EXPECT_EQ(config_get_int(profile, "Video", "ClarityLevel"), 0);
	EXPECT_EQ(config_get_int(profile, "Video", "FPSNum"), 30);

	/* A new size writes the base and output sizes; a new rate all three rate keys. */
	dialog = Open();
	// The widgets are looked up anew, because assigning the new dialog destroyed the old one and
	// the earlier bitrate pointer with it.
	auto *resolution = Find<QComboBox>(dialog.get(), "comboBox_resolution");
	resolution->setCurrentIndex(resolution->findData(QSize(1280, 720)));
	// Row 0 of the rate list is 40; the stored 30 is already in the list and so adds no row.
	Find<QComboBox>(dialog.get(), "comboBox_framerate")->setCurrentIndex(0);
	// Set after the dialog opened, so that the 1 expected below can only have been written by the
	// close.
	config_set_int(profile, "Video", "FPSDen", 7);
	Find<QPushButton>(dialog.get(), "btn_close")->click();
	EXPECT_EQ(config_get_uint(profile, "Video", "BaseCX"), 1280u);
	EXPECT_EQ(config_get_uint(profile, "Video", "OutputCX"), 1280u);
	EXPECT_EQ(config_get_uint(profile, "Video", "OutputCY"), 720u);
	EXPECT_EQ(config_get_int(profile, "Video", "FPSNum"), 40);
	EXPECT_EQ(config_get_int(profile, "Video", "FPSInt"), 40);
	EXPECT_EQ(config_get_int(profile, "Video", "FPSDen"), 1);
	EXPECT_EQ(config_get_int(profile, "SimpleOutput", "VBitrate"), 3000);

	/* Another clarity button stores its level. */
	dialog = Open();
	// The click brings in this button's whole preset, so the close stores 1920 wide, 3500 and 25
	// fps together with level 3.
	Find<QRadioButton>(dialog.get(), "radioButton_super")->click();
	Find<QPushButton>(dialog.get(), "btn_close")->click();
	EXPECT_EQ(config_get_int(profile, "Video", "ClarityLevel"), 3);
	EXPECT_EQ(config_get_uint(profile, "Video", "BaseCX"), 1920u);
	EXPECT_EQ(config_get_int(profile, "SimpleOutput", "VBitrate"), 3500);
	EXPECT_EQ(config_get_int(profile, "Video", "FPSNum"), 25);
}

TEST_F(MediaSettingTest, ATextThatIsNotANumberLeavesItsKeys)
{
	Profile(704, 1280, 0, 4000, 30);
	auto dialog = Open();
	auto *bitrate = Find<QComboBox>(dialog.get(), "comboBox_bitrate");
	// Entries that cannot be read as numbers are added by hand and selected: "4k" as the bitrate
	// and an empty text as the frame rate.
	bitrate->addItem("4k");
	bitrate->setCurrentIndex(bitrate->count() - 1);
	auto *fps = Find<QComboBox>(dialog.get(), "comboBox_framerate");
	fps->addItem("");
	fps->setCurrentIndex(fps->count() - 1);
	// With index -1 the list has no current data, so closing finds no size to store and BaseCX
	// stays at 704.
	Find<QComboBox>(dialog.get(), "comboBox_resolution")->setCurrentIndex(-1);
	for (QRadioButton *button : dialog->findChildren<QRadioButton *>()) {
		// An auto-exclusive group does not let its checked button be unchecked, so exclusivity is
		// turned off first.
		button->setAutoExclusive(false);
		button->setChecked(false);
	}
	// A marker: writing a new rate sets the denominator to 1, so a 7 that survives shows that the
	// rate keys were left alone as a group.
	config_set_int(profile, "Video", "FPSDen", 7);
	Find<QPushButton>(dialog.get(), "btn_close")->click();

	EXPECT_EQ(config_get_int(profile, "SimpleOutput", "VBitrate"), 4000);
	EXPECT_EQ(config_get_int(profile, "Video", "FPSNum"), 30);
	EXPECT_EQ(config_get_int(profile, "Video", "FPSDen"), 7);
	EXPECT_EQ(config_get_uint(profile, "Video", "BaseCX"), 704u);
	/* No checked clarity button stores level 2. */
	EXPECT_EQ(config_get_int(profile, "Video", "ClarityLevel"), 2);
}

TEST_F(MediaSettingTest, FolderChoiceCancelledChangesNothingChosenSetsBothKeys)
{
	// Only the folder entry is filled, the one this test uses. The table is static, so the
	// installed pointer stays valid until it is taken out again.
	static const PickerFunctions answers = {nullptr, nullptr, nullptr, AnswerDirectory};
	SetPickerFunctions(&answers);
	config_set_string(profile, "SimpleOutput", "FilePath", "/old/videos");
	// The folder is kept in two places, the profile and the window's settings object. Both begin
	// with the same value, so that a cancel and a choice can be checked in each.
	zub_data_set_string(window->m_mediaSettings, "path", "/old/videos");
	auto dialog = Open();
	auto *line = Find<QLineEdit>(dialog.get(), "lineEdit");
	EXPECT_EQ(line->text(), "/old/videos");

	// First round: the empty answer is a cancelled chooser, which must leave the line and both
	// stored values as they were.
	pickerAnswer.clear();
	Find<QToolButton>(dialog.get(), "toolButton")->click();
	EXPECT_EQ(pickerTitle, QString::fromUtf8("请选择文件路径..."));
	EXPECT_EQ(pickerStart, "/old/videos");
	EXPECT_EQ(line->text(), "/old/videos");
	EXPECT_STREQ(config_get_string(profile, "SimpleOutput", "FilePath"), "/old/videos");
	EXPECT_STREQ(zub_data_get_string(window->m_mediaSettings, "path"), "/old/videos");

	// Characters outside ASCII show that the path keeps its UTF-8 form on the way into both
	// stores.
	pickerAnswer = QString::fromUtf8("/新的/录像");
	Find<QToolButton>(dialog.get(), "toolButton")->click();
	EXPECT_EQ(line->text(), pickerAnswer);
	EXPECT_STREQ(config_get_string(profile, "SimpleOutput", "FilePath"), "/新的/录像");
	EXPECT_STREQ(zub_data_get_string(window->m_mediaSettings, "path"), "/新的/录像");

	/* Typing in the line changes nothing. */
	line->setText("/typed");
	EXPECT_STREQ(config_get_string(profile, "SimpleOutput", "FilePath"), "/新的/录像");
	// Takes the table out again, so that later tests in the same program are not answered by
	// AnswerDirectory.
	SetPickerFunctions(nullptr);
}

TEST_F(MediaSettingTest, SettingsButtonRunsTheDialogAndIsRefusedWhileLive)
{
	window->m_bStreaming = true;
	const AnsweredBox refused = AnswerNextBox([this] { window->on_setup_clicked(); });
	// Put back before the first ASSERT, because a failing one returns at once and would leave the
	// window marked as live during tear-down.
	window->m_bStreaming = false;
	ASSERT_TRUE(refused.seen);
	EXPECT_TRUE(refused.text.contains(QString::fromUtf8("请关闭直播再打开设置")));
	EXPECT_EQ(window->findChild<mediaSetting *>(), nullptr);

	Profile(544, 960, 0, 2000, 25);
	bool seen = false, modal = false;
	QTimer poll;
	// on_setup_clicked does not return until the dialog is closed, so the timer does the host's
	// part from inside the dialog's own loop. Once seen is set later ticks do nothing, which keeps
	// the dialog from being operated twice.
	QObject::connect(&poll, &QTimer::timeout, [&]() {
		auto *dialog = window->findChild<mediaSetting *>();
		if (!dialog || !dialog->isVisible() || seen)
			return;
		seen = true;
		modal = dialog->isModal();
		auto *bitrate = dialog->findChild<QComboBox *>("comboBox_bitrate");
		bitrate->setCurrentIndex(bitrate->findText("3000"));
		dialog->findChild<QPushButton *>("btn_close")->click();
	});
	poll.start(20);
	window->on_setup_clicked();
	poll.stop();
	// Checked only after the call has returned, since the lambda may never find a dialog at all
	// and then records nothing itself.
	EXPECT_TRUE(seen);
	EXPECT_TRUE(modal);
	EXPECT_EQ(config_get_int(profile, "SimpleOutput", "VBitrate"), 3000);
	// The window must not keep the closed dialog as a child, or each press of the button would
	// leave another one behind.
	EXPECT_EQ(window->findChild<mediaSetting *>(), nullptr);
}
