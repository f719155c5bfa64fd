/* The splash window: calls before creation, a second creation, a missing picture, input
 * that must not close it, and its end on the main window. */
#include "application-dir.h"
#include "pre-main-frame.h"
#include "splash.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QtTest/QTest>

namespace
{

PreMainFrame &Frame()
{
	return Singleton<PreMainFrame>::get_instance();
}

Splash *Current()
{
	for (QWidget *w : QApplication::topLevelWidgets())
		if (auto *s = dynamic_cast<Splash *>(w))
			return s;
	return nullptr;
}

/* Lets deleteLater run. */
void Flush()
{
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	QCoreApplication::processEvents();
}

} // namespace

TEST(SplashTest, LifeFromCreationToTheMainWindow)
{
	/* Nothing before CreateSplash. */
	EXPECT_EQ(Frame().ShowSplash(), -1);
	EXPECT_EQ(Frame().FinishSplash(nullptr), -1);
	EXPECT_EQ(Current(), nullptr);

	/* No picture in this folder: an empty splash, start-up goes on. */
	SetLiveApplicationDir("/nonexistent-run-tree");
	Frame().CreateSplash();
	QPointer<Splash> first = Current();
	ASSERT_TRUE(first);
	EXPECT_TRUE(first->pixmap().isNull());
	Frame().CreateSplash();
	EXPECT_EQ(QApplication::topLevelWidgets().count(first.data()), 1);
	int splashes = 0;
	for (QWidget *w : QApplication::topLevelWidgets())
		splashes += dynamic_cast<Splash *>(w) != nullptr;
	EXPECT_EQ(splashes, 1);

	EXPECT_EQ(Frame().ShowSplash(), 0);
	EXPECT_TRUE(first->isVisible());
	EXPECT_EQ(first->cursor().shape(), Qt::ArrowCursor);

	/* Clicks and keys reach nothing; the splash stays. */
	const QPoint at(2, 2);
	QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton,
			  Qt::NoModifier);
	QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton,
			    Qt::NoModifier);
	QMouseEvent dbl(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton,
			Qt::NoModifier);
	QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
	QKeyEvent key_up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
	for (QEvent *e : std::vector<QEvent *>{&press, &release, &dbl, &key, &key_up}) {
		EXPECT_TRUE(first->eventFilter(first, e)) << e->type();
		QApplication::sendEvent(first, e);
		QApplication::processEvents();
		EXPECT_TRUE(first && first->isVisible()) << e->type();
	}
	QEvent show(QEvent::Show);
	EXPECT_FALSE(first->eventFilter(first, &show));

	/* Ended on a main window: closed once it shows, then deleted and forgotten. */
	QWidget main_window;
	main_window.resize(200, 100);
	main_window.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_window));
	EXPECT_EQ(Frame().FinishSplash(&main_window), 0);
	Flush();
	EXPECT_FALSE(first);
	EXPECT_EQ(Frame().ShowSplash(), -1);
	EXPECT_EQ(Frame().FinishSplash(&main_window), -1);
	SetLiveApplicationDir("");
}

TEST(SplashTest, ShowsTheRunTreesPicture)
{
	SetLiveApplicationDir(TAVI_SPLASH_RUN_TREE);
	Frame().CreateSplash();
	Splash *s = Current();
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->pixmap().size(), QSize(480, 270));
	EXPECT_EQ(Frame().FinishSplash(nullptr), 0);
	Flush();
	SetLiveApplicationDir("");
}
