/* The stand-in's accounts and the sign-in replies made from them. */
#include "account-store.h"

#include <jansson.h>

#include <cctype>
#include <cstdlib>

namespace live_service
{

namespace
{

// Decodes in one pass and never rescans its own output, so "%2541" becomes "%41" and not "A". An
// escape that is cut short or has a non-hex digit is copied through unchanged.
std::string percent_decode(const std::string &text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		// A blank comes only from a literal plus; an encoded "%2B" takes the next branch and
		// yields a real plus.
		if (text[i] == '+') {
			out += ' ';
		} else if (text[i] == '%' && i + 2 < text.size() && isxdigit(text[i + 1]) &&
			   isxdigit(text[i + 2])) {
			// For "%4A" the two digits parse as 74, the letter J. Adding 2 here plus the loop's
			// own increment steps over all three characters.
			out += (char)strtol(text.substr(i + 1, 2).c_str(), nullptr, 16);
			i += 2;
		} else {
			out += text[i];
		}
	}
	return out;
}

// Splits at "&" and "=" before decoding, so an encoded "%26" or "%3D" stays inside its name or
// value.
std::map<std::string, std::string> parse_query(const std::string &query)
{
	std::map<std::string, std::string> values;
	size_t pos = 0;
	while (pos < query.size()) {
		size_t amp = query.find('&', pos);
		// Without a further "&", npos is passed on as the length and substr takes the rest of the
		// query.
		std::string pair = query.substr(pos, amp == std::string::npos ? amp : amp - pos);
		size_t eq = pair.find('=');
		// Only the first "=" splits, so "a=b=c" gives "a" the value "b=c"; a pair without "=" is a
		// name with an empty value. emplace keeps the first of repeated names.
		values.emplace(percent_decode(pair.substr(0, eq)),
			       eq == std::string::npos ? "" : percent_decode(pair.substr(eq + 1)));
		if (amp == std::string::npos)
			break;
		pos = amp + 1;
	}
	return values;
}

// A missing key and a value that is not a string both read as "". The result is a copy, so it
// outlives the release of obj.
std::string text_of(json_t *obj, const char *key)
{
	const char *s = json_string_value(json_object_get(obj, key));
	return s ? s : "";
}

// Takes over the caller's reference to data, which must not be released again; null becomes an
// empty object. A refusal shows only in "ec" and "em", since no HTTP status is set here.
Reply envelope(int ec, const std::string &em, json_t *data)
{
	json_t *obj = json_object();
	json_object_set_new(obj, "ec", json_integer(ec));
	json_object_set_new(obj, "em", json_string(em.c_str()));
	json_object_set_new(obj, "data", data ? data : json_object());
	char *text = json_dumps(obj, JSON_COMPACT);
	Reply r;
	r.headers = {{"Content-Type", "application/json"}};
	r.body = text;
	free(text);
	json_decref(obj);
	return r;
}

// Returns a new reference, which answer() hands straight to envelope(). Both login paths share it.
json_t *login_data(const Account &a)
{
	json_t *data = json_object();
	json_object_set_new(data, "roomid", json_string(a.room_id.c_str()));
	json_object_set_new(data, "sessionid", json_string(a.session_id.c_str()));
	json_object_set_new(data, "token", json_string(a.token.c_str()));
	json_object_set_new(data, "accessToken", json_string(a.access_token.c_str()));
	return data;
}

} // namespace

// Parses and fills a local account first, so a rejected text leaves the stored accounts untouched.
bool AccountStore::add(const std::string &json)
{
	json_error_t err;
	json_t *obj = json_loads(json.c_str(), 0, &err);
	// One branch covers broken JSON and non-objects: json_is_object() is false for null, and
	// json_decref() ignores null. A numeric "taviid" reads as empty and is refused too.
	if (!json_is_object(obj) || text_of(obj, "taviid").empty()) {
		json_decref(obj);
		return false;
	}
	Account a;
	a.taviid = text_of(obj, "taviid");
	a.vcode = text_of(obj, "vcode");
	a.access_token = text_of(obj, "accessToken");
	a.session_id = text_of(obj, "sessionid");
	a.room_id = text_of(obj, "roomid");
	a.token = text_of(obj, "token");
	a.name = text_of(obj, "name");
	a.avatar = text_of(obj, "avatar");
	a.encryp_id = text_of(obj, "encrypId");
	// Reads as 0 when the field is missing or not an integer.
	a.charm_level = json_integer_value(json_object_get(obj, "charmLevel"));
	json_decref(obj);

	std::lock_guard<std::mutex> lock(mutex_);
	// Replaces the whole entry: fields left out of the new JSON become empty instead of keeping
	// their earlier values.
	accounts_[a.taviid] = a;
	return true;
}

void AccountStore::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	accounts_.clear();
}

// An account added without "sessionid" stores an empty one, so an empty argument is refused before
// it could match.
bool AccountStore::has_session(const std::string &taviid, const std::string &session_id)
{
	std::lock_guard<std::mutex> lock(mutex_);
	const auto found = accounts_.find(taviid);
	return found != accounts_.end() && !session_id.empty() &&
	       found->second.session_id == session_id;
}

bool AccountStore::has_im_login(const std::string &taviid, const std::string &room_id,
				const std::string &token)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (taviid.empty() || room_id.empty() || token.empty())
		return false;
	auto found = accounts_.find(taviid);
	return found != accounts_.end() && found->second.room_id == room_id &&
	       found->second.token == token;
}

// The map is keyed by taviid, so a lookup by room has to scan; one account must match both values.
bool AccountStore::has_room_session(const std::string &room_id, const std::string &session_id)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (room_id.empty() || session_id.empty())
		return false;
	for (const auto &entry : accounts_)
		if (entry.second.room_id == room_id && entry.second.session_id == session_id)
			return true;
	return false;
}

// False means the path is not handled here and leaves out untouched. True means out is filled,
// also when the reply is a refusal.
bool AccountStore::answer(const std::string &method, const std::string &path,
			  const std::string &query, Reply &out)
{
	if (method != "GET" || path.compare(0, 5, "/zub/") != 0)
		return false;
	// The map is not const on purpose of the lookups below: q["name"] inserts and returns an empty
	// text for a parameter the query lacks.
	auto q = parse_query(query);
	// Held to the end because account, and found further down, point into accounts_.
	std::lock_guard<std::mutex> lock(mutex_);
	auto account = accounts_.find(q["taviid"]);
	const bool known = account != accounts_.end();

	if (path == "/zub/register/vcode") {
		out = known ? envelope(0, "", nullptr) : envelope(3, "no such account", nullptr);
	} else if (path == "/zub/register/login") {
		// The unknown case must come first, since account is then the end iterator and cannot be
		// dereferenced.
		if (!known)
			out = envelope(3, "no such account", nullptr);
		else if (q["vcode"] != account->second.vcode)
			out = envelope(5, "wrong verification code", nullptr);
		else
			out = envelope(0, "", login_data(account->second));
	} else if (path == "/zub/register/quickLogin") {
		if (!known)
			out = envelope(3, "no such account", nullptr);
		else if (q["token"] != account->second.access_token)
			out = envelope(6, "access token refused", nullptr);
		else
			out = envelope(0, "", login_data(account->second));
	} else if (path == "/zub/user/sendMsg") {
		/* The host's chat line to its own room: taken when the session is that room's
		 * signed-in one (the client shows the line itself). */
		bool found = false;
		// Scans every account without stopping early; an empty session id matches none.
		for (const auto &a : accounts_)
			found =
			    found || (!q["sessionid"].empty() && a.second.room_id == q["roomid"] &&
				      a.second.session_id == q["sessionid"]);
		out = found ? envelope(0, "", nullptr) : envelope(7, "no such session", nullptr);
	} else if (path == "/zub/user/profile") {
		// Points into accounts_ and is valid only under the lock. If several accounts match, the
		// last in taviid order is used.
		const Account *found = nullptr;
		for (const auto &a : accounts_)
			if (a.second.room_id == q["roomid"] &&
			    a.second.session_id == q["sessionid"])
				found = &a.second;
		if (!found) {
			out = envelope(7, "no such session", nullptr);
		} else {
			json_t *data = json_object();
			json_object_set_new(data, "name", json_string(found->name.c_str()));
			json_object_set_new(data, "avatar", json_string(found->avatar.c_str()));
			json_object_set_new(data, "encrypId",
					    json_string(found->encryp_id.c_str()));
			json_object_set_new(data, "charmLevel", json_integer(found->charm_level));
			out = envelope(0, "", data);
		}
	} else {
		return false;
	}
	return true;
}

} // namespace live_service
