/* zub_media_api: the live heartbeat, a GET of "/zub/active/liveHeartbeat" on the API host
 * (directly, without the host fallback) that tells the service a push is alive.  The
 * query carries, in this order, "sessionid", "type", "roomid", "publisherType", "body" and
 * "taviid"; the optional ones are left out when not given, and every value is
 * percent-encoded.  The URL (it holds the session id) reaches log lines only masked, by
 * http_request.  No state. */
#pragma once

#include "singleton.h"

#include <string>

/* An outcome callback: the code and the caller's context. */
typedef void (*LiveHeartbeatCallback)(int code, void *context);

class zub_media_api : public Singleton<zub_media_api>
{
	friend class Singleton<zub_media_api>;

      public:
	/* Sends one heartbeat and waits for its reply (at most the 3 s of http_request).
	 * Texts may be null (left out of the query); callbacks may be null (not called).
	 * Outcomes: a status other than 200 and 304 first calls `failure` with the status
	 * (0 when there was none) and then counts as an empty reply; an empty reply calls
	 * `error` with 404, a reply that is not JSON with 405, JSON without "ec" with 406, a
	 * non-zero "ec" with its value; "ec" 0 calls `success` with 0.  context goes with
	 * every call.  Any thread. */
	void LiveHeartbeat(const char *type, const char *body, const char *room_id,
			   const char *publisher_type, LiveHeartbeatCallback success,
			   LiveHeartbeatCallback error, LiveHeartbeatCallback failure,
			   void *context);

      private:
	zub_media_api() = default;
	~zub_media_api() override = default;
};

/* The heartbeat's URL on the API host of the live endpoints for the session store's
 * session and account ids. */
std::string LiveHeartbeatUrl(const char *type, const char *body, const char *room_id,
			     const char *publisher_type);
