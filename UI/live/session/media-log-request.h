/* The media log's upload: one signed form per record, posted to "/api/media/slalog" on the
 * media-log host, and the reading of the service's JSON reply.  requestLiveLog posts the
 * push records of the publisher log, requestMediaLog the events of zub_media_log.
 *
 * The sign is the MD5 text of the sixteen values concatenated in the order of
 * LogRequestSignText (the service key is signed, never sent).  Every form value is
 * percent-encoded; the sign covers the values before encoding, so the service verifies it
 * after decoding the form.  Lines that describe a failed upload name the endpoint, the
 * record type and the message number, never the form (it carries the sign and, in push
 * records, the stream key).
 *
 * Settings: TAVI_MEDIA_LOG_HOST (host[:port]; default the API host of the live endpoints)
 * gives the endpoint.  The product id and key come from the session store.
 * Every function may be called from any thread; each post is synchronous (at most the 3 s
 * of http_request). */
#pragma once

#include <cstdint>
#include <string>

/* One upload, built for each post. */
struct LogRequest {
	std::string appid;     /* product id */
	std::string body;      /* the record */
	std::string sign_body; /* what is signed in place of the body */
	int32_t business_type = 0;
	int64_t msg_id = 0;
	std::string net;
	int32_t provider = 0;
	std::string publisher_type;
	int32_t random = 0;
	int32_t retry_time = 0;
	std::string room_id;
	std::string service_key; /* signed, never sent */
	std::string service_type;
	int64_t session_time = 0;
	int64_t time = 0; /* seconds */
	std::string type;
	std::string user_id;
	std::string sign;
	std::string url; /* the endpoint */
};

/* Posts one push record; true when the service took it ("ec" 0, or JSON without "ec").
 * sign_text is what is signed in place of the body; "none" signs the body itself.  A null
 * product id or key counts as missing; a null type, body or other text as a request that
 * cannot be built. */
bool requestLiveLog(const char *appid, const char *service_key, const char *type, const char *body,
		    int32_t business_type, int64_t session_time, const char *publisher_type,
		    const char *room_id, const char *user_id, const char *sign_text,
		    int32_t provider);

/* Posts one event record (type "v2.mediaLogs" from zub_media_log); true as above. */
bool requestMediaLog(const char *appid, const char *service_key, const char *type, const char *body,
		     const char *room_id, const char *net, const char *user_id, int32_t provider);

/* Fills r with an event record's signed request, taking the next message number; false
 * (r untouched) when a text other than the product id or key is null.  requestMediaLog
 * posts what this builds. */
bool BuildMediaLogRequest(const char *appid, const char *service_key, const char *type,
			  const char *body, const char *room_id, const char *net,
			  const char *user_id, int32_t provider, LogRequest &r);

/* "https://<media-log host>/api/media/slalog". */
std::string MediaLogEndpointUrl();

/* The text that is signed: the sixteen values without separators, integers in decimal. */
std::string LogRequestSignText(const LogRequest &request);
/* The form text: the fifteen sent keys and the sign, in key order, values percent-encoded. */
std::string LogRequestFormText(const LogRequest &request);
/* What a failure line says of a request: endpoint, type and message number. */
std::string LogRequestDescription(const LogRequest &request);

/* The wall clock in milliseconds that records and requests are stamped with. */
int64_t MediaLogNowMs();

/* Test seams: the wall clock in milliseconds, the random draw (0-999) and the next
 * message number.  Null restores the real clock and generator. */
void SetMediaLogRequestSources(int64_t (*now_ms)(), int32_t (*random)());
void SetNextMediaLogMessageId(int64_t next);
