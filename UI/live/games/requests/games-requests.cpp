/* The eleven games requests: URL, transfer, envelope check and the reading of "data". */
#include "games-requests.h"

#include "games-answer.h"
#include "games-config-read.h"
#include "games-players-read.h"

#include <util/base.h>
#include <util/bmem.h>
#include <util/redact.h>

namespace games
{

namespace
{

// Performs each games request as one blocking GET: the query list becomes a URL, GetAnswer fetches
// and checks it under a log prefix, and where the answer carries a result the JSON root goes on to
// a reader. An empty root means failure. The per-player actions differ just in path and reason and
// share RequestUserGame. Nothing is kept between calls; results go into the caller's objects.
std::string Text(zub_data_t *data, const char *key)
{
	return Str(zub_data_get_string(data, key));
}

// The value is narrowed to int before it is printed in decimal, so a stored 10 is sent as "10".
std::string Number(zub_data_t *data, const char *key)
{
	return std::to_string((int)zub_data_get_int(data, key));
}

} // namespace

int RequestGameConfig(const char *sessionId, const char *roomId, zub_data_t *setting,
		      std::string &error)
{
	if (!setting) {
		LogFailure(kGameConfigFailed, "none request");
		return -1;
	}
	const std::string url = GamesUrl("/zub/gangup/getGameCfg",
					 {{"roomid", Str(roomId)}, {"sessionid", Str(sessionId)}});
	JsonTree root = GetAnswer(kGameConfigFailed, url, error);
	// root owns the parsed tree and the reader borrows it for the call. The test on root comes
	// first so that the reader never gets a null tree; a reader that returns false also gives -1.
	return root && ReadGameConfig(root.get(), setting) ? 0 : -1;
}

std::string BuildUpdateGameConfigUrl(const char *sessionId, const char *roomId,
				     zub_data_t *setting)
{
	// The null test on setting is made by RequestUpdateGameConfig before it calls this function,
	// not here.
	const std::string url = GamesUrl(
	    "/zub/gangup/updateGameCfg",
	    {{"roomid", Str(roomId)},
	     {"sessionid", Str(sessionId)},
	     {"gameUserNick", Text(setting, "nick")},
	     {"gameName", Text(setting, "game_name")},
	     {"gameRegion", Text(setting, "region")},
	     {"gameIcon", Text(setting, "Icon")},
	     {"basePrice", Number(setting, "price")},
	     {"priceType", Number(setting, "price_type")},
	     {"vipMultiple", Number(setting, "vip_multiple")},
	     {"desc", Text(setting, "desc")},
	     {"enableStatus", Number(setting, "game_enable")}});
	// The URL carries the session id, so a masked copy is logged while the full text is returned.
	// The copy is a separate allocation and has to go back through bfree.
	char *logged = zub_redact_url(url.c_str());
	blog(LOG_DEBUG, "request:%s", logged);
	bfree(logged);
	return url;
}

int RequestUpdateGameConfig(const char *sessionId, const char *roomId, zub_data_t *setting,
			    std::string &error)
{
	if (!setting) {
		LogFailure(kUpdateConfigFailed, "none request");
		return -1;
	}
	const std::string url = BuildUpdateGameConfigUrl(sessionId, roomId, setting);
	// Success depends just on an answer having come back; its tree is a temporary that is gone at
	// the end of the statement.
	return GetAnswer(kUpdateConfigFailed, url, error) ? 0 : -1;
}

void RequestJudgePower(const char *sessionId, const char *taviid, bool &enable,
		       std::string &error)
{
	const std::string url = GamesUrl("/zub/login/judgePower",
					 {{"taviid", Str(taviid)}, {"sessionid", Str(sessionId)}});
	// The log prefix is the same as in RequestGameConfig, so the prefix alone does not tell which
	// of the two requests failed.
	JsonTree root = GetAnswer(kGameConfigFailed, url, error);
	// The reader's result is dropped, so enable must hold a usable default before the call.
	if (root)
		ReadJudgePower(root.get(), enable);
}

int RequestUpdateCheckinStatus(const char *sessionId, const char *roomId, bool open,
			       std::string &error)
{
	const std::string url = GamesUrl("/zub/gangup/updateCheckinStatus",
					 {{"roomid", Str(roomId)},
					  {"sessionid", Str(sessionId)},
					  {"checkinStatus", open ? "1" : "0"}});
	return GetAnswer(kUpdateStatusFailed, url, error) ? 0 : -1;
}

int RequestPlayerList(const char *sessionId, const char *roomId, zub_data_t *groups,
		      std::string &error)
{
	if (!groups) {
		LogFailure(kUserListFailed, "none result");
		return -1;
	}
	const std::string url = GamesUrl("/zub/gangup/playerList",
					 {{"roomid", Str(roomId)}, {"sessionid", Str(sessionId)}});
	JsonTree root = GetAnswer(kUserListFailed, url, error);
	return root && ReadPlayerList(root.get(), groups) ? 0 : -1;
}

int RequestPlayerCard(const char *sessionId, const char *roomId, const char *remoteId,
		      zub_data_t *card, std::string &error)
{
	// remoteId goes into the query list without Str, so it must be tested before the URL is built.
	if (!remoteId || !card) {
		blog(LOG_DEBUG, "request user card failed none request");
		return -1;
	}
	const std::string url = GamesUrl("/zub/gangup/getPlayerCard", {{"roomid", Str(roomId)},
								      {"sessionid", Str(sessionId)},
								      {"remoteid", remoteId}});
	JsonTree root = GetAnswer(kUserCardFailed, url, error);
	return root && ReadPlayerCard(root.get(), card) ? 0 : -1;
}

int RequestUserGame(const char *path, const char *sessionId, const char *roomId,
		    const char *remoteId, std::string &error, const char *reason)
{
	if (!remoteId) {
		LogFailure(kUserGameFailed, "none request");
		return -1;
	}
	// Only a null reason leaves the parameter out; an empty one is still sent as "reason" with no
	// value. remoteId relies on the test above, as it is not passed through Str.
	std::string url = reason ? GamesUrl(path, {{"roomid", Str(roomId)},
						   {"sessionid", Str(sessionId)},
						   {"remoteid", remoteId},
						   {"reason", reason}})
				 : GamesUrl(path, {{"roomid", Str(roomId)},
						   {"sessionid", Str(sessionId)},
						   {"remoteid", remoteId}});
	return GetAnswer(kUserGameFailed, url, error) ? 0 : -1;
}

int RequestInviteUser(const char *sessionId, const char *roomId, const char *remoteId,
		      std::string &error)
{
	return RequestUserGame("/zub/gangup/inviteUserGame", sessionId, roomId, remoteId, error,
			       nullptr);
}

int RequestRefuseUser(const char *sessionId, const char *roomId, const char *remoteId,
		      std::string &error, const char *reason)
{
	// The one action that hands a reason on; with null its URL has the same parameters as the
	// other actions.
	return RequestUserGame("/zub/gangup/refuseUserGame", sessionId, roomId, remoteId, error,
			       reason);
}

int RequestFinishUser(const char *sessionId, const char *roomId, const char *remoteId,
		      std::string &error)
{
	return RequestUserGame("/zub/gangup/finishUserGame", sessionId, roomId, remoteId, error,
			       nullptr);
}

int RequestTeamSuccess(const char *sessionId, const char *roomId, const char *remoteId,
		       std::string &error)
{
	return RequestUserGame("/zub/gangup/teamSuccess", sessionId, roomId, remoteId, error,
			       nullptr);
}

int RequestTeamAbandon(const char *sessionId, const char *roomId, const char *remoteId,
		       std::string &error)
{
	return RequestUserGame("/zub/gangup/teamAbandon", sessionId, roomId, remoteId, error,
			       nullptr);
}

} // namespace games
