/* The widget harness on the offscreen platform: the font substitutes, answering a modal
 * dialog, and the window helpers that change a shown window in place. */
#include "platform-helpers.h"
#include "widget-test.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>
#include <QWidget>

// Checks the font substitutes and the modal answer offscreen, then two window helpers on real
// widgets. The modal test registers its answer before exec blocks, and the click made in that
// answer is what ends exec. The topmost test compares flags, native handle, visibility and
// geometry after each switch. Both helpers are also called with a null window.
TEST(WidgetHarness, RunsOffscreenWithTheFontSubstitutes)
{
	EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
	EXPECT_TRUE(widgettest::xvfb_display().empty());
	struct Case {
		const char *family, *resolved;
	} cases[] = {
	    {"Microsoft YaHei", "Noto Sans CJK SC"},
	    {"Microsoft YaHei UI", "Noto Sans CJK SC"},
	    {"微软雅黑", "Noto Sans CJK SC"},
	    {"consolas", "DejaVu Sans Mono"},
	};
	for (const Case &c : cases) {
		QFont font(QString::fromUtf8(c.family));
		EXPECT_EQ(QFontInfo(font).family(), c.resolved) << c.family;
	}
}

TEST(WidgetHarness, AnswersTheNextModalDialog)
{
	QMessageBox box(QMessageBox::Question, QString::fromUtf8("提示"), "Delete the scene?",
			QMessageBox::Yes | QMessageBox::No);
	QString seen_title;
	widgettest::answer_next_modal([&seen_title](QWidget *modal) {
		auto *message = qobject_cast<QMessageBox *>(modal);
		// A failed assertion leaves only this lambda, not the test, and then no button is clicked.
		ASSERT_NE(message, nullptr);
		seen_title = message->windowTitle();
		message->button(QMessageBox::Yes)->click();
	});
	EXPECT_EQ(box.exec(), QMessageBox::Yes);
	EXPECT_EQ(seen_title, QString::fromUtf8("提示"));
}

TEST(WindowHelpers, TopmostChangesAShownWindowInPlace)
{
	QWidget window;
	window.setGeometry(40, 50, 300, 200);
	window.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
	const QRect before = window.geometry();
	QWindow *native = window.windowHandle();

	// The sequence covers switching on, off and on again. An unchanged native handle shows that
	// the window was not recreated, and the visibility check matters because a plain
	// setWindowFlags hides a shown widget.
	for (bool topmost : {true, false, true}) {
		SetWindowTopmost(&window, topmost);
		EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), topmost);
		EXPECT_EQ(native->flags().testFlag(Qt::WindowStaysOnTopHint), topmost);
		EXPECT_EQ(window.windowHandle(), native);
		EXPECT_TRUE(window.isVisible());
		EXPECT_EQ(window.geometry(), before);
	}

	// A window that was never shown takes the flag but must stay hidden.
	QWidget hidden;
	SetWindowTopmost(&hidden, true);
	EXPECT_TRUE(hidden.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
	EXPECT_FALSE(hidden.isVisible());
	SetWindowTopmost(nullptr, true);
}

TEST(WindowHelpers, FileDropIsAccepted)
{
	QWidget window;
	EXPECT_FALSE(window.acceptDrops());
	EnableWindowFileDrop(&window);
	EXPECT_TRUE(window.acceptDrops());
	EnableWindowFileDrop(nullptr);
}
