/* The audience list engine against the live-service stand-in: what a page switch polls and
 * when, the rows read from the fixture lists and from scripted replies (cuts, dropped
 * rows, icons, pictures), each failure's line, the encoded query, and the local picture
 * files made from the service's ids and URLs. */
#include "audience-test-service.h"
#include "log-capture.h"
#include "users-infos-engine.h"

#include "config-dirs.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace audiencetest;
using UsersInfos::Engine;

namespace
{

/* Short polls for the whole program, set before the engine is first used. */
const bool kShortPolls = (UsersInfos::SetPollIntervalSeconds(0.25), true);

// Paths without a query: requests_of cuts a journal target at its '?' before comparing, so these
// serve both for scripting a reply and for counting requests.
const std::string kOnlines = "/zub/user/onlines";
const std::string kRank = "/zub/pay/rank";

// Scripts one reply for a path. ASSERT_TRUE needs a void function and returns only from here, so
// after a refused script the calling test is marked failed but goes on.
void Reply(const std::string &path, int status, const std::string &body)
{
	StandInScript script;
	script.path = path;
	script.status = status;
	script.body = body;
	ASSERT_TRUE(service().script(script));
}

// The engine is one object shared by all tests of the program, so the fixture parks it on page 2,
// where it polls nothing, before and after each test.
class AudienceEngine : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		(void)kShortPolls;
		// The order matters: the page is left and the loop run for a moment so that events still
		// queued from before are delivered, and only then is the journal cleared. The requests a
		// test counts are then its own.
		ASSERT_TRUE(service().reset());
		sign_in();
		Engine::get_instance().SetCurrentPage(2);
		pump(50);
		ASSERT_TRUE(service().clear_journal());
		// Picture files are named after ids and URLs, so a file left by another test could pass
		// for a download of this one, such as badge0.png or same.png.
		QDir(QString::fromStdString(GetHeadImageDir())).removeRecursively();
		QDir(QString::fromStdString(GetIconImageDir())).removeRecursively();
	}
	void TearDown() override { Engine::get_instance().SetCurrentPage(2); }
};

} // namespace

TEST_F(AudienceEngine, PagesDecideWhatIsPolledAndWhen)
{
	ASSERT_TRUE(set_audience(3, 3));
	Engine &engine = Engine::get_instance();
	EXPECT_EQ(engine.CurrentPage(), 2);
	// 600 ms is more than two intervals of 250 ms, so a running poll timer would have shown
	// itself.
	pump(600);
	EXPECT_TRUE(requests_of(kOnlines).empty()) << "nothing on the gift page";
	EXPECT_TRUE(requests_of(kRank).empty());

	// The spy is in place before the switch, since the first poll goes out at once and its signal
	// must not be missed.
	QSignalSpy onlines(&engine, &Engine::signal_update_onlines);
	engine.SetCurrentPage(0);
	ASSERT_TRUE(wait_until([&] { return onlines.count() >= 1; }));
	EXPECT_EQ(requests_of(kOnlines).size(), 1u) << "asked at once";
	ASSERT_TRUE(wait_until([&] { return requests_of(kOnlines).size() >= 3; }))
	    << "and then every interval";
	EXPECT_TRUE(requests_of(kRank).empty());

	QSignalSpy ranks(&engine, &Engine::signal_update_contribution);
	engine.SetCurrentPage(1);
	ASSERT_TRUE(wait_until([&] { return ranks.count() >= 1; }));
	// Read only after the first rank list has come, well past the switch. The wait for three rank
	// requests then spans further intervals in which an online timer still running would raise
	// this count.
	const size_t onlineAsked = requests_of(kOnlines).size();
	ASSERT_TRUE(wait_until([&] { return requests_of(kRank).size() >= 3; }));
	EXPECT_EQ(requests_of(kOnlines).size(), onlineAsked) << "the online polling stopped";

	engine.SetCurrentPage(2);
	// One request may be under way when the count is read, hence the allowance of one. A live
	// timer would add two in the 600 ms, as 600 / 250 = 2.4.
	const size_t rankAsked = requests_of(kRank).size();
	pump(600);
	EXPECT_LE(requests_of(kRank).size(), rankAsked + 1)
	    << "the gift page polls nothing (the poll under way ends)";

	// Only the login flag changes; the room and session ids stay set. The online count can be
	// compared with the one taken on page 1, since that list has not been asked for in between.
	sign_in(false);
	engine.SetCurrentPage(0);
	pump(600);
	EXPECT_EQ(requests_of(kOnlines).size(), onlineAsked) << "nothing while signed out";
}

/* A service slower than the interval: one poll at a time, and the polls the timer would
 * have piled up behind it do not go out after the page is left. */
TEST_F(AudienceEngine, ASlowServiceIsPolledOnceAtATimeAndNotAfterThePageIsLeft)
{
	ASSERT_TRUE(set_audience(3, 3));
	StandInScript slow;
	slow.path = kRank;
	slow.status = 500;
	// 700 ms is nearly three intervals of 250 ms, so the timer fires again while a request is
	// still unanswered.
	slow.delay_ms = 700;
	ASSERT_TRUE(service().script(slow));
	Engine &engine = Engine::get_instance();
	engine.SetCurrentPage(1);
	ASSERT_TRUE(wait_until([&] { return requests_of(kRank).size() >= 2; }, 10000));
	engine.SetCurrentPage(2);
	const size_t rankAsked = requests_of(kRank).size();
	// Long enough for three more answers of 700 ms one after another, so a backlog of polls would
	// exceed the allowance of one.
	pump(2500);
	EXPECT_LE(requests_of(kRank).size(), rankAsked + 1) << "only the poll under way ends";
}

// The ids hold a space, '&', '+', '/' and '='. Sent raw, the '&' would split the room id into two
// parameters. The pairs are compared as a vector, so their order counts as well as their values.
TEST_F(AudienceEngine, TheQueryCarriesTheEncodedIdsInItsOrder)
{
	ASSERT_TRUE(set_audience(1, 1));
	QList<OnlinesV2::Data> onlines;
	QList<ContributionV2::Data> rank;
	ASSERT_EQ(UsersInfos::QueryOnlineUsers("s+1/=", "room 7&x", onlines), 0);
	ASSERT_EQ(UsersInfos::QueryPayRank("s+1/=", "room 7&x", rank), 0);
	const std::vector<std::pair<std::string, std::string>> query = {
	    {"roomid", "room 7&x"}, {"sessionid", "s+1/="}, {"index", "0"}, {"count", "100"}};
	for (const std::string &path : {kOnlines, kRank}) {
		const std::vector<StandInRequest> asked = requests_of(path);
		ASSERT_EQ(asked.size(), 1u) << path;
		EXPECT_EQ(asked[0].method, "GET");
		EXPECT_EQ(asked[0].query, query) << asked[0].target;
	}
}

TEST_F(AudienceEngine, RowsAreCutAndReadWithTheirPictures)
{
	// Just these four pictures are served. The avatar of u1 is missing on purpose, which gives the
	// default head checked below.
	put_picture("/avatar/u0.jpg", png(QSize(8, 8), Qt::red));
	put_picture("/avatar/r0.jpg", png(QSize(8, 8), Qt::blue));
	put_picture("/icons/badge0.png", png(QSize(40, 28), Qt::green));
	put_picture("/icons/badge1.png", png(QSize(40, 28), Qt::yellow));
	ASSERT_TRUE(set_audience(150, 80, 2));
	QList<OnlinesV2::Data> onlines;
	QList<ContributionV2::Data> rank;
	ASSERT_EQ(UsersInfos::QueryOnlineUsers("s", "r", onlines), 0);
	ASSERT_EQ(UsersInfos::QueryPayRank("s", "r", rank), 0);
	// 150 rows are cut to 100 and 80 to 50. Both queries send count=100, so the limit of 50 for
	// the rank is not the one asked for.
	ASSERT_EQ(onlines.size(), 100);
	ASSERT_EQ(rank.size(), 50);

	const OnlinesV2::Data &first = onlines[0];
	EXPECT_EQ(first.taviid, "u0");
	EXPECT_EQ(first.nickname, QStringLiteral("观众0"));
	EXPECT_EQ(first.sex, "M");
	EXPECT_EQ(first.fans_gototext, QStringLiteral("0粉"));
	EXPECT_EQ(first.headPath, QString::fromStdString(GetHeadImageDir()) + "u0.jpg");
	ASSERT_EQ(first.icons.size(), 2);
	EXPECT_EQ(first.icons[0], QString::fromStdString(GetIconImageDir()) + "badge0.png");
	// The colour is read back from the saved file, which shows that the second path holds badge1
	// and not a copy of badge0.
	EXPECT_EQ(QImage(first.icons[1]).pixelColor(0, 0), QColor(Qt::yellow));
	EXPECT_EQ(onlines[1].headPath, QString::fromLatin1(UsersInfos::kDefaultHeadIcon))
	    << "an avatar that cannot be fetched gives the default head";

	const ContributionV2::Data &top = rank[0];
	EXPECT_EQ(top.taviid, "r0");
	EXPECT_EQ(top.nickname, QStringLiteral("贡献0"));
	EXPECT_EQ(top.score_str, "1000");
	EXPECT_EQ(top.score_unit, QStringLiteral("星光"));
	EXPECT_EQ(top.fortune, 0);
	EXPECT_EQ(rank[49].fortune, 49);
	EXPECT_EQ(top.age, 20);
	EXPECT_FALSE(top.hideScore);
	EXPECT_TRUE(QFileInfo(top.headPath).isFile());
}

TEST_F(AudienceEngine, ScriptedRowsKeepTheirNeighboursAndIcons)
{
	// Same file name under two folders, in different colours: the colour of the saved file tells
	// which URL was fetched.
	put_picture("/icons/same.png", png(QSize(40, 28), Qt::green));
	put_picture("/other/same.png", png(QSize(40, 28), Qt::red));
	const std::string base = image_url("");
	// The fields the four rows share. No picture is served at this avatar address, so the rows
	// fall back to the default head.
	const std::string row = R"("nickname":"n","avatar":")" + base +
				R"(/avatar/none.jpg","age":1,"fans_gototext":"")";
	Reply(kOnlines, 200,
	      R"({"ec":0,"data":{"count":4,"lists":[)"
	      R"({"taviid":"a","sex":"M",)" + row + R"(},)"
	      R"({"taviid":"b",)" + row + R"(},)"
	      R"({"taviid":"c","sex":"F",)" + row + R"(,"iconsWithSize":[)"
	      R"({"url":"nosslash.png"},{"w":1},{"url":")" + base + R"(/icons/same.png"},)"
	      R"({"url":")" + base + R"(/other/same.png"},{"url":"http://img.tavi.test/icons/x.png"}]},)"
	      R"({"taviid":"../../etc/x","sex":"M",)" + row + R"(}]}})");
	QList<OnlinesV2::Data> onlines;
	LogCapture log;
	ASSERT_EQ(UsersInfos::QueryOnlineUsers("s", "r", onlines), 0);
	ASSERT_EQ(onlines.size(), 3) << "the row without sex is dropped";
	EXPECT_EQ(onlines[0].taviid, "a");
	EXPECT_TRUE(onlines[0].icons.isEmpty()) << "no iconsWithSize gives no icons";
	EXPECT_EQ(onlines[1].taviid, "c");
	// The first line comes from row b, which has no sex; the second from the icon entry that holds
	// only a width.
	EXPECT_TRUE(log.has(LOG_DEBUG, "request onlines sex none taviid"));
	EXPECT_TRUE(log.has(LOG_DEBUG, "request onlines failed none url Item"));
	/* No '/' gives no icon; the two URLs ending in "same.png" share the first one's file;
	 * plain http is not fetched. */
	const QString shared = QString::fromStdString(GetIconImageDir()) + "same.png";
	EXPECT_EQ(onlines[1].icons, QStringList({shared, shared}));
	EXPECT_EQ(QImage(shared).pixelColor(0, 0), QColor(Qt::green));
	/* An id that would leave the folder keeps only its safe characters. */
	EXPECT_EQ(onlines[2].taviid, "../../etc/x");
	EXPECT_EQ(onlines[2].headPath, QString::fromLatin1(UsersInfos::kDefaultHeadIcon));
	QString head;
	EXPECT_EQ(UsersInfos::GetHeadImagePath("../../etc/x", base + "/avatar/none.jpg"),
		  QString::fromLatin1(UsersInfos::kDefaultHeadIcon));
	// The row above got the default head, which says nothing about file names, so an avatar that
	// exists is now fetched for the same id. "../../etc/x" loses its dots and slashes and gives
	// "etcx.jpg" inside the head folder.
	put_picture("/avatar/ok.jpg", png(QSize(4, 4), Qt::red));
	EXPECT_EQ(UsersInfos::GetHeadImagePath("../../etc/x", base + "/avatar/ok.jpg"),
		  QString::fromStdString(GetHeadImageDir()) + "etcx.jpg");
}

TEST_F(AudienceEngine, AnEmptyListIsEmittedAndFailuresEmitNothing)
{
	Engine &engine = Engine::get_instance();
	// This reply has no count, which the rank accepts, so the empty list is a success and is
	// emitted.
	Reply(kRank, 200, R"({"ec":0,"data":{"lists":[]}})");
	QSignalSpy ranks(&engine, &Engine::signal_update_contribution);
	engine.SetCurrentPage(1);
	ASSERT_TRUE(wait_until([&] { return ranks.count() >= 1; }));
	EXPECT_TRUE(ranks[0][0].value<QList<ContributionV2::Data>>().isEmpty());
	// The engine is parked again, as the cases below call the query functions directly and need no
	// polling beside them.
	engine.SetCurrentPage(2);

	// An empty rank text, unlike null, means that the rank query succeeds: a missing count fails
	// the online list alone. The first case has ec 0 in its body and still fails, so the HTTP
	// status is enough for a failure.
	struct Case {
		const char *what;
		int status;
		std::string body;
		const char *online; /* after "request onlines failed " */
		const char *rank;   /* after "request pay rank failed "; null: as online */
	} cases[] = {
	    {"500", 500, R"({"ec":0})", "error:0", nullptr},
	    {"empty body", 200, "", "response empty", nullptr},
	    {"not JSON", 200, "<html>", "response parse failed", nullptr},
	    {"no ec", 200, R"({"data":{}})", "none ec Item", nullptr},
	    {"ec 7", 200, R"({"ec":7,"em":"不行"})", "ec:7, info:不行", nullptr},
	    {"ec 7 without em", 200, R"({"ec":7})", "ec:7, info:", nullptr},
	    {"no data", 200, R"({"ec":0})", "none data Item", nullptr},
	    {"no count", 200, R"({"ec":0,"data":{"lists":[]}})", "none count", ""},
	    {"no lists", 200, R"({"ec":0,"data":{"count":0}})", "none lists Item", nullptr},
	};
	for (const Case &c : cases) {
		// Drops the replies scripted for the case before, so that each case is answered by its
		// own.
		ASSERT_TRUE(service().reset());
		Reply(kOnlines, c.status, c.body);
		Reply(kRank, c.status, c.body);
		// A new capture for each case, so a line logged by an earlier one cannot satisfy this
		// check.
		LogCapture log;
		QList<OnlinesV2::Data> onlines;
		QList<ContributionV2::Data> rank;
		EXPECT_EQ(UsersInfos::QueryOnlineUsers("s", "r", onlines), -1) << c.what;
		EXPECT_TRUE(log.has(LOG_DEBUG, std::string("request onlines failed ") + c.online))
		    << c.what;
		const std::string rankLine = c.rank ? c.rank : c.online;
		if (rankLine.empty()) {
			EXPECT_EQ(UsersInfos::QueryPayRank("s", "r", rank), 0) << c.what;
		} else {
			EXPECT_EQ(UsersInfos::QueryPayRank("s", "r", rank), -1) << c.what;
			EXPECT_TRUE(log.has(LOG_DEBUG, "request pay rank failed " + rankLine))
			    << c.what;
		}
	}
}
