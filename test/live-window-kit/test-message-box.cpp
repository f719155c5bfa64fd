/* TAVIMessageBox: sizes by the layout rules, wrapping, results of buttons, closing and
 * count-downs, the light form's locked button, log lines and the owner hook. */
#include "tavi-message-box.h"
#include "widget-test.h"
#include "window-kit-fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>

namespace
{

// Runs real modal boxes and answers them from inside. Exec blocks in its own event loop, so a test
// first registers a callback with answer_next_modal or starts a polling Watcher. That code reads
// sizes and texts while the box is up and then ends it by a click or a close, unless a count-down
// ends it. Most checks follow once Exec has returned, on values copied to locals. The time scale,
// the owner hook and the captured log are shared by the process, so tests set them and put the
// first two back.
QPushButton *button(QWidget *box, const QString &text)
{
	for (QPushButton *b : box->findChildren<QPushButton *>())
		if (b->text() == text)
			return b;
	return nullptr;
}

/* Calls look every few ms while the next modal box runs; returns when stopped. */
struct Watcher {
	QTimer timer;
	// The lambda holds references to the test's locals, so a Watcher has to be declared after
	// them; it is then destroyed first, and its timer with it, which ends the polling.
	Watcher(std::function<void()> look)
	{
		QObject::connect(&timer, &QTimer::timeout, look);
		// With a scale of 0.1 a counted second lasts about 100 ms, so a 2 ms poll sees each text
		// many times over.
		timer.start(2);
	}
};

class MessageBoxTest : public ::testing::Test
{
      protected:
	void SetUp() override { kittest::start_log_capture(); }
	// The scale outlives the test object; without this reset a sped-up test would also change the
	// timing of the tests after it.
	void TearDown() override { SetWindowKitTimeScale(1.0); }
};

} // namespace

TEST_F(MessageBoxTest, SizesFollowTheLayoutRules)
{
	/* Without buttons the row is hidden and the box is 56 px shorter. */
	TAVIMessageBox none(nullptr, true);
	QSize none_size;
	int content_height = 0;
	bool row_hidden = false;
	widgettest::answer_next_modal([&](QWidget *modal) {
		none_size = modal->size();
		// The label's height depends on the installed font, so it is measured here and used in the
		// expected box height below.
		content_height = modal->findChild<QLabel *>("content_lb")->height();
		// The button row is found by position, as the last direct child of the content label's
		// parent. A widget added after it there would be checked in its place.
		row_hidden = modal->findChild<QLabel *>("content_lb")
				 ->parentWidget()
				 ->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)
				 .last()
				 ->isHidden();
		modal->close();
	});
	EXPECT_EQ(none.Exec(QString::fromUtf8("提示"), QString::fromUtf8("短")), 0);
	EXPECT_GT(content_height, 0);
	// Width is 140 of content plus 60. The height adds 70 to the title's 20 and the content, where
	// a box with buttons adds 126.
	EXPECT_EQ(none_size, QSize(200, 20 + content_height + 70));
	EXPECT_TRUE(row_hidden);
	struct Case {
		int buttons;
		// Box widths follow as 140 + 60 = 200, 206 + 60 = 266 and 312 + 60 = 372.
		int content_width;
	} cases[] = {{1, 140}, {2, 206}, {3, 312}};
	for (const Case &c : cases) {
		TAVIMessageBox box(nullptr, true);
		for (int i = 0; i < c.buttons; i++)
			box.AddButton(QString("b%1").arg(i), i == 0);
		/* Title 20 px, no content yet, the button row 36 px below it. */
		EXPECT_EQ(box.size(), QSize(c.content_width + 60, 20 + 126)) << c.buttons;
		QWidget *row = box.findChild<QPushButton *>()->parentWidget();
		EXPECT_EQ(row->geometry(), QRect(20, 70, c.content_width, 36));
		EXPECT_TRUE(box.property("bw_shadow_on").toBool());
		// The last two numbers are a width and a height, not a corner: a box 200 wide and 146 high
		// gives an area of 190 by 146 starting at (10, 10).
		EXPECT_EQ(box.property("bw-move-event-recv-area").toRect(),
			  QRect(10, 10, box.width() - 10, box.height()));
	}
}

TEST_F(MessageBoxTest, ShortContentIsOneCentredLineAndLongChineseTextBreaksAtTheLabelWidth)
{
	struct Case {
		QString content;
		bool one_line;
	} cases[] = {
	    {QString::fromUtf8("确认结束直播吗？"), true},
	    {QString::fromUtf8(
		 "当前网络连接不稳定，推流已经中断，请检查网络后选择结束直播或者尝试重连，"
		 "重连期间观众将看到等待画面。"),
	     false},
	};
	for (const Case &c : cases) {
		TAVIMessageBox box(nullptr, true);
		box.AddButton(QString::fromUtf8("确定"), true);
		QSize size;
		QString shown;
		Qt::Alignment alignment;
		int label_height = 0, widest = 0, lines = 0;
		widgettest::answer_next_modal([&](QWidget *modal) {
			auto *label = modal->findChild<QLabel *>("content_lb");
			size = modal->size();
			shown = label->text();
			alignment = label->alignment();
			label_height = label->height();
			QFontMetrics metrics(label->font());
			for (const QString &line : shown.split('\n')) {
				widest = std::max(widest, metrics.horizontalAdvance(line));
				lines++;
			}
			// Line breaks are real '\n' characters put into the label's text, and each line takes
			// the font's height plus 2 px.
			EXPECT_EQ(label_height, lines * (metrics.height() + 2));
			button(modal, QString::fromUtf8("确定"))->click();
		});
		EXPECT_EQ(box.Exec(QString::fromUtf8("提示"), c.content), 0);
		QString joined = shown;
		// With the breaks removed the text must equal the input, so wrapping may neither drop nor
		// add any other character.
		EXPECT_EQ(joined.remove('\n'), c.content);
		EXPECT_LE(widest, 140);
		EXPECT_EQ(size, QSize(200, 20 + label_height + 126));
		if (c.one_line) {
			EXPECT_EQ(lines, 1);
			EXPECT_EQ(alignment, Qt::AlignCenter);
		} else {
			// The exact number of lines depends on the font, so just a lower bound is checked.
			EXPECT_GE(lines, 3);
			EXPECT_EQ(alignment, Qt::AlignLeft | Qt::AlignTop);
		}
	}
	ASSERT_FALSE(kittest::log_lines().empty());
	EXPECT_EQ(kittest::log_lines().back().first, 250);
	EXPECT_EQ(kittest::log_lines().back().second,
		  "TAVIMessageBox::Exec:提示, " + cases[1].content.toStdString());
}

TEST_F(MessageBoxTest, ResultIsThePressedIndexAndZeroWhenClosed)
{
	// The index follows the order of the AddButton calls: 取消 is 0 and 确认 is 1. Closing also gives
	// 0, so a caller can't tell it from the first button.
	struct Case {
		const char *action;
		int expected;
	} cases[] = {{"确认", 1}, {"取消", 0}, {"close", 0}};
	for (const Case &c : cases) {
		TAVIMessageBox box(nullptr, true);
		box.AddButton(QString::fromUtf8("取消"), false);
		box.AddButton(QString::fromUtf8("确认"), true);
		widgettest::answer_next_modal([&](QWidget *modal) {
			if (std::string(c.action) == "close")
				modal->close();
			else
				button(modal, QString::fromUtf8(c.action))->click();
		});
		// With a single argument the text is the content, and the title falls back to 提示, as the
		// log line below shows.
		EXPECT_EQ(box.Exec(QString::fromUtf8("结束直播？")), c.expected) << c.action;
		EXPECT_FALSE(box.isVisible());
	}
	EXPECT_EQ(kittest::log_lines().back().second, "TAVIMessageBox::Exec:提示, 结束直播？");
}

TEST_F(MessageBoxTest, TitleCountDownShowsEachSecondAndEndsWithTheTimeoutResult)
{
	SetWindowKitTimeScale(0.1);
	// The first case leaves the timeout result to its default, which gives 0; the second gets its
	// 1 back; the third passes -4 and gets 0.
	struct Case {
		int seconds, timeout_result, expected;
		bool with_result;
	} cases[] = {{5, 0, 0, false}, {5, 1, 1, true}, {3, -4, 0, true}};
	for (const Case &c : cases) {
		TAVIMessageBox box(nullptr, true);
		box.AddButton(QString::fromUtf8("结束直播"), true);
		box.AddButton(QString::fromUtf8("尝试重连"), false);
		QStringList titles;
		// Titles are recorded only while the box is visible and only when they change, so each
		// second appears once in the list.
		Watcher watch([&]() {
			QString t = box.findChild<QLabel *>("title_lb")->text();
			if (box.isVisible() && (titles.isEmpty() || titles.back() != t))
				titles << t;
		});
		int result = c.with_result ? box.Exec(QString::fromUtf8("提示"), "x", c.seconds,
						      c.timeout_result)
					   : box.Exec(QString::fromUtf8("提示"), "x", c.seconds);
		EXPECT_EQ(result, c.expected);
		QStringList expected;
		// For 5 seconds the list runs from 5s down to 1s, with no 0s and no bare title at the end.
		for (int s = c.seconds; s >= 1; s--)
			expected << QString::fromUtf8("提示(%1s)").arg(s);
		EXPECT_EQ(titles, expected);
	}
}

TEST_F(MessageBoxTest, LightFormLocksItsButtonUntilTheCountDownEnds)
{
	SetWindowKitTimeScale(0.1);
	TAVIMessageBox box(nullptr, false);
	box.AddButton(QString::fromUtf8("我知道了"), false);
	QStringList texts;
	bool enabled_while_counting = false;
	Watcher watch([&]() {
		QPushButton *b = box.findChild<QPushButton *>();
		if (!box.isVisible())
			return;
		if (texts.isEmpty() || texts.back() != b->text())
			texts << b->text();
		if (b->text() != QString::fromUtf8("我知道了")) {
			// The flag collects over all polls, so a single moment with the button enabled during
			// the count is enough to fail the test.
			enabled_while_counting |= b->isEnabled();
			return;
		}
		// This click is what ends the box: the end of the count only unlocks the button, and Exec
		// keeps running until it is pressed.
		if (b->isEnabled())
			b->click();
	});
	EXPECT_EQ(box.ExecHideStar(QString::fromUtf8("提示"), QString::fromUtf8("直播已结束"), 5),
		  0);
	QStringList expected;
	for (int s = 5; s >= 1; s--)
		expected << QString::fromUtf8("我知道了(%1s)").arg(s);
	expected << QString::fromUtf8("我知道了");
	EXPECT_EQ(texts, expected);
	EXPECT_FALSE(enabled_while_counting);
	QPushButton *b = box.findChild<QPushButton *>();
	EXPECT_TRUE(b->styleSheet().contains("#f32a79")) << "the default style once unlocked";
	EXPECT_EQ(box.width(), 188 + 60);
	EXPECT_EQ(kittest::log_lines().back().second,
		  "TAVIMessageBox::ExecHideStar:提示, 直播已结束");
}

// The hook's lambda captures nothing, so the window must be reachable through a variable with
// static storage.
static QWidget *owner_window = nullptr;

TEST_F(MessageBoxTest, ABoxWithoutParentIsOwnedByTheProgramsMainWindow)
{
	{
		TAVIMessageBox box(nullptr, true);
		EXPECT_EQ(box.parentWidget(), nullptr);
	}
	QWidget main_window;
	owner_window = &main_window;
	SetLiveOwnerHook([]() { return owner_window; });
	{
		TAVIMessageBox box(nullptr, true);
		EXPECT_EQ(box.parentWidget(), &main_window);
		// The parent makes the main window the owner, yet the box stays a top-level window and is
		// not embedded in it.
		EXPECT_TRUE(box.isWindow());
		// Declared before the box that has it as parent, so it is destroyed after it. The other
		// way round, the parent would delete a child that lives on the stack.
		QWidget other;
		TAVIMessageBox given(&other, true);
		EXPECT_EQ(given.parentWidget(), &other);
	}
	// The hook must go before main_window does, or a later box without a parent would be given a
	// dangling owner.
	SetLiveOwnerHook(nullptr);
}
