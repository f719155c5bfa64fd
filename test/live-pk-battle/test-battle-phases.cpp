/* The display's phases: message sequences and what each shows. */
#include "display-fixture.h"

#include "config-dirs.h"
#include "pk-battle-rules.h"
#include "pk-bottom-wgt.h"
#include "pk-seat-widgets.h"
#include "pk-top-widgets.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>

using namespace battletest;

namespace
{

using PhaseTest = DisplayTest;

// The label is looked up by object name, and findChild gives null for a name that is not there, so
// a renamed label crashes the test here instead of failing a check.
QString Label(QWidget *w, const char *name)
{
	return w->findChild<QLabel *>(name)->text();
}

} // namespace

TEST_F(PhaseTest, LinkSuccessFromAnyPhaseStartsPhaseOneWithTheOpponent)
{
	QImage head(30, 30, QImage::Format_RGB32);
	head.fill(Qt::yellow);
	// The file is named after the opponent's id, 9001, and must be on disk before the link
	// success, because the tag is expected to hold this path as soon as the signal returns.
	const QString cached = QString::fromStdString(GetHeadImageDir() + "9001.jpg");
	ASSERT_TRUE(head.save(cached));
	EXPECT_EQ(display->Phase(), 0);
	EXPECT_TRUE(display->property("is-count-down-zero").toBool());
	EXPECT_EQ(display->property("quit-param-2").toInt(), 1);
	EXPECT_TRUE(display->testAttribute(Qt::WA_TranslucentBackground));
	EXPECT_TRUE(display->windowFlags() & Qt::FramelessWindowHint);

	// The same display goes through all three passes. 0 means no EnterPhase call, so the first
	// pass links from the untouched state, and the others link out of phases 2 and 4 and must end
	// with the same values.
	for (int before : {0, 2, 4}) {
		if (before)
			EnterPhase(before);
		/* Our room is the slave here: the opponent's is the master. */
		emit api().signal_im_StarPkLinkSuccess(
		    LinkSuccess("9001", "9002", kOwnRoom, "Bea"));
		EXPECT_EQ(display->Phase(), 1) << before;
		EXPECT_EQ(display->OpponentId(), "9001");
		EXPECT_EQ(display->OpponentRoomId(), "9002");
		EXPECT_EQ(display->property("quit-times").toInt(), 0);
		auto *tag = ChildOf<PKOpponentHeadToastWgt>();
		EXPECT_EQ(tag->Nick(), "Bea");
		EXPECT_EQ(tag->AvatarPath(), cached);
		EXPECT_EQ(ChildOf<PKTopCountDownWgt>()->property("status").toInt(), 1);
		EXPECT_EQ(ChildOf<PKMainUIBottomWgt>()->property("my-score").toULongLong(), 0u);
	}
	/* Without a unit: ignored. */
	PK::IM_MSG::StarPkLinkSuccess::MainStruct empty = LinkSuccess("9009", "1", "2", "X");
	// The message carries another id, 9009, so an OpponentId still at 9001 proves that nothing was
	// taken from it.
	empty.groups.front().units.clear();
	emit api().signal_im_StarPkLinkSuccess(empty);
	EXPECT_EQ(display->OpponentId(), "9001");
	/* Round records are ignored in phase 0. */
	display->OnPushError();
	// After a link the same record would lead to phase 2. Here OnPushError has put the display
	// back to phase 0, where it must have no effect.
	SendRound(MakeRound(1, 1, 300));
	EXPECT_EQ(display->Phase(), 0);
}

TEST_F(PhaseTest, RoundStartsClearTheSeatsAndBannerOnlyWhenARoundBegins)
{
	auto *bar = ChildOf<PKMainUIBottomWgt>();
	auto *banner = static_cast<QLabel *>(Child("round_banner_text"));
	auto *seat = bar->findChild<PKGongXianUserHeadBtn *>("left_gong_xian_di_2");
	// Place 2 of the left list fills the seat left_gong_xian_di_2 with rank 1, which gives the
	// steps below a rank that can be seen to stay or go.
	auto with_mvp = [](int round) {
		return MakeRound(1, 1, 300, [round](Round &r) {
			r.round = round;
			r.mvpInfo.hasMvpInfo = true;
			r.mvpInfo.leftRank[2].taviid = "77";
		});
	};
	auto banner_gone = [&] { return WaitFor([&] { return banner->isHidden(); }); };

	struct Step {
		const char *what;
		int before; /* phase to reach first */
		int round;
		bool banner;
	} steps[] = {
	    {"from phase 1", 1, 1, true},
	    {"from phase 2", 2, 2, false},
	    {"from phase 3", 3, 3, true},
	    {"round 4", 3, 4, false},
	};
	// Each step links anew, which returns the display to phase 1, then climbs: the MVP record
	// reaches phase 2, and a record with 2 as its second number reaches phase 3.
	for (const Step &s : steps) {
		Link();
		if (s.before >= 2)
			SendRound(with_mvp(1));
		if (s.before == 3)
			SendRound(MakeRound(1, 2, 300));
		// The climb itself shows the banner of round 1. It has to be hidden again first, or the
		// check below could take it for the banner of the step's own record.
		ASSERT_TRUE(banner_gone()) << s.what;
		ASSERT_EQ(display->Phase(), s.before) << s.what;
		const int rank_before = seat->Rank();
		/* A record without MVP leaves the seats as the phase change made them. */
		SendRound(MakeRound(1, 1, 300, [&](Round &r) { r.round = s.round; }));
		EXPECT_EQ(display->Phase(), 2) << s.what;
		// A banner needs both a change into phase 2 and a text. Round 2 arrives while phase 2 is
		// already running, and round 4 has no text, so neither shows one.
		EXPECT_EQ(!banner->isHidden(), s.banner) << s.what;
		if (s.banner) {
			EXPECT_EQ(banner->text(), PKBattle::RoundBannerText(s.round));
		}
		// Staying in phase 2 keeps the rank that the MVP record gave. Coming from phase 1 or 3
		// leaves the seat free, which is rank 0.
		EXPECT_EQ(seat->Rank(), s.before == 2 ? rank_before : 0) << s.what;
		EXPECT_TRUE(Child("one_more_pk_btn")->isHidden());
	}
	/* The banner goes after its two (scaled) seconds. */
	EXPECT_TRUE(banner_gone());
}

TEST_F(PhaseTest, CritTimeToastStartsOnceAndGivesTheCountDownBack)
{
	auto *crit = ChildOf<PKBaoJiTimeCountDownToastWgt>();
	auto *count = ChildOf<PKTopCountDownWgt>();
	Link();
	// The toast takes the count-down's place at the top, so exactly one of the two is visible at
	// each check in this test.
	SendRound(MakeRound(1, 1, 300, [](Round &r) { r.strikeRemainTime = 30; }));
	EXPECT_FALSE(crit->isHidden());
	EXPECT_TRUE(count->isHidden());
	EXPECT_EQ(crit->findChild<QLabel *>("count_down_num_lb")->text(),
		  QString::fromUtf8("暴击时刻(30)"));
	// This record still has 25 seconds of crit time, yet it ends the toast instead of starting it
	// again.
	SendRound(MakeRound(1, 1, 299, [](Round &r) { r.strikeRemainTime = 25; }));
	EXPECT_TRUE(crit->isHidden());
	EXPECT_FALSE(count->isHidden());

	/* The toast's own end brings the count-down back, centred. */
	SendRound(MakeRound(1, 1, 298, [](Round &r) { r.strikeRemainTime = 0; }));
	// With the record of 0 in between, a positive value starts the toast once more. One second
	// lets it run out by its own timer.
	SendRound(MakeRound(1, 1, 297, [](Round &r) { r.strikeRemainTime = 1; }));
	// Without this check the wait below could succeed at once on a count-down that had never been
	// hidden.
	ASSERT_TRUE(count->isHidden());
	ASSERT_TRUE(WaitFor([&] { return !count->isHidden(); }));
	EXPECT_TRUE(crit->isHidden());
	EXPECT_EQ(count->x(), (display->width() - count->width()) / 2);
}

TEST_F(PhaseTest, RoundIconsOnlyFromListsOfThree)
{
	Link();
	auto *own = ChildOf<PKTopLeftScoreWgt>();
	auto *oppo = ChildOf<PKTopRightScoreWgt>();
	auto icon = [](QWidget *strip, const char *name) {
		return strip->findChild<QLabel *>(name)->styleSheet();
	};
	// The own list has two entries and is left out, so its icon keeps an empty sheet. The
	// opponent's has three and is drawn: 2 gives the lose picture, 1 the success picture.
	SendRound(MakeRound(1, 1, 300, [](Round &r) {
		r.starRet = {1, 2};
		r.oppRet = {2, 1, 3};
	}));
	EXPECT_EQ(icon(own, "pk_left_1_score_icon_lb"), "");
	EXPECT_TRUE(icon(oppo, "pk_1_score_icon_lb").contains("top_score_lose.png"));
	EXPECT_TRUE(icon(oppo, "pk_2_score_icon_lb").contains("top_score_success.png"));
	SendRound(MakeRound(1, 2, 30, [](Round &r) { r.starRet = {1, -1, -1}; }));
	EXPECT_TRUE(icon(own, "pk_left_1_score_icon_lb").contains("top_score_success.png"));
	EXPECT_TRUE(icon(own, "pk_left_2_score_icon_lb").contains("top_score_unknown.png"));
}

TEST_F(PhaseTest, SettlingShowsTheResultStampsAndPunishmentThePlayAgainButton)
{
	auto *count = ChildOf<PKTopCountDownWgt>();
	auto *own = static_cast<QLabel *>(Child("own_result_stamp"));
	auto *oppo = static_cast<QLabel *>(Child("opponent_result_stamp"));
	// EnterPhase(2) at the head of each pass hides the stamps of the pass before, so the later
	// visibility check speaks for this record alone.
	for (const ResultStamps &c : kResultStamps) {
		EnterPhase(2);
		EXPECT_TRUE(own->isHidden());
		SendRound(MakeRound(1, 2, 30, [&](Round &r) { r.ret = c.ret; }));
		EXPECT_EQ(display->Phase(), 3);
		EXPECT_EQ(Label(count, "count_down_num_lb"), QString::fromUtf8("结算中"));
		EXPECT_FALSE(own->isHidden()) << c.ret;
		EXPECT_TRUE(SamePicture(own, c.own)) << c.ret;
		EXPECT_TRUE(SamePicture(oppo, c.oppo)) << c.ret;
	}
	/* Another value keeps the pictures; without a main window they stay in place. */
	const QPoint at = own->pos();
	// The expected picture is the one left by the last row of kResultStamps, so a change to the
	// order of that table also changes this check.
	SendRound(MakeRound(1, 2, 30, [](Round &r) { r.ret = 9; }));
	EXPECT_TRUE(SamePicture(own, ":/res/images/res/pk/main/ret-ping-ju.png"));
	EXPECT_EQ(own->pos(), at);

	auto *again = Child("one_more_pk_btn");
	// The second pass goes from phase 4 to phase 4, so the label must follow isLimitTime without a
	// phase change. 125 reads 02:04 because the count-down takes its first second off when it is
	// set.
	for (bool limit : {false, true}) {
		SendRound(MakeRound(2, 3, 125, [&](Round &r) { r.isLimitTime = limit; }));
		EXPECT_EQ(display->Phase(), 4);
		EXPECT_EQ(Label(count, "count_down_num_lb"),
			  QString::fromUtf8(limit ? "结束02:04" : "惩罚02:04"));
		EXPECT_EQ(count->width(), 165);
		EXPECT_EQ(count->pos(), QPoint((display->width() - 165) / 2, 0));
		EXPECT_FALSE(again->isHidden());
		// The button is 100 by 36 and centred, with its lower edge 110 pixels above the display's.
		EXPECT_EQ(again->geometry(), QRect((display->width() - 100) / 2,
						   display->height() - 36 - 110, 100, 36));
		EXPECT_EQ(static_cast<QPushButton *>(again)->text(), QString::fromUtf8("再来一局"));
	}
}

TEST_F(PhaseTest, ChildrenTakeTheirPlacesOnEveryResize)
{
	// Qt holds back the resize event of a hidden widget until it is shown, so the display must be
	// visible for the children to be laid out.
	display->show();
	for (QSize size : {QSize(760, 690), QSize(1000, 562)}) {
		display->resize(size);
		// The bar's width serves as the sign that the new size has been handled. The places are
		// read only after that.
		ASSERT_TRUE(
		    WaitFor([&] { return ChildOf<PKMainUIBottomWgt>()->width() == size.width(); }));
		const int w = size.width(), h = size.height();
		EXPECT_EQ(ChildOf<PKMainUIBottomWgt>()->geometry(), QRect(0, h - 100, w, 95));
		EXPECT_EQ(ChildOf<PKOpponentHeadToastWgt>()->pos(),
			  QPoint(w - 113 - 10, h - 30 - 110));
		EXPECT_EQ(ChildOf<PKTopLeftScoreWgt>()->pos(), QPoint(0, 0));
		EXPECT_EQ(ChildOf<PKTopRightScoreWgt>()->pos(), QPoint(w - 94, 0));
		EXPECT_EQ(ChildOf<PKBaoJiTimeCountDownToastWgt>()->pos(), QPoint((w - 130) / 2, 0));
		// Picture and text share one rectangle that overlaps the score bar. At a height of 690 it
		// runs from 560 to 615, while the bar starts at 590.
		EXPECT_EQ(Child("round_banner_picture")->geometry(),
			  QRect(0, h - 95 - 55 + 20, w, 55));
		EXPECT_EQ(Child("round_banner_text")->geometry(),
			  QRect(0, h - 95 - 55 + 20, w, 55));
	}
}
