/* The stand-in's games rooms: one per room id, answering the eleven play-together requests
 * when no script does (scripts still come first), each checked against the sign-in
 * accounts' sessions ("ec" 401 otherwise):
 *   GET /zub/login/judgePower?taviid=&sessionid=     "gangupEnable" of the account
 *   GET /zub/gangup/getGameCfg?roomid=&sessionid=    the stored set-up, the check-in state,
 *       the tickets, "ruleURL" and the "gameCfg" list
 *   GET /zub/gangup/updateGameCfg?...                stores gameUserNick, gameName,
 *       gameRegion, gameIcon, basePrice, priceType, vipMultiple, desc, enableStatus
 *   GET /zub/gangup/updateCheckinStatus?checkinStatus=
 *   GET /zub/gangup/playerList                      the VIP and normal queues
 *   GET /zub/gangup/getPlayerCard?remoteid=
 *   GET /zub/gangup/{inviteUserGame, refuseUserGame (&reason=), finishUserGame,
 *       teamSuccess, teamAbandon}?remoteid=          change the player's state
 * Every queue change queues a "GangUpApplyRefresh" unit for the room's IM connections;
 * the stand-in has no IM connection of its own yet, so the units wait in the room's
 * outbox, which GET /games/im takes (oldest first) and an IM side drains.  The rule pages
 * are served as HTML on the API host: the default "/fep/tavi/fe-live-projects/live-report/
 * rule.html" and the web origin's "/fep/tavi/games/rule.html", each with its own title.
 *
 * Control (JSON bodies):
 *   POST /games/power    {"taviid", "gangupEnable"}
 *   POST /games/config   {"roomid", "gameCfg": [{"gameName", "regions": [..]}],
 *                         "tickets", "ruleURL", "checkinStatus"}
 *   POST /games/players  {"roomid", "vip": true|false, "player": {"taviid", "avatar",
 *                         "name", "sex", "age", "ticketsDesc", "vipTicketsDesc", "icons",
 *                         "btnEnable", "gameUserNick", "gameName", "gameRegion",
 *                         "gameRank", "single"}}   adds a waiting player
 *   POST /games/answer   {"roomid", "taviid", "accept": true|false}  an invited player
 *                         accepts or cancels: a "GangUpNoticeToStar" unit whose
 *                         "GangUpNoticeToStar.gangUpNoticeToStar" has "type" 1 or 0
 *   GET  /games/state?roomid=   the room: stored set-up, check-in, players with states
 *                         and refusal reasons
 *   GET  /games/im?roomid=      takes the room's queued IM units (a JSON array)
 * POST /reset empties every room.  Thread-safe. */
#pragma once

#include "account-store.h"
#include "reply-script.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace live_service
{

class GamesRoomArea
{
      public:
	GamesRoomArea();
	~GamesRoomArea();
	GamesRoomArea(const GamesRoomArea &) = delete;
	GamesRoomArea &operator=(const GamesRoomArea &) = delete;

	void clear();
	/* The unscripted answer of a games path or rule page; false for other paths. */
	bool answer(const std::string &method, const std::string &path, const std::string &query,
		    AccountStore &accounts, Reply &out);
	/* A control route under "/games/"; false when target is not one. */
	bool control(const std::string &method, const std::string &target,
		     const std::string &body, int &status, std::string &out);

      private:
	struct Room;
	Room &room(const std::string &id);
	Reply room_request(const std::string &path, const std::string &query, Room &room);
	bool player_action(const std::string &path, const std::string &query, Room &room);

	std::mutex mutex_;
	std::map<std::string, bool> power_;
	std::map<std::string, std::unique_ptr<Room>> rooms_;
};

} // namespace live_service
