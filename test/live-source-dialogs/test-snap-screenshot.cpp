/* The screen-region selector on the program's own Xvfb desktop (built twice: 1920 x 1080
 * and 3840 x 2160): drawing, a window picked by a click, rejection, the buttons' side, the
 * magnifier's and size label's scale, the magnifier near the edge, the clipboard's crop
 * and the refusal of an empty selection. */
#include "snap-amplifier.h"
#include "snap-rect.h"
#include "snap-screen.h"
#include "snap-screenshot.h"
#include "overlay-mouse.h"
#include "widget-test.h"
#include "time-scale.h"
#include "x11-test-server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <signal.h>
#include <sys/wait.h>

#include <functional>

using namespace overlaymouse;

namespace
{

// Runs the real region selector on an X desktop with simulated mouse input and checks the
// selection, the positions of its helpers and the clipboard. Run opens the single selector
// instance, applies a test's actions inside its modal loop and returns the dialog result; the
// instance lives on until TearDown, so its rectangle can still be read afterwards. ShowWindow puts
// a flat-coloured xclock on the desktop as a target and must come before Run, as it watches the
// desktop through Root until the window is there. Expected numbers follow QRect, where right() and
// bottom() are the last pixel inside.
int DesktopHeight()
{
	return QGuiApplication::primaryScreen()->geometry().height();
}

} // namespace

class Selector : public ::testing::Test
{
      protected:
	void TearDown() override
	{
		// The instance is shared by the process, so it is destroyed here to give the next test a
		// new one without the old selection.
		SnapScreenshot::destroy();
		for (pid_t pid : clocks) {
			kill(pid, SIGTERM);
			// Waiting collects the ended process, so that no clock is left running or as a zombie.
			waitpid(pid, nullptr, 0);
		}
	}
	/* Opens the selector and runs it modally with act applied inside; its result. */
	int Run(const std::function<void(SnapScreenshot *)> &act)
	{
		overlay = SnapScreenshot::Instance();
		EXPECT_TRUE(overlay->isVisible());
		// Registered before exec, which blocks until the selector closes. The final reject matters
		// for the same reason: without it an action that leaves the selector open would hang the
		// test.
		widgettest::answer_next_modal([this, act](QWidget *modal) {
			EXPECT_EQ(modal, overlay);
			act(overlay);
			/* Whatever act left open ends here, unaccepted. */
			if (overlay->isVisible())
				overlay->reject();
		});
		return overlay->exec();
	}
	/* A window of colour at geometry ("WxH+X+Y") (its middle holds the clock's hands),
	 * once the screen shows it at probe. */
	void ShowWindow(const std::string &geometry, const char *colour, const QPoint &probe,
			uint32_t rgb)
	{
		// Background, foreground and hands share one colour, so a moving hand does not alter the
		// picture that the loop below compares.
		const pid_t pid = x11test::spawn({"xclock", "-display", widgettest::xvfb_display(),
						  "-geometry", geometry, "-bg", colour, "-fg",
						  colour, "-hd", colour, "-hl", colour});
		ASSERT_NE(pid, 0);
		// Recorded before the wait, so TearDown ends the process even if the window never shows.
		clocks.push_back(pid);
		/* Shown: the probe has the colour, and the desktop stands still between two
		 * looks (a window still being mapped or drawn on a busy machine does not). */
		QImage last;
		QElapsedTimer waited;
		waited.start();
		while (waited.elapsed() < scaled_ms(20000)) {
			const QImage screen = Root();
			const bool coloured = !screen.isNull() &&
					      (screen.pixel(probe) & 0xFFFFFF) == (rgb & 0xFFFFFF);
			if (coloured && screen == last)
				return;
			// A look without the colour clears the memory, so success takes two equal coloured
			// looks in a row, 50 ms apart. The first can never succeed, as it is compared with a
			// null image.
			last = coloured ? screen : QImage();
			QTest::qWait(50);
		}
		FAIL() << "the window did not show";
	}
	/* The desktop as xwd reads it. */
	static QImage Root()
	{
		// The process id keeps two test programs running at once from writing the same file.
		const std::string path = "/tmp/tavi-snap-" + std::to_string(getpid()) + ".xwd";
		// Stays null if xwd or the loading fails, which ShowWindow treats as not shown yet.
		QImage picture;
		x11test::xwd_image image;
		if (x11test::run({"xwd", "-silent", "-root", "-display", widgettest::xvfb_display(),
				  "-out", path}) == 0 &&
		    image.load(path)) {
			picture = QImage(int(image.width), int(image.height), QImage::Format_RGB32);
			for (uint32_t y = 0; y < image.height; y++) {
				QRgb *row = reinterpret_cast<QRgb *>(picture.scanLine(int(y)));
				const uint32_t *from = &image.pixels[size_t(y) * image.width];
				// Format_RGB32 expects the top byte to be 0xFF, so it is set on each pixel.
				for (uint32_t x = 0; x < image.width; x++)
					row[x] = 0xFF000000 | from[x];
			}
		}
		unlink(path.c_str());
		return picture;
	}

	// Not owned here: SnapScreenshot::destroy() ends the object.
	SnapScreenshot *overlay = nullptr;
	std::vector<pid_t> clocks;
};

TEST_F(Selector, ADragFromItsCornerGivesTheNormalisedRectangle)
{
	QRect label;
	const int result = Run([&](SnapScreenshot *o) {
		// The drag runs left and down, so the rectangle starts at the smaller x: 50 to 100 across
		// and 100 to 300 down, or 50 x 200 from (50, 100).
		Drag(o, QPoint(100, 100), QPoint(50, 300));
		label = o->findChild<SnapRect *>()->geometry();
		DoubleClick(o, QPoint(70, 200));
	});
	EXPECT_EQ(result, QDialog::Accepted);
	EXPECT_EQ(overlay->GetSelectRect(), QRect(50, 100, 50, 200));
	// The label's last pixel row is 98 and the selection starts at 100, which leaves row 99 free.
	EXPECT_EQ(label.bottomLeft(), QPoint(50, 100 - 2)) << "the size label sits just above";
}

TEST_F(Selector, AClickPicksTheWindowUnderTheCursorAndADoubleClickAcceptsIt)
{
	ShowWindow("200x150+300+200", "blue", QPoint(305, 205), 0x0000FF);
	QRect highlighted, picked;
	const int result = Run([&](SnapScreenshot *o) {
		QObject::connect(o, &SnapScreenshot::findChildWind,
				 [&](QRect rect) { highlighted = rect; });
		// The move alone makes the selector report the window; press and release at the same point
		// then pick it without a drag.
		Move(o, QPoint(350, 250));
		Press(o, QPoint(350, 250));
		Release(o, QPoint(350, 250));
		// Read before the double click, to show that the single click already made the selection.
		picked = o->GetSelectRect();
		DoubleClick(o, QPoint(360, 260));
	});
	/* The clock's own window, inside the 1-pixel border of its top-level shell. */
	const QRect clock(301, 201, 200, 150);
	EXPECT_EQ(highlighted, clock);
	EXPECT_EQ(picked, clock);
	EXPECT_EQ(result, QDialog::Accepted);
	EXPECT_EQ(overlay->GetSelectRect(), clock);
}

TEST_F(Selector, EscapeAndARightClickWithNothingDrawnReject)
{
	const std::vector<std::function<void(SnapScreenshot *)>> endings = {
	    [](SnapScreenshot *o) { QTest::keyClick(o, Qt::Key_Escape); },
	    [](SnapScreenshot *o) {
		    Press(o, QPoint(100, 100), Qt::RightButton);
		    Release(o, QPoint(100, 100), Qt::RightButton);
	    },
	    [](SnapScreenshot *o) {
		    Drag(o, QPoint(100, 100), QPoint(300, 300));
		    OverlayButton(o, "取消")->click();
	    },
	};
	for (const auto &ending : endings) {
		// Noted inside the action, because Run rejects a selector left open and would return the
		// same result for an ending that did nothing.
		bool closed_by_ending = false;
		const int result = Run([&](SnapScreenshot *o) {
			ending(o);
			closed_by_ending = !o->isVisible();
		});
		EXPECT_TRUE(closed_by_ending);
		EXPECT_EQ(result, QDialog::Rejected);
	}
}

TEST_F(Selector, ARightClickOnASelectionStartsDrawingAgain)
{
	const int result = Run([&](SnapScreenshot *o) {
		Drag(o, QPoint(100, 100), QPoint(300, 300));
		// The same right click that closes an empty selector only drops the selection here, and
		// the magnifier comes back for the next drag.
		Press(o, QPoint(200, 200), Qt::RightButton);
		Release(o, QPoint(200, 200), Qt::RightButton);
		EXPECT_TRUE(o->isVisible());
		EXPECT_TRUE(o->GetSelectRect().isNull());
		EXPECT_TRUE(o->findChild<SnapAmplifier *>()->isVisible());
		Drag(o, QPoint(400, 400), QPoint(500, 450));
		OverlayButton(o, "确认")->click();
	});
	EXPECT_EQ(result, QDialog::Accepted);
	EXPECT_EQ(overlay->GetSelectRect(), QRect(400, 400, 100, 50));
}

// The last two cases lie close to the switch: with the lower edge 101 pixels above the desktop's
// end the buttons still go below, with 97 they go above.
TEST_F(Selector, ButtonsGoAboveASelectionNearTheBottom)
{
	const int h = DesktopHeight();
	struct Case {
		QPoint from, to;
		bool above;
	} cases[] = {
	    {QPoint(300, 200), QPoint(600, 400), false},
	    {QPoint(300, h - 300), QPoint(600, h - 60), true},
	    {QPoint(300, h - 300), QPoint(600, h - 101), false},
	    {QPoint(300, h - 300), QPoint(600, h - 97), true},
	};
	for (const Case &c : cases) {
		QRect cancel, confirm, selection;
		Run([&](SnapScreenshot *o) {
			Drag(o, c.from, c.to);
			selection = o->GetSelectRect();
			cancel = OverlayButton(o, "取消")->geometry();
			confirm = OverlayButton(o, "确认")->geometry();
		});
		EXPECT_EQ(confirm.size(), QSize(86, 36));
		// For a selection from x 300 to 600, right() is 599. The confirm button covers 513 to 598
		// and cancel starts at 599 - 172 - 10 = 417, so two buttons of 86 pixels have a gap of 10
		// between them.
		EXPECT_EQ(confirm.right(), selection.right() - 1)
		    << "its right edge at the selection's";
		EXPECT_EQ(cancel.left(), selection.right() - 2 * 86 - 10);
		EXPECT_EQ(cancel.top(), confirm.top());
		if (c.above)
			EXPECT_EQ(confirm.bottom(), selection.top() - 1) << c.to.y();
		else
			EXPECT_EQ(confirm.top(), selection.bottom()) << c.to.y();
	}
}

TEST_F(Selector, TheMagnifierAndSizeLabelScaleWithTheDesktop)
{
	const int h = DesktopHeight();
	// The expected sizes are known for these two heights only: 2160 is twice 1080, and each size
	// doubles with it.
	ASSERT_TRUE(h == 1080 || h == 2160);
	QSize magnifier, label;
	QRect cover;
	Run([&](SnapScreenshot *o) {
		magnifier = o->findChild<SnapAmplifier *>()->size();
		label = o->findChild<SnapRect *>()->size();
		cover = o->geometry();
	});
	EXPECT_EQ(cover, QGuiApplication::primaryScreen()->virtualGeometry());
	if (h == 2160) {
		EXPECT_EQ(magnifier, QSize(244, 244));
		EXPECT_EQ(label, QSize(190, 40));
	} else {
		EXPECT_EQ(magnifier, QSize(122, 122));
		EXPECT_EQ(label, QSize(95, 20));
	}
}

TEST_F(Selector, NearTheLeftEdgeTheMagnifierShowsNoPicture)
{
	// Red reaches well past every cursor position below, so a magnifier that shows a picture must
	// show red.
	ShowWindow("400x400+0+0", "red", QPoint(5, 30), 0xFF0000);
	struct Case {
		QPoint cursor;
		bool picture;
	} cases[] = {
	    {QPoint(10, 30), false}, {QPoint(15, 30), false}, {QPoint(16, 30), true},
	    {QPoint(60, 30), true},  {QPoint(60, 11), false},
	};
	for (const Case &c : cases) {
		QImage shown;
		int picture_height = 0;
		Run([&](SnapScreenshot *o) {
			Move(o, c.cursor);
			auto *magnifier = o->findChild<SnapAmplifier *>();
			shown = magnifier->grab().toImage();
			// The picture area takes 90 of 122 parts of the width: 90 pixels at width 122 and 180
			// at 244.
			picture_height = magnifier->width() * 90 / 122;
		});
		/* A point of the picture area off the cross and the frames. */
		const QColor probe = shown.pixelColor(shown.width() / 4, picture_height / 4);
		const bool red = probe.red() > 200 && probe.green() < 60 && probe.blue() < 60;
		EXPECT_EQ(red, c.picture)
		    << c.cursor.x() << "," << c.cursor.y() << " " << probe.name().toStdString();
	}
}

TEST_F(Selector, AcceptingCopiesExactlyTheFrozenPartToTheClipboard)
{
	ShowWindow("200x150+300+200", "#c08040", QPoint(305, 205), 0xC08040);
	// Taken before the selector opens, since it covers the whole desktop afterwards.
	const QImage before = Root();
	const QRect wanted(250, 180, 200, 120); /* the window's corner and the desktop */
	const int result = Run([&](SnapScreenshot *o) {
		Drag(o, wanted.topLeft(), wanted.topLeft() + QPoint(200, 120));
		OverlayButton(o, "确认")->click();
	});
	ASSERT_EQ(result, QDialog::Accepted);
	ASSERT_EQ(overlay->GetSelectRect(), wanted);
	// Converted so that both images have the same pixel layout; the mask below then leaves out the
	// unused top byte.
	const QImage copied =
	    QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
	const QImage expected = before.copy(wanted);
	ASSERT_EQ(copied.size(), expected.size());
	// Differences are counted over all 24000 pixels, so a mismatch gives one failure instead of
	// thousands.
	int differing = 0;
	for (int y = 0; y < expected.height(); y++)
		for (int x = 0; x < expected.width(); x++)
			differing +=
			    (copied.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF);
	EXPECT_EQ(differing, 0);
}

TEST_F(Selector, AnEmptySelectionCannotBeAccepted)
{
	// Without this an image left by an earlier test could be taken for one copied here.
	QApplication::clipboard()->clear();
	bool open_after_double_click = false, open_after_confirm = false;
	QRect selection;
	const int result = Run([&](SnapScreenshot *o) {
		Move(o, QPoint(100, 100));
		Press(o, QPoint(100, 100));
		// The cursor goes 50 pixels away and returns to its start, which makes a drag of no size;
		// a plain click would pick a window instead.
		Move(o, QPoint(150, 150), Qt::LeftButton);
		Move(o, QPoint(100, 100), Qt::LeftButton);
		Release(o, QPoint(100, 100));
		selection = o->GetSelectRect();
		DoubleClick(o, QPoint(100, 100));
		open_after_double_click = o->isVisible();
		OverlayButton(o, "确认")->click();
		open_after_confirm = o->isVisible();
	});
	EXPECT_TRUE(selection.isEmpty());
	EXPECT_TRUE(open_after_double_click);
	EXPECT_TRUE(open_after_confirm);
	// Neither attempt closed the selector, so this result comes from the reject in Run.
	EXPECT_EQ(result, QDialog::Rejected);
	EXPECT_TRUE(QApplication::clipboard()->image().isNull());
}
