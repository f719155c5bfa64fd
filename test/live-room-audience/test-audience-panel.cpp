/* The audience panel and its row painters: the first page and the shared engine page,
 * the rows' parts drawn (scores, units, wealth levels, badge icons), the contribution
 * notices by day and by run (and never one over another), the transparency, and which
 * double-clicks ask for a card and which failures are told. */
#include "audience-card-requests.h"
#include "audience-delegates.h"
#include "audience-test-service.h"
#include "contribute-notice.h"
#include "users-infos-engine.h"
#include "users-infos-wgt.h"
#include "widget-test.h"

#include "config-dirs.h"
#include "tavi-message-box.h"
#include "toast.h"
#include "window-kit-hooks.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace audiencetest;

namespace
{

// An empty score also sets hideScore, which is how the tests below make a row that calls for the
// privacy notice; an empty unit is what calls for the upgrade notice.
ContributionV2::Data RankRow(const QString &score, const QString &unit, int fortune = 3)
{
	ContributionV2::Data row;
	row.taviid = "r1";
	row.nickname = QStringLiteral("贡献者");
	row.sex = "M";
	row.score_str = score;
	row.score_unit = unit;
	row.fortune = fortune;
	row.hideScore = score.isEmpty();
	return row;
}

/* One row painted alone on a transparent 230 x 40 image. */
template <typename Delegate, typename Record> QImage Painted(const Record &record)
{
	// The record goes under Qt::UserRole + 1, the role the panel's own models use for it. The
	// model owns the item, and the image starts transparent so that a pixel the delegate leaves
	// alone keeps alpha 0.
	QStandardItemModel model;
	auto *item = new QStandardItem;
	item->setData(QVariant::fromValue(record), Qt::UserRole + 1);
	model.appendRow(item);
	QImage image(230, 40, QImage::Format_ARGB32_Premultiplied);
	image.fill(Qt::transparent);
	QPainter painter(&image);
	QStyleOptionViewItem option;
	option.rect = QRect(0, 0, 230, 40);
	Delegate delegate;
	delegate.paint(&painter, option, model.index(0, 0));
	return image;
}

// True when nothing was painted inside rect. QRect's right() and bottom() are the last pixels
// inside it, so the loops include them: a rect at x 160 of width 70 covers 160 to 229. The rect
// must lie within the image.
bool Blank(const QImage &image, const QRect &rect)
{
	for (int y = rect.top(); y <= rect.bottom(); y++)
		for (int x = rect.left(); x <= rect.right(); x++)
			if (qAlpha(image.pixel(x, y)) != 0)
				return false;
	return true;
}

// The file that keeps the privacy notice's count and last day between runs, so resetting the flags
// in memory does not clear it.
QString CounterFile()
{
	return QString::fromStdString(GetProgramDataPath("tavi/temp/Contribute/Contribute.ini"));
}

// Notices are recorded instead of shown and the day is set by the test, so no modal box blocks and
// days pass at will. The presenter, the day source and the flags are static and shared by all
// panels.
class AudiencePanel : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(service().reset());
		sign_in();
		UsersInfos::Engine::get_instance().SetCurrentPage(2);
		pump(50);
		ASSERT_TRUE(service().clear_journal());
		// Both the file and the flags must go: either one left from an earlier test would hold
		// back the privacy notice.
		QFile::remove(CounterFile());
		UsersInfosWgt::ResetNoticeFlags();
		UsersInfosWgt::SetNoticePresenter([this](QWidget *, const QString &text) {
			notices << text;
		});
		UsersInfos::SetNoticeToday([this] { return today; });
	}
	void TearDown() override
	{
		// Both callbacks capture this fixture, which is destroyed after the test, so they must not
		// stay installed.
		UsersInfosWgt::SetNoticePresenter(nullptr);
		UsersInfos::SetNoticeToday(nullptr);
		UsersInfos::Engine::get_instance().SetCurrentPage(2);
	}

	QStringList notices;
	QDate today = QDate(2026, 3, 1);
};

} // namespace

// The engine was parked on page 2 by SetUp, and a new panel shows that page without asking for
// either list.
TEST_F(AudiencePanel, ANewPanelShowsTheGiftPageAndPollsNothing)
{
	UsersInfosWgt panel;
	EXPECT_EQ(panel.size(), QSize(250, 500));
	EXPECT_EQ(panel.objectName(), "UsersInfosWgt");
	panel.show();
	pump(300);
	EXPECT_EQ(panel.Pages()->currentWidget()->objectName(), "page_gift");
	EXPECT_TRUE(panel.findChild<QPushButton *>("gift_btn")->isChecked());
	EXPECT_FALSE(panel.findChild<QWidget *>("online_listwgt")->isVisible());
	EXPECT_TRUE(requests_of("/zub/user/onlines").empty());
	EXPECT_TRUE(requests_of("/zub/pay/rank").empty());
	const struct {
		const char *name;
		QRect geometry;
		const char *text;
	} buttons[] = {{"online_btn", QRect(10, 6, 60, 24), "在线用户"},
		       {"contribution_btn", QRect(70, 6, 60, 24), "贡献榜"},
		       {"gift_btn", QRect(130, 6, 60, 24), "礼物记录"}};
	for (const auto &b : buttons) {
		QPushButton *button = panel.findChild<QPushButton *>(b.name);
		ASSERT_TRUE(button) << b.name;
		EXPECT_EQ(button->geometry(), b.geometry) << b.name;
		EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
	}
}

TEST_F(AudiencePanel, TheTabOfOnePanelIsTheOtherPanelsPageWhenShown)
{
	// The docked panel exists but is not shown yet. It still receives the list, and takes the
	// engine's page only when shown.
	ASSERT_TRUE(set_audience(2, 2));
	UsersInfosWgt floating, docked;
	floating.show();
	floating.findChild<QPushButton *>("contribution_btn")->click();
	EXPECT_EQ(UsersInfos::Engine::get_instance().CurrentPage(), 1);
	/* The list reaches each panel as an event of its own. */
	EXPECT_TRUE(
	    wait_until([&] { return floating.ContributionView()->model()->rowCount() == 2; }));
	ASSERT_TRUE(wait_until([&] { return docked.ContributionView()->model()->rowCount() == 2; }))
	    << "both panels get the list";
	docked.show();
	EXPECT_EQ(docked.Pages()->currentIndex(), 1);
	EXPECT_TRUE(docked.findChild<QPushButton *>("contribution_btn")->isChecked());
	const QModelIndex row = docked.ContributionView()->model()->index(0, 0);
	// The row has no display text; everything the delegate draws comes from the record in
	// Qt::UserRole + 1.
	EXPECT_EQ(row.data(Qt::DisplayRole).toString(), QString());
	EXPECT_EQ(row.data(Qt::UserRole + 1).value<ContributionV2::Data>().taviid, "r0");
	docked.ClearContribution();
	EXPECT_EQ(docked.ContributionView()->model()->rowCount(), 0);
}

TEST_F(AudiencePanel, ContributionRowsDrawTheirScoreUnitAndLevel)
{
	using ContributionV2::Delegate;
	// The score area spans x 160 to 229 and the level icon x 65 to 94, both inside the 230 x 40
	// image.
	const QRect score(160, 11, 70, 18), level(65, 22, 30, 14);
	EXPECT_TRUE(Blank(Painted<Delegate>(RankRow("", "星光")), score)) << "no score, no unit";
	EXPECT_FALSE(Blank(Painted<Delegate>(RankRow("12", "")), score));
	EXPECT_EQ(UsersInfos::ScoreUnitText(""), QStringLiteral("星光"));
	EXPECT_EQ(UsersInfos::ScoreUnitText(QStringLiteral("钻石")), QStringLiteral("钻石"));
	const QImage diamonds = Painted<Delegate>(RankRow("12", QStringLiteral("钻石")));
	const QImage stars = Painted<Delegate>(RankRow("12", QStringLiteral("星光")));
	// Both rows have the score "12", so a difference in the last 30 pixels comes from the unit's
	// text.
	EXPECT_NE(diamonds.copy(200, 11, 30, 18), stars.copy(200, 11, 30, 18));

	// The two ends of the icon range and one step beyond each: 0 and 60 have an icon, 61 and -1
	// give an empty path and leave the level area blank.
	const struct {
		int fortune;
		const char *icon;
	} levels[] = {{0, ":/rich_level/images/rich-level/0.png"},
		      {60, ":/rich_level/images/rich-level/60.png"},
		      {61, ""},
		      {-1, ""}};
	for (const auto &c : levels) {
		EXPECT_EQ(UsersInfos::FortuneIcon(c.fortune), QString::fromLatin1(c.icon)) << c.fortune;
		const QImage row = Painted<Delegate>(RankRow("1", "", c.fortune));
		EXPECT_EQ(Blank(row, level), *c.icon == 0) << c.fortune;
	}
	// A null image here would mean that the picture resources are not linked into the program, and
	// the level rows would draw nothing.
	EXPECT_FALSE(QImage(UsersInfos::FortuneIcon(0)).isNull());
	EXPECT_EQ(Painted<Delegate>(RankRow("", "")).size(), QSize(230, 40));
}

TEST_F(AudiencePanel, BadgeIconsAreDrawnAtHalfSizeUntilTheRowEnds)
{
	// Each 40 x 28 icon is halved to 20 x 14 and the next starts 5 pixels after it. The sixth
	// covers 190 to 209; the seventh would start at 215 and need 235, past 230.
	const QList<QRect> places = UsersInfos::BadgeIconPlaces(QVector<QSize>(8, QSize(40, 28)).toList());
	ASSERT_EQ(places.size(), 6) << "the seventh would pass x 230";
	for (int i = 0; i < places.size(); i++)
		EXPECT_EQ(places[i], QRect(65 + 25 * i, 23, 20, 14)) << i;
	// Halving rounds down, 41 to 20, and icons are centred on y 30: 30 - 20 / 2 = 20, as 30 - 14 /
	// 2 = 23 above. The 400 wide icon would need 65 + 200 = 265 and is left out.
	EXPECT_EQ(UsersInfos::BadgeIconPlaces({QSize(41, 41)}), QList<QRect>({QRect(65, 20, 20, 20)}));
	EXPECT_TRUE(UsersInfos::BadgeIconPlaces({QSize(400, 10)}).isEmpty());

	QTemporaryDir dir;
	const QString icon = dir.filePath("badge.png");
	QImage green(40, 28, QImage::Format_ARGB32);
	green.fill(Qt::green);
	ASSERT_TRUE(green.save(icon));
	OnlinesV2::Data row;
	row.nickname = "n";
	row.sex = "F";
	row.icons = QStringList({icon, icon, icon});
	const QImage image = Painted<OnlinesV2::Delegate>(row);
	// The first and last columns of the three icons (65 to 84, 90 to 109, 115 to 134), then a
	// column in the gap after each.
	for (int x : {65, 84, 90, 109, 115, 134})
		EXPECT_EQ(image.pixelColor(x, 30), QColor(Qt::green)) << x;
	for (int x : {86, 111, 136})
		EXPECT_EQ(qAlpha(image.pixel(x, 30)), 0) << x;
}

TEST_F(AudiencePanel, ThePrivacyNoticeComesTwiceOnTwoDaysAndOncePerRun)
{
	UsersInfosWgt panel;
	// The score is hidden but the unit is present, so this list calls for the privacy notice
	// alone.
	const QList<ContributionV2::Data> hidden = {RankRow("", QStringLiteral("星光"))};
	const QString privacy = QString::fromUtf8(UsersInfos::kHideStarNotice);
	panel.UpdateContribution(hidden);
	EXPECT_EQ(notices, QStringList({privacy})) << "the first day";
	EXPECT_TRUE(panel.ContributionView()->model()->index(0, 0).data(Qt::UserRole + 1)
			.value<ContributionV2::Data>()
			.hideScore);
	panel.UpdateContribution(hidden);
	EXPECT_EQ(notices.size(), 1) << "once per run";

	UsersInfosWgt::ResetNoticeFlags(); /* a new run on the same day */
	panel.UpdateContribution(hidden);
	EXPECT_EQ(notices.size(), 1) << "not twice on one day";
	// The flags are not reset here, yet the notice comes: the attempt refused on the same day did
	// not use up the one notice of this run.
	today = today.addDays(1);
	panel.UpdateContribution(hidden);
	EXPECT_EQ(notices.size(), 2) << "again on a later day";
	// A new run on a new day would qualify, so it is the stored count of two that holds the notice
	// back.
	UsersInfosWgt::ResetNoticeFlags();
	today = today.addDays(1);
	panel.UpdateContribution(hidden);
	EXPECT_EQ(notices.size(), 2) << "never a third time";

	// The last check is still the second day and not the third, so a refused attempt does not
	// rewrite the record.
	QSettings counter(CounterFile(), QSettings::IniFormat);
	EXPECT_EQ(counter.value("hideStar_check_count").toInt(), 2);
	EXPECT_EQ(counter.value("hideStar_last_check").toString(), "2026-03-02");
}

TEST_F(AudiencePanel, TheUpgradeNoticeNeverComesWithThePrivacyNotice)
{
	UsersInfosWgt panel;
	const QString upgrade = QString::fromUtf8(UsersInfos::kUpgradeNotice);
	/* Hidden scores without the unit ask for both; only the privacy notice comes. */
	panel.UpdateContribution({RankRow("", "")});
	EXPECT_EQ(notices, QStringList({QString::fromUtf8(UsersInfos::kHideStarNotice)}));
	// The privacy notice has been used for this run, so the same list now leads to the upgrade
	// notice.
	panel.UpdateContribution({RankRow("", "")});
	EXPECT_EQ(notices.size(), 2) << "the next update considers the upgrade";
	EXPECT_EQ(notices.last(), upgrade);

	// Forgets the run and the stored count, so that the next list is judged as on a first start.
	UsersInfosWgt::ResetNoticeFlags();
	QFile::remove(CounterFile());
	notices.clear();
	panel.UpdateContribution({});
	EXPECT_EQ(notices, QStringList({upgrade})) << "an empty list";
	UsersInfosWgt::ResetNoticeFlags();
	today = today.addDays(1);
	// The flags were just reset and the day moved on, so neither could be what holds a notice
	// back: the score is visible and the unit present.
	panel.UpdateContribution({RankRow("5", QStringLiteral("星光"))});
	EXPECT_EQ(notices.size(), 1) << "a list in star light asks for nothing";
}

TEST_F(AudiencePanel, UpdatesWhileANoticeIsOpenOpenNoOtherNotice)
{
	UsersInfosWgt docked, floating;
	// Stays -1 if the presenter never runs, which the check for 2 would catch.
	int insideRows = -1;
	// Replaces the fixture's presenter with one that updates the other panel from inside the
	// notice. Its rows have a hidden score and no unit, so they would ask for a notice themselves;
	// if one opened, this function would run again and the count of notices would exceed 1.
	UsersInfosWgt::SetNoticePresenter([&](QWidget *, const QString &text) {
		notices << text;
		/* The other panel's update, delivered while the box runs its loop. */
		floating.UpdateContribution({RankRow("", ""), RankRow("1", "")});
		// Read while the notice is still open, which shows that the rows are filled in without
		// waiting for it to close.
		insideRows = floating.ContributionView()->model()->rowCount();
	});
	docked.UpdateContribution({RankRow("", "")});
	EXPECT_EQ(notices.size(), 1);
	EXPECT_EQ(insideRows, 2) << "the list is refreshed all the same";
}

TEST_F(AudiencePanel, TheRealNoticeBoxWaitsForItsButton)
{
	// Removes the recording presenter, so the panel opens its real modal box.
	UsersInfosWgt::SetNoticePresenter(nullptr);
	// Shortens the window kit's timed waits for this test; the scale is global and must be set
	// back to 1 afterwards.
	SetWindowKitTimeScale(0.01);
	QWidget owner;
	UsersInfosWgt *panel = new UsersInfosWgt(&owner);
	QString seen;
	// Arranged before the update, because UpdateContribution returns only once the box is closed:
	// the answer has to come from inside the box's own event loop.
	widgettest::answer_next_modal([&](QWidget *modal) {
		seen = modal->findChild<QPushButton *>() ? "box" : "";
		auto *box = qobject_cast<TAVIMessageBox *>(modal);
		ASSERT_TRUE(box);
		EXPECT_EQ(box->parentWidget(), &owner);
		// The button is looked up again on each turn of the loop until it is enabled, and clicked
		// only then, which closes the box and lets the update return.
		wait_until([&] {
			for (QPushButton *b : box->findChildren<QPushButton *>())
				if (b->text() == QStringLiteral("我知道了") && b->isEnabled()) {
					b->click();
					return true;
				}
			return false;
		});
	});
	panel->UpdateContribution({});
	SetWindowKitTimeScale(1);
	EXPECT_EQ(seen, "box");
}

TEST_F(AudiencePanel, TransparencyClearsThePagesAndFadesTheLine)
{
	UsersInfosWgt panel;
	// The value is a transparency, so the line's alpha is its complement: 255 - 253 = 2.
	panel.SetTransparency(253);
	EXPECT_EQ(panel.findChild<QFrame *>("line")->styleSheet(),
		  "background-color: rgba(52,45,61, 2);");
	EXPECT_EQ(panel.styleSheet(),
		  "QWidget#title_wgt { background-color: transparent; }"
		  "QStackedWidget#content_stackedwgt { background-color: transparent; }");
}

TEST_F(AudiencePanel, OnlyALeftDoubleClickAsksForACardAndAFailureIsToldOnce)
{
	QWidget anchor;
	anchor.resize(400, 300);
	anchor.show();
	Toast::get_instance().UpdateParent(&anchor);
	UsersInfosWgt one, two;
	OnlinesV2::Data viewer;
	// The id holds a space and the nickname markup: the first has to be encoded in the request
	// body, the second must appear as plain text in the tooltip.
	viewer.taviid = "v 1";
	viewer.nickname = "<b>bold</b>";
	one.UpdateOnlines({viewer});
	two.UpdateOnlines({viewer});
	const QModelIndex index = one.OnlineView()->model()->index(0, 0);
	EXPECT_EQ(index.data(Qt::ToolTipRole).toString(),
		  QStringLiteral("<p>&lt;b&gt;bold&lt;/b&gt;</p>"));
	// The event is handed straight to the delegate, so neither panel has to be shown. The option's
	// rect contains the click at (5, 5).
	QAbstractItemDelegate *delegate = one.OnlineView()->itemDelegateForColumn(0);
	QStyleOptionViewItem option;
	option.rect = QRect(0, 0, 230, 40);

	QMouseEvent right(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::RightButton,
			  Qt::RightButton, Qt::NoModifier);
	delegate->editorEvent(&right, one.OnlineView()->model(), option, index);
	EXPECT_EQ(UsersInfos::CardRequests::get_instance().Pending(), 0);

	// The request itself succeeds and the service refuses it with an ec other than 0; its em text
	// is what the toast must show.
	StandInScript refusal;
	refusal.method = "POST";
	refusal.path = "/zub/user/cardV2";
	refusal.body = R"({"ec":9,"em":"查不到"})";
	ASSERT_TRUE(service().script(refusal));
	QMouseEvent left(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton,
			 Qt::LeftButton, Qt::NoModifier);
	delegate->editorEvent(&left, one.OnlineView()->model(), option, index);
	// The request is counted as soon as the click is handled and its answer needs the event loop,
	// so 1 can be checked here before the loop runs.
	EXPECT_EQ(UsersInfos::CardRequests::get_instance().Pending(), 1);
	ASSERT_TRUE(wait_until([] { return UsersInfos::CardRequests::get_instance().Pending() == 0; }));
	const std::vector<StandInRequest> asked = requests_of("/zub/user/cardV2");
	ASSERT_EQ(asked.size(), 1u);
	// Only the part of the id before its space is compared, which leaves open how the space is
	// encoded.
	EXPECT_NE(asked[0].body.find("remoteid=v"), std::string::npos) << asked[0].body;
	EXPECT_NE(asked[0].body.find("iscache=0"), std::string::npos) << asked[0].body;
	ToastDlg *toast = Toast::get_instance().Dialog();
	ASSERT_TRUE(toast);
	EXPECT_TRUE(wait_until([&] { return toast->isVisible(); }));
	QStringList shown;
	for (QLabel *label : toast->findChildren<QLabel *>())
		if (label->text().contains(QStringLiteral("查不到")))
			shown << label->text();
	EXPECT_FALSE(shown.isEmpty());
	// The anchor is a local widget, so the shared toast has to let go of it before the test ends.
	Toast::get_instance().UpdateParent(nullptr);
}
