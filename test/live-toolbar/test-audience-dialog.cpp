/* The audience co-hosting dialog: the switch (on after construction, SetLinkSwitch silent,
 * a click reporting once), link updates keeping, moving, adding and removing rows, the
 * row buttons' signals and debug line, plain-text nicknames, missing head pictures; and
 * the combo box factory. */
#include "combo-box.h"
#include "http-download.h" /* std::string as a meta type */
#include "lianmai-audience.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

using lianmai::CDlgLianmaiAudience;
using lianmai::CLinkerItem;

namespace
{

// Feeds the co-hosting dialog with invented link lists and reads the result back from its real
// widgets. The helpers here turn plain ids into users and link lists, and turn the dialog's rows
// back into short strings, so a test can compare a whole list at once. Ids are derived from one
// another: "b" gets the nickname "nick-b" and the second id "9b", which lets the signal test tell
// the two ids apart. Each test builds its own dialog, so no rows carry over between tests.
LinkItem User(const std::string &id, const std::string &avatar = "")
{
	LinkItem user;
	user.taviid = id;
	user.nickname = "nick-" + id;
	user.agora_taviid = "9" + id;
	user.avatar = avatar;
	return user;
}

// The two lists are filled independently, so one id may stand in both, as "c" does in a step of
// the update test.
VideoLink Links(const std::vector<std::string> &linked, const std::vector<std::string> &wait)
{
	VideoLink links;
	for (const std::string &id : linked)
		links.linked.push_back(User(id));
	for (const std::string &id : wait)
		links.wait.push_back(User(id));
	return links;
}

/* "id:status" per row, in list order. */
std::vector<std::string> Rows(const CDlgLianmaiAudience &dialog)
{
	std::vector<std::string> rows;
	for (int row = 0; row < dialog.List()->count(); row++) {
		auto *item = qobject_cast<CLinkerItem *>(
		    dialog.List()->itemWidget(dialog.List()->item(row)));
		// A row without a CLinkerItem gives "no item", so the comparison fails with a readable
		// list instead of reading through a null pointer.
		rows.push_back(item
				   ? item->Card().taviid + ":" + std::to_string(item->Card().status)
				   : "no item");
	}
	return rows;
}

// An id without a row gives a null string, which fails a text comparison without a crash.
QString ButtonText(const CDlgLianmaiAudience &dialog, const std::string &id)
{
	CLinkerItem *row = dialog.Row(id);
	return row ? row->Button()->text() : QString();
}

} // namespace

TEST(AudienceDialog, SwitchIsOnAndOnlyClicksReport)
{
	CDlgLianmaiAudience dialog;
	EXPECT_TRUE(dialog.Switch()->isChecked());
	EXPECT_EQ(dialog.Switch()->text(), QString::fromUtf8("开启连线"));
	QSignalSpy state(&dialog, SIGNAL(throwlinkState(bool)));

	// The switch starts on, so each of these three calls really changes it; the spy still has to
	// count nothing.
	dialog.SetLinkSwitch(false);
	dialog.SetLinkSwitch(true);
	dialog.SetLinkSwitch(false);
	EXPECT_EQ(state.count(), 0);
	EXPECT_FALSE(dialog.Switch()->isChecked());

	dialog.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
	// A check box takes clicks on its indicator and label only, so the point lies near the left
	// edge; the widget's centre may be past the label.
	QTest::mouseClick(dialog.Switch(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 9));
	ASSERT_EQ(state.count(), 1);
	// The last silent call left the switch off, so the first click reports true and the second
	// false.
	EXPECT_TRUE(state.at(0).at(0).toBool());
	QTest::mouseClick(dialog.Switch(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 9));
	ASSERT_EQ(state.count(), 2);
	EXPECT_FALSE(state.at(1).at(0).toBool());
}

TEST(AudienceDialog, BuiltAsDescribed)
{
	CDlgLianmaiAudience dialog;
	EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
	EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
	auto *panel = dialog.findChild<QFrame *>("dialog_panel");
	ASSERT_NE(panel, nullptr);
	EXPECT_EQ(panel->geometry(), QRect(5, 40, 440, 400));
	bool hint = false, title = false;
	for (QLabel *label : dialog.findChildren<QLabel *>()) {
		hint |= label->text() ==
			QString::fromUtf8("开启后观众可以申请视频连麦，关闭连麦需手动关闭");
		title |= label->text() == QString::fromUtf8("观众连麦");
	}
	EXPECT_TRUE(hint);
	EXPECT_TRUE(title);
	dialog.show();
	bool closed = false;
	// The button is known by "close" in its style sheet. Hidden ones are passed over, which is why
	// the dialog is shown first, and the loop stops after one click because that click hides the
	// dialog.
	for (QToolButton *button : dialog.findChildren<QToolButton *>())
		if (button->isVisible() && button->styleSheet().contains("close")) {
			QTest::mouseClick(button, Qt::LeftButton);
			closed = true;
			break;
		}
	EXPECT_TRUE(closed);
	EXPECT_TRUE(dialog.isHidden()) << "the title bar's close hides the dialog";
}

/* Nobody to show: a text says so on the dark panel, and it gives way to the list while
 * anybody is in it. */
TEST(AudienceDialog, NobodyShowsAnEmptyTextOnTheDarkPanel)
{
	CDlgLianmaiAudience dialog;
	dialog.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
	QLabel *empty = dialog.EmptyText();
	ASSERT_NE(empty, nullptr);
	EXPECT_EQ(empty->text(), QString::fromUtf8("暂无观众申请连麦"));
	EXPECT_TRUE(empty->isVisible());
	EXPECT_FALSE(dialog.List()->isVisible());

	auto *panel = dialog.findChild<QFrame *>("dialog_panel");
	const QImage face = panel->grab().toImage();
	// A point 10 pixels in from the bottom right corner stands for the panel's background.
	EXPECT_EQ(QColor(face.pixel(panel->width() - 10, panel->height() - 10)), QColor(0x34, 0x2d, 0x3d));
	const QRect text(empty->mapTo(panel, QPoint()), empty->size());
	int ink = 0;
	// Counts bright pixels inside the label's area of the panel picture. The background's red is
	// 0x34, below the 0x80 limit, so it adds nothing and the count comes from the text.
	for (int y = text.top(); y <= text.bottom(); y++)
		for (int x = text.left(); x <= text.right(); x++)
			ink += QColor(face.pixel(x, y)).red() > 0x80;
	EXPECT_GT(ink, 30) << "the text is drawn";

	dialog.UpdateLinkList(Links({"a"}, {}));
	EXPECT_FALSE(empty->isVisible());
	EXPECT_TRUE(dialog.List()->isVisible());
	dialog.UpdateLinkList(Links({}, {}));
	EXPECT_TRUE(empty->isVisible());
	// Puts a row in again, so that ClearList, and not the empty update before it, has to bring the
	// text back.
	dialog.UpdateLinkList(Links({}, {"b"}));
	dialog.ClearList();
	EXPECT_TRUE(empty->isVisible());
	EXPECT_FALSE(dialog.List()->isVisible());
}

TEST(AudienceDialog, UpdatesBringTheRowsInLine)
{
	struct Step {
		const char *name;
		VideoLink links;
		std::vector<std::string> rows;
	};
	// The steps run in order on one dialog, and each starts from the rows the last one left. The
	// third, for example, finds a:1, b:1, c:0: a and b go, c is in both lists and stays 0, and d
	// is appended. In the fifth, d keeps the top place although e is linked, since known rows stay
	// put and new ones follow, linked before waiting.
	const Step steps[] = {
	    {"first update", Links({"a"}, {"b", "c"}), {"a:1", "b:0", "c:0"}},
	    {"waiting to linked keeps the row", Links({"a", "b"}, {"c"}), {"a:1", "b:1", "c:0"}},
	    {"in both lists ends waiting", Links({"c"}, {"c", "d"}), {"c:0", "d:0"}},
	    {"two stale rows at the top go", Links({}, {"d"}), {"d:0"}},
	    {"new ones are appended", Links({"e"}, {"d", "f"}), {"d:0", "e:1", "f:0"}},
	    {"empty update empties", Links({}, {}), {}},
	};
	CDlgLianmaiAudience dialog;
	for (const Step &step : steps) {
		SCOPED_TRACE(step.name);
		dialog.UpdateLinkList(step.links);
		EXPECT_EQ(Rows(dialog), step.rows);
	}
}

TEST(AudienceDialog, ButtonTextFollowsTheStatusOnTheSameRow)
{
	CDlgLianmaiAudience dialog;
	dialog.UpdateLinkList(Links({}, {"a"}));
	// The pointer is kept to show that the later update changes this very row and does not build
	// another.
	CLinkerItem *row = dialog.Row("a");
	EXPECT_EQ(ButtonText(dialog, "a"), QString::fromUtf8("接受"));
	const QString waitingStyle = row->Button()->styleSheet();
	dialog.UpdateLinkList(Links({"a"}, {}));
	EXPECT_EQ(dialog.Row("a"), row);
	EXPECT_EQ(ButtonText(dialog, "a"), QString::fromUtf8("断开"));
	EXPECT_EQ(row->Button()->styleSheet(), waitingStyle) << "the style stays as built";
	EXPECT_EQ(row->NameLabel()->text(), QString::fromUtf8("nick-a"));
}

TEST(AudienceDialog, ClearThenUpdateRebuildsEveryRow)
{
	CDlgLianmaiAudience dialog;
	dialog.UpdateLinkList(Links({"a"}, {"b"}));
	// A QPointer turns null when its object is deleted, so it can be asked safely after the row is
	// gone.
	QPointer<CLinkerItem> old = dialog.Row("a");
	dialog.ClearList();
	EXPECT_EQ(dialog.List()->count(), 0);
	// Deferred deletions wait for the event loop, which this test doesn't run, so they are
	// delivered by hand.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_TRUE(old.isNull()) << "the row's widget is deleted later";
	dialog.UpdateLinkList(Links({"a"}, {"b"}));
	EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"a:1", "b:0"}));
}

TEST(AudienceDialog, RowButtonsEmitWithBothIdsAndLog)
{
	CDlgLianmaiAudience dialog;
	dialog.UpdateLinkList(Links({"a"}, {"b"}));
	dialog.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
	// The spies read std::string arguments back through QVariant, which needs that type declared
	// as a meta type.
	QSignalSpy agree(&dialog, SIGNAL(throwlinkAgree(std::string, std::string)));
	QSignalSpy refuse(&dialog, SIGNAL(throwlinkRefuse(std::string, std::string)));
	LogCapture log;

	// "b" is waiting, so its button accepts and gives the agree signal; "a" further down is
	// linked, so the same button there refuses.
	QTest::mouseClick(dialog.Row("b")->Button(), Qt::LeftButton);
	ASSERT_EQ(agree.count(), 1);
	EXPECT_EQ(agree.at(0).at(0).value<std::string>(), "b");
	EXPECT_EQ(agree.at(0).at(1).value<std::string>(), "9b");
	EXPECT_EQ(refuse.count(), 0);
	EXPECT_TRUE(log.has(LOG_DEBUG, "item throw user card taviid:b status:0"));

	QTest::mouseClick(dialog.Row("a")->Button(), Qt::LeftButton);
	ASSERT_EQ(refuse.count(), 1);
	EXPECT_EQ(refuse.at(0).at(0).value<std::string>(), "a");
	EXPECT_EQ(refuse.at(0).at(1).value<std::string>(), "9a");
	EXPECT_TRUE(log.has(LOG_DEBUG, "item throw user card taviid:a status:1"));
	// A click only reports. The statuses stay as they were until the next UpdateLinkList.
	EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"a:1", "b:0"}))
	    << "rows wait for the update";
}

TEST(AudienceDialog, NicknamesArePlainTextAndMissingPicturesEmpty)
{
	QTemporaryDir dir;
	const QString picture = dir.filePath("head.png");
	QImage red(64, 64, QImage::Format_ARGB32);
	red.fill(Qt::red);
	ASSERT_TRUE(red.save(picture));

	VideoLink links;
	links.wait.push_back(User("a", picture.toStdString()));
	links.wait.push_back(User("b", dir.filePath("missing.jpg").toStdString()));
	// Changes "b", the user pushed last; the markup would show as a bold x if the label took rich
	// text.
	links.wait.back().nickname = "<b>x</b>";
	CDlgLianmaiAudience dialog;
	dialog.UpdateLinkList(links);

	const QImage shown = dialog.Row("a")->HeadLabel()->pixmap()->toImage();
	// The 64 x 64 picture is scaled to 30 x 30. Its centre at (15, 15) keeps the red, while the
	// corner (0, 0) lies outside the circle and must be fully transparent.
	EXPECT_EQ(shown.size(), QSize(30, 30));
	EXPECT_EQ(QColor(shown.pixel(15, 15)), QColor(Qt::red));
	EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0) << "clipped to a circle";

	const QImage empty = dialog.Row("b")->HeadLabel()->pixmap()->toImage();
	bool transparent = true;
	for (int y = 0; y < empty.height(); y++)
		for (int x = 0; x < empty.width(); x++)
			transparent &= qAlpha(empty.pixel(x, y)) == 0;
	EXPECT_TRUE(transparent);

	QLabel *name = dialog.Row("b")->NameLabel();
	EXPECT_EQ(name->textFormat(), Qt::PlainText);
	EXPECT_EQ(name->text(), "<b>x</b>");
}

TEST(ComboBox, FactoryGivesAFixedPlainBox)
{
	const QString style = "QComboBox{background-color:rgba(54,54,54,1);}";
	// The box has no parent to delete it, so the test owns it through the unique_ptr.
	std::unique_ptr<QComboBox> box(CreateComboBox(115, 32, style));
	EXPECT_EQ(box->parent(), nullptr);
	EXPECT_FALSE(box->isEditable());
	// Equal minimum and maximum sizes are what makes the box fixed.
	EXPECT_EQ(box->minimumSize(), QSize(115, 32));
	EXPECT_EQ(box->maximumSize(), QSize(115, 32));
	EXPECT_EQ(box->styleSheet(), style);
	EXPECT_EQ(box->cursor().shape(), Qt::PointingHandCursor);
}
