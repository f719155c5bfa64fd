/* The floating chat offscreen: its form and start state, the audience toggle with its
 * width and drag area, the font choices for the next lines, the transparency's styles,
 * the counts, the rows, the reply prefix, the scroll of the gift page, the send rules with
 * the notice over the input, hide_btn with the shown property, and the seam answering
 * through the window. */
#include "floating-chat-fixture.h"
#include "floating-chat-panels.h"
#include "gift-wgt.h"
#include "suspension-interactive-lock-btn.h"
#include "toast.h"
#include "users-infos-wgt.h"

#include <zub-data.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

using floatingtest::LineFor;
using floatingtest::Row;

namespace
{

// An unset dynamic property reads as an invalid QVariant, whose toRect() is a null rectangle, so a
// window that stops publishing its drag area fails the comparisons below.
QRect MoveArea(const QWidget &w)
{
	return w.property("bw-move-event-recv-area").toRect();
}

// Searches all descendants by object name, as findChild does by default. The function returns a
// value, so a miss can only be reported with EXPECT, and the name in the message tells which
// widget the form no longer has.
template <typename T = QWidget> T *Child(const QWidget &w, const char *name)
{
	T *child = w.findChild<T *>(QLatin1String(name));
	EXPECT_TRUE(child) << name;
	return child;
}

} // namespace

TEST(FloatingChat, StartsNarrowWithTheAudienceAndSettingsHidden)
{
	SuspensionInteractiveDlg dlg;
	EXPECT_EQ(dlg.size(), QSize(330, 620));
	EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("悬浮聊聊"));
	EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
	// Window types are values under a mask, not single bits: Qt::Tool shares a bit with
	// Qt::Window, so a bare & would also pass for a plain window.
	EXPECT_EQ(dlg.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
	EXPECT_FALSE(dlg.windowFlags() &
		     (Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput));
	EXPECT_TRUE(dlg.property("bw_stretch_on").toBool());
	EXPECT_EQ(dlg.property("bw_stretch_w").toInt(), 5);
	/* Set before the narrowing, over the form's width: the top 40 px either way. */
	EXPECT_EQ(MoveArea(dlg), QRect(0, 0, 580, 40));
	// The window is not shown here, so isVisible() would be false for every child. isHidden()
	// tells the parts hidden on purpose from those that merely wait for the window.
	EXPECT_TRUE(Child(dlg, "online_list_wgt")->isHidden());
	EXPECT_TRUE(Child(dlg, "set_wgt")->isHidden());
	EXPECT_TRUE(Child(dlg, "online_fans_num_show_btn")->isHidden());
	EXPECT_EQ(Child<QPushButton>(dlg, "star_num_show_btn")->text(),
		  QString::fromUtf8("星光: 0"));
	// 15 pt is the size that goes with radioButton_big, so the number and the checked button must
	// agree from the start.
	EXPECT_EQ(dlg.FontSize(), 15);
	EXPECT_TRUE(Child<QRadioButton>(dlg, "radioButton_big")->isChecked());
	EXPECT_EQ(Child<QSlider>(dlg, "tou_ming_du_slider")->value(), 0);
	EXPECT_EQ(Child<QSlider>(dlg, "tou_ming_du_slider")->maximum(), 255);
	EXPECT_EQ(dlg.InputLine()->placeholderText(), QString::fromUtf8("和大家聊聊吧"));
	EXPECT_EQ(Child<QPushButton>(dlg, "input_send_btn")->size(), QSize(40, 30));
	EXPECT_EQ(Child(dlg, "online_list_wgt")->maximumWidth(), 250);
	EXPECT_EQ(Child(dlg, "title_wgt")->maximumHeight(), 30);
	EXPECT_EQ(Child(dlg, "input_wgt_content")->maximumHeight(), 40);
	// With tracking on, the list gets mouse moves while no button is pressed.
	EXPECT_TRUE(dlg.ListView()->hasMouseTracking());
	EXPECT_EQ(dlg.ListView()->contextMenuPolicy(), Qt::CustomContextMenu);
	/* The audience panel sits in the window's own layout place. */
	ASSERT_TRUE(dlg.Audience());
	EXPECT_EQ(dlg.Audience()->parentWidget(), Child(dlg, "online_list_wgt"));
	/* The lock is a window of its own, hidden with the floating chat. */
	ASSERT_TRUE(dlg.LockButton());
	EXPECT_TRUE(dlg.LockButton()->isWindow());
	EXPECT_EQ(dlg.LockButton()->size(), QSize(26, 26));
	EXPECT_TRUE(dlg.LockButton()->isHidden());
	// The attribute acts on close() only. hide() keeps the object, so the lock button can come
	// back when the window is shown again.
	EXPECT_TRUE(dlg.LockButton()->testAttribute(Qt::WA_DeleteOnClose));
	/* Before any layout the rich text is built for 300 px. */
	EXPECT_EQ(dlg.ChatViewWidth(), 300);
}

// The panel adds its maximum width of 250 to the narrow 330, which gives 580. The third click
// shows that opening again returns to 580 and does not add to an earlier width.
TEST(FloatingChat, TheAudienceToggleWidensBy250AndMovesTheDragArea)
{
	SuspensionInteractiveDlg dlg;
	auto *toggle = Child<QPushButton>(dlg, "show_hide_online_list_btn");
	const struct {
		int width;
		const char *text;
		bool shown;
	} steps[] = {{580, "在线观众<", true}, {330, "在线观众>", false}, {580, "在线观众<", true}};
	EXPECT_EQ(toggle->text(), QString::fromUtf8("在线观众>"));
	for (const auto &step : steps) {
		toggle->click();
		EXPECT_EQ(dlg.width(), step.width);
		EXPECT_EQ(dlg.height(), 620);
		EXPECT_EQ(toggle->text(), QString::fromUtf8(step.text));
		EXPECT_EQ(!Child(dlg, "online_list_wgt")->isHidden(), step.shown);
		// The drag area must be published again after each resize: left at 330 it would miss the
		// right part of the widened title strip, left at 580 it would reach past the narrow
		// window.
		EXPECT_EQ(MoveArea(dlg), QRect(0, 0, step.width, 40));
	}
}

TEST(FloatingChat, TheSettingsStripOpensAndFolds)
{
	SuspensionInteractiveDlg dlg;
	QWidget *strip = Child(dlg, "set_wgt");
	auto *set = Child<QPushButton>(dlg, "set_btn");
	set->click();
	EXPECT_FALSE(strip->isHidden());
	set->click();
	EXPECT_TRUE(strip->isHidden());
	// Opened once more so that the strip's own button has something to fold.
	set->click();
	Child<QPushButton>(dlg, "hide_setwgt_btn")->click();
	EXPECT_TRUE(strip->isHidden());
	// Pressed on a strip that is already folded: unlike set_btn, this button only hides, so a
	// second press must not open it.
	Child<QPushButton>(dlg, "hide_setwgt_btn")->click();
	EXPECT_TRUE(strip->isHidden());
}

/* The font choices' discs are drawn on the strip's dark face: no light disc, the chosen
 * one filled with the accent (kept as artifacts/floating-chat/settings-radios.png). */
TEST(FloatingChat, TheFontChoicesDiscsAreDarkAndTheChosenOneCarriesTheAccent)
{
	// The window is shown, the strip opened and the events run before anything is grabbed, because
	// the radios get their final place and style only then.
	SuspensionInteractiveDlg dlg;
	dlg.show();
	Child<QPushButton>(dlg, "set_btn")->click();
	QApplication::processEvents();
	QWidget *strip = Child(dlg, "set_wgt");
	// The path is relative, so the picture lands under the directory the test is run from.
	QDir().mkpath("artifacts/floating-chat");
	EXPECT_TRUE(strip->grab().save("artifacts/floating-chat/settings-radios.png"));
	for (const char *name : {"radioButton_normal", "radioButton_big", "radioButton_very_big"}) {
		auto *radio = Child<QRadioButton>(dlg, name);
		QStyleOptionButton option;
		// initFrom copies the button's rectangle and state into the option, so the style answers
		// with the disc's rectangle in the button's own coordinates, the same ones its grabbed
		// picture uses.
		option.initFrom(radio);
		const QRect disc =
		    radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
		ASSERT_FALSE(disc.isEmpty()) << name;
		const QColor centre = radio->grab().toImage().pixelColor(disc.center());
		// The chosen disc must match the accent exactly. The other two only have to be dark, under
		// 80 on a lightness scale of 0 to 255, so their shade may change a little.
		if (radio->isChecked())
			EXPECT_EQ(centre, QColor(0xf3, 0x2a, 0x79))
			    << name << ": the chosen disc is " << centre.name().toStdString();
		else
			EXPECT_LT(centre.lightness(), 80)
			    << name << ": a light disc " << centre.name().toStdString();
	}
}

// Each choice must rewrite the rows already in the model as well as size the next line. Two rows
// are there at first and each choice adds one, so the four rounds check 3, 4, 5 and 6 rows, with
// the size going both up and down.
TEST(FloatingChat, AFontChoiceSizesEveryLineShownAndTheNextOnes)
{
	SuspensionInteractiveDlg dlg;
	dlg.resize(330, 620);
	dlg.AppendMessage(LineFor(dlg, "first"));
	/* A viewer's text that looks like the line's own markup stays as typed. */
	const QString typed = QStringLiteral("<span style=\" font-family:'Microsoft YaHei'; "
					     "font-size:15pt; \">");
	dlg.AppendMessage(LineFor(dlg, typed));
	const struct {
		const char *radio;
		int points;
	} choices[] = {{"radioButton_normal", 12},
		       {"radioButton_very_big", 20},
		       {"radioButton_big", 15},
		       {"radioButton_very_big", 20}};
	std::map<int, int> firstRowHeight;
	for (const auto &choice : choices) {
		Child<QRadioButton>(dlg, choice.radio)->click();
		EXPECT_EQ(dlg.FontSize(), choice.points) << choice.radio;
		dlg.AppendMessage(LineFor(dlg, choice.radio));
		const int rows = dlg.Model()->rowCount();
		for (int row = 0; row < rows; row++) {
			// The typed row carries "font-size:15pt;" as text whatever the choice is. Searching
			// with the "font-weight" that follows the size in the line's own markup keeps that
			// text out of the match; without it the search for leftover sizes would trip on row 1
			// at 12 and 20 pt.
			const QString html = Row(dlg, row).html;
			EXPECT_TRUE(html.contains(
			    QStringLiteral("font-size:%1pt; font-weight").arg(choice.points)))
			    << choice.radio << " row " << row;
			// Finding the new size is not enough: a line may hold the size in several places, and
			// one left at the old value would show here.
			for (int other : {12, 15, 20})
				if (other != choice.points)
					EXPECT_FALSE(html.contains(
					    QStringLiteral("font-size:%1pt; font-weight")
						.arg(other)))
					    << choice.radio << " row " << row << ": " << other;
		}
		// The typed tag must stay escaped and appear once after each rewrite, and its 15pt must
		// still be 15 when the choice is 12 or 20.
		EXPECT_EQ(Row(dlg, 1).html.count(QStringLiteral("&lt;span")), 1);
		EXPECT_TRUE(Row(dlg, 1).html.contains(QStringLiteral("font-size:15pt; &quot;&gt;")))
		    << "the typed text is not markup";
		// Keyed by point size, so the second round at 20 pt replaces the first one's height.
		firstRowHeight[choice.points] =
		    dlg.ListView()->visualRect(dlg.Model()->index(0, 0)).height();
	}
	// Only the order is compared, since the height in pixels depends on the fonts of the machine.
	EXPECT_GT(firstRowHeight[20], firstRowHeight[12]) << "the first row was laid out again";
}

TEST(FloatingChat, TheSliderSetsTheAlphaOfEveryPartButNeverZero)
{
	SuspensionInteractiveDlg dlg;
	auto *slider = Child<QSlider>(dlg, "tou_ming_du_slider");
	// The line belongs to the audience panel, so the slider's change has to reach beyond the
	// window's own form.
	QFrame *line = dlg.Audience()->findChild<QFrame *>(QStringLiteral("line"));
	ASSERT_TRUE(line);
	// The alpha is 255 minus the slider's value, but at least 2: 100 gives 155, 252 gives 3 and
	// 253 gives 2, while 254 and 255 would give 1 and 0 and are raised to 2.
	const struct {
		int value, alpha;
	} cases[] = {{0, 255}, {1, 254}, {100, 155}, {252, 3}, {253, 2}, {254, 2}, {255, 2}};
	for (const auto &c : cases) {
		// QSlider reports a value only when it changes, and the first case, 0, is where the slider
		// already stands. Moving it elsewhere first makes sure that each case really applies its
		// style.
		slider->setValue(c.value == 0 ? 1 : 0);
		slider->setValue(c.value);
		const QString a = QString::number(c.alpha);
		EXPECT_TRUE(
		    Child(dlg, "content_wgt")->styleSheet().contains("rgba(38,35,44," + a + ")"))
		    << c.value;
		// setStyleSheet replaces the whole sheet, so each change of the alpha has to write the
		// other rules again.
		EXPECT_TRUE(Child(dlg, "content_wgt")->styleSheet().contains("border:none"));
		EXPECT_TRUE(
		    Child(dlg, "title_wgt")->styleSheet().contains("rgba(52,45,61," + a + ")"))
		    << c.value;
		const QString content = Child(dlg, "chat_content_wgt")->styleSheet();
		EXPECT_TRUE(content.contains("1px solid rgba(73,64,85," + a + ")")) << c.value;
		EXPECT_TRUE(content.contains("rgba(47,43,55," + a + ")")) << c.value;
		// The match is literal: this sheet has a space before the alpha and the ones above have
		// none.
		EXPECT_TRUE(line->styleSheet().contains("rgba(52,45,61, " + a + ")")) << c.value;
	}
}

TEST(FloatingChat, CountsRowsReplyPrefixAndClears)
{
	SuspensionInteractiveDlg dlg;
	// Only the number of entries counts here, so the three are left empty.
	zub_data_array_t *three = zub_data_array_create();
	for (int i = 0; i < 3; ++i) {
		zub_data_t *entry = zub_data_create();
		zub_data_array_push_back(three, entry);
		zub_data_release(entry);
	}
	dlg.SetOnlineNum(three);
	// The test drops its own reference before it reads the label, so the count must not depend on
	// the caller keeping the array.
	zub_data_array_release(three);
	EXPECT_EQ(Child<QPushButton>(dlg, "online_fans_num_show_btn")->text(), "3");
	// Setting the count fills the button but does not reveal it.
	EXPECT_TRUE(Child(dlg, "online_fans_num_show_btn")->isHidden());
	dlg.SetStarNum("12");
	EXPECT_EQ(Child<QPushButton>(dlg, "star_num_show_btn")->text(),
		  QString::fromUtf8("星光: 12"));

	// The model keeps the newest 201 lines. Of the 205 added, 0 to 3 are dropped from the front,
	// so row 0 holds "4" and row 200 holds "204".
	for (int i = 0; i < 205; ++i)
		dlg.AppendMessage(LineFor(dlg, QString::number(i)));
	EXPECT_EQ(dlg.Model()->rowCount(), 201);
	EXPECT_EQ(Row(dlg, 0).text, "4");
	EXPECT_EQ(Row(dlg, 200).text, "204");
	// The scroll also makes the last row current, which can be checked without a layout.
	dlg.ScrollToBottom();
	EXPECT_EQ(dlg.ListView()->currentIndex().row(), 200);

	// The trailing space is part of the prefix and parts the nick from what is typed after it.
	dlg.SetAtTA("nick");
	EXPECT_EQ(dlg.InputLine()->text(), "@nick ");
	dlg.CleanInputText();
	EXPECT_TRUE(dlg.InputLine()->text().isEmpty());
	dlg.ClearMessages();
	EXPECT_EQ(dlg.Model()->rowCount(), 0);
}

TEST(FloatingChat, ScrollToBottomAlsoScrollsTheGiftPage)
{
	SuspensionInteractiveDlg dlg;
	for (int i = 0; i < 4; ++i) {
		UsersInfosWgtChild::GiftData gift;
		gift.nick = QStringLiteral("g%1").arg(i);
		gift.html = gift.nick;
		dlg.AddGift(gift);
	}
	// The gift page is found by its type inside the audience panel. That panel is still hidden, so
	// the scroll has to work on a page nobody sees.
	auto *gifts = dlg.Audience()->findChild<UsersInfosWgtChild::GiftWgt *>();
	ASSERT_TRUE(gifts);
	QListView *view = gifts->findChild<QListView *>();
	ASSERT_TRUE(view);
	ASSERT_EQ(view->model()->rowCount(), 4);
	dlg.ScrollToBottom();
	EXPECT_EQ(view->currentIndex().row(), 3);
	dlg.ClearGifts();
	EXPECT_EQ(view->model()->rowCount(), 0);
}

TEST(FloatingChat, SendsAsTypedAndShowsTheNoticeOverTheInput)
{
	QWidget anchor;
	anchor.resize(400, 300);
	Toast::get_instance().UpdateParent(&anchor);
	SuspensionInteractiveDlg dlg;
	// The window reads the time through this variable, so the 500 ms rule is tested by setting it,
	// without waiting.
	uint32_t now = 10000;
	dlg.SetTickSource([&]() { return now; });
	QSignalSpy sent(&dlg, &SuspensionInteractiveDlg::signal_send_msg);
	/* The notice stays on the offscreen screen (800x600). */
	dlg.move(100, 0);
	dlg.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

	// A line is refused when it is empty, longer than 40 characters, or the same as the last one
	// too soon. The 40 letters go out at 11000, the very moment of the send before them, because
	// the text differs; the 41 letters come 9 seconds later, so only their length can stop them.
	const struct {
		QString text;
		uint32_t at;
		bool sends;
	} presses[] = {
	    {"", 10000, false},
	    {"<b>hi</b>", 10000, true},
	    {"<b>hi</b>", 10400, false}, /* the same text within 500 ms */
	    {"<b>hi</b>", 11000, true},
	    {QString(40, 'a'), 11000, true},
	    {QString(41, 'a'), 20000, false},
	};
	int expected = 0;
	for (const auto &p : presses) {
		now = p.at;
		dlg.InputLine()->setText(p.text);
		QTest::keyClick(dlg.InputLine(), Qt::Key_Return);
		expected += p.sends;
		// Stops at the first wrong count, since each later row is judged against the sends before
		// it.
		ASSERT_EQ(sent.count(), expected) << p.text.toStdString();
		if (p.sends) {
			EXPECT_TRUE(sent.last().at(0).toBool());
			// The markup must arrive as typed, neither escaped nor stripped.
			EXPECT_EQ(sent.last().at(1).toString(), p.text);
		}
		// The input keeps its text whether the line was sent or refused; emptying it is left to
		// CleanInputText.
		EXPECT_EQ(dlg.InputLine()->text(), p.text);
	}

	/* Where the notice was placed, before its label's final layout may grow it. */
	ToastDlg *toast = Toast::get_instance().Dialog();
	ASSERT_TRUE(toast);
	QWidget *input = Child(dlg, "input_wgt_content");
	const QPoint top = input->mapToGlobal(QPoint(input->width() / 2, 0));
	// QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge that
	// should meet the top of the input.
	EXPECT_LE(std::abs(toast->geometry().bottom() + 1 - top.y()), 2);
	EXPECT_LE(std::abs(toast->geometry().center().x() - top.x()), 1);
	QTest::qWait(50);
	EXPECT_TRUE(toast->isVisible());
	// The notice may use any of its labels for the text, so all are searched.
	bool saysIt = false;
	for (QLabel *label : toast->findChildren<QLabel *>())
		saysIt |= label->text().contains(QString::fromUtf8("不能超过40个字符"));
	EXPECT_TRUE(saysIt);
	toast->hide();
	// The toast is a singleton and outlives this test, while its anchor is destroyed on return, so
	// the parent is cleared first.
	Toast::get_instance().UpdateParent(nullptr);
}

TEST(FloatingChat, HideButtonHidesEmitsAndClearsTheShownProperty)
{
	SuspensionInteractiveDlg dlg;
	QSignalSpy hidden(&dlg, &SuspensionInteractiveDlg::signal_hide_btn_clicked);
	dlg.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
	// The property sits on the application object, where it can be read without a pointer to the
	// window.
	EXPECT_TRUE(qApp->property("suspension-interactive-dlg-show").toBool());
	EXPECT_TRUE(dlg.LockButton()->isVisible());
	/* Laid out: the chat list's width is the width the rich text is built for. */
	EXPECT_EQ(dlg.ChatViewWidth(), std::max(300, dlg.ListView()->width()));
	Child<QPushButton>(dlg, "hide_btn")->click();
	EXPECT_FALSE(dlg.isVisible());
	EXPECT_EQ(hidden.count(), 1);
	EXPECT_FALSE(qApp->property("suspension-interactive-dlg-show").toBool());
	EXPECT_FALSE(dlg.LockButton()->isVisible());
}

TEST(FloatingChat, TheWidthAndFontSizeAreReadFromAnotherThread)
{
	SuspensionInteractiveDlg dlg;
	dlg.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
	Child<QRadioButton>(dlg, "radioButton_very_big")->click();
	// The list must be wider than the 300 px floor. In a narrow window the floor would be returned
	// either way and a width that was never updated would pass.
	dlg.resize(700, 620);
	QTest::qWait(20);
	// Read here because widgets may be used on the interface thread only; the other thread calls
	// just the two getters.
	const int laidOut = dlg.ListView()->width();
	int width = 0, points = 0;
	std::thread pump([&]() {
		width = dlg.ChatViewWidth();
		points = dlg.FontSize();
	});
	// The join orders the thread's writes before the reads below, so plain ints are enough.
	pump.join();
	EXPECT_EQ(width, std::max(300, laidOut));
	EXPECT_GT(width, 300);
	EXPECT_EQ(points, 20);
}

TEST(FloatingChat, TheSeamAnswersThroughTheWindow)
{
	InstallFloatingChat();
	RoomPanelsSeam &seam = RoomPanelsSeamSlot::Get();
	QWidget *made = seam.CreateSuspensionInteractiveDlg(nullptr);
	// The seam hands out a plain QWidget, so the cast also proves which class it made.
	auto *dlg = qobject_cast<SuspensionInteractiveDlg *>(made);
	ASSERT_TRUE(dlg);
	// Made without a parent, the window belongs to this test, which deletes it at the end.
	EXPECT_FALSE(dlg->parentWidget());
	EXPECT_FALSE(dlg->isVisible());
	seam.FloatAppendMessage(made, LineFor(*dlg, "hi"));
	EXPECT_EQ(dlg->Model()->rowCount(), 1);
	seam.FloatSetAtTA(made, "Ann");
	EXPECT_EQ(dlg->InputLine()->text(), "@Ann ");
	seam.FloatSetStarNum(made, "0");
	EXPECT_EQ(Child<QPushButton>(*dlg, "star_num_show_btn")->text(),
		  QString::fromUtf8("星光: 0"));
	EXPECT_EQ(seam.FloatChatViewWidth(made), 300);
	EXPECT_EQ(seam.FloatFontSize(made), 15);
	// A row and the "@Ann " prefix are still there from the calls above, so both clearings have
	// something to remove.
	seam.FloatClearMessages(made);
	seam.FloatCleanInputText(made);
	EXPECT_EQ(dlg->Model()->rowCount(), 0);
	EXPECT_TRUE(dlg->InputLine()->text().isEmpty());

	/* A widget that is not the floating chat is left alone. */
	QWidget other;
	seam.FloatAppendMessage(&other, LineFor(*dlg, "x"));
	// For a foreign widget the getters answer the same 300 and 15 that a fresh window gives, so a
	// line can still be built.
	EXPECT_EQ(seam.FloatChatViewWidth(&other), 300);
	EXPECT_EQ(seam.FloatFontSize(&other), 15);
	/* The rest of the room panels still answer. */
	QWidget *chat = seam.CreateChatWgt(nullptr);
	EXPECT_TRUE(chat);
	delete chat;
	delete made;
	// The slot is global, so the installed seam is taken out again for the tests that follow.
	RoomPanelsSeamSlot::Install(nullptr);
}
