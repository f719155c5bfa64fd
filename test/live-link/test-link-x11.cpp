/* The link panel on a real X server: the id GetCardWinId hands to the co-host pusher is a
 * viewable window inside the top-level window's tree, square with the smaller side of its
 * card; the panel's rounded black at alpha 102 read back from a screenshot. */
#include "link-panel.h"
#include "link-preview.h"
#include "widget-test.h"
#include "x11-test-server.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QtTest/QTest>

#include <cstdio>

TEST(LinkPanelX11, CardWindowIsAViewableSquareInTheTree)
{
	ASSERT_FALSE(widgettest::xvfb_display().empty());
	QWidget top;
	top.setGeometry(40, 40, 300, 420);
	top.setStyleSheet("background-color:rgb(255,255,255);");
	CWndLink panel(&top);
	panel.InitLayout(21);
	panel.setGeometry(0, 0, 300, 420);
	top.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
	QTest::qWait(100);

	const unsigned long long id = panel.GetCardWinId(0, 4001);
	ASSERT_NE(id, 0u);
	EXPECT_EQ(panel.Cards()[0]->UserId(), 4001u);
	EXPECT_EQ(panel.GetCardWinId(2, 1), 0u);
	QTest::qWait(200);

	CWndLinkPreview *card = panel.Cards()[0];
	const int side = std::min(card->width(), card->height());
	const peer::Result info = peer::run(
	    {"xwininfo", "-display", widgettest::xvfb_display(), "-id", std::to_string(id)});
	ASSERT_TRUE(info.ok()) << info.output;
	EXPECT_NE(info.output.find("Map State: IsViewable"), std::string::npos) << info.output;
	EXPECT_NE(info.output.find("Width: " + std::to_string(side) + "\n"), std::string::npos)
	    << info.output;
	EXPECT_NE(info.output.find("Height: " + std::to_string(side) + "\n"), std::string::npos)
	    << info.output;

	char hex[32];
	snprintf(hex, sizeof(hex), "0x%llx", id);
	const peer::Result tree = peer::run({"xwininfo", "-display", widgettest::xvfb_display(),
					     "-id", std::to_string(top.winId()), "-tree"});
	ASSERT_TRUE(tree.ok());
	EXPECT_NE(tree.output.find(hex), std::string::npos) << tree.output;

	/* Black at alpha 102 over white: 255 * (1 - 0.4). */
	x11test::xwd_image shot;
	ASSERT_TRUE(x11test::screenshot_pixels(widgettest::xvfb_display(), top.winId(), shot));
	const uint32_t inside = shot.pixels[(size_t)200 * shot.width + 3];
	EXPECT_NEAR(int(inside >> 16 & 0xff), 153, 3);
	const uint32_t corner = shot.pixels[0];
	EXPECT_GT(int(corner >> 16 & 0xff), 200) << "the corner is rounded off";
}
