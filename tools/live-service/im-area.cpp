/* The stand-in's room IM: the "Sauth" check, the rooms' connections and the control
 * routes that inject texts into them or drop them. */
#include "im-area.h"

#include "account-store.h"
#include "games-room-area.h"
#include "media-log-area.h"

#include <jansson.h>

#include <chrono>

namespace live_service
{

namespace
{

// Keeps, for each room id, weak references to the connections that authenticated for it, and turns
// control requests and queued games units into texts for them. authenticate() adds to that map;
// connections() reads it, prunes dead entries and returns strong pointers. control() and
// drain_games() send through those pointers after the mutex has been released. JSON replies are
// built with json_pack and handed to dump(), which consumes them.
long long wall_ms()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(
		   std::chrono::system_clock::now().time_since_epoch())
	    .count();
}

// A null object, a missing key and a value that is no string all read as "", so callers may pass
// the result of a failed parse.
std::string text_at(json_t *obj, const char *key)
{
	const char *v = json_string_value(json_object_get(obj, key));
	return v ? v : "";
}

// Takes over the caller's reference, so a fresh json_pack result can be passed straight in and
// must not be released again.
std::string dump(json_t *value)
{
	char *text = json_dumps(value, JSON_COMPACT | JSON_PRESERVE_ORDER);
	std::string out = text ? text : "";
	free(text);
	json_decref(value);
	return out;
}

std::string reached(size_t n)
{
	return dump(json_pack("{s:b, s:I}", "ok", 1, "connections", (json_int_t)n));
}

} // namespace

std::string ImArea::chat_group(const std::string &room, long long msgid)
{
	const std::string id = std::to_string(msgid);
	const std::string content = "message " + id;
	json_t *unit = json_pack("{s:s, s:{s:s, s:s}}", "type", "Message", "Msg.Message.data",
				 "text", content.c_str(), "style", "");
	// The "o" format hands unit's reference to the group, so the one json_decref in dump() frees
	// the whole tree.
	json_t *group = json_pack("{s:s, s:s, s:s, s:s, s:[o]}", "taviid", "20001", "nick", "flood",
				  "roomid", room.c_str(), "msgid", id.c_str(), "units", unit);
	return dump(json_pack("{s:s, s:I, s:[o]}", "type", "group", "server_time",
			      (json_int_t)wall_ms(), "groups", group));
}

std::string ImArea::authenticate(const std::string &text, AccountStore &accounts,
				 const std::shared_ptr<ImConnection> &connection)
{
	json_t *root = json_loads(text.c_str(), 0, nullptr);
	json_t *data = json_object_get(root, "data");
	const std::string taviid = text_at(data, "taviid");
	const std::string room = text_at(data, "roomid");
	const bool ok = accounts.has_im_login(taviid, room, text_at(data, "token"));
	// text_at() made copies, so the strings used below outlive root.
	json_decref(root);
	if (ok) {
		std::lock_guard<std::mutex> lock(mutex_);
		rooms_[room].push_back(connection);
	}
	return dump(json_pack("{s:s, s:s, s:I, s:{s:i, s:s}}", "type", "sauth_ret", "up_msg_id",
			      "1", "server_time", (json_int_t)wall_ms(), "data", "ec",
			      ok ? 200 : 401, "em", ok ? "ok" : "auth failed"));
}

void ImArea::drain_games(GamesRoomArea &games)
{
	std::vector<std::string> rooms;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// Only the names are copied under the lock: connections() takes the same non-recursive
		// mutex and would deadlock if called from this loop.
		for (const auto &r : rooms_)
			rooms.push_back(r.first);
	}
	for (const std::string &room : rooms) {
		std::vector<std::shared_ptr<ImConnection>> targets = connections(room);
		// Has to come before the games request, so that a room nobody listens to keeps its queued
		// units.
		if (targets.empty())
			continue;
		int status = 0;
		std::string queued;
		games.control("GET", "/games/im?roomid=" + room, "", status, queued);
		json_t *units = json_loads(queued.c_str(), 0, nullptr);
		// The size is 0 for null and for anything but an array, so an unparsable reply is skipped
		// like an empty queue.
		if (json_array_size(units) == 0) {
			json_decref(units);
			continue;
		}
		// The first id is "games-1"; the prefix keeps these ids apart from the flood route's plain
		// numbers.
		const std::string msgid = "games-" + std::to_string(++games_msgid_);
		const std::string text =
		    dump(json_pack("{s:s, s:I, s:[{s:s, s:s, s:o}]}", "type", "group",
				   "server_time", (json_int_t)wall_ms(), "groups", "roomid",
				   room.c_str(), "msgid", msgid.c_str(), "units", units));
		for (const auto &c : targets)
			c->send(text);
	}
}

std::vector<std::shared_ptr<ImConnection>> ImArea::connections(const std::string &room)
{
	std::lock_guard<std::mutex> lock(mutex_);
	std::vector<std::shared_ptr<ImConnection>> live;
	auto found = rooms_.find(room);
	if (found == rooms_.end())
		return live;
	std::vector<std::weak_ptr<ImConnection>> &list = found->second;
	for (auto it = list.begin(); it != list.end();) {
		// lock() tests and pins the connection in one step, so it cannot vanish before the caller
		// sends to it.
		if (auto c = it->lock()) {
			live.push_back(std::move(c));
			++it;
		} else {
			it = list.erase(it);
		}
	}
	return live;
}

bool ImArea::control(const std::string &method, const std::string &target, const std::string &body,
		     int &status, std::string &out)
{
	if (target.rfind("/im/", 0) != 0)
		return false;
	status = 200;
	if (method == "GET" && target.rfind("/im/connections?", 0) == 0) {
		const size_t n =
		    connections(form_value(target.substr(target.find('?') + 1), "roomid")).size();
		out = dump(json_pack("{s:I}", "connections", (json_int_t)n));
		return true;
	}
	// Any method but POST, or a body that does not parse, leaves root null and ends in the 400
	// below.
	json_t *root = method == "POST" ? json_loads(body.c_str(), 0, nullptr) : nullptr;
	const std::string room = text_at(root, "roomid");
	const std::string route = target.substr(4);
	std::vector<std::shared_ptr<ImConnection>> targets = connections(room);
	bool known = true;
	if (root && route == "send") {
		json_t *texts = json_object_get(root, "texts");
		size_t i;
		json_t *text;
		json_array_foreach(texts, i, text)
		{
			const char *t = json_string_value(text);
			for (const auto &c : targets)
				c->send(t ? t : "");
		}
	} else if (root && route == "flood") {
		const json_int_t count = json_integer_value(json_object_get(root, "count"));
		const json_int_t first = json_integer_value(json_object_get(root, "first"));
		// With first 5 and count 3 the ids are 5, 6 and 7; a missing count reads as 0 and sends
		// nothing.
		for (json_int_t i = 0; i < count; ++i) {
			const std::string text = chat_group(room, first + i);
			for (const auto &c : targets)
				c->send(text);
		}
	} else if (root && route == "drop") {
		for (const auto &c : targets)
			c->drop();
	} else {
		known = false;
	}
	json_decref(root);
	if (!known) {
		status = 400;
		out = "{\"ok\":false}";
		return true;
	}
	// Counts the connections found before the action, so a drop reports those it was asked to
	// close.
	out = reached(targets.size());
	return true;
}

} // namespace live_service
