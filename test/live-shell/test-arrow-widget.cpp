/* The arrow popup: pointer and body read from screenshots for each kind, the margins that
 * SetArrow reserves, the title's style rule and the close button reaching the owner. */
#include "shell-fixture.h"

#include "arrow-widget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QToolButton>

namespace
{

using shelltest::OwnerDouble;

struct Probe {
	QPoint at;
	bool painted;
};

TEST(ArrowWidget, PointerAndBodyOfEachKind)
{
	struct Case {
		const char *name;
		bool set; /* false: the defaults, SetArrow never called */
		int kind, offset, a, b;
		QMargins margins;
		std::vector<Probe> probes;
	};
	const Case cases[] = {
	    {"default left pointer",
	     false,
	     0,
	     50,
	     15,
	     10,
	     QMargins(0, 0, 0, 0),
	     {{{9, 53}, true},    /* near the tip (8, 55) */
	      {{12, 46}, false},  /* pointer over the body's first 3 px: odd-even leaves it */
	      {{11, 120}, true},  /* body from x = 10 */
	      {{5, 50}, false},   /* left of the body, outside the pointer */
	      {{9, 44}, false}}}, /* the pointer sits between y = 43 and 54 */
	    {"top pointer",
	     true,
	     2,
	     185,
	     10,
	     10,
	     QMargins(0, 10, 0, 0),
	     {{{190, 2}, true}, /* near the tip (190, 0) */
	      {{187, 8}, true}, /* the base runs from x = 185 to 195 at y = 10 */
	      {{180, 5}, false},
	      {{200, 5}, false},
	      {{50, 12}, true}, /* the body starts at y = 10 */
	      {{50, 5}, false}}},
	    {"right pointer",
	     true,
	     1,
	     60,
	     10,
	     10,
	     QMargins(0, 0, 10, 0),
	     {{{291, 60}, true}, /* tip (295, 60), base on x = 290 from y = 55 to 65 */
	      {{293, 52}, false},
	      {{285, 150}, true}, /* the body is 10 px narrower */
	      {{293, 150}, false}}},
	    {"bottom pointer",
	     true,
	     3,
	     100,
	     20,
	     10,
	     QMargins(0, 0, 0, 0),
	     {{{110, 195}, true}, /* triangle (100, 190), (110, 200), (120, 190) */
	      {{97, 195}, false},
	      {{50, 185}, true}, /* the body ends at y = 190 */
	      {{50, 195}, false}}},
	    {"unknown kind",
	     true,
	     7,
	     50,
	     15,
	     10,
	     QMargins(0, 0, 0, 0),
	     {{{150, 100}, false}, {{9, 53}, false}, {{11, 120}, false}}},
	};
	OwnerDouble owner;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ArrowWidget popup(&owner);
		popup.resize(300, 200);
		if (c.set)
			popup.SetArrow(c.kind, c.offset, c.a, c.b);
		EXPECT_EQ(popup.layout()->contentsMargins(), c.margins);
		const QImage shot = popup.grab().toImage();
		for (const Probe &p : c.probes) {
			const QRgb pixel = shot.pixel(p.at);
			EXPECT_EQ(qAlpha(pixel) == 255, p.painted) << p.at.x() << "," << p.at.y();
			EXPECT_EQ(qAlpha(pixel) == 0, !p.painted) << p.at.x() << "," << p.at.y();
			if (p.painted) {
				EXPECT_EQ(QColor(pixel), QColor(34, 34, 34));
			}
		}
	}
}

TEST(ArrowWidget, WindowFlagsTitleAndClose)
{
	OwnerDouble owner;
	ArrowWidget popup(&owner);
	EXPECT_TRUE(popup.windowFlags() & Qt::Tool);
	EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
	EXPECT_TRUE(popup.testAttribute(Qt::WA_TranslucentBackground));

	QLabel *title = popup.findChild<CArrowTitleBar *>()->findChild<QLabel *>();
	popup.SetTitle(QString::fromUtf8("连麦用户"), "color:#ffffff;");
	EXPECT_EQ(title->text(), QString::fromUtf8("连麦用户"));
	EXPECT_EQ(title->styleSheet(), "color:#ffffff;");
	popup.SetTitle(QString::fromUtf8("素材"), "");
	EXPECT_EQ(title->text(), QString::fromUtf8("素材"));
	EXPECT_EQ(title->styleSheet(), "color:#ffffff;");

	/* A kind without margins of its own leaves those set before. */
	popup.SetArrow(2, 10, 12, 10);
	popup.SetArrow(3, 10, 12, 10);
	EXPECT_EQ(popup.layout()->contentsMargins(), QMargins(0, 12, 0, 0));
	popup.SetArrow(0, 10, 12, 10);
	EXPECT_EQ(popup.layout()->contentsMargins(), QMargins(0, 0, 0, 0));

	auto *content = new QLabel("content");
	popup.AddWidget(content);
	EXPECT_EQ(popup.layout()->indexOf(content), 1);

	popup.resize(200, 120);
	popup.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
	QToolButton *close = popup.findChild<CArrowTitleBar *>()->findChild<QToolButton *>();
	EXPECT_FALSE(close->icon().isNull());
	QTest::mouseClick(close, Qt::LeftButton);
	ASSERT_EQ(owner.closed.size(), 1u);
	EXPECT_EQ(owner.closed[0], &popup);
	EXPECT_TRUE(popup.isVisible()) << "the popup closed itself";
}

} // namespace
