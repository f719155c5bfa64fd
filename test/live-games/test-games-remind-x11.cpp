/* The play-together reminders on the program's own Xvfb, which runs no compositor: each
 * is a see-through window whose panel has a drop shadow, and the margin around the panel
 * shows the window below (white here) rather than black, while the panel shows its own
 * dark face. */
#include "compositor-watch.h"
#include "games-remind.h"
#include "widget-test.h"
#include "x11-backdrop.h"
#include "x11-screen-image.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QtTest/QTest>

#include <functional>

TEST(GamesRemindX11, TheMarginAroundEachReminderShowsWhatIsBelowWithoutACompositor)
{
	ASSERT_EQ(QGuiApplication::platformName(), "xcb");
	ASSERT_TRUE(QTest::qWaitFor([] { return !CompositorWatch::Composited(); }, 15000));
	QWidget white;
	ASSERT_TRUE(x11test::show_white_backdrop(white, QRect(0, 0, 700, 600)));

	const struct Case {
		const char *name;
		std::function<void()> run;
	} cases[] = {
	    {"refuse",
	     [] {
		     bool flag = false;
		     CDlgGamesRemind::ExecRefuse(flag, nullptr);
	     }},
	    {"team",
	     [] {
		     bool flag = false;
		     CDlgGamesRemind::ExecTeam("N", flag, nullptr);
	     }},
	    {"refuse reason",
	     [] {
		     bool flag = false;
		     CDlgGamesRemind::ExecRefuseReason(flag, nullptr);
	     }},
	};
	const QRgb white_rgb = 0xFFFFFFu, face = 0x2E2E2Eu;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		QRgb margin = 0, panel = 0;
		bool seen = false;
		widgettest::answer_next_modal([&](QWidget *dialog) {
			dialog->move(100, 100);
			QTest::qWaitForWindowExposed(dialog);
			/* Left of the panel (at 5, 40) and a point of its face left of its texts.
			 */
			const QPoint m = dialog->pos() + QPoint(2, 60),
				     p = dialog->pos() + QPoint(8, dialog->height() - 20);
			seen = QTest::qWaitFor(
			    [&] {
				    x11test::xwd_image shot;
				    if (!x11test::root_pixels(widgettest::xvfb_display(), shot))
					    return false;
				    margin = shot.pixels[m.y() * shot.width + m.x()] & 0xFFFFFFu;
				    panel = shot.pixels[p.y() * shot.width + p.x()] & 0xFFFFFFu;
				    return margin == white_rgb && panel == face;
			    },
			    10000);
			dialog->close();
		});
		c.run();
		EXPECT_TRUE(seen) << std::hex << "margin " << margin << " panel " << panel;
	}
}
