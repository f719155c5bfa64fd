/* The games answers: the envelope, the "getGameCfg" keys one by one, the games list, the
 * player list and card, judgePower's flag and values of the wrong type. */
#include "games-answer.h"
#include "games-fixture.h"
#include "games-requests.h"

#include <util/base.h>

namespace
{

const char *const kConfigPath = "/zub/gangup/getGameCfg";

/* The full "data" of getGameCfg, key by key in the order the service sends them. */
const std::vector<std::pair<std::string, std::string>> kConfigData = {
    {"taviid", R"("10086")"},
    {"gameUserNick", R"("老王")"},
    {"gameName", R"("王者荣耀")"},
    {"gameRegion", R"("微信区")"},
    {"basePrice", "45"},
    {"priceType", "2"},
    {"vipMultiple", "3"},
    {"desc", R"("hi")"},
    {"status", "1"},
    {"checkinStatus", "0"},
    {"tickets", "500"},
    {"ruleURL", R"("https://www.tavi.test/rule")"},
    {"gameCfg",
     R"([{"gameName":"王者荣耀","regions":["微信区","QQ区"]},{"regions":["x"]},)"
     R"({"gameName":"和平精英"},{"gameName":"英雄联盟","regions":[]}])"},
};

// Leaves out the row at index skip. The default, SIZE_MAX, matches no index and so gives the whole
// answer.
std::string ConfigAnswer(size_t skip = SIZE_MAX)
{
	std::string data;
	for (size_t i = 0; i < kConfigData.size(); i++) {
		if (i == skip)
			continue;
		// The comma depends on whether data is still empty, not on i, so leaving out row 0 does
		// not produce a leading comma.
		data += (data.empty() ? "\"" : ",\"") + kConfigData[i].first + "\":" +
			kConfigData[i].second;
	}
	return R"({"ec":0,"em":"","data":{)" + data + "}}";
}

} // namespace

TEST_F(GamesTest, AFullConfigurationFillsTheSettingsObject)
{
	Reply(kConfigPath, ConfigAnswer());
	Data setting;
	std::string error;
	ASSERT_EQ(games::RequestGameConfig(kSession, kRoom, setting.d, error), 0);
	EXPECT_EQ(error, "");
	// Two of the four gameCfg elements are dropped: the one with only regions has no name, and
	// 和平精英 has no regions. 英雄联盟 stays, because an empty regions list still counts as present. The
	// two log lines below belong to the dropped elements.
	Data expected(zub_data_create_from_json(
	    R"({"taviid":"10086","nick":"老王","game_name":"王者荣耀","region":"微信区",)"
	    R"("price":45,"price_type":2,"vip_multiple":3,"desc":"hi","game_enable":1,)"
	    R"("can_checkin":0,"tickets":500,"rule":"https://www.tavi.test/rule","gameCfg":[)"
	    R"({"game_name":"王者荣耀","regions":[{"region":"微信区"},{"region":"QQ区"}]},)"
	    R"({"game_name":"英雄联盟","regions":[]}]})"));
	EXPECT_EQ(setting.json(), expected.json());
	EXPECT_TRUE(log.has(LOG_DEBUG, "request games list none name"));
	EXPECT_TRUE(log.has(LOG_DEBUG, "request games list none regions"));
}

TEST_F(GamesTest, EachMissingConfigKeyStopsWithTheEarlierKeysStored)
{
	// This table and the next run parallel to kConfigData: the same index means the same key in
	// all three. The names differ between them, as with gameUserNick, logged as "nick" and stored
	// as "nick", or checkinStatus, logged as "checkStatus" and stored as "can_checkin". A new key
	// needs a row in each table at the same place.
	const char *const lines[] = {"none taviid Item",   "none nick Item",
				     "none gameName Item", "none region Item",
				     "none price Item",    "none priceType Item",
				     "none vipMultiple Item", "none desc Item",
				     "none gameEnable Item", "none checkStatus Item",
				     "none tickets Item",  "none ruleURL Item",
				     "none gameCfg Item"};
	const char *const stored[] = {"taviid", "nick",        "game_name",   "region",
				      "price",  "price_type",  "vip_multiple", "desc",
				      "game_enable", "can_checkin", "tickets", "rule", "gameCfg"};
	for (size_t skip = 0; skip < kConfigData.size(); skip++) {
		SCOPED_TRACE(kConfigData[skip].first);
		ResetService();
		Reply(kConfigPath, ConfigAnswer(skip));
		log.clear();
		Data setting;
		std::string error;
		EXPECT_EQ(games::RequestGameConfig(kSession, kRoom, setting.d, error), -1);
		EXPECT_EQ(error, "");
		EXPECT_TRUE(log.has(LOG_DEBUG, std::string("request game config failed ") +
						   lines[skip]));
		// Values are stored as they are read, with no rollback. With skip = 2 (gameName), taviid
		// and nick are present and the other eleven keys are not.
		for (size_t k = 0; k < kConfigData.size(); k++)
			EXPECT_EQ(zub_data_has_user_value(setting.d, stored[k]), k < skip)
			    << stored[k];
	}
}

TEST_F(GamesTest, TheEnvelopeDecidesBeforeTheData)
{
	struct Case {
		const char *name;
		int status;
		std::string body;
		bool drop;
		const char *line;
		const char *error;
	};
	// Only a non-zero ec with an "em" fills the error string; the other failures are told apart by
	// their log line alone. The 500 case carries a complete, valid body to show that the status
	// decides before the body is looked at.
	const Case cases[] = {
	    {"ec 1", 200, R"({"ec":1,"em":"房间未开通","data":{}})", false,
	     "request game config failed ec:1, info:房间未开通", "房间未开通"},
	    {"ec without em", 200, R"({"ec":7})", false,
	     "request game config failed ec:7, info:", ""},
	    /* A status of 400 or above is a failed transfer that leaves the status at 0. */
	    {"500", 500, ConfigAnswer(), false, "request game config failed error:0", ""},
	    {"dropped", 200, "", true, "request game config failed error:0", ""},
	    {"empty", 200, "", false, "request game config failed response empty", ""},
	    {"not json", 200, "<html>", false, "request game config failed response parse failed",
	     ""},
	    {"no ec", 200, R"({"data":{}})", false, "request game config failed none ec Item", ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ResetService();
		Reply(kConfigPath, c.body, c.status, c.drop);
		log.clear();
		Data setting;
		// A value set beforehand makes both kinds of damage visible: a failed request must neither
		// clear the object nor write into it.
		zub_data_set_string(setting.d, "nick", "before");
		const std::string before = setting.json();
		std::string error;
		EXPECT_EQ(games::RequestGameConfig(kSession, kRoom, setting.d, error), -1);
		EXPECT_EQ(error, c.error);
		EXPECT_TRUE(log.has(LOG_DEBUG, c.line));
		EXPECT_EQ(setting.json(), before);
	}
}

TEST(GamesAnswer, A304WithABodyCountsAndOtherStatusesDoNot)
{
	// This test has no fixture and calls CheckAnswer directly, so it brings its own log capture.
	// Both calls pass the same body, which leaves the status as the only difference.
	LogCapture log;
	std::string error;
	EXPECT_NE(games::CheckAnswer("p", 304, R"({"ec":0,"data":{}})", error), nullptr);
	EXPECT_EQ(games::CheckAnswer("p", 204, R"({"ec":0,"data":{}})", error), nullptr);
	EXPECT_TRUE(log.has(LOG_DEBUG, "p error:204"));
	EXPECT_EQ(error, "");
}

TEST_F(GamesTest, ValuesOfTheWrongTypeReadAsZeroOrEmpty)
{
	std::string answer = ConfigAnswer();
	// Swaps the types in the text: the quoted nick and desc become the number 17, and the bare 45
	// becomes the string "45". find takes the first match, so these texts must not occur earlier
	// in the answer.
	for (const char *from : {R"("老王")", "45", R"("hi")"})
		answer.replace(answer.find(from), strlen(from),
			       from[0] == '"' ? "17" : R"("45")");
	Reply(kConfigPath, answer);
	Data setting;
	std::string error;
	// A key of the wrong type is still present, so the request succeeds. The string "45" is not
	// converted either: price reads as 0.
	ASSERT_EQ(games::RequestGameConfig(kSession, kRoom, setting.d, error), 0);
	EXPECT_STREQ(zub_data_get_string(setting.d, "nick"), "");
	EXPECT_EQ(zub_data_get_int(setting.d, "price"), 0);
	EXPECT_STREQ(zub_data_get_string(setting.d, "desc"), "");
}

TEST_F(GamesTest, ThePlayerListSkipsIncompleteElements)
{
	const std::string player =
	    R"("taviid":"p-%d","avatar":"https://img/a.jpg","name":"n","sex":"M","age":20,)"
	    R"("ticketsDesc":"","vipTicketsDesc":"","teamStatus":0,"btnEnable":1,)"
	    R"("icons":["https://img/i1.png","https://img/i2.png"])";
	// Fills the id into the template, so with(1) gives the player "p-1".
	auto with = [&](int id) {
		std::string p = player;
		p.replace(p.find("%d"), 2, std::to_string(id));
		return "{" + p + "}";
	};
	std::string noAge = with(3);
	noAge.replace(noAge.find(R"("age":20,)"), 9, "");
	// The VIP list holds a good player and the bare number 7; the normal list holds a good player
	// and one without an age. One row is left in either list.
	Reply("/zub/gangup/playerList",
	      R"({"ec":0,"data":{"vipWaitCount":9,"tickets":120,"vipWaitList":[)" + with(1) +
		  R"(,7],"waitCount":2,"waitList":[)" + with(2) + "," + noAge + "]}}");
	Data groups;
	std::string error;
	ASSERT_EQ(games::RequestPlayerList(kSession, kRoom, groups.d, error), 0);
	// The counts are taken from the answer and not from the lists: 9 and 2 stand beside arrays of
	// one element.
	EXPECT_EQ(zub_data_get_int(groups.d, "vip_count"), 9);
	EXPECT_EQ(zub_data_get_int(groups.d, "tickets"), 120);
	EXPECT_EQ(zub_data_get_int(groups.d, "normal_count"), 2);
	zub_data_array_t *vip = zub_data_get_array(groups.d, "vip_array");
	zub_data_array_t *normal = zub_data_get_array(groups.d, "normal_array");
	ASSERT_EQ(zub_data_array_count(vip), 1u);
	ASSERT_EQ(zub_data_array_count(normal), 1u);
	Data first(zub_data_array_item(vip, 0));
	EXPECT_STREQ(zub_data_get_string(first.d, "taviid"), "p-1");
	zub_data_array_t *icons = zub_data_get_array(first.d, "icons");
	ASSERT_EQ(zub_data_array_count(icons), 2u);
	Data icon(zub_data_array_item(icons, 1));
	EXPECT_STREQ(zub_data_get_string(icon.d, "icon"), "https://img/i2.png");
	// Data releases only objects; the arrays fetched above are references of their own and have to
	// be released by hand.
	zub_data_array_release(icons);
	zub_data_array_release(vip);
	zub_data_array_release(normal);
	EXPECT_TRUE(log.has(LOG_DEBUG, "request user list user none age"));

	log.clear();
	ResetService();
	Reply("/zub/gangup/playerList",
	      R"({"ec":0,"data":{"vipWaitCount":1,"tickets":5,"vipWaitList":[],"waitCount":0}})");
	// The answer lacks only waitList. What was read before it stays in the object despite the -1,
	// and the empty vipWaitList is stored as an array.
	Data partial;
	EXPECT_EQ(games::RequestPlayerList(kSession, kRoom, partial.d, error), -1);
	EXPECT_TRUE(log.has(LOG_DEBUG, "request user list failed none normalPlayerList Item"));
	EXPECT_EQ(zub_data_get_int(partial.d, "tickets"), 5);
	EXPECT_TRUE(zub_data_has_user_value(partial.d, "vip_array"));
	EXPECT_TRUE(zub_data_has_user_value(partial.d, "normal_count"));
	EXPECT_FALSE(zub_data_has_user_value(partial.d, "normal_array"));
}

TEST_F(GamesTest, ThePlayerCardNeedsEveryKeyInOrder)
{
	// The log's names are listed because they cannot be derived from the keys: gameUserNick is
	// logged as userGameNick.
	const std::vector<std::pair<std::string, std::string>> keys = {
	    {"taviid", "none taviid"},         {"avatar", "none avatar"},
	    {"gameUserNick", "none userGameNick"}, {"gameName", "none gameName"},
	    {"gameRegion", "none gameRegion"}, {"gameRank", "none gameRank"},
	    {"single", "none single"}};
	// Runs one past the last index: rounds 0 to 6 leave out one key, and round 7 leaves out
	// nothing and must succeed.
	for (size_t skip = 0; skip <= keys.size(); skip++) {
		SCOPED_TRACE(skip);
		std::string data;
		for (size_t k = 0; k < keys.size(); k++)
			if (k != skip)
				data += (data.empty() ? "\"" : ",\"") + keys[k].first + "\":\"v\"";
		ResetService();
		Reply("/zub/gangup/getPlayerCard", R"({"ec":0,"data":{)" + data + "}}");
		log.clear();
		Data card;
		std::string error;
		const int rc = games::RequestPlayerCard(kSession, kRoom, "p-1", card.d, error);
		if (skip == keys.size()) {
			EXPECT_EQ(rc, 0);
			EXPECT_STREQ(zub_data_get_string(card.d, "game_nick"), "v");
			EXPECT_STREQ(zub_data_get_string(card.d, "single"), "v");
		} else {
			EXPECT_EQ(rc, -1);
			// The doubled "failed" belongs to the expected log text and has to match literally.
			EXPECT_TRUE(log.has(LOG_DEBUG,
					    "request user card failed failed " + keys[skip].second));
		}
	}
	ResetService();
	Reply("/zub/gangup/getPlayerCard", R"({"ec":0})");
	Data card;
	std::string error;
	EXPECT_EQ(games::RequestPlayerCard(kSession, kRoom, "p-1", card.d, error), -1);
	EXPECT_TRUE(log.has(LOG_DEBUG, "request user card failed failed none data"));
}

TEST_F(GamesTest, JudgePowerSetsTheFlagOnlyFromAnAnswer)
{
	struct Case {
		const char *body;
		bool before, after;
		const char *line;
	};
	// In the first two cases the flag has to change, and 3 shows that values other than 1 also
	// switch it on. In the last three, before and after are equal because the flag must keep its
	// value when the answer gives none. A null line means that no log text is checked.
	const Case cases[] = {
	    {R"({"ec":0,"data":{"gangupEnable":0}})", true, false, nullptr},
	    {R"({"ec":0,"data":{"gangupEnable":3}})", false, true, nullptr},
	    {R"({"ec":2,"em":"x"})", true, true, "request game config failed ec:2, info:x"},
	    {R"({"ec":0})", true, true, "request game config failed none data Item"},
	    {R"({"ec":0,"data":{}})", false, false,
	     "request game config failed none data gangupEnable"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.body);
		ResetService();
		Reply("/zub/login/judgePower", c.body);
		log.clear();
		bool flag = c.before;
		std::string error;
		games::RequestJudgePower(kSession, kHost, flag, error);
		EXPECT_EQ(flag, c.after);
		if (c.line) {
			EXPECT_TRUE(log.has(LOG_DEBUG, c.line));
		}
	}
}
