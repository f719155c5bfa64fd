/* The co-host paths' built-in answers and the check of the signed reports. */
#include "co-host-area.h"

#include "media-log-area.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace live_service
{

namespace
{

/* The client's default signing key: the stand-in keeps its own copy. */
constexpr const char *default_key = "5f2b7c9e1a4d8036b3e7c1f94a2d6e80";
// Applies in both directions, to times behind and ahead of the local clock.
constexpr long sign_window_s = 300;

const char *const plain_paths[] = {
    "/zub/link/confirm",           "/zub/link/setConfig",
    "/m/zubpage/connSuccess",      "/m/zubpage/close",
    "/m/zubpage/orderSlaveOut",    "/m/zubpage/setting",
    "/zub/fulltime/onlineRoom",    "/zub/fulltime/linkConnSuccess",
    "/zub/fulltime/closeRoom",     "/zub/fulltime/offlineRoom",
    "/zub/fulltime/linkCloseSuccess",
};

bool is_signed_path(const std::string &path)
{
	return path == "/ext/report/zubLinkMode" || path == "/ext/report/linkCallBack" ||
	       path == "/ext/report/getXorTaviid";
}

// Checks the time before the digest, so a correct sign with an old time is still refused.
bool sign_ok(const std::string &query, const std::string &key)
{
	const std::string time_text = form_value(query, "time");
	char *end = nullptr;
	const long when = strtol(time_text.c_str(), &end, 10);
	// strtol accepts a numeric prefix, so the end pointer must have reached the terminator: "12x"
	// is refused. An empty text would pass that test and needs its own.
	if (time_text.empty() || *end != '\0' || labs((long)time(nullptr) - when) > sign_window_s)
		return false;
	// Uses the time exactly as sent, not the parsed number, so leading zeros stay part of the
	// signed text.
	const std::string text = form_value(query, "name") + "_" + form_value(query, "ip") + "_" +
				 key + "_" + time_text;
	return md5_hex(text) == form_value(query, "sign");
}

// Pastes its arguments in without escaping: em must need none, and data must already be valid
// JSON.
std::string envelope(int ec, const char *em, const std::string &data)
{
	return "{\"ec\":" + std::to_string(ec) + ",\"em\":\"" + em + "\",\"data\":" + data + "}";
}

} // namespace

CoHostArea::CoHostArea()
{
	// Read once at construction; a value that is not exactly 32 characters long is ignored in
	// favour of the default key.
	const char *env = getenv("TAVI_LINK_REPORT_KEY");
	key_ = env && strlen(env) == 32 ? env : default_key;
}

bool CoHostArea::answer(Listener listener, const std::string &method, const std::string &path,
			const std::string &query, bool body_empty, Reply &out)
{
	if (method != "GET" && !(listener == Listener::fallback && method == "POST" && body_empty))
		return false;
	std::string body;
	if (path == "/zub/fulltime/createRoom") {
		body = envelope(0, "", "{\"pub\":{\"rtmp_pub_link\":\"rtmp://127.0.0.1:1935/live/"
				       "fulltime-" +
					   std::to_string(++served_) + "\"}}");
	} else if (path == "/m/zubpage/waitList") {
		body = envelope(0, "", "{\"linked_list\":[],\"wait_list\":[]}");
	} else if (path == "/zub/live/createDynamicKey") {
		body = envelope(0, "",
				"{\"dynamic_key\":\"stand-in-key-" + std::to_string(++served_) + "\"}");
	} else if (is_signed_path(path)) {
		// The sign is checked before the signed paths are told apart, so it guards all of them.
		if (!sign_ok(query, key_)) {
			body = envelope(40301, "sign mismatch", "{}");
		} else if (path == "/ext/report/getXorTaviid") {
			const std::string from = form_value(query, "fromId");
			const unsigned long id = strtoul(from.c_str(), nullptr, 10);
			// The mask keeps the result to 32 bits where unsigned long is wider. A fromId of 1
			// gives 1515870811; a text that is not a number counts as 0.
			body = envelope(0, "",
					"{\"toId\":\"" + std::to_string((id ^ 0x5a5a5a5aUL) & 0xffffffffUL) +
					    "\",\"nickName\":\"peer-" + std::to_string(id) + "\"}");
		} else {
			body = envelope(0, "", "{}");
		}
	} else {
		bool known = false;
		// Compares contents, not pointers, because path is a std::string.
		for (const char *p : plain_paths)
			known = known || path == p;
		if (!known)
			return false;
		body = envelope(0, "", "{}");
	}
	out = Reply();
	out.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
	out.body = body;
	return true;
}

} // namespace live_service
