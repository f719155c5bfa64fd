/* The stand-in's room IM: the WSS endpoint "/ws/im" on the API listener (Boost.Beast over
 * the same TLS), and the control routes that speak to a room's connections.
 *
 * A connection is upgraded from "GET /ws/im" (journaled with status 101, outcome
 * "upgrade") unless a reply script for GET "/ws/im" has answers left: then that reply
 * (say 503) refuses the upgrade.  Every text a connection sends is journaled as method
 * "WS", target "/ws/im", with the text as its body (so "Sauth" and each "Ping" can be
 * read back).  A "Sauth" whose data."taviid", data."roomid" and data."token" are those of
 * a sign-in account (account-store.h) is answered
 *   {"type":"sauth_ret","up_msg_id":"1","server_time":T,"data":{"ec":200,"em":"ok"}}
 * and the connection joins that room; any other "Sauth" gets "ec" 401 ("em" "auth
 * failed") and joins nothing.  Nothing else is answered.
 *
 * Control (JSON bodies):
 *   POST /im/send   {"roomid", "texts": ["...", ...]}   each text, as given, to every
 *                   connection of the room, in order
 *   POST /im/flood  {"roomid", "count", "first"}  count "group" messages with one chat
 *                   unit each and the "msgid"s first, first+1, ... (as texts)
 *   POST /im/drop   {"roomid"}   closes the room's connections (no closing handshake)
 *   GET  /im/connections?roomid=  {"connections": N}
 * Each POST answers {"ok":true,"connections":N} with the number of connections reached.
 *
 * The games rooms' IM outbox (games-room-area.h) drains here: after each games request,
 * the queued units of every room with connections go out as one "group" message (the
 * units as the games area wrote them, each with its "type"); a room without connections
 * keeps its units for GET /games/im.  Thread-safe. */
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace live_service
{

class AccountStore;
class GamesRoomArea;

/* One authenticated IM connection as the area sees it; both calls post to the
 * connection's own strand and return at once. */
class ImConnection
{
      public:
	virtual ~ImConnection() = default;
	virtual void send(std::string text) = 0;
	virtual void drop() = 0;
};

class ImArea
{
      public:
	/* The "sauth_ret" reply of one "Sauth" text; joins the connection to its room when
	 * the account matches. */
	std::string authenticate(const std::string &text, AccountStore &accounts,
				 const std::shared_ptr<ImConnection> &connection);
	/* A control route under "/im/"; false when target is not one. */
	bool control(const std::string &method, const std::string &target, const std::string &body,
		     int &status, std::string &out);

	/* Sends the games outbox of every room that has connections. */
	void drain_games(GamesRoomArea &games);

	/* One chat "group" message of the flood route. */
	static std::string chat_group(const std::string &room, long long msgid);

      private:
	std::vector<std::shared_ptr<ImConnection>> connections(const std::string &room);

	std::mutex mutex_;
	std::map<std::string, std::vector<std::weak_ptr<ImConnection>>> rooms_;
	std::atomic<long long> games_msgid_{0};
};

} // namespace live_service
