/* The co-host reports against the live-service stand-in: the URL of every path of the link
 * and full-time tables, the signed reports and their key, the wait list's reading, the
 * channel key, the results when no host answers, and the pending link list. */
#include "co-host-fixture.h"

#include "web-api-common.h"

#include <gtest/gtest.h>

#include <ctime>

// Each row compares the whole target, so parameter order and percent-encoding count as well as the
// values. The fixture's session "sess&1" has to arrive as "sess%261"; a bare "&" would split the
// query there.
TEST_F(CoHostTest, LinkReportUrlsFollowTheirTable)
{
	// Stored under mode 6, the number passed as the last argument of the calls below. Only the
	// setConfig row shows it, percent-encoded as its config parameter.
	chatRoomManager::get_instance().SetLinkModeValue(6, "{\"a\":1}");
	struct Case {
		const char *path;
		// Goes out as positionIndex, reason or type depending on the path. The rows with 9 show
		// paths whose target does not carry it at all.
		int value;
		const char *target;
	};
	const Case cases[] = {
	    {"/zub/link/confirm", 9,
	     "/zub/link/confirm?sessionid=sess%261&roomid=9001&remoteid=r+1&taviid=7001"},
	    {"/m/zubpage/connSuccess", 3,
	     "/m/zubpage/connSuccess?sessionid=sess%261&roomid=9001&remoteid=r+1&taviid=7001&"
	     "positionIndex=3"},
	    {"/m/zubpage/close", 2,
	     "/m/zubpage/close?sessionid=sess%261&roomid=9001&remoteid=r+1&taviid=7001&reason=2"},
	    {"/m/zubpage/orderSlaveOut", 9,
	     "/m/zubpage/orderSlaveOut?sessionid=sess%261&roomid=9001&remoteid=r+1&taviid=7001"},
	    {"/zub/link/setConfig", 9,
	     "/zub/link/setConfig?sessionid=sess%261&taviid=7001&roomid=9001&config=%7B%22a%22%3A1%"
	     "7D&playchat=0"},
	    {"/m/zubpage/setting", 5,
	     "/m/zubpage/setting?sessionid=sess%261&taviid=7001&roomid=9001&type=5"},
	};
	for (const Case &c : cases) {
		// The comparison below expects exactly one target, so the request of the previous row has
		// to go first.
		ASSERT_TRUE(service().clear_journal());
		// Starts non-empty so that the check below proves a successful report empties the caller's
		// text instead of leaving it alone.
		std::string error = "stale";
		// The space in "r 1" is there to be encoded: rows that send a remote id show it as "r+1".
		EXPECT_EQ(call()->ReportVideoCallUser(c.path, "9001", "r 1", c.value, error, nullptr, 6),
			  0)
		    << c.path;
		EXPECT_EQ(error, "") << c.path;
		EXPECT_EQ(targets(), std::vector<std::string>{c.target});
	}

	ASSERT_TRUE(service().clear_journal());
	ClearLoggedLines();
	std::string error;
	// A path outside the table is refused before any request: the result is -1, one log line names
	// the path and the journal stays empty.
	EXPECT_EQ(call()->ReportVideoCallUser("/m/zubpage/other", "9001", "r", 0, error, nullptr, 6),
		  -1);
	EXPECT_EQ(LinesWith("[commonfun] Current url interface address fail:/m/zubpage/other").size(),
		  1u);
	EXPECT_TRUE(journal().empty());
}

// A refusal passes the reply's own numbers on: "ec" 7 becomes the result and "em" the caller's
// error text, while -1 is left for replies that cannot be used.
TEST_F(CoHostTest, LinkReportRefusalIsReportedMasked)
{
	script("/m/zubpage/setting", "{\"ec\":7,\"em\":\"busy\",\"data\":{}}");
	std::string error;
	EXPECT_EQ(call()->ReportVideoCallUser("/m/zubpage/setting", "9001", "", 1, error, nullptr, 0),
		  7);
	EXPECT_EQ(error, "busy");
	const auto failed = LinesWith("[commonfun] [http_request failed]/m/zubpage/setting-busy:");
	ASSERT_EQ(failed.size(), 1u);
	// Goes through the whole log, not just the failure line, and looks for the session id in the
	// encoded form it has inside a URL.
	for (const LoggedLine &l : LoggedLines())
		EXPECT_EQ(l.text.find("sess%261"), std::string::npos) << l.text;
	/* A reply without "ec" confirms nothing. */
	script("/m/zubpage/setting", "{\"data\":{}}");
	// The result is -1 and not 0, so a missing "ec" cannot be mistaken for success.
	EXPECT_EQ(call()->ReportVideoCallUser("/m/zubpage/setting", "9001", "", 1, error, nullptr, 0),
		  -1);
}

// Same method as the link table, for ReportFullTimeAPI, which takes no remote id or value: apart
// from the room id, what the rows show comes from the store, the link mode or constants.
TEST_F(CoHostTest, FullTimeUrlsFollowTheirTable)
{
	// Shows up as link_mode=6 in the createRoom row, the only one that sends the mode.
	call()->set_link_mode(6);
	// Start of the query shared by all rows. In the rest, "%22%22" is a pair of encoded double
	// quotes, so those parameters carry two quote characters rather than nothing, and 12345 is the
	// encrypted id set by the fixture.
	const std::string head = "?sessionid=sess%261&roomid=9001";
	const std::pair<const char *, std::string> cases[] = {
	    {"/zub/fulltime/createRoom",
	     head + "&src=%22%22&push_mode=1&link_mode=6&type=%22%22&uuid=%22%22&push_type=1&net=wifi"
		    "&__fr__=12345&lat=0.0"},
	    {"/zub/fulltime/onlineRoom",
	     head + "&src=%22%22&push_mode=1&type=%22%22&uuid=%22%22&push_type=1&net=wifi&__fr__="
		    "12345&lat=0.0"},
	    {"/zub/fulltime/linkConnSuccess",
	     head + "&uuid=%22%22&__fr__=12345&remoteid=12345&lat=0.0"},
	    {"/zub/fulltime/closeRoom", head + "&uuid=%22%22&net=wifi&__fr__=12345&lat=0.0"},
	    {"/zub/fulltime/offlineRoom", head + "&uuid=%22%22&net=wifi&__fr__=12345&lat=0.0"},
	    {"/zub/fulltime/linkCloseSuccess",
	     head + "&uuid=%22%22&net=wifi&__fr__=12345&lat=0.0&reason=0&error_code=0"},
	};
	for (const auto &c : cases) {
		ASSERT_TRUE(service().clear_journal());
		std::string error;
		EXPECT_EQ(call()->ReportFullTimeAPI(c.first, "9001", error, nullptr), 0) << c.first;
		EXPECT_EQ(targets(), std::vector<std::string>{c.first + c.second});
	}
	/* The created room's push address went to the store; the log line masks it. */
	EXPECT_EQ(chatRoomManager::get_instance().GetPushServer(), "rtmp://127.0.0.1:1935/live");
	// rfind with position 0 is a prefix test. The fixture stored "abc?x=1" as the push key, so
	// this prefix can only come from the createRoom reply.
	EXPECT_EQ(chatRoomManager::get_instance().GetPushKey().rfind("fulltime-", 0), 0u);
	for (const LoggedLine &l : LinesWith("ReportFullTimeAPI:"))
		EXPECT_EQ(l.text.find("fulltime-"), std::string::npos) << l.text;

	/* An encrypted id that is not a decimal number is sent as 0. */
	for (const char *id : {"ab12", "12x", "99999999999"}) {
		// Three ways to miss: no leading digit, digits followed by a letter, and a number beyond
		// 32 bits. "12x" must give 0 and not 12, so a partly read number is not accepted.
		chatRoomManager::get_instance().SetEncrypId(id);
		ASSERT_TRUE(service().clear_journal());
		std::string error;
		call()->ReportFullTimeAPI("/zub/fulltime/closeRoom", "9001", error, nullptr);
		EXPECT_EQ(targets(), std::vector<std::string>{"/zub/fulltime/closeRoom" + head +
							      "&uuid=%22%22&net=wifi&__fr__=0&lat=0.0"})
		    << id;
	}

	/* Another path is sent bare. */
	script("/zub/fulltime/other", "{\"ec\":3,\"em\":\"no\"}");
	ASSERT_TRUE(service().clear_journal());
	std::string error;
	// Unlike ReportVideoCallUser, which refuses an unknown path with -1, this one still sends the
	// request, and the result 3 is the "ec" of the scripted reply.
	EXPECT_EQ(call()->ReportFullTimeAPI("/zub/fulltime/other", "9001", error, nullptr), 3);
	EXPECT_EQ(error, "no");
	EXPECT_EQ(targets(), std::vector<std::string>{"/zub/fulltime/other"});
}

// When neither host answers, the result is -1 and the error is a fixed text chosen by the kind of
// report, since there is no reply to take an "em" from.
TEST_F(CoHostTest, UnansweredReportsFailWithTheNetworkTexts)
{
	all_hosts_down("/m/zubpage/connSuccess");
	std::string error;
	EXPECT_EQ(call()->ReportVideoCallUser("/m/zubpage/connSuccess", "9001", "r", 1, error, nullptr,
					      0),
		  -1);
	EXPECT_EQ(error, "本地网络不好，上报连麦状态失败");
	EXPECT_EQ(LinesWith("[commonfun] [http_request failed]/m/zubpage/connSuccess-本地网络不好")
		      .size(),
		  1u);

	all_hosts_down("/zub/fulltime/onlineRoom");
	ClearLoggedLines();
	EXPECT_EQ(call()->ReportFullTimeAPI("/zub/fulltime/onlineRoom", "9001", error, nullptr), -1);
	EXPECT_EQ(error, "本地网络不好，上报24小时房状态失败");
	EXPECT_EQ(LinesWith("本地网络不好，上报24小时房状态失败").size(), 1u);
	/* Both hosts were asked. */
	int fallback = 0;
	// The journal still holds the connSuccess requests from the first half, so the path is tested
	// too; counting by listener alone would include them. A total of 1 also means the fallback
	// host is asked once, without a retry.
	for (const StandInRequest &r : journal())
		fallback += r.listener == "fallback" && r.target.find("onlineRoom") != std::string::npos;
	EXPECT_EQ(fallback, 1);
}

// The target is taken apart here instead of compared whole, because time and sign change from run
// to run.
TEST_F(CoHostTest, SignedReportsCarryTheNameAndAVerifiedSign)
{
	XorPeerRecord peer;
	call()->SendVideoCallInfo("/ext/report/getXorTaviid", "1001", "", 0, "encrypt", &peer);
	EXPECT_EQ(peer.toId, std::to_string(1001 ^ 0x5a5a5a5a));
	EXPECT_EQ(peer.nickName, "peer-1001");
	const std::vector<std::string> sent = targets();
	ASSERT_EQ(sent.size(), 1u);
	const std::string &t = sent[0];
	// The fixture's push key is "abc?x=1"; the name is the part before the "?".
	EXPECT_EQ(query_value(t, "name"), "abc");
	EXPECT_EQ(query_value(t, "ip"), "127.0.0.1");
	const std::string time_text = query_value(t, "time");
	// The report reads the clock itself, so the test allows five seconds either way.
	EXPECT_LE(labs((long)time(nullptr) - atol(time_text.c_str())), 5);
	// The sign is the MD5 of name, address, key and time joined by underscores. It is recomputed
	// from the time text found in the target, because a second reading of the clock could differ
	// and give another digest.
	EXPECT_EQ(query_value(t, "sign"),
		  Md5sum("abc_127.0.0.1_" + LinkReportSignKey() + "_" + time_text));
	// Skips "&sign=" (6 characters) and the 32 hex digits of the MD5, leaving the parameters that
	// belong to this path.
	EXPECT_EQ(t.substr(t.find("&sign=") + 6 + 32), "&fromId=1001&type=encrypt");

	// Both reports get the same arguments: zubLinkMode leaves the remote id out, while
	// linkCallBack sends "a&b" as "a%26b".
	const std::pair<const char *, const char *> bodies[] = {
	    {"/ext/report/zubLinkMode", "&roomid=9001&status=4"},
	    {"/ext/report/linkCallBack", "&roomid=9001&remoteid=a%26b&status=4"},
	};
	for (const auto &b : bodies) {
		ASSERT_TRUE(service().clear_journal());
		ClearLoggedLines();
		// These two paths need neither a type nor a record to fill, so both pointers may be null.
		call()->SendVideoCallInfo(b.first, "9001", "a&b", 4, nullptr, nullptr);
		ASSERT_EQ(targets().size(), 1u);
		EXPECT_EQ(targets()[0].substr(targets()[0].find("&sign=") + 6 + 32), b.second);
		/* The stand-in accepted the sign. */
		EXPECT_TRUE(LinesWith("[http_request failed]").empty()) << b.first;
	}

	ASSERT_TRUE(service().clear_journal());
	ClearLoggedLines();
	// An unknown path ends as it does for the link reports: one log line and no request.
	call()->SendVideoCallInfo("/ext/report/other", "9001", "", 0, nullptr, nullptr);
	EXPECT_EQ(LinesWith("[commonfun] Current url interface address fail:/ext/report/other").size(),
		  1u);
	EXPECT_TRUE(journal().empty());
}

TEST_F(CoHostTest, SignedReportRefusalIsReportedWithTheSignMasked)
{
	script("/ext/report/zubLinkMode", "{\"ec\":40301,\"em\":\"sign mismatch\",\"data\":{}}");
	call()->SendVideoCallInfo("/ext/report/zubLinkMode", "9001", "", 1, nullptr, nullptr);
	const auto failed = LinesWith("[http_request failed]/ext/report/zubLinkMode-sign mismatch:");
	ASSERT_EQ(failed.size(), 1u);
	// The sign depends on the time of the call, so it is read back from the request that was sent
	// and then searched for in every logged line.
	const std::string sign = query_value(targets().at(0), "sign");
	for (const LoggedLine &l : LoggedLines())
		EXPECT_EQ(l.text.find(sign), std::string::npos) << l.text;
}

namespace
{

// Collects the callbacks as text in the order they ran, so one comparison covers which ran, their
// order and their arguments. Each callback gets it back through its void pointer.
struct Seen {
	std::vector<std::string> events;
	std::map<int, LinkUserRecord> map;
};

void on_link(const char *avatar, const char *nick, const char *id, void *c)
{
	static_cast<Seen *>(c)->events.push_back(std::string("link ") + avatar + "|" + nick + "|" + id);
}
void on_wait(const char *avatar, const char *nick, const char *id, void *c)
{
	static_cast<Seen *>(c)->events.push_back(std::string("wait ") + avatar + "|" + nick + "|" + id);
}
void on_count(int n, void *c)
{
	static_cast<Seen *>(c)->events.push_back("count " + std::to_string(n));
}
// The event holds just the size, which keeps the expected lists short; the records themselves are
// kept for the check of position 2.
void on_map(std::map<int, LinkUserRecord> users, void *c)
{
	static_cast<Seen *>(c)->map = users;
	static_cast<Seen *>(c)->events.push_back("map " + std::to_string(users.size()));
}
void on_online(int type, void *c)
{
	static_cast<Seen *>(c)->events.push_back("online " + std::to_string(type));
}

} // namespace

TEST_F(CoHostTest, WaitListIsReadByItsRules)
{
	// Holds three users: two share position 2 and the third has no positionIndex. The first two
	// each give a link event but fall on one map key, and the third gives neither event nor entry,
	// hence two links followed by "map 1".
	const std::string two_links =
	    "\"linked_list\":[{\"positionIndex\":2,\"agora_taviid\":\"a1\",\"avatar\":\"v1\","
	    "\"nickname\":\"n1\"},{\"positionIndex\":2,\"agora_taviid\":\"a2\",\"avatar\":\"v2\","
	    "\"nickname\":\"n2\"},{\"agora_taviid\":\"a3\",\"avatar\":\"v3\",\"nickname\":\"n3\"}]";
	struct Case {
		std::string reply;
		int result;
		std::vector<std::string> events;
	};
	// The first row succeeds with an empty link_model_config, the third fails for lack of one, yet
	// its link and map callbacks have already run by then. In the second, "count 2" counts both
	// waiting entries although the one with just an avatar gets no wait event.
	const Case cases[] = {
	    {"{\"ec\":0,\"data\":{" + two_links + ",\"link_model_config\":{}}}",
	     0,
	     {"link v1|n1|a1", "link v2|n2|a2", "map 1"}},
	    {"{\"ec\":0,\"data\":{" + two_links +
		 ",\"link_model_config\":{\"online_type\":2},\"wait_list\":[{\"agora_taviid\":\"w1\","
		 "\"avatar\":\"x\",\"nickname\":\"y\"},{\"avatar\":\"z\"}]}}",
	     0,
	     {"link v1|n1|a1", "link v2|n2|a2", "map 1", "online 2", "count 2", "wait x|y|w1"}},
	    {"{\"ec\":0,\"data\":{" + two_links + "}}", -1, {"link v1|n1|a1", "link v2|n2|a2", "map 1"}},
	    {"{\"ec\":0,\"data\":{}}", -1, {}},
	    {"{\"ec\":0}", -1, {}},
	    {"{\"ec\":8,\"em\":\"later\"}", -1, {}},
	    {"{}", -1, {}},
	    {"not json", -1, {}},
	    {"", -1, {}},
	};
	for (const Case &c : cases) {
		Seen seen;
		int ec = 0;
		std::string em;
		EXPECT_EQ(call()->ParseLinkList(c.reply, ec, em, on_link, on_wait, on_count, on_map,
						on_online, &seen),
			  c.result)
		    << c.reply;
		EXPECT_EQ(seen.events, c.events) << c.reply;
		// Picks out the refused row, the one whose reply has both an "ec" and an "em" to hand
		// back.
		if (c.reply.find("later") != std::string::npos) {
			EXPECT_EQ(ec, 8);
			EXPECT_EQ(em, "later");
		}
	}

	/* Over the stand-in; the map holds the second user of position 2. */
	script("/m/zubpage/waitList", cases[1].reply);
	Seen seen;
	call()->GetWaitList(on_link, on_wait, on_count, on_map, on_online, &seen);
	EXPECT_EQ(seen.events, cases[1].events);
	// Checked before the subscript below, which would insert an empty record if position 2 were
	// absent.
	ASSERT_EQ(seen.map.count(2), 1u);
	EXPECT_EQ(seen.map[2].agora_taviid, "a2");
	EXPECT_EQ(targets().back(), "/m/zubpage/waitList?sessionid=sess%261&roomid=9001&taviid=7001");
	/* Without a context no callback runs (they would crash on it). */
	call()->GetWaitList(on_link, on_wait, on_count, on_map, on_online, nullptr);
	/* No host: nothing runs. */
	all_hosts_down("/m/zubpage/waitList");
	// A fresh record, since the first one still holds the events of the successful call.
	Seen none;
	call()->GetWaitList(on_link, on_wait, on_count, on_map, on_online, &none);
	EXPECT_TRUE(none.events.empty());
}

namespace
{

struct Notified {
	std::vector<int> statuses;
};

// The first argument is 0 in every call this test causes. The status is that of the HTTP exchange:
// 200 when a host answered with an empty body, 0 when none answered.
void on_push_failure(int zero, int status, void *context)
{
	EXPECT_EQ(zero, 0);
	static_cast<Notified *>(context)->statuses.push_back(status);
}

} // namespace

// The notifier is for transport trouble. A refusal with an "ec" returns that code and stays
// silent, whereas an empty reply or no reply returns -1 and notifies.
TEST_F(CoHostTest, DynamicKeyResultsAndTheNotifier)
{
	Notified notified;
	call()->SetPushFailureNotifier(on_push_failure, &notified);
	std::string key;
	EXPECT_EQ(call()->getDynamicKey("9001", "sess&1", key), 0);
	EXPECT_EQ(key.rfind("stand-in-key-", 0), 0u);
	EXPECT_EQ(targets().back(), "/zub/live/createDynamicKey?roomid=9001&sessionid=sess%261");

	script("/zub/live/createDynamicKey", "{\"ec\":5,\"em\":\"no\"}");
	EXPECT_EQ(call()->getDynamicKey("9001", "s", key), 5);
	EXPECT_TRUE(notified.statuses.empty());
	EXPECT_EQ(LinesWith("[commonfun] cJson cJSON_GetObjectItem ec error:5, info:no").size(), 1u);

	script("/zub/live/createDynamicKey", "");
	EXPECT_EQ(call()->getDynamicKey("9001", "s", key), -1);
	EXPECT_EQ(notified.statuses, std::vector<int>{200});

	// Each reply gets one step further before it fails: not JSON, no "ec", then an "ec" of 0
	// without a usable "data". All give -1, so the log line alone tells them apart.
	const std::pair<const char *, const char *> unusable[] = {
	    {"x", "[commonfun] cJson parse error"},
	    {"{\"em\":\"\"}", "[commonfun] cJson cJSON_GetObjectItem ec error"},
	    {"{\"ec\":0,\"data\":{}}", "[commonfun] cJson cJSON_GetObjectItem data error"},
	};
	for (const auto &u : unusable) {
		// Needed for the count of 1: the refusal logged earlier, "ec error:5, info:no", also
		// contains the text looked for in the second row.
		ClearLoggedLines();
		EXPECT_EQ(call()->parseDynamicKey(u.first, key), -1);
		EXPECT_EQ(LinesWith(u.second).size(), 1u) << u.first;
	}

	notified.statuses.clear();
	all_hosts_down("/zub/live/createDynamicKey");
	ClearLoggedLines();
	// The session has a text of its own here, so that finding it in the log line below would show
	// it was not masked.
	EXPECT_EQ(call()->getDynamicKey("9001", "secret-session", key), -1);
	EXPECT_EQ(notified.statuses, std::vector<int>{0});
	const auto lines = LinesWith("[commonfun] getDynamicKey Error, url:");
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_NE(lines[0].text.find("error code:0"), std::string::npos) << lines[0].text;
	EXPECT_EQ(lines[0].text.find("secret-session"), std::string::npos) << lines[0].text;
	// The call object is shared by all tests and holds a pointer to the local record, so the
	// notifier must be removed before the test ends. The call after it shows that the failure path
	// also works without one.
	call()->SetPushFailureNotifier(nullptr, nullptr);
	EXPECT_EQ(call()->getDynamicKey("9001", "s", key), -1);
}

namespace
{

// Global because this notifier's signature has no context pointer to pass a record through.
std::vector<std::string> g_cleared;

void on_link_list(const std::string &a, const std::string &b, int kind)
{
	g_cleared.push_back(a + "|" + b + "|" + std::to_string(kind));
}

} // namespace

TEST_F(CoHostTest, ClearLinkListAppendsAndNotifiesOnlyWhenInstalled)
{
	// The list lives in the shared call object and the fixture does not empty it, so the test
	// measures growth instead of an absolute size.
	const size_t before = call()->PendingLinkList().size();
	g_cleared.clear();
	// The fixture has just removed the notifier; the value is still appended, as the checks at the
	// end show.
	call()->ClearLinkList(4);
	EXPECT_TRUE(g_cleared.empty());
	call()->SetLinkListNotifier(on_link_list);
	call()->ClearLinkList(-2);
	// The notifier gets 3 although -2 was passed in: the kind is not the caller's value, which
	// goes to the pending list alone.
	EXPECT_EQ(g_cleared, std::vector<std::string>{"clear|clear|3"});
	std::list<int32_t> pending = call()->PendingLinkList();
	ASSERT_EQ(pending.size(), before + 2);
	EXPECT_EQ(pending.back(), -2);
	EXPECT_EQ(*std::prev(pending.end(), 2), 4);
}
