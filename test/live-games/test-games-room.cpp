/* The stand-in's games room driven through the requests: the session check, the power
 * flag, the set-up stored and read back, the queues and every player action with the IM
 * units it queues. */
#include "games-fixture.h"
#include "games-requests.h"

#include <jansson.h>

// Seeds the room through the server's control endpoints, acts on it through the games requests,
// then reads the outcome back through requests, drained IM units or the room's state dump.
// Everything a test does accumulates in the same room, so the order of steps matters: a player has
// to be added before being invited, and units have to be taken before the action whose units are
// to be compared.
class GamesRoomTest : public GamesTest
{
      protected:
	void AddPlayer(const char *id, bool vip)
	{
		// The id is pasted into the JSON unescaped, so it must not contain quotes or backslashes.
		// It also forms the names: "n1" gives the game nick "gn1" and the name "玩家n1".
		const std::string body =
		    std::string(R"({"roomid":")") + kRoom + R"(","vip":)" + (vip ? "true" : "false") +
		    R"(,"player":{"taviid":")" + id +
		    R"(","avatar":"https://img.tavi.test/a.jpg","name":"玩家)" + id +
		    R"(","sex":"F","age":19,"icons":["https://img.tavi.test/i.png"],)"
		    R"("gameUserNick":"g)" + id + R"(","gameName":"王者荣耀","gameRegion":"QQ区",)"
		    R"("gameRank":"钻石","single":"单排"}})";
		// A failed ASSERT leaves just this helper, and the calling test carries on. The macro also
		// requires the helper to return void.
		ASSERT_EQ(Control("POST", "/games/players", body), 200);
	}
	/* The IM units the room queued since the last call, as compact JSON texts. */
	std::vector<std::string> TakeUnits()
	{
		std::vector<std::string> units;
		const std::string target = std::string("/games/im?roomid=") + kRoom;
		std::string body = ls().control_get(target);
		// Text that does not parse gives null, which jansson treats as an array of size 0, so the
		// result is then an empty list.
		json_t *list = json_loads(body.c_str(), 0, nullptr);
		size_t i;
		json_t *unit;
		json_array_foreach(list, i, unit)
		{
			// json_dumps allocates the text and the caller must free it, while the unit is
			// borrowed from the list and goes with it. The compact form has no spaces, which the
			// literal comparisons rely on.
			char *text = json_dumps(unit, JSON_COMPACT);
			units.push_back(text);
			free(text);
		}
		json_decref(list);
		return units;
	}
};

TEST_F(GamesRoomTest, TheRoomAnswersOnlyItsOwnSession)
{
	Data setting;
	std::string error;
	EXPECT_EQ(games::RequestGameConfig("other", kRoom, setting.d, error), -1);
	EXPECT_EQ(error, "session not valid");
	// Starts as true so that the false below proves the call wrote the flag.
	bool power = true;
	games::RequestJudgePower(kSession, kHost, power, error);
	EXPECT_FALSE(power);
	ASSERT_EQ(Control("POST", "/games/power", R"({"taviid":"10086","gangupEnable":1})"), 200);
	games::RequestJudgePower(kSession, kHost, power, error);
	EXPECT_TRUE(power);
}

TEST_F(GamesRoomTest, TheSetUpIsStoredAndReadBack)
{
	ASSERT_EQ(Control("POST", "/games/config",
			  std::string(R"({"roomid":")") + kRoom +
			      R"(","tickets":500,"ruleURL":"https://x/rule","gameCfg":)"
			      R"([{"gameName":"王者荣耀","regions":["QQ区","微信区"]}]})"),
		  200);
	Data setting;
	std::string error;
	ASSERT_EQ(games::RequestGameConfig(kSession, kRoom, setting.d, error), 0);
	EXPECT_EQ(zub_data_get_int(setting.d, "tickets"), 500);
	// Edits the object just loaded, so the rule and check-in values the update does not send
	// remain in it for the comparison.
	zub_data_set_string(setting.d, "nick", "老王 & co");
	zub_data_set_string(setting.d, "game_name", "王者荣耀");
	zub_data_set_string(setting.d, "region", "微信区");
	zub_data_set_int(setting.d, "price", 60);
	zub_data_set_int(setting.d, "price_type", 2);
	zub_data_set_int(setting.d, "vip_multiple", 4);
	zub_data_set_string(setting.d, "desc", "a b&c=d#");
	zub_data_set_int(setting.d, "game_enable", 1);
	ASSERT_EQ(games::RequestUpdateGameConfig(kSession, kRoom, setting.d, error), 0);
	// A fresh object, so what it holds can come only from the second read and not from the edits
	// above.
	Data again;
	ASSERT_EQ(games::RequestGameConfig(kSession, kRoom, again.d, error), 0);
	for (const char *key : {"nick", "game_name", "region", "desc", "rule"})
		EXPECT_STREQ(zub_data_get_string(again.d, key), zub_data_get_string(setting.d, key))
		    << key;
	for (const char *key : {"price", "price_type", "vip_multiple", "game_enable", "can_checkin"})
		EXPECT_EQ(zub_data_get_int(again.d, key), zub_data_get_int(setting.d, key)) << key;
	ASSERT_EQ(games::RequestUpdateCheckinStatus(kSession, kRoom, false, error), 0);
	ASSERT_EQ(games::RequestGameConfig(kSession, kRoom, again.d, error), 0);
	EXPECT_EQ(zub_data_get_int(again.d, "can_checkin"), 0);
}

TEST_F(GamesRoomTest, PlayerActionsChangeTheQueueAndQueueUnits)
{
	AddPlayer("v1", true);
	AddPlayer("n1", false);
	AddPlayer("n2", false);
	// Each added player queues one unit. Taking them here leaves the queue empty for the
	// comparison after the invite and the refusal.
	EXPECT_EQ(TakeUnits().size(), 3u);
	std::string error;
	Data card;
	ASSERT_EQ(games::RequestPlayerCard(kSession, kRoom, "n1", card.d, error), 0);
	EXPECT_STREQ(zub_data_get_string(card.d, "rank"), "钻石");
	EXPECT_STREQ(zub_data_get_string(card.d, "game_nick"), "gn1");

	ASSERT_EQ(games::RequestInviteUser(kSession, kRoom, "v1", error), 0);
	ASSERT_EQ(games::RequestRefuseUser(kSession, kRoom, "n2", error, "大区不一致"), 0);
	// The invite and the refusal queue one identical refresh each, hence two copies of the same
	// text.
	EXPECT_EQ(TakeUnits(), std::vector<std::string>(2, R"({"type":"GangUpApplyRefresh"})"));
	ASSERT_EQ(Control("POST", "/games/answer",
			  std::string(R"({"roomid":")") + kRoom + R"(","taviid":"v1","accept":true})"),
		  200);
	// The whole list is compared, so accepting must queue this notice and nothing else.
	EXPECT_EQ(TakeUnits(),
		  std::vector<std::string>{R"({"type":"GangUpNoticeToStar",)"
					   R"("GangUpNoticeToStar.gangUpNoticeToStar":)"
					   R"({"taviid":"v1","nick":"玩家v1","type":1}})"});
	ASSERT_EQ(games::RequestTeamSuccess(kSession, kRoom, "v1", error), 0);

	Data groups;
	ASSERT_EQ(games::RequestPlayerList(kSession, kRoom, groups.d, error), 0);
	// The counts cover waiting players only: v1 is teamed, giving 0, and n2 was refused, leaving
	// n1 as the 1. The array below still holds v1, so count and array length differ.
	EXPECT_EQ(zub_data_get_int(groups.d, "vip_count"), 0);
	EXPECT_EQ(zub_data_get_int(groups.d, "normal_count"), 1);
	zub_data_array_t *vip = zub_data_get_array(groups.d, "vip_array");
	ASSERT_EQ(zub_data_array_count(vip), 1u);
	Data teamed(zub_data_array_item(vip, 0));
	EXPECT_EQ(zub_data_get_int(teamed.d, "teamStatus"), 1);
	zub_data_array_release(vip);

	ASSERT_EQ(games::RequestFinishUser(kSession, kRoom, "v1", error), 0);
	// Finishing took v1 out of reach of further actions, so a repeat fails, although the state
	// dump below still lists a finished player.
	EXPECT_EQ(games::RequestFinishUser(kSession, kRoom, "v1", error), -1);
	EXPECT_EQ(error, "no such player");
	const std::string state = ls().control_get(std::string("/games/state?roomid=") + kRoom);
	EXPECT_NE(state.find(R"({"taviid":"n2","vip":false,"state":"refused","reason":"大区不一致"})"),
		  std::string::npos)
	    << state;
	EXPECT_NE(state.find(R"("state":"finished")"), std::string::npos);
}
