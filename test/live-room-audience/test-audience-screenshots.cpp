/* Screenshots on the program's own Xvfb of both audience lists filled from the stand-in's
 * fixture lists (heads, badge icons, wealth levels, CJK nicknames) and of the user card,
 * kept under the build's artifacts; each is checked for the parts it must show. */
#include "audience-test-service.h"
#include "user-card-dlg.h"
#include "users-infos-engine.h"
#include "users-infos-wgt.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace audiencetest;

namespace
{

QImage Shot(QWidget &widget, const char *name)
{
	const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	EXPECT_TRUE(image.save(QStringLiteral(TAVI_ARTIFACT_DIR "/%1").arg(name)));
	return image;
}

/* Pixels of rect close to colour (scaled pictures blend at their edges). */
int CountNear(const QImage &image, const QRect &rect, QColor colour)
{
	int n = 0;
	for (int y = rect.top(); y <= rect.bottom(); y++)
		for (int x = rect.left(); x <= rect.right(); x++) {
			// The three channel differences are added up: (250, 10, 10) is 25 away from pure red
			// and counts, (240, 10, 10) is 35 away and does not.
			const QColor c = image.pixelColor(x, y);
			n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
				 std::abs(c.blue() - colour.blue()) <
			     30;
		}
	return n;
}

} // namespace

TEST(AudienceScreenshots, BothListsAndTheCard)
{
	ASSERT_TRUE(service().reset());
	sign_in();
	// Red heads belong to the online list and blue ones to the contribution list, so a head's
	// colour also tells which list was drawn.
	for (int i = 0; i < 6; i++) {
		put_picture("/avatar/u" + std::to_string(i) + ".jpg", png(QSize(64, 64), Qt::red));
		put_picture("/avatar/r" + std::to_string(i) + ".jpg", png(QSize(64, 64), Qt::blue));
	}
	put_picture("/icons/badge0.png", png(QSize(40, 28), Qt::green));
	put_picture("/icons/badge1.png", png(QSize(40, 28), Qt::yellow));
	ASSERT_TRUE(set_audience(6, 6, 2));

	UsersInfosWgt panel;
	panel.move(40, 40);
	panel.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
	panel.findChild<QPushButton *>("online_btn")->click();
	ASSERT_TRUE(wait_until([&] { return panel.OnlineView()->model()->rowCount() == 6; }));
	pump(100);
	const QImage online = Shot(panel, "audience-online.png");
	/* First row: under the title (36 + 1) and the page margin (10). */
	const QPoint row(10, 47);
	// A circle 32 pixels wide covers about 800 of the square's 1024 pixels, so a limit of 500
	// leaves room for blended edges.
	EXPECT_GT(CountNear(online, QRect(row + QPoint(4, 4), QSize(32, 32)), Qt::red), 500)
	    << "the round head";
	// The 40 x 28 badge is looked for at half its size, 20 x 14 or 280 pixels; the second one
	// starts 25 pixels further right.
	EXPECT_GT(CountNear(online, QRect(row + QPoint(65, 23), QSize(20, 14)), Qt::green), 200)
	    << "the first badge";
	EXPECT_GT(CountNear(online, QRect(row + QPoint(90, 23), QSize(20, 14)), Qt::yellow), 200)
	    << "the second badge";

	panel.findChild<QPushButton *>("contribution_btn")->click();
	ASSERT_TRUE(wait_until([&] { return panel.ContributionView()->model()->rowCount() == 6; }));
	pump(100);
	const QImage rank = Shot(panel, "audience-contribution.png");
	EXPECT_GT(CountNear(rank, QRect(row + QPoint(5, 4), QSize(32, 32)), Qt::blue), 500);
	UsersInfos::Engine::get_instance().SetCurrentPage(2);

	put_picture("/avatar/card1.jpg", png(QSize(64, 64), Qt::red));
	put_picture("/levels/l0.png", png(QSize(89, 37), QColor(0x80, 0x40, 0xc0)));
	PK_CardV2 card;
	card.taviid = "card1";
	card.nick = "观众小明";
	card.photo = image_url("/avatar/card1.jpg");
	card.sex = "M";
	card.age = 24;
	card.city = "北京";
	card.distance = "3km";
	card.fansCount = 120;
	card.svip = {0, 1, 5};
	for (int i = 0; i < 2; i++) {
		PK_CardLevel level;
		level.title = i ? "财富" : "魅力";
		level.sub_title = std::to_string(10 + i);
		level.card_img = image_url("/levels/l0.png");
		card.levels.push_back(level);
	}
	// While this property is true the card opens without being modal.
	qApp->setProperty("suspension-interactive-dlg-show", true);
	UserCardDlgIns::get_instance().ShowCard(card);
	UserCardDlg *dlg = UserCardDlgIns::get_instance().Dialog();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
	QPushButton *head = dlg->findChild<QPushButton *>("btn_tou_xiang");
	ASSERT_TRUE(wait_until([&] { return !head->icon().isNull(); }));
	// The size is tested first so that index 1 exists when its pixmap is read; both levels share
	// one picture.
	ASSERT_TRUE(wait_until([&] {
		return dlg->Levels().size() == 2 &&
		       !dlg->Levels()[1]->pixmap(Qt::ReturnByValue).isNull();
	}));
	pump(100);
	const QImage shot = Shot(*dlg, "user-card.png");
	EXPECT_GT(CountNear(shot, QRect(10 + 124 + 16, 10 + 30 + 16, 40, 40), Qt::red), 1000)
	    << "the head";
	EXPECT_GT(CountNear(shot, QRect(10 + 20, 10 + 177, 280, 37), QColor(0x80, 0x40, 0xc0)),
		  1000)
	    << "the level badges";
	dlg->hide();
	qApp->setProperty("suspension-interactive-dlg-show", QVariant());
}
