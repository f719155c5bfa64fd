/* The quit choice: its form, the drag area of the title row, and how each button ends the
 * modal run with the choice read back. */
#include "dialog-fixture.h"

#include "exit-tip-dlg.h"
#include "widget-test.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

namespace
{

using ExitTipDlgTest = DialogTest;

} // namespace

TEST_F(ExitTipDlgTest, FormHasTheNamedWidgetsTextsAndGeometry)
{
	ExitTipDlg d(nullptr);
	EXPECT_EQ(d.size(), QSize(340, 220));
	EXPECT_TRUE(d.property("bw_shadow_on").toBool());
	EXPECT_EQ(d.property("bw_shadow_width").toInt(), 10);
	/* The title row's rectangle, shifted by the shadow band as the base dialog does. */
	EXPECT_EQ(d.property("bw-move-event-recv-area").toRect(), QRect(10, 10, 310, 30));
	// Each geometry is relative to the widget's parent. The title and main parts fill the content
	// area, 30 + 170 = 200 high, and that is the dialog's 340 x 220 less a band of 10 on each
	// side.
	struct {
		const char *name;
		QRect geometry;
		const char *text;
	} widgets[] = {
	    {"title_wgt", QRect(0, 0, 320, 30), nullptr},
	    {"main_wgt", QRect(0, 30, 320, 170), nullptr},
	    {"only_exit_rbtn", QRect(50, 30, 220, 30), "退出程序"},
	    {"all_exit_rbtn", QRect(50, 70, 220, 30), "退出程序，并退出登录"},
	    {"ok_btn", QRect(50, 120, 90, 36), "确  定"},
	    {"cancle_btn", QRect(180, 120, 90, 36), "取  消"},
	};
	for (const auto &w : widgets) {
		QWidget *child = Child<QWidget>(&d, w.name);
		ASSERT_TRUE(child);
		EXPECT_EQ(child->geometry(), w.geometry) << w.name;
		// Reading the text as a property lets one table cover radio and push buttons; the two
		// containers have no text to compare.
		if (w.text)
			EXPECT_EQ(child->property("text").toString(), QString::fromUtf8(w.text));
	}
	EXPECT_EQ(Child<QLabel>(&d, "title_lb")->text(), "提示");
	EXPECT_EQ(Child<QWidget>(&d, "close_btn")->size(), QSize(26, 26));
	EXPECT_EQ(Child<QWidget>(&d, "content_wgt")->geometry(), QRect(10, 10, 320, 200));
	EXPECT_TRUE(d.IsOnlyExitChecked());
}

TEST_F(ExitTipDlgTest, ButtonsEndTheRunWithTheChoice)
{
	struct {
		const char *what;
		std::vector<const char *> clicks; /* buttons clicked in turn */
		int result;
		bool only_exit;
	} cases[] = {
	    {"ok, quit only", {"ok_btn"}, QDialog::Accepted, true},
	    {"ok, quit and log out", {"all_exit_rbtn", "ok_btn"}, QDialog::Accepted, false},
	    {"back to quit only",
	     {"all_exit_rbtn", "only_exit_rbtn", "ok_btn"},
	     QDialog::Accepted,
	     true},
	    {"cancel", {"all_exit_rbtn", "cancle_btn"}, QDialog::Rejected, false},
	    {"close", {"close_btn"}, QDialog::Rejected, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		ExitTipDlg d(nullptr);
		// Set up before exec(), which does not return until the clicks made here have ended the
		// dialog.
		widgettest::answer_next_modal([&](QWidget *modal) {
			// The point (8, 15) lies inside every button clicked here: at the left end of the
			// 30-high radio buttons, half way down, and within the 26 x 26 close button.
			for (const char *name : c.clicks)
				QTest::mouseClick(modal->findChild<QAbstractButton *>(name),
						  Qt::LeftButton, Qt::NoModifier, QPoint(8, 15));
		});
		EXPECT_EQ(d.exec(), c.result);
		// The choice is read after the run has ended and survives a cancel, so callers must look
		// at the result first.
		EXPECT_EQ(d.IsOnlyExitChecked(), c.only_exit);
		// The two states must differ: exactly one radio button is checked however the run ended.
		EXPECT_NE(Child<QRadioButton>(&d, "only_exit_rbtn")->isChecked(),
			  Child<QRadioButton>(&d, "all_exit_rbtn")->isChecked());
	}
}
