/* The beauty panel window: the on/off switch, the type buttons and pages, the reset of
 * the page shown, closing and opening again, and the configuration files it reads. */
#include "panel-fixture.h"

#include "beauty-common-chose-btn.h"
#include "beauty-filter-wgt.h"
#include "beauty-makeup-wgt.h"
#include "beauty-param-common-ctrl-wgt.h"
#include "beauty-param-wgt.h"
#include "beauty-set-wgt.h"
#include "beauty-style-makeup-wgt.h"
#include "log-capture.h"
#include "slider.h"
#include "toast.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>
#include <string>

namespace
{

// Builds real panels on the PanelTest fixture, drives them through child widgets found by object
// name, and checks widget state, the commands from Sent() and the captured log lines or notices.
// Clear() comes after the setup steps, so that Sent() holds what the action under test caused. A
// configuration file has to be written before the panel is constructed, because construction is
// when the file is read.
class BeautySetWgtTest : public PanelTest
{
      protected:
	/* The signed-out account's configuration file (the one the model reads first). */
	std::string AccountFile() const
	{
		return configRoot + "/tavi/beauty/default_config/tavi_beauty/beautyConfig.json";
	}
	void WriteAccountFile(const std::string &text)
	{
		// Opening a QFile for writing creates the file but not its folders.
		QDir().mkpath(QString::fromStdString(configRoot +
						     "/tavi/beauty/default_config/tavi_beauty"));
		QFile file(QString::fromStdString(AccountFile()));
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		// The text reaches the disk when file is destroyed at the end of this helper, so a panel
		// built afterwards reads it whole.
		file.write(text.c_str());
	}
	static QPushButton *Button(QWidget &panel, const char *name)
	{
		return panel.findChild<QPushButton *>(name);
	}
	static int Lines(const LogCapture &log, int level, const std::string &start)
	{
		const auto lines = log.lines();
		return int(std::count_if(lines.begin(), lines.end(), [&](const LogCapture::Line &l) {
			// rfind with position 0 tests for a prefix, so a line still counts when more text
			// follows start.
			return l.first == level && l.second.rfind(start, 0) == 0;
		}));
	}
	/* The notice on screen, if any. */
	static QString Notice()
	{
		ToastDlg *dialog = Singleton<Toast>::get_instance().Dialog();
		// The dialog may not exist yet, or may be hidden after an earlier notice; both give an
		// empty string.
		if (!dialog || dialog->isHidden())
			return QString();
		for (QLabel *label : dialog->findChildren<QLabel *>())
			if (label->text().startsWith(QString::fromUtf8("美颜")))
				return label->text();
		return QString();
	}
};

TEST_F(BeautySetWgtTest, SwitchFollowsTheModel)
{
	BeautySetWgt panel;
	QPushButton *sw = Button(panel, "btn_kai_guan");
	EXPECT_TRUE(sw->isChecked());
	EXPECT_TRUE(sw->styleSheet().contains("kai-guan-kai.png"));
	EXPECT_TRUE(sw->styleSheet().contains("QToolTip"));
	EXPECT_EQ(sw->toolTip(), QString::fromUtf8("点击关闭美颜"));
	// Drops what building the panel sent, so the single set_EnableBeauty below belongs to the
	// click.
	Clear();
	sw->click();
	EXPECT_FALSE(sw->isChecked());
	EXPECT_TRUE(sw->styleSheet().contains("kai-guan-guan.png"));
	EXPECT_EQ(sw->toolTip(), QString::fromUtf8("点击开启美颜"));
	EXPECT_FALSE(Model().enabled());
	EXPECT_EQ(Sent("set_EnableBeauty").size(), 1u);
	sw->click();
	EXPECT_TRUE(sw->isChecked());
	EXPECT_TRUE(Model().enabled());

	/* a panel built while beauty is off opens with the off look */
	SetEnabled(false);
	// No click happens on this panel, so its look can come only from the model's state at
	// construction.
	BeautySetWgt off;
	EXPECT_FALSE(Button(off, "btn_kai_guan")->isChecked());
	EXPECT_EQ(Button(off, "btn_kai_guan")->toolTip(), QString::fromUtf8("点击开启美颜"));
}

TEST_F(BeautySetWgtTest, TypeButtonsShowTheirPages)
{
	BeautySetWgt panel;
	auto *stack = panel.findChild<QStackedWidget *>("stacked_widget_content");
	const char *buttons[] = {"btn_beauty", "btn_filter", "btn_beauty_makeup",
				 "btn_style_makeup"};
	const char *pages[] = {"page_beauty", "page_filter", "page_beauty_makeup",
			       "page_style_makeup"};
	EXPECT_TRUE(Button(panel, "btn_beauty")->isChecked());
	EXPECT_EQ(stack->currentWidget()->objectName(), "page_beauty");
	// The order begins away from the initial page 0, so each click has to change the page, and it
	// ends on 1, the filter page that the check after the loop expects.
	for (int i : {2, 0, 3, 1}) {
		Button(panel, buttons[i])->click();
		EXPECT_EQ(stack->currentWidget()->objectName(), pages[i]);
		for (int j = 0; j < 4; j++)
			EXPECT_EQ(Button(panel, buttons[j])->isChecked(), i == j);
	}
	// No type has the id 7, so the page chosen last stays.
	panel.onBeautyTypeBtnGroupChanged(7);
	EXPECT_EQ(stack->currentWidget()->objectName(), "page_filter");
}

TEST_F(BeautySetWgtTest, ResetActsOnThePageShownOnly)
{
	BeautySetWgt panel;
	// Both sliders are named "slider", so each search starts from its own container.
	Slider *retouch =
	    panel.findChild<QWidget *>("widget_mo_pi")->findChild<Slider *>("slider");
	Slider *filter = panel.findChild<QWidget *>("page_filter")
			     ->findChild<QWidget *>("bpccw_lv_jing")
			     ->findChild<Slider *>("slider");
	// Both values are moved off their defaults (50 and 80), so that a reset shows and a missing
	// reset shows as well.
	retouch->setValue(90);
	filter->setValue(10);
	Button(panel, "btn_filter")->click();
	Clear();
	Button(panel, "btn_reset")->click();
	std::vector<SentCommand> sent = Sent();
	// One command in total proves that the retouch page sent nothing; its slider also keeps 90.
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].flag, "set_removeLUTFilter") << "the shipped first filter is the original";
	EXPECT_EQ(retouch->value(), 90);
	EXPECT_EQ(filter->value(), 80);

	Button(panel, "btn_beauty")->click();
	Clear();
	Button(panel, "btn_reset")->click();
	EXPECT_EQ(retouch->value(), 50);
	EXPECT_EQ(Sent("set_beautyList").size(), 1u);
	EXPECT_TRUE(Sent("set_removeLUTFilter").empty());
}

TEST_F(BeautySetWgtTest, CloseAndOpenKeepsPositionsAndReadsOnce)
{
	// The capture has to exist before the panel, since the load lines are logged during
	// construction.
	LogCapture log;
	BeautySetWgt panel;
	panel.show();
	Slider *retouch =
	    panel.findChild<QWidget *>("widget_mo_pi")->findChild<Slider *>("slider");
	retouch->setValue(77);
	Button(panel, "btn_close")->click();
	EXPECT_TRUE(panel.isHidden());
	panel.show();
	EXPECT_EQ(retouch->value(), 77);
	// A second read on the second show() would make this count 2.
	EXPECT_EQ(Lines(log, LOG_INFO, "加载美颜配置文件:"), 1);
	// The completion line is matched at LOG_ERROR because that is the level it is logged with.
	EXPECT_EQ(Lines(log, LOG_ERROR, "加载美颜配置文件完成"), 1);
}

TEST_F(BeautySetWgtTest, FilterOnlyFileFillsOnlyTheFilterPage)
{
	// The chosen id, TV_ny, is the second list entry, so buttons()[1] must be the checked one. The
	// other sections are absent.
	WriteAccountFile(R"({"tavicast":{"filter":{"id":"TV_ny","key":"k","list":[
		{"name":"a","id":"TV_bx","key":"k","icon":"","value":0.5,"defaultValue":0.5},
		{"name":"b","id":"TV_ny","key":"k","icon":"","value":0.7,"defaultValue":0.5}]}}})");
	BeautySetWgt panel;
	auto *filter = panel.findChild<BeautyFilterWgt *>("page_filter");
	ASSERT_EQ(filter->buttons().size(), 2u);
	EXPECT_TRUE(filter->buttons()[1]->isChecked());
	// The rows exist without data but are hidden. isHidden() is about the row's own state, so the
	// check holds although the panel was never shown.
	for (auto *row : panel.findChild<QWidget *>("page_beauty")
			     ->findChildren<BeautyParamCommonCtrlWgt *>())
		EXPECT_TRUE(row->isHidden());
	EXPECT_TRUE(panel.findChild<BeautyMakeUpWgt *>("page_beauty_makeup")->sections().empty());
	EXPECT_TRUE(
	    panel.findChild<BeautyStyleMakeUpWgt *>("page_style_makeup")->buttons().empty());
	// An absent section is not an error and raises no notice.
	EXPECT_EQ(TakeNotices(), 0);
}

TEST_F(BeautySetWgtTest, BadFilesShowTheirErrors)
{
	struct Case {
		const char *text; /* null: the file cannot be opened */
		const char *notice;
		int invalidLines;
	};
	// In order: a file that cannot be opened, text that does not parse, and JSON that parses but
	// has no "tavicast". The last two share a notice and differ in the "invalid" log line.
	const Case cases[] = {
	    {nullptr, "美颜初始化失败！Error: 0", 0},
	    {"not json {", "美颜初始化失败！Error: 1", 1},
	    {R"({"beauty": []})", "美颜初始化失败！Error: 1", 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.notice);
		// The case before may have left a folder or a file at this path; each of the two calls
		// removes one kind and leaves the other alone.
		QDir(QString::fromStdString(AccountFile())).removeRecursively();
		QFile::remove(QString::fromStdString(AccountFile()));
		// A folder standing at the file's path makes the open fail whatever the user's permissions
		// are.
		if (c.text)
			WriteAccountFile(c.text);
		else
			ASSERT_TRUE(QDir().mkpath(QString::fromStdString(AccountFile())));
		LogCapture log;
		// Empties the count left by earlier cases, so the 1 below is this panel's own notice.
		TakeNotices();
		BeautySetWgt panel;
		EXPECT_EQ(Notice(), QString::fromUtf8(c.notice));
		EXPECT_EQ(TakeNotices(), 1);
		EXPECT_EQ(Lines(log, LOG_ERROR, "美颜初始化失败！" + AccountFile()), c.text ? 0 : 1);
		EXPECT_EQ(Lines(log, LOG_ERROR, "加载美颜配置文件失败，配置文件无效"),
			  c.invalidLines);
		EXPECT_EQ(Lines(log, LOG_ERROR, "加载美颜配置文件完成"), 0);
		EXPECT_TRUE(panel.findChild<BeautyFilterWgt *>("page_filter")->buttons().empty());
		// A failed load must not make the switch and the model disagree.
		EXPECT_EQ(Button(panel, "btn_kai_guan")->isChecked(), Model().enabled());
	}
}

} // namespace
