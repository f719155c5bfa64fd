/* The display's widget-free rules: times, the score split, seat colours, stamp places,
 * banners, goto notices, the opponent's room and the polled round record. */
#include "pk-battle-rules.h"

#include <gtest/gtest.h>

using namespace PKBattle;

// CountDownLabel formats the seconds it is given, so 125 reads 02:05. Status 2 ignores them for a
// fixed text, and status 3 picks its word by the limit flag and needs the wider 165.
TEST(BattleRules, CountDownTextsAndWidths)
{
	struct Case {
		int status;
		bool limit;
		int seconds;
		const char *text;
		int width;
	} cases[] = {
	    {1, false, 2, "00:02", 130},       {1, false, 59, "00:59", 130},
	    {1, false, 125, "02:05", 130},     {1, false, 600, "10:00", 130},
	    {2, false, 30, "结算中", 130},     {3, true, 124, "结束02:04", 165},
	    {3, false, 124, "惩罚02:04", 165}, {1, false, 0, "00:00", 130},
	};
	for (const Case &c : cases) {
		QString text;
		int width = 0;
		ASSERT_TRUE(CountDownLabel(c.status, c.limit, c.seconds, text, width)) << c.text;
		EXPECT_EQ(text, QString::fromUtf8(c.text));
		EXPECT_EQ(width, c.width) << c.text;
	}
	// An unknown status must return false and leave both outputs alone, which the two preset
	// values make visible.
	QString text = "kept";
	int width = 7;
	EXPECT_FALSE(CountDownLabel(5, false, 10, text, width));
	EXPECT_EQ(text, "kept");
	EXPECT_EQ(width, 7);
}

TEST(BattleRules, ScoreSplitOnA760PxBar)
{
	// The split is the bar's width times a / (a + b), cut to whole pixels: 3 to 1 gives 760 * 3 /
	// 4 = 570. Two zero scores give the middle. Each side keeps at least 100 pixels or its label's
	// width plus 36, whichever is more, so a label of 80 holds the split at 116.
	struct Case {
		uint64_t a, b;
		int label_l, label_r, split;
	} cases[] = {
	    {0, 0, 10, 10, 380},
	    {1, 99, 10, 20, 100},      /* 7, raised to 100 */
	    {99, 1, 20, 10, 660},      /* 752, lowered to W - 100 */
	    {5, 0, 10, 10, 760 - 100}, /* the blue part keeps 100 */
	    {5, 0, 10, 90, 760 - 126}, /* or its label + 36 */
	    {0, 5, 80, 10, 116},
	    {3, 1, 10, 10, 570},
	    /* The 64-bit product: no overflow for big scores. */
	    {4000000000ULL, 4000000000ULL, 99, 99, 380},
	};
	for (const Case &c : cases)
		EXPECT_EQ(ScoreSplit(760, c.a, c.b, c.label_l, c.label_r), c.split)
		    << c.a << "/" << c.b;
}

TEST(BattleRules, SeatColoursByRank)
{
	const SeatColours start{"#323232", "#fffe87", "#ffd200", "#9b410b"};
	EXPECT_EQ(ColoursOfRank(1, start).ring, "#ffd200");
	EXPECT_EQ(ColoursOfRank(2, start).middle, "#d7f2ff");
	EXPECT_EQ(ColoursOfRank(2, start).text, "#516d7b");
	EXPECT_EQ(ColoursOfRank(3, start).end, "#bd9577");
	EXPECT_EQ(ColoursOfRank(3, start).text, "#794926");
	/* Out of range: keeps the colours it had, gold text. */
	const SeatColours silver = ColoursOfRank(2, start);
	// An unknown rank changes the text colour alone, so the result mixes the silver ring of rank 2
	// with the gold text.
	const SeatColours odd = ColoursOfRank(9, silver);
	EXPECT_EQ(odd.ring, "#aac2ce");
	EXPECT_EQ(odd.text, "#9b410b");
}

TEST(BattleRules, StampsCentredInBothHalvesOfTheRemoteRectangle)
{
	QPoint own, oppo;
	// The own half is taken as the equally wide area left of the remote rectangle. Across, (380 -
	// 120) / 2 = 130, and 380 more for the opponent. Down, 100 + (400 - 120) / 2 = 240.
	ResultStampPlaces(QRect(380, 100, 380, 400), QSize(120, 120), own, oppo);
	EXPECT_EQ(own, QPoint(130, 240));
	EXPECT_EQ(oppo, QPoint(510, 240));
}

TEST(BattleRules, BannersAndGotoNotices)
{
	EXPECT_EQ(RoundBannerText(1), QString::fromUtf8("三局两胜制，第一轮PK开始"));
	EXPECT_EQ(RoundBannerText(3), QString::fromUtf8("三局两胜制，第三轮PK开始"));
	// An empty text stands for no banner, and rounds outside 1 to 3 give one.
	EXPECT_TRUE(RoundBannerText(4).isEmpty());
	EXPECT_TRUE(RoundBannerText(0).isEmpty());

	// A notice needs the exact, case-sensitive start "[toast|" and a separator closing the text.
	// The text is what stands between the second and third separators. It may be empty and still
	// count as shown, and further fields are ignored.
	struct Case {
		const char *action;
		bool shown;
		const char *text;
	} cases[] = {
	    {"[toast|a|hello", false, ""},
	    {"[toast|a|hello|b", true, "hello"},
	    {"[toast|||", true, ""},
	    {"[Toast|a|hello|b", false, ""},
	    {"[toast|a|你好|b|c", true, "你好"},
	    {"", false, ""},
	};
	for (const Case &c : cases) {
		std::string text;
		EXPECT_EQ(GotoToastText(c.action, text), c.shown) << c.action;
		// For a refused action the content of the output is left open, so it is not compared.
		if (c.shown) {
			EXPECT_EQ(text, c.text) << c.action;
		}
	}
}

TEST(BattleRules, OpponentRoomAndPolledRecord)
{
	PK::IM_MSG::StarPkLinkSuccess::Data link;
	link.master_roomid = "8002";
	link.slave_roomid = "9003";
	EXPECT_EQ(OpponentRoomId(link, "8002"), "9003");
	// The own room is compared with the master alone: any room that is not the master gets the
	// master as its opponent, even one that is in neither field.
	EXPECT_EQ(OpponentRoomId(link, "1234"), "8002");

	PK_RoundPkInfo info;
	info.stage = 1;
	info.status = 1;
	info.time = 60;
	info.score = 5;
	info.oppScore = 7;
	info.strikeRemainTime = 30;
	info.isLimitTime = true;
	info.starRet = {1, -1, -1};
	info.hasMvpInfo = true;
	info.mvpTitle = "MVP";
	info.percentDesc = "+20%";
	// The empty id in the middle must keep its place. Dropping it would move 13 to another seat.
	for (const char *id : {"11", "", "13"}) {
		PK_RoundRankItem item;
		item.starid = id;
		item.scoreStr = std::string("s") + id;
		item.avatar = "https://img/a.png";
		info.leftRank.push_back(item);
	}
	// The filled id 21 shows that a list of the wrong length is skipped as a whole, not copied as
	// far as it goes.
	info.rightRank.resize(2); /* not three: that side stays empty */
	info.rightRank.front().starid = "21";
	const PK::IM_MSG::RoundPkInfo::Data d = ConvertRoundInfo(info);
	EXPECT_EQ(d.stage, 1);
	EXPECT_EQ(d.time, 60);
	EXPECT_EQ(d.strikeRemainTime, 30);
	EXPECT_TRUE(d.isLimitTime);
	EXPECT_EQ(d.starRet, (std::vector<int32_t>{1, -1, -1}));
	EXPECT_TRUE(d.mvpInfo.hasMvpInfo);
	EXPECT_EQ(d.mvpInfo.leftRank[0].taviid, "11");
	EXPECT_EQ(d.mvpInfo.leftRank[1].taviid, "");
	EXPECT_EQ(d.mvpInfo.leftRank[2].score, "s13");
	EXPECT_EQ(d.mvpInfo.rightRank[0].taviid, "");

	const PK::IM_MSG::RoundPkInfo::Data start = InitialRoundRecord();
	// The -1 values can be told apart from a real score or time of 0, while the crit time starts
	// at a plain 0.
	EXPECT_EQ(start.stage, -1);
	EXPECT_EQ(start.time, -1);
	EXPECT_EQ(start.score, -1);
	EXPECT_EQ(start.oppScore, -1);
	EXPECT_EQ(start.strikeRemainTime, 0);
}
