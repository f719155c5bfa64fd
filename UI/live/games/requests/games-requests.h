/* The play-together games requests to the live service: eleven synchronous GETs (ten under
 * "/zub/gangup/", one under "/zub/login/") and the games data objects they fill.
 *
 * Every function takes the session id and the room id (plain C strings; null reads as
 * empty) first, blocks the calling thread until http_request returns (its time-out
 * applies), and returns 0 on success or -1 on failure.  The error text is written only
 * when the service answered with a non-zero "ec": it then holds the answer's "em"; a
 * transport error or a malformed answer leaves it as it was, so callers show nothing.
 * Every failure is logged at debug level with the request's prefix (games-answer.h).
 * Every query value is percent-encoded.  Any thread; the objects are the caller's and are
 * not shared.
 *
 * The games data object of the main window holds:
 *   "games_setting"  object  the games settings object (below)
 *   "games_groups"   object  the player groups object (below)
 *   "requst_config"  bool    true once "getGameCfg" succeeded in this run
 *
 * The games settings object: "taviid", "nick", "game_name", "region", "Icon" (strings),
 * "price", "price_type" (1 per 30 minutes, 2 per game), "vip_multiple" (2-10),
 * "game_enable", "can_checkin", "tickets" (ints), "desc", "rule" (strings) and "gameCfg"
 * (array of {"game_name", "regions": array of {"region"}}).
 *
 * The player groups object: "vip_count", "tickets", "normal_count" (ints), "vip_array",
 * "normal_array" (arrays of player records: "taviid", "avatar", "name", "sex",
 * "ticketsDesc", "vipTicketsDesc" (strings), "age", "teamStatus", "btnEnable" (ints),
 * "icons" (array of {"icon"})).
 *
 * The player card object: "taviid", "avatar", "game_nick", "game_name", "region",
 * "rank", "single" (strings). */
#pragma once

#include <zub-data.h>

#include <string>

namespace games
{

/* "getGameCfg": fills setting (keys in the table's order, each stored as soon as it is
 * read, so a missing key fails with the earlier ones stored; "gameCfg" is rebuilt).  A
 * null setting fails without a request. */
int RequestGameConfig(const char *sessionId, const char *roomId, zub_data_t *setting,
		      std::string &error);

/* "updateGameCfg" with the values of setting (BuildUpdateGameConfigUrl).  A null setting
 * fails without a request ("request update config failed none request"). */
int RequestUpdateGameConfig(const char *sessionId, const char *roomId, zub_data_t *setting,
			    std::string &error);

/* The URL of "updateGameCfg": host, path, "?roomid=", "&sessionid=", then "gameUserNick",
 * "gameName", "gameRegion", "gameIcon", "basePrice", "priceType", "vipMultiple", "desc"
 * and "enableStatus" from "nick", "game_name", "region", "Icon", "price", "price_type",
 * "vip_multiple", "desc" and "game_enable" (a missing text sends "", a missing number 0).
 * Logs "request:%s" with the URL's values masked, at debug level. */
std::string BuildUpdateGameConfigUrl(const char *sessionId, const char *roomId,
				     zub_data_t *setting);

/* "judgePower" for the account taviid: enable becomes "data"."gangupEnable" != 0; on any
 * failure it keeps the caller's value (there is no other outcome). */
void RequestJudgePower(const char *sessionId, const char *taviid, bool &enable,
		       std::string &error);

/* "updateCheckinStatus" with "checkinStatus" 1 (open) or 0. */
int RequestUpdateCheckinStatus(const char *sessionId, const char *roomId, bool open,
			       std::string &error);

/* "playerList": fills groups ("vip_count", "tickets", "vip_array", then "normal_count",
 * "normal_array"; a missing key fails with the earlier ones stored).  Elements that are
 * no object or lack a key of the player record are skipped.  Null groups: no request. */
int RequestPlayerList(const char *sessionId, const char *roomId, zub_data_t *groups,
		      std::string &error);

/* "getPlayerCard" of remoteId into card (the caller's fresh object).  A null remote id
 * or card: no request. */
int RequestPlayerCard(const char *sessionId, const char *roomId, const char *remoteId,
		      zub_data_t *card, std::string &error);

/* One per-player action: path "?roomid=&sessionid=&remoteid=" and, when reason is not
 * null, "&reason=".  A null remote id: no request. */
int RequestUserGame(const char *path, const char *sessionId, const char *roomId,
		    const char *remoteId, std::string &error, const char *reason);

int RequestInviteUser(const char *sessionId, const char *roomId, const char *remoteId,
		      std::string &error);
int RequestRefuseUser(const char *sessionId, const char *roomId, const char *remoteId,
		      std::string &error, const char *reason);
int RequestFinishUser(const char *sessionId, const char *roomId, const char *remoteId,
		      std::string &error);
int RequestTeamSuccess(const char *sessionId, const char *roomId, const char *remoteId,
		       std::string &error);
int RequestTeamAbandon(const char *sessionId, const char *roomId, const char *remoteId,
		       std::string &error);

} // namespace games
