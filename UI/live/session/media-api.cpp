/* The live heartbeat. */
#include "media-api.h"

#include "chat-room-manager.h"
#include "http-client.h"
#include "live-endpoints.h"
#include "text-helpers.h"

#include <cJSON.h>

namespace
{

// The key brings its own separator and equals sign ("&type=") and is appended as it stands; only
// the value is encoded. A null value drops the key too, while an empty one keeps the key in the
// query.
void add_value(std::string &url, const char *key, const char *value)
{
	if (!value)
		return;
	url += key;
	url += UrlEncode(value);
}

void call(LiveHeartbeatCallback callback, int code, void *context)
{
	if (callback)
		callback(code, context);
}

} // namespace

std::string LiveHeartbeatUrl(const char *type, const char *body, const char *room_id,
			     const char *publisher_type)
{
	chatRoomManager &store = chatRoomManager::get_instance();
	std::string url = "https://" + GetLiveEndpoints().api_host + "/zub/active/liveHeartbeat";
	url += "?sessionid=" + UrlEncode(store.GetSessionId());
	add_value(url, "&type=", type);
	add_value(url, "&roomid=", room_id);
	add_value(url, "&publisherType=", publisher_type);
	add_value(url, "&body=", body);
	url += "&taviid=" + UrlEncode(store.GetTaviid());
	return url;
}

void zub_media_api::LiveHeartbeat(const char *type, const char *body, const char *room_id,
				  const char *publisher_type, LiveHeartbeatCallback success,
				  LiveHeartbeatCallback error, LiveHeartbeatCallback failure,
				  void *context)
{
	std::string reply;
	long status = 0;
	/* The failure callback gets the error status the server gave (a failed transfer
	 * leaves status alone). */
	const bool done = http_request_refused_status(
	    reply, LiveHeartbeatUrl(type, body, room_id, publisher_type), false, std::string(),
	    status, status);
	// After a bad status the caller gets two callbacks, so context must stay valid past the first:
	// a 500 gives failure(500), then error(404). Clearing the reply keeps the text of an error
	// page from being parsed as a heartbeat answer.
	if (!done || (status != 200 && status != 304)) {
		call(failure, (int)status, context);
		reply.clear();
	}
	// A 200 or 304 without a body also lands here, with no failure call before it.
	if (reply.empty()) {
		call(error, 404, context);
		return;
	}
	cJSON *json = cJSON_Parse(reply.c_str());
	if (!json) {
		call(error, 405, context);
		return;
	}
	// ec points into the json tree, so the tree may be deleted only after the last read of its
	// value. An "ec" of another type, such as the string "0", is reported as -1 and not as
	// success.
	const cJSON *ec = cJSON_GetObjectItemCaseSensitive(json, "ec");
	if (!ec)
		call(error, 406, context);
	else if (!cJSON_IsNumber(ec) || ec->valueint != 0)
		call(error, cJSON_IsNumber(ec) ? ec->valueint : -1, context);
	else
		call(success, 0, context);
	cJSON_Delete(json);
}
