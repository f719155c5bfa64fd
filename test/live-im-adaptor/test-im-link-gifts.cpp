/* The adaptor's worker tasks against the live-service stand-in: the link-list refresh
 * (replies, avatars, the fallback host), gift news and banners with their pictures, safe
 * file names, and the order of the tasks. */
#include "im-adaptor-fixture.h"

#include <sys/stat.h>

#include <ctime>
#include <fstream>

static const char *kWaitList = "/m/zubpage/waitList";

// The iterators read the stream buffer directly and leave the stream state alone. A file that
// cannot be opened has the fail bit without the eof bit, so the result is false even when bytes is
// empty.
static bool FileHolds(const std::string &path, const std::string &bytes)
{
	std::ifstream in(path, std::ios::binary);
	std::string content((std::istreambuf_iterator<char>(in)), {});
	return in.good() || in.eof() ? content == bytes : false;
}

TEST_F(ImAdaptorTest, LinkListRepliesDecideTheSignal)
{
	chatRoomManager::get_instance().SetSessionId("s e");
	chatRoomManager::get_instance().SetRoomId("42");
	chatRoomManager::get_instance().SetTaviid("7&8");
	// With ec 0 it is wait_list that decides: the first body has only linked_list and gives -1,
	// while the last, with both lists empty, gives 0. A missing ec also counts as failure, as the
	// fourth body shows.
	struct Case {
		std::string body;
		int result;
	} cases[] = {
	    {R"({"ec":0,"data":{"linked_list":[{"taviid":"1"}]}})", -1},
	    {R"({"ec":3,"em":"busy","data":{}})", -1},
	    {"not json", -1},
	    {R"({"data":{"wait_list":[]}})", -1},
	    {R"({"ec":0,"data":{"linked_list":[],"wait_list":[]}})", 0},
	};
	for (const Case &c : cases) {
		ASSERT_TRUE(ls().reset());
		ASSERT_TRUE(ls().script(reply(kWaitList, 200, c.body)));
		int emitted = 0;
		VideoLink last;
		// One dummy entry makes the list non-empty, so the emptiness check below passes only if
		// the signal replaced the value.
		last.linked.resize(1);
		auto conn = QObject::connect(&adaptor(), &TaviMediaLinkAdaptor::signal_VideoLinkUpdate,
					     [&](VideoLink v) {
						     ++emitted;
						     last = v;
					     });
		EXPECT_EQ(adaptor().RefreshLinkList(), c.result) << c.body;
		QObject::disconnect(conn);
		EXPECT_EQ(emitted, c.result == 0 ? 1 : 0) << c.body;
		if (c.result == 0)
			EXPECT_TRUE(last.linked.empty() && last.wait.empty());
	}
	std::vector<StandInRequest> journal = ls().journal();
	ASSERT_FALSE(journal.empty());
	// Query values are form-encoded: the space in "s e" becomes + and the & in "7&8" becomes %26,
	// as a bare & would end the taviid value.
	EXPECT_EQ(journal.back().target, std::string(kWaitList) + "?sessionid=s+e&roomid=42&taviid=7%268");
	int ec = 0;
	std::string error;
	VideoLink ignored;
	EXPECT_EQ(TaviMediaLinkAdaptor::ParseLinkList(R"({"ec":3,"em":"busy"})", ec, error, ignored), -1);
	EXPECT_EQ(ec, 3);
	EXPECT_EQ(error, "busy");
}

TEST_F(ImAdaptorTest, LinkListReadsBothListsAndFetchesAvatarsOnce)
{
	ASSERT_TRUE(ls().put_file("album/av/a1/ava1_S.jpg", "avatar-1"));
	// The entries share the avatar ava1, but pictures are stored under the taviid, so 1001, ../x
	// and 2002 give three files: 1001.jpg, x.jpg and 2002.jpg. The entry 1003 has no avatar and
	// keeps an empty path.
	const std::string body = R"({"ec":0,"data":{
		"linked_list":[{"positionIndex":2,"taviid":"1001","agora_taviid":"5","avatar":"ava1","nickname":"A"},
			       {"taviid":"../x","avatar":"ava1"}, {"taviid":"1003"}],
		"link_model_config":{"online_type":6},
		"wait_list":[{"taviid":"2002","agora_taviid":"9","avatar":"ava1","nickname":"W","positionIndex":4}]}})";
	ASSERT_TRUE(ls().script(reply(kWaitList, 200, body)));
	adaptor().PostMessageTask();
	adaptor().PostMessageTask();
	ASSERT_TRUE(waitCalls(2));
	const std::string head = GetHeadImageDir();
	const VideoLink &v = receiver->links[0];
	ASSERT_EQ(v.linked.size(), 3u);
	ASSERT_EQ(v.wait.size(), 1u);
	EXPECT_EQ(v.online_type, 6);
	EXPECT_EQ(v.linked[0].positionIndex, 2);
	EXPECT_EQ(v.linked[0].agora_taviid, "5");
	EXPECT_EQ(v.linked[0].nickname, "A");
	EXPECT_EQ(v.linked[0].avatar, head + "1001.jpg");
	EXPECT_EQ(v.linked[1].avatar, head + "x.jpg");
	EXPECT_EQ(v.linked[2].avatar, "");
	// The waiting entry sends positionIndex 4 and still ends with 0: the value is taken for linked
	// entries only.
	EXPECT_EQ(v.wait[0].positionIndex, 0);
	EXPECT_EQ(v.wait[0].avatar, head + "2002.jpg");
	EXPECT_TRUE(FileHolds(head + "1001.jpg", "avatar-1"));
	/* Three files, each fetched once over the two refreshes. */
	EXPECT_EQ(CountRequests(ls().journal(), "/album/"), 3u);
	EXPECT_EQ(CountRequests(ls().journal(), kWaitList), 2u);
}

TEST_F(ImAdaptorTest, LinkListFallsBackWhenTheMainHostFails)
{
	// The 503 is tied to one listener and the good reply to a POST on the other, so the record can
	// only come from the second host. Its body lacks linked_list, which is accepted.
	StandInScript down = reply(kWaitList, 503, "{}");
	down.listener = "api";
	StandInScript fallback = reply(kWaitList, 200, R"({"ec":0,"data":{"wait_list":[{"taviid":"5"}]}})");
	fallback.listener = "fallback";
	fallback.method = "POST";
	ASSERT_TRUE(ls().script(down));
	ASSERT_TRUE(ls().script(fallback));
	adaptor().PostMessageTask();
	ASSERT_TRUE(waitCalls(1));
	ASSERT_EQ(receiver->links[0].wait.size(), 1u);
	EXPECT_EQ(receiver->links[0].wait[0].taviid, "5");
}

static std::string GiftUnit(const std::string &productId, bool withCount = true)
{
	// The data object is left open here; the "}}" added on return closes it and then the unit.
	std::string data = R"({"product_id":")" + productId + R"(","text":"sent a gift")";
	if (withCount)
		data += R"(,"buyCount":3)";
	return R"({"type":"Gift","Pay.Gift.data":)" + data + "}}";
}

TEST_F(ImAdaptorTest, GiftNewsNeedsItsPicture)
{
	ASSERT_TRUE(ls().put_file("live/AB/CD/ABCDEF_S.png", "gift-png"));
	const int64_t serverTime = 1765700000000LL;
	for (const std::string &unit :
	     {GiftUnit("ABCDEF", false), GiftUnit("MISSING"), GiftUnit("ABCDEF")}) {
		Json json(unit);
		adaptor().ParsePayGift("Gift", "t", "n", "r", &serverTime, json.get());
	}
	ASSERT_TRUE(waitCalls(1));
	const RecordingReceiver::GiftNewsCall &g = receiver->gifts[0];
	const std::string path = GetGiftImageDir() + "ABCDEF.png";
	EXPECT_EQ(g.productId, "ABCDEF");
	EXPECT_EQ(g.taviid + g.nick + g.text, "tnsent a gift");
	EXPECT_EQ(g.buyCount, 3);
	EXPECT_EQ(g.path.toStdString(), path);
	EXPECT_TRUE(FileHolds(path, "gift-png"));
	// The server time is in milliseconds: 1765700000000 / 1000 gives 1765700000 seconds. The
	// expected text uses the local time zone, so the check holds in any zone.
	time_t seconds = serverTime / 1000;
	struct tm local;
	localtime_r(&seconds, &local);
	char hhmm[8];
	strftime(hhmm, sizeof(hhmm), "%H:%M", &local);
	EXPECT_EQ(g.time.toStdString(), hhmm);
	EXPECT_FALSE(receiver->onInterfaceThread[0]);
}

TEST_F(ImAdaptorTest, GiftPicturesHaveSafeNamesAndComeOnlyFromTheImageHost)
{
	const std::string dir = GetGiftImageDir();
	const std::string image = ImageHostBaseUrl();
	EXPECT_EQ(BuildGiftImageUrl("ABCDEF"), image + "/live/AB/CD/ABCDEF_S.png");
	// The two folders are the first two pairs of characters, so an id needs at least four. ABC is
	// too short, while ../x has exactly four and splits into .. and /x, each percent-encoded.
	EXPECT_EQ(BuildGiftImageUrl("ABC"), "");
	EXPECT_EQ(BuildGiftImageUrl("../x"), image + "/live/%2E%2E/%2Fx/%2E%2E%2Fx_S.png");

	/* A short id: only a file already there counts. */
	EXPECT_EQ(TaviMediaLinkAdaptor::FetchGiftImage("ABC"), "");
	// The temporary stream closes at the end of this statement, so the file is complete before the
	// next fetch looks for it.
	std::ofstream(dir + "ABC.png") << "kept";
	EXPECT_EQ(TaviMediaLinkAdaptor::FetchGiftImage("ABC"), dir + "ABC.png");

	std::map<std::string, std::string> urls = {
	    {"ANIM1", image + "/anim/ANIM1.GIF"},
	    {"ODD01", image + "/odd/ODD01.exe"},
	    {"FAR01", "https://elsewhere.test/FAR01.png"},
	    {"PLAIN", "http://" + image.substr(8) + "/PLAIN.png"}};
	SetGiftCatalogue({{}, [&](const std::string &id) { return urls.count(id) ? urls[id] : ""; }});
	ASSERT_TRUE(ls().put_file("anim/ANIM1.GIF", "gif"));
	ASSERT_TRUE(ls().put_file("odd/ODD01.exe", "png?"));
	struct Case {
		std::string id, path;
	} cases[] = {
	    {"ANIM1", dir + "ANIM1.gif"}, {"ODD01", dir + "ODD01.png"}, {"FAR01", ""},
	    {"PLAIN", ""},                {"a/b", ""},                  {"é", ""},
	};
	for (const Case &c : cases)
		EXPECT_EQ(TaviMediaLinkAdaptor::FetchGiftImage(c.id), c.path) << c.id;
	/* "../x" may only land inside the folder. */
	std::string hostile = TaviMediaLinkAdaptor::FetchGiftImage("../x");
	EXPECT_TRUE(hostile.empty() || hostile == dir + "x.png") << hostile;
	EXPECT_EQ(CountRequests(ls().journal(), "/odd/") + CountRequests(ls().journal(), "/anim/"), 2u);
	for (const StandInRequest &r : ls().journal())
		EXPECT_NE(r.target.find("FAR01"), 0u);
}

TEST_F(ImAdaptorTest, GiftBannerOnlyWithTheSwitchOnAndBothPictures)
{
	ASSERT_TRUE(ls().put_file("live/TR/AY/TRAY01_S.png", "tray"));
	ASSERT_TRUE(ls().put_file("album/us/er/user9_S.jpg", "face"));
	const std::string unit = R"({"type":"GiftV3","GiftV3.giftV3":{"productId":"TRAY01",
		"avatar":"user9","starId":"s","buyTime":5,"text":"x","hasAmbientEffect":1,
		"aggGiftStartBuyTime":1,"aggGiftEndBuyTime":2,"buyCount":4,"giftUrl":"u",
		"comboId":"c","showNaming":1,"trayEffect":3,"channel":8,"weight":70,
		"uiConfig":{"avatarBorderSize":2,"ext":"e","comboFontSize":20}}})";
	// The complete unit is sent both before and after the switch is turned on, and the one in
	// between has no avatar. Only the last meets both conditions.
	adaptor().ParseGiftV3(99, "t", "n", "r", unit);
	adaptor().SetGiftTrayEnabled(true);
	adaptor().ParseGiftV3(99, "t", "n", "r",
			      R"({"type":"GiftV3","GiftV3.giftV3":{"productId":"TRAY01"}})");
	adaptor().ParseGiftV3(99, "t", "n", "r", unit);
	ASSERT_TRUE(waitCalls(1));
	const GiftTray &t = *receiver->trays[0];
	EXPECT_EQ(t.time, 99);
	EXPECT_EQ(t.taviid + t.nick + t.roomid + t.type, "tnrGiftV3");
	EXPECT_EQ(t.avatar, GetHeadImageDir() + "user9.jpg");
	EXPECT_EQ(t.giftUrl, GetGiftImageDir() + "TRAY01.png");
	EXPECT_EQ(t.starId + t.text + t.comboId + t.ext, "sxce");
	EXPECT_EQ(t.buyTime + t.aggGiftStartBuyTime + t.aggGiftEndBuyTime + t.buyCount, 12);
	EXPECT_TRUE(t.hasAmbientEffect && t.showNaming);
	EXPECT_EQ(t.trayEffect * 1000 + t.channel * 100 + t.weight, 3870);
	EXPECT_EQ(t.avatarBorderSize + t.comboFontSize, 22);
}

/* Link and gift units as the IM client feeds them: each link unit is one waitList request,
 * each product one picture fetch, and the records arrive in queue order from one worker
 * (the first refresh is slow, so a task running beside it would overtake it). */
TEST_F(ImAdaptorTest, TasksRunOneAtATimeInQueueOrder)
{
	// The empty wait_list is how the listener below tells this one-time reply from the standing
	// one. The expected order relies on it being served first although it is scripted second.
	StandInScript slow = reply(kWaitList, 200, R"({"ec":0,"data":{"wait_list":[]}})");
	slow.delay_ms = 300;
	slow.count = 1;
	ASSERT_TRUE(ls().script(reply(kWaitList, 200, R"({"ec":0,"data":{"wait_list":[{"taviid":"w"}]}})")));
	ASSERT_TRUE(ls().script(slow));
	const int products = 10, rounds = 200;
	for (int p = 0; p < products; ++p) {
		std::string id = "GIFT" + std::to_string(p);
		ASSERT_TRUE(ls().put_file("live/GI/FT/" + id + "_S.png", id));
	}
	std::vector<std::string> expected;
	std::vector<std::string> order;
	std::mutex orderMutex;
	// Starts at 1 so that the final check for 0 fails if the slow reply never reaches the lambda.
	size_t giftsBeforeSlowLink = 1;
	auto conn = QObject::connect(&adaptor(), &TaviMediaLinkAdaptor::signal_VideoLinkUpdate,
				     [&](VideoLink v) {
					     std::lock_guard<std::mutex> lock(orderMutex);
					     order.push_back(v.wait.empty() ? "link-slow" : "link");
					     /* Gifts only: the link's own queued delivery may
					      * already have reached the receiver. */
					     if (v.wait.empty()) {
						     std::lock_guard<std::mutex> gifts(receiver->mutex);
						     giftsBeforeSlowLink = receiver->gifts.size();
					     }
				     });
	const int64_t time = 0;
	for (int i = 0; i < rounds; ++i) {
		adaptor().PostMessageTask();
		expected.push_back(i == 0 ? "link-slow" : "link");
		// Over 200 rounds each of the 10 ids comes up 20 times, yet the journal must show 10
		// picture requests, so later rounds have to use the stored file.
		std::string id = "GIFT" + std::to_string(i % products);
		Json unit(GiftUnit(id));
		adaptor().ParsePayGift("Gift", "t", "n", "r", &time, unit.get());
		expected.push_back(id);
	}
	ASSERT_TRUE(waitCalls(2 * rounds, 30000));
	QObject::disconnect(conn);
	std::vector<std::string> seen;
	size_t link = 0, gift = 0;
	// calls holds only slot names, so the nth link call is paired with the nth entry of order and
	// the nth gift call with the nth gift record.
	for (const std::string &call : receiver->calls) {
		if (call == "onVideoLinkUpdate")
			seen.push_back(order.at(link++));
		else
			seen.push_back(receiver->gifts.at(gift++).productId.toStdString());
	}
	/* The signal reaches the receiver queued, the gift news directly: compare each kind
	 * in its own order, and the direct recorder for the interleaving. */
	std::vector<std::string> expectedLinks, expectedGifts, seenLinks, seenGifts;
	for (const std::string &e : expected)
		(e.compare(0, 4, "link") == 0 ? expectedLinks : expectedGifts).push_back(e);
	for (const std::string &s : seen)
		(s.compare(0, 4, "link") == 0 ? seenLinks : seenGifts).push_back(s);
	EXPECT_EQ(giftsBeforeSlowLink, 0u);
	EXPECT_EQ(seenLinks, expectedLinks);
	EXPECT_EQ(seenGifts, expectedGifts);
	const std::vector<StandInRequest> journal = ls().journal();
	EXPECT_EQ(CountRequests(journal, kWaitList), (size_t)rounds);
	EXPECT_EQ(CountRequests(journal, "/live/GI/FT/"), (size_t)products);
}
