/* The games rooms: the play-together requests' answers, the players' states, the queued IM
 * units and the control routes. */
#include "games-room-area.h"

#include "media-log-area.h"

#include <jansson.h>

#include <cstdlib>

namespace live_service
{

namespace
{

constexpr const char *default_rule_path = "/fep/tavi/fe-live-projects/live-report/rule.html";
constexpr const char *room_rule_path = "/fep/tavi/games/rule.html";

// Owns one reference to a parsed document and drops it on every return path. json_decref ignores
// null, so holding the result of a failed parse is fine. Copying is deleted because two owners
// would drop the same reference twice.
struct JsonRef {
	json_t *json;
	explicit JsonRef(json_t *j) : json(j) {}
	~JsonRef() { json_decref(json); }
	JsonRef(const JsonRef &) = delete;
	JsonRef &operator=(const JsonRef &) = delete;
};

// Leaves the caller's reference alone. json_dumps returns text that must be freed, or null on
// failure, and then the result is the JSON word null.
std::string dump(json_t *json)
{
	char *text = json_dumps(json, JSON_COMPACT);
	std::string out = text ? text : "null";
	free(text);
	return out;
}

// Takes over the caller's reference: the envelope is released here and must not be used
// afterwards.
Reply json_answer(json_t *envelope)
{
	Reply r;
	r.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
	r.body = dump(envelope);
	json_decref(envelope);
	return r;
}

// The "o" format hands the reference of data to the envelope, so callers pass a fresh object and
// do not release it. A null data becomes an empty object, so "data" is an object in that case too.
Reply envelope(int ec, const char *em, json_t *data)
{
	return json_answer(json_pack("{s:i, s:s, s:o}", "ec", ec, "em", em,
				     "data", data ? data : json_object()));
}

Reply html_page(const char *title)
{
	Reply r;
	r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
	r.body = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") +
		 title + "</title></head><body><h1>" + title + "</h1></body></html>";
	return r;
}

// A missing key, a value that is not a string and a null object all read as "". An id sent as a
// JSON number therefore counts as empty.
std::string text_of(json_t *obj, const char *key)
{
	const char *v = json_string_value(json_object_get(obj, key));
	return v ? v : "";
}

// The states in which a player still stands in a queue. A refused, finished, abandoned or
// cancelled player stays in the room's list but is passed over by find() and zone(); only the
// state route still shows such a player.
bool state_in_queue(const std::string &state)
{
	return state == "waiting" || state == "invited" || state == "accepted" ||
	       state == "teamed";
}

} // namespace

// A Player has no destructor, so copying one into the vector or growing the vector leaves the
// reference count alone. The room's destructor releases each record once.
struct GamesRoomArea::Room {
	struct Player {
		json_t *record = nullptr; /* as added through the control listener */
		bool vip = false;
		std::string state = "waiting";
		std::string reason;
	};

	// The keys getGameCfg sends back. updateGameCfg overwrites all of them except "taviid", which
	// comes from the config control route.
	json_t *setup = json_pack("{s:s, s:s, s:s, s:s, s:s, s:i, s:i, s:i, s:s, s:i}", "taviid",
				  "", "gameUserNick", "", "gameName", "", "gameRegion", "",
				  "gameIcon", "", "basePrice", 30, "priceType", 1, "vipMultiple",
				  2, "desc", "", "status", 0);
	json_t *games = json_array();
	int checkin = 1;
	int tickets = 0;
	std::string rule;
	std::vector<Player> players;
	std::vector<std::string> im; /* queued IM units, oldest first */

	~Room()
	{
		json_decref(setup);
		json_decref(games);
		for (Player &p : players)
			json_decref(p.record);
	}

	// Returns the first match in the order of adding. Because players who left the queue are
	// skipped, an id that finished and was added again finds its new entry. The pointer holds only
	// until the players vector grows.
	Player *find(const std::string &taviid)
	{
		for (Player &p : players)
			if (state_in_queue(p.state) && text_of(p.record, "taviid") == taviid)
				return &p;
		return nullptr;
	}

	void refresh() { im.push_back("{\"type\":\"GangUpApplyRefresh\"}"); }

	// Builds one of the two queues as a new array that the caller must hand on or release. Teamed
	// players are listed but not counted: one waiting, one invited and one teamed player give
	// three entries and a waiting of 2.
	json_t *zone(bool vip, int &waiting)
	{
		json_t *list = json_array();
		waiting = 0;
		for (Player &p : players) {
			if (p.vip != vip || !state_in_queue(p.state))
				continue;
			// A deep copy, because the fields removed below must stay in the stored record, where
			// getPlayerCard reads them.
			json_t *r = json_deep_copy(p.record);
			const bool teamed = p.state == "teamed";
			json_object_set_new(r, "teamStatus", json_integer(teamed ? 1 : 0));
			// The defaults fill only absent keys, so a record that brings its own "btnEnable" of 0
			// keeps it.
			if (!json_object_get(r, "btnEnable"))
				json_object_set_new(r, "btnEnable", json_integer(1));
			for (const char *key : {"ticketsDesc", "vipTicketsDesc"})
				if (!json_object_get(r, key))
					json_object_set_new(r, key, json_string(""));
			if (!json_object_get(r, "icons"))
				json_object_set_new(r, "icons", json_array());
			for (const char *key : {"gameUserNick", "gameName", "gameRegion",
						"gameRank", "single"})
				json_object_del(r, key);
			waiting += teamed ? 0 : 1;
			json_array_append_new(list, r);
		}
		return list;
	}
};

GamesRoomArea::GamesRoomArea() = default;
GamesRoomArea::~GamesRoomArea() = default;

void GamesRoomArea::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	power_.clear();
	rooms_.clear();
}

// Creates the room on first use, so there is no unknown room. The caller must hold mutex_. The
// reference stays valid while other rooms are added, and ends with clear().
GamesRoomArea::Room &GamesRoomArea::room(const std::string &id)
{
	std::unique_ptr<Room> &r = rooms_[id];
	if (!r)
		r = std::make_unique<Room>();
	return *r;
}

bool GamesRoomArea::answer(const std::string &method, const std::string &path,
			   const std::string &query, AccountStore &accounts, Reply &out)
{
	if (method != "GET")
		return false;
	if (path == default_rule_path) {
		out = html_page("开黑规则 · 默认");
		return true;
	}
	if (path == room_rule_path) {
		out = html_page("开黑规则 · 直播间");
		return true;
	}
	if (path == "/zub/login/judgePower") {
		const std::string taviid = form_value(query, "taviid");
		if (!accounts.has_session(taviid, form_value(query, "sessionid"))) {
			out = envelope(401, "session not valid", nullptr);
			return true;
		}
		std::lock_guard<std::mutex> lock(mutex_);
		// Looks up without inserting, so asking about an account does not add it; an account never
		// set through the control route reads as 0.
		const auto found = power_.find(taviid);
		const bool enable = found != power_.end() && found->second;
		out = envelope(0, "", json_pack("{s:i}", "gangupEnable", enable ? 1 : 0));
		return true;
	}
	if (path.compare(0, 12, "/zub/gangup/") != 0)
		return false;
	const std::string room_id = form_value(query, "roomid");
	// The session is checked before room() runs, so a refused request creates no room.
	if (!accounts.has_room_session(room_id, form_value(query, "sessionid"))) {
		out = envelope(401, "session not valid", nullptr);
		return true;
	}
	std::lock_guard<std::mutex> lock(mutex_);
	out = room_request(path, query, room(room_id));
	return true;
}

// Runs with mutex_ held by answer(). The 12 characters cut off are the "/zub/gangup/" prefix that
// answer() has already matched.
Reply GamesRoomArea::room_request(const std::string &path, const std::string &query, Room &r)
{
	const std::string action = path.substr(12);
	if (action == "getGameCfg") {
		json_t *data = json_deep_copy(r.setup);
		json_object_set_new(data, "checkinStatus", json_integer(r.checkin));
		json_object_set_new(data, "tickets", json_integer(r.tickets));
		json_object_set_new(data, "ruleURL", json_string(r.rule.c_str()));
		// The plain set takes a reference of its own, so the room keeps its list when the reply's
		// envelope is released.
		json_object_set(data, "gameCfg", r.games);
		return envelope(0, "", data);
	}
	// The left column is the query's name, the right one the stored key; they differ only for
	// enableStatus, stored as "status". All nine keys are set on each call, and atoi turns text
	// that is no number into 0.
	if (action == "updateGameCfg") {
		static const char *const texts[][2] = {{"gameUserNick", "gameUserNick"},
						       {"gameName", "gameName"},
						       {"gameRegion", "gameRegion"},
						       {"gameIcon", "gameIcon"},
						       {"desc", "desc"}};
		static const char *const numbers[][2] = {{"basePrice", "basePrice"},
							 {"priceType", "priceType"},
							 {"vipMultiple", "vipMultiple"},
							 {"enableStatus", "status"}};
		for (const auto &t : texts)
			json_object_set_new(r.setup, t[1],
					    json_string(form_value(query, t[0]).c_str()));
		for (const auto &n : numbers)
			json_object_set_new(r.setup, n[1],
					    json_integer(atoi(form_value(query, n[0]).c_str())));
		return envelope(0, "", nullptr);
	}
	if (action == "updateCheckinStatus") {
		r.checkin = atoi(form_value(query, "checkinStatus").c_str()) != 0 ? 1 : 0;
		return envelope(0, "", nullptr);
	}
	if (action == "playerList") {
		int vip_waiting = 0, normal_waiting = 0;
		// Both queues are built before json_pack is called, since zone() fills the counts that are
		// passed to it. The two arrays are then given away through "o".
		json_t *vip = r.zone(true, vip_waiting);
		json_t *normal = r.zone(false, normal_waiting);
		return envelope(0, "",
				json_pack("{s:i, s:i, s:o, s:i, s:o}", "vipWaitCount", vip_waiting,
					  "tickets", r.tickets, "vipWaitList", vip, "waitCount",
					  normal_waiting, "waitList", normal));
	}
	if (action == "getPlayerCard") {
		Room::Player *p = r.find(form_value(query, "remoteid"));
		if (!p)
			return envelope(1, "no such player", nullptr);
		json_t *data = json_object();
		// Each key is present in the card, as "" where the record has no text for it.
		static const char *const keys[] = {"taviid",     "avatar",   "gameUserNick",
						   "gameName",   "gameRegion", "gameRank",
						   "single"};
		for (const char *key : keys)
			json_object_set_new(data, key, json_string(text_of(p->record, key).c_str()));
		return envelope(0, "", data);
	}
	// An action that is not in the table and a player who is not in the queue both give false, and
	// so the same "ec" 1 answer.
	if (player_action(action, query, r))
		return envelope(0, "", nullptr);
	return envelope(1, "no such player", nullptr);
}

// Moves a queued player to the state the action names, whatever queued state the player is in:
// teamSuccess works on a waiting player as well as on an accepted one.
bool GamesRoomArea::player_action(const std::string &action, const std::string &query, Room &r)
{
	struct Change {
		const char *action;
		const char *to;
	};
	static const Change changes[] = {{"inviteUserGame", "invited"},
					 {"refuseUserGame", "refused"},
					 {"finishUserGame", "finished"},
					 {"teamSuccess", "teamed"},
					 {"teamAbandon", "abandoned"}};
	for (const Change &c : changes) {
		if (action != c.action)
			continue;
		Room::Player *p = r.find(form_value(query, "remoteid"));
		if (!p)
			return false;
		// After a final state such as "refused" find() no longer returns this player, but p stays
		// usable here because the vector itself has not changed.
		p->state = c.to;
		if (action == "refuseUserGame")
			p->reason = form_value(query, "reason");
		r.refresh();
		return true;
	}
	return false;
}

bool GamesRoomArea::control(const std::string &method, const std::string &target,
			    const std::string &body, int &status, std::string &out)
{
	if (target.compare(0, 7, "/games/") != 0)
		return false;
	const size_t q = target.find('?');
	// For "/games/state?roomid=5" the question mark is at 12, so the route is the 5 characters
	// "state" and the query is "roomid=5". Without a query the length is npos, which takes the
	// rest of the target.
	const std::string route = target.substr(7, q == std::string::npos ? q : q - 7);
	const std::string query = q == std::string::npos ? "" : target.substr(q + 1);
	std::lock_guard<std::mutex> lock(mutex_);
	// Success is the preset result; the branches below change it only to report a failure or to
	// return data.
	status = 200;
	out = "{\"ok\":true}";
	if (method == "GET" && (route == "state" || route == "im")) {
		Room &r = room(form_value(query, "roomid"));
		json_t *result;
		if (route == "im") {
			result = json_array();
			// The units are kept as text and parsed again here, so the caller gets an array of
			// objects and not of strings.
			for (const std::string &unit : r.im)
				json_array_append_new(result, json_loads(unit.c_str(), 0, nullptr));
			// Taking the units empties the queue: a second GET answers [] until something new is
			// queued.
			r.im.clear();
		} else {
			json_t *players = json_array();
			for (const Room::Player &p : r.players)
				json_array_append_new(
				    players, json_pack("{s:s, s:b, s:s, s:s}", "taviid",
						       text_of(p.record, "taviid").c_str(), "vip",
						       p.vip, "state", p.state.c_str(), "reason",
						       p.reason.c_str()));
			// "O" adds a reference to the room's set-up, so releasing the result leaves the room's
			// own one intact; "o" gives the players array away.
			result = json_pack("{s:O, s:i, s:o}", "setup", r.setup, "checkinStatus",
					   r.checkin, "players", players);
		}
		out = dump(result);
		json_decref(result);
		return true;
	}
	// A body that does not parse gives null, which is no object, and so ends in the 400 below.
	JsonRef json(json_loads(body.c_str(), 0, nullptr));
	if (method != "POST" || !json_is_object(json.json)) {
		status = 400;
		out = "{\"ok\":false}";
		return true;
	}
	if (route == "power") {
		// Accepts true as well as a nonzero integer; everything else, a missing key included,
		// switches the power off.
		power_[text_of(json.json, "taviid")] =
		    json_is_true(json_object_get(json.json, "gangupEnable")) ||
		    json_integer_value(json_object_get(json.json, "gangupEnable")) != 0;
		return true;
	}
	Room &r = room(text_of(json.json, "roomid"));
	if (route == "config") {
		// Each key is optional and a missing one leaves the stored value alone. The list found
		// here belongs to the request's document, so the room takes its own reference before that
		// document is released.
		if (json_t *games = json_object_get(json.json, "gameCfg")) {
			json_decref(r.games);
			r.games = json_incref(games);
		}
		if (json_t *tickets = json_object_get(json.json, "tickets"))
			r.tickets = (int)json_integer_value(tickets);
		if (json_t *rule = json_object_get(json.json, "ruleURL"))
			r.rule = json_string_value(rule) ? json_string_value(rule) : "";
		if (json_t *checkin = json_object_get(json.json, "checkinStatus"))
			r.checkin = (int)json_integer_value(checkin);
		if (json_t *host = json_object_get(json.json, "taviid"))
			json_object_set(r.setup, "taviid", host);
		return true;
	}
	if (route == "players" && json_is_object(json_object_get(json.json, "player"))) {
		Room::Player p;
		// The copy lets the record outlive the request's document. The new player starts in the
		// default state "waiting".
		p.record = json_deep_copy(json_object_get(json.json, "player"));
		p.vip = json_is_true(json_object_get(json.json, "vip"));
		r.players.push_back(p);
		r.refresh();
		return true;
	}
	if (route == "answer") {
		Room::Player *p = r.find(text_of(json.json, "taviid"));
		// Only an invited player can answer, so a second answer to the same invitation gets the
		// 404.
		if (!p || p->state != "invited") {
			status = 404;
			out = "{\"ok\":false,\"error\":\"no invited player\"}";
			return true;
		}
		const bool accept = json_is_true(json_object_get(json.json, "accept"));
		p->state = accept ? "accepted" : "cancelled";
		json_t *unit =
		    json_pack("{s:s, s:{s:s, s:s, s:i}}", "type", "GangUpNoticeToStar",
			      "GangUpNoticeToStar.gangUpNoticeToStar", "taviid",
			      text_of(p->record, "taviid").c_str(), "nick",
			      text_of(p->record, "name").c_str(), "type", accept ? 1 : 0);
		// The notice is queued ahead of the refresh. Accepting queues the notice alone, while a
		// cancelled player drops out of the queue and so brings a refresh too.
		r.im.push_back(dump(unit));
		json_decref(unit);
		if (!accept)
			r.refresh();
		return true;
	}
	status = 404;
	out = "{\"ok\":false}";
	return true;
}

} // namespace live_service
