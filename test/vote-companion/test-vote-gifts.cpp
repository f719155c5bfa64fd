/* The gift list against the live-service stand-in: what the list adds, its failures and
 * their box, a repeated request, the percent-encoded query, and the picture cache. */
#include "gifts-fixture.h"

#include <QFileInfo>

#include <fstream>

#include <sys/stat.h>

using namespace taviplug;

namespace
{

const QString kListFailed = QString::fromUtf8("获取礼物列表失败，请重新登录");

// Gives the decoded value of the first parameter with that key. The marker text keeps an absent
// parameter apart from an empty one.
std::string Query(const StandInRequest &r, const std::string &key)
{
	for (const auto &[k, v] : r.query)
		if (k == key)
			return v;
	return "<missing>";
}

} // namespace

TEST_F(GiftsTest, ListAnswers)
{
	struct Case {
		const char *what;
		int status;
		std::string body;
		std::vector<std::pair<std::string, int>> gifts; /* id, price */
		bool box;
		bool endless = false; /* the body repeated without a length */
	};
	// Only a failed transfer brings up the box: a bad status or a body that never ends. An answer
	// that arrives whole but holds no usable list leaves the map empty without a box. An element
	// without a price is skipped alone, and of two elements with one id the first stays.
	const Case cases[] = {
	    {"one without a price",
	     200,
	     List(Gift("a", "A", 5) + "," + Gift("b", "B", 7) +
		  R"(,{"productid":"c","name":"C","simage":"https://x/c.png"})"),
	     {{"a", 5}, {"b", 7}},
	     false},
	    {"an id twice", 200, List(Gift("a", "first", 5) + "," + Gift("a", "second", 9)),
	     {{"a", 5}}, false},
	    {"ec 1", 200, R"({"ec":1,"em":"no","data":{"products":[)" + Gift("a", "A", 5) + "]}}",
	     {}, false},
	    {"not JSON", 200, "<html>", {}, false},
	    {"no products", 200, R"({"ec":0,"data":{}})", {}, false},
	    {"status 500", 500, List(Gift("a", "A", 5)), {}, true},
	    {"an endless body", 200, List(Gift("a", "A", 5)), {}, true, true},
	};
	for (const Case &c : cases) {
		ASSERT_TRUE(ls().reset());
		StandInScript reply = Reply("/zub/pay/lists", c.status, c.body);
		reply.endless = c.endless;
		ASSERT_TRUE(ls().script(reply));
		auto v = MakeVote(quiet.Url(), 1, 2);
		// Only boxes from the list request are to count, not those seen before it.
		guard.seen.clear();
		// The call returns once the request is over, so the gifts can be read directly after it.
		v->on_auth_message("100", "900", "session-1");
		std::vector<std::pair<std::string, int>> got;
		for (const auto &[id, p] : v->Products())
			got.push_back({id, p.price});
		EXPECT_EQ(got, c.gifts) << c.what;
		// The condition is never true, so events run for the full 50 ms and a late box still gets
		// seen.
		process_events_until([] { return false; }, 50);
		EXPECT_EQ(guard.SawText(kListFailed), c.box) << c.what;
		if (c.gifts.size() == 1 && c.gifts[0].first == "a" && c.gifts[0].second == 5 &&
		    std::string(c.what) == "an id twice")
			EXPECT_EQ(v->Products().at("a").name, "first");
	}
}

TEST_F(GiftsTest, SlowListGivesUpAfterThreeSeconds)
{
	StandInScript s = Reply("/zub/pay/lists", 200, List(Gift("a", "A", 5)));
	// The answer comes after 4 seconds, past the limit. The bounds below lie around 3 seconds:
	// under 2800 ms the request failed for another reason, and over 3800 ms it may have waited for
	// the answer.
	s.delay_ms = 4000;
	ASSERT_TRUE(ls().script(s));
	auto v = MakeVote(quiet.Url(), 1, 2);
	// Restarted directly before the request, since after_ms is compared with the request's own
	// time limit.
	guard.Restart();
	v->on_auth_message("100", "900", "session-1");
	ASSERT_EQ(guard.seen.size(), 1u);
	EXPECT_TRUE(guard.SawText(kListFailed));
	EXPECT_GE(guard.seen[0].after_ms, 2800);
	EXPECT_LE(guard.seen[0].after_ms, 3800);
	EXPECT_TRUE(v->Products().empty());
}

TEST_F(GiftsTest, AskedAgainOnReconnectionKeepingFirstValues)
{
	ASSERT_TRUE(ls().script(Reply("/zub/pay/lists", 200, List(Gift("a", "A", 5)))));
	auto v = MakeVote(quiet.Url(), 1, 2);
	// These values hold characters with a meaning of their own in a query. An unencoded "&" would
	// begin a new parameter, and a "+" could be read back as a space.
	v->on_auth_message("1 0&0", "9=0", "se ss/ion+1");
	ASSERT_TRUE(ls().script(
	    Reply("/zub/pay/lists", 200, List(Gift("a", "A", 50) + "," + Gift("b", "B", 3)))));
	v->on_auth_message("1 0&0", "9=0", "se ss/ion+1");
	// The second answer gives 50 for "a", but a known gift keeps its first price. Only the new "b"
	// is added.
	EXPECT_EQ(v->Products().at("a").price, 5);
	EXPECT_EQ(v->Products().at("b").price, 3);

	const auto asked = Requests("/zub/pay/lists");
	ASSERT_EQ(asked.size(), 2u);
	EXPECT_EQ(asked[0].target, "/zub/pay/lists?sessionid=se%20ss%2Fion%2B1&taviid=1%200%260"
				   "&roomid=9%3D0&selectList=1");
	EXPECT_EQ(Query(asked[0], "sessionid"), "se ss/ion+1");
	EXPECT_EQ(Query(asked[0], "selectList"), "1");
	EXPECT_EQ(asked[0].user_agent, "taviPlugInVote");
}

TEST_F(GiftsTest, PictureCache)
{
	std::ofstream(ls().update_dir() + "/p1.png") << "picture one";
	std::ofstream(ls().update_dir() + "/p2.png") << "picture two";
	const std::string list =
	    List(Gift("p1", "P1", 1, ls().update_url("p1.png")) + "," +
		 Gift("../x", "X", 2, ls().update_url("p2.png")) + "," +
		 Gift("plain", "Plain", 3, "http://127.0.0.1:1/plain.png") + "," +
		 Gift("gone", "Gone", 4, ls().update_url("missing.png")));
	ASSERT_TRUE(ls().script(Reply("/zub/pay/lists", 200, list)));
	const QString head = QString::fromStdString(HeadDir());
	{
		auto v = MakeVote(quiet.Url(), 1, 2);
		v->on_auth_message("100", "900", "session-1");
		struct stat st;
		ASSERT_EQ(stat(HeadDir().c_str(), &st), 0);
		// The picture folder is open to its owner only.
		EXPECT_EQ(st.st_mode & 0777, 0700u);
		ASSERT_TRUE(process_events_until(
		    [&] { return Requests("/update/").size() == 3; }, 10000));
		// A request is in the journal before its file is written, so the files need a wait of
		// their own.
		ASSERT_TRUE(process_events_until(
		    [&] {
			    return QFileInfo::exists(head + "/p1.png") &&
				   QFileInfo::exists(head + "/" +
						     QString::fromStdString(PictureFileName("../x")));
		    },
		    10000));
	}
	/* The window's destruction joined the worker: everything it did is on disk. */
	QStringList files = QDir(head).entryList(QDir::Files);
	files.sort();
	QStringList expected = {"p1.png", QString::fromStdString(PictureFileName("../x"))};
	expected.sort();
	// The exact list also shows that the two failed pictures left nothing behind, not even a
	// partial file.
	EXPECT_EQ(files, expected);
	EXPECT_EQ(PictureFileName("../x").find('/'), std::string::npos);
	EXPECT_FALSE(QFileInfo::exists(head + "/../x.png"));
	std::ifstream in((HeadDir() + "/p1.png"));
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "picture one");

	/* Present files are never fetched again; the missing one is tried again. */
	ASSERT_TRUE(ls().clear_journal());
	{
		auto v = MakeVote(quiet.Url(), 1, 2);
		v->on_auth_message("100", "900", "session-1");
		ASSERT_TRUE(process_events_until(
		    [&] { return Requests("/update/").size() == 1; }, 10000));
	}
	// Read again after the window is gone and its worker has ended, so that a late extra request
	// would be counted too.
	const auto again = Requests("/update/");
	ASSERT_EQ(again.size(), 1u);
	EXPECT_EQ(again[0].target, "/update/missing.png");
}

TEST(GiftNames, PictureFileNames)
{
	const std::pair<std::string, bool> ids[] = {
	    {"1450928358", true}, {"a_b-C9", true}, {"../x", false}, {"", false},
	    {"a b", false},       {"名", false},    {"x/..", false}};
	// An id of plain letters, digits, "_" and "-" is kept as the file name. Any other id, the
	// empty one included, gets a different name made of harmless characters.
	for (const auto &[id, kept] : ids) {
		const std::string name = PictureFileName(id);
		EXPECT_EQ(name == id + ".png", kept) << id;
		EXPECT_EQ(name.find_first_not_of(
			      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-."),
			  std::string::npos)
		    << id;
	}
	// Two ids must not share a file name, or one gift would show the other's picture.
	EXPECT_NE(PictureFileName("../x"), PictureFileName("x"));
	EXPECT_EQ(PictureFilePath("", "a"), "");
	// A "%2" in a gift's name stays as it is; filling in name and price one after the other would
	// put the 9 there.
	EXPECT_EQ(GiftListText(QString::fromUtf8("%2名"), 9), QString::fromUtf8("%2名\r(9Tavi币)"));
}
