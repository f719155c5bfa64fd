/* The games requests' URLs against the stand-in: paths, keys in order, decoded values,
 * the reason only for the refusal, requests that send nothing, and the masked log. */
#include "games-fixture.h"
#include "games-requests.h"

#include <util/base.h>

#include <functional>

namespace
{

// Puts request calls with different signatures behind one lambda type, so a single loop can send
// each one to the local server and inspect what arrived. A canned reply goes in first, the call
// runs, and the journalled request is then split into path and decoded query. Two further tests
// cover a built URL against its logged copy, and calls whose target is null. The fixture's journal
// and log keep growing across cases, so each loop empties the one it reads before the next call.
const std::string kOk = R"({"ec":0,"em":"","data":{}})";

// One row per call. The query is an ordered list of pairs rather than a map, so comparing it also
// checks key order. The int that the lambda returns is ignored by the loop.
struct UrlCase {
	const char *name;
	std::function<int(std::string &)> call;
	const char *path;
	Query query;
};

} // namespace

TEST_F(GamesTest, EachRequestSendsItsPathAndKeysInOrder)
{
	// The values hold spaces, Chinese text and URL separators on purpose: sent raw, "a b&c=d#"
	// would split at the & and end at the #. No icon is set, which is why gameIcon is expected
	// with an empty value.
	Data setting;
	zub_data_set_string(setting.d, "nick", "老王");
	zub_data_set_string(setting.d, "game_name", "王者荣耀");
	zub_data_set_string(setting.d, "region", "微信区");
	zub_data_set_int(setting.d, "price", 45);
	zub_data_set_int(setting.d, "price_type", 2);
	zub_data_set_int(setting.d, "vip_multiple", 3);
	zub_data_set_string(setting.d, "desc", "a b&c=d#");
	zub_data_set_int(setting.d, "game_enable", 1);
	Data groups, card;
	bool power = false;
	const Query roomSession = {{"roomid", kRoom}, {"sessionid", kSession}};
	// Works on a copy of roomSession, so the rows that use the plain pair stay unaffected. The
	// remote id lands third and the extra pairs after it, matching the expected order.
	auto withRemote = [&](std::vector<std::pair<std::string, std::string>> extra) {
		Query q = roomSession;
		q.emplace_back("remoteid", "p-1");
		q.insert(q.end(), extra.begin(), extra.end());
		return q;
	};
	const UrlCase cases[] = {
	    {"getGameCfg",
	     [&](std::string &e) { return games::RequestGameConfig(kSession, kRoom, setting.d, e); },
	     "/zub/gangup/getGameCfg", roomSession},
	    {"updateGameCfg",
	     [&](std::string &e) {
		     return games::RequestUpdateGameConfig(kSession, kRoom, setting.d, e);
	     },
	     "/zub/gangup/updateGameCfg",
	     {{"roomid", kRoom},
	      {"sessionid", kSession},
	      {"gameUserNick", "老王"},
	      {"gameName", "王者荣耀"},
	      {"gameRegion", "微信区"},
	      {"gameIcon", ""},
	      {"basePrice", "45"},
	      {"priceType", "2"},
	      {"vipMultiple", "3"},
	      {"desc", "a b&c=d#"},
	      {"enableStatus", "1"}}},
	    {"judgePower",
	     [&](std::string &e) {
		     // This call returns nothing and reports through the power flag, so the lambda
		     // supplies a 0 just to fit the table's signature.
		     games::RequestJudgePower(kSession, kHost, power, e);
		     return 0;
	     },
	     "/zub/login/judgePower",
	     {{"taviid", kHost}, {"sessionid", kSession}}},
	    {"updateCheckinStatus open",
	     [&](std::string &e) {
		     return games::RequestUpdateCheckinStatus(kSession, kRoom, true, e);
	     },
	     "/zub/gangup/updateCheckinStatus",
	     {{"roomid", kRoom}, {"sessionid", kSession}, {"checkinStatus", "1"}}},
	    {"updateCheckinStatus paused",
	     [&](std::string &e) {
		     return games::RequestUpdateCheckinStatus(kSession, kRoom, false, e);
	     },
	     "/zub/gangup/updateCheckinStatus",
	     {{"roomid", kRoom}, {"sessionid", kSession}, {"checkinStatus", "0"}}},
	    {"playerList",
	     [&](std::string &e) { return games::RequestPlayerList(kSession, kRoom, groups.d, e); },
	     "/zub/gangup/playerList", roomSession},
	    {"getPlayerCard",
	     [&](std::string &e) {
		     return games::RequestPlayerCard(kSession, kRoom, "p-1", card.d, e);
	     },
	     "/zub/gangup/getPlayerCard", withRemote({})},
	    {"invite",
	     [&](std::string &e) { return games::RequestInviteUser(kSession, kRoom, "p-1", e); },
	     "/zub/gangup/inviteUserGame", withRemote({})},
	    {"refuse",
	     [&](std::string &e) {
		     // The reason comes after the error argument and contains a space and an &, so it
		     // survives decoding as one value only if it was encoded.
		     return games::RequestRefuseUser(kSession, kRoom, "p-1", e, "大区 不一致&x");
	     },
	     "/zub/gangup/refuseUserGame", withRemote({{"reason", "大区 不一致&x"}})},
	    {"finish",
	     [&](std::string &e) { return games::RequestFinishUser(kSession, kRoom, "p-1", e); },
	     "/zub/gangup/finishUserGame", withRemote({})},
	    {"teamSuccess",
	     [&](std::string &e) { return games::RequestTeamSuccess(kSession, kRoom, "p-1", e); },
	     "/zub/gangup/teamSuccess", withRemote({})},
	    {"teamAbandon",
	     [&](std::string &e) { return games::RequestTeamAbandon(kSession, kRoom, "p-1", e); },
	     "/zub/gangup/teamAbandon", withRemote({})},
	};
	for (const UrlCase &c : cases) {
		SCOPED_TRACE(c.name);
		// Without this, requests from earlier rows would add up and the count of one below would
		// fail from the second row on.
		ASSERT_TRUE(ls().clear_journal());
		Reply(c.path, kOk);
		std::string error;
		c.call(error);
		const auto requests = Requests();
		ASSERT_EQ(requests.size(), 1u);
		const std::string &target = requests[0].target;
		// If the target has no question mark, find gives npos and substr returns the whole target,
		// so the path comparison still holds.
		EXPECT_EQ(target.substr(0, target.find('?')), c.path);
		EXPECT_EQ(DecodeQuery(target), c.query);
		EXPECT_EQ(requests[0].method, "GET");
	}
}

TEST_F(GamesTest, TheUpdateUrlIsLoggedWithoutTheSession)
{
	Data setting;
	// Only builds the URL and sends nothing. The setting is empty, so numbers are expected as 0
	// and texts as empty values, with their keys still present.
	const std::string url = games::BuildUpdateGameConfigUrl(kSession, kRoom, setting.d);
	EXPECT_NE(url.find(std::string("sessionid=") + kSession), std::string::npos);
	EXPECT_NE(url.find("&gameIcon=&basePrice=0&priceType=0&vipMultiple=0&desc=&"),
		  std::string::npos);
	bool logged = false;
	for (const auto &line : log.lines()) {
		// Searching backwards from position 0 can match only at the start, so this is a prefix
		// test.
		if (line.second.rfind("request:", 0) != 0)
			continue;
		logged = true;
		EXPECT_EQ(line.first, LOG_DEBUG);
		// The returned URL carries the session while the logged one must not, so the two texts
		// have to differ.
		EXPECT_EQ(line.second.find(kSession), std::string::npos) << line.second;
		EXPECT_NE(line.second.find("/zub/gangup/updateGameCfg?roomid="), std::string::npos);
	}
	// Keeps the test from passing when no line with the prefix was logged and the checks in the
	// loop never ran.
	EXPECT_TRUE(logged);
}

TEST_F(GamesTest, AMissingTargetSendsNothing)
{
	struct Case {
		const char *name;
		std::function<int(std::string &)> call;
		const char *line;
	};
	// A valid card object, so that in the player card row the null id is the sole reason for the
	// -1.
	Data card;
	const Case cases[] = {
	    {"update config",
	     [](std::string &e) { return games::RequestUpdateGameConfig(kSession, kRoom, nullptr, e); },
	     "request update config failed none request"},
	    {"game config",
	     [](std::string &e) { return games::RequestGameConfig(kSession, kRoom, nullptr, e); },
	     "request game config failed none request"},
	    {"player list",
	     [](std::string &e) { return games::RequestPlayerList(kSession, kRoom, nullptr, e); },
	     "request user list failed none result"},
	    {"player card",
	     [&](std::string &e) {
		     return games::RequestPlayerCard(kSession, kRoom, nullptr, card.d, e);
	     },
	     "request user card failed none request"},
	    {"card object",
	     [](std::string &e) {
		     return games::RequestPlayerCard(kSession, kRoom, "p-1", nullptr, e);
	     },
	     "request user card failed none request"},
	    {"user game",
	     [](std::string &e) { return games::RequestInviteUser(kSession, kRoom, nullptr, e); },
	     "request user game failed none request"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Both card rows expect the same text, so a line left by the first would satisfy the
		// second.
		log.clear();
		// A non-empty start value shows that an early return neither clears nor replaces the
		// caller's error text.
		std::string error = "kept";
		EXPECT_EQ(c.call(error), -1);
		EXPECT_EQ(error, "kept");
		EXPECT_TRUE(log.has(LOG_DEBUG, c.line));
	}
	// One look after the loop covers all rows, since the journal is not cleared between them.
	EXPECT_TRUE(Requests().empty());
}
