/* Building, signing and posting the media log's forms, and reading the replies. */
#include "media-log-request.h"

#include "http-client.h"
#include "live-endpoints.h"
#include "md5.h"
#include "text-helpers.h"

#include "util/base.h"

#include <cJSON.h>

#include <atomic>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

namespace
{

/* Every builder on every thread takes a distinct number. */
std::atomic<int64_t> next_message_id{0};

// Both pointers are atomic because SetMediaLogRequestSources may replace them while another thread
// is building a request.
std::atomic<int64_t (*)()> clock_source{nullptr};
std::atomic<int32_t (*)()> random_source{nullptr};

/* One generator for the process, seeded once, so the values differ from run to run. */
int32_t draw_random()
{
	// Loaded once into a local, so a source that is reset to null between the test and the call
	// cannot lead to a call through null.
	int32_t (*source)() = random_source;
	if (source)
		return source();
	// The generator changes its state with every draw and is shared by all threads, hence the
	// lock. Both bounds of the distribution are inclusive, so 0 and 999 can occur.
	static std::mutex mutex;
	static std::mt19937 generator{std::random_device{}()};
	std::lock_guard<std::mutex> lock(mutex);
	return (int32_t)std::uniform_int_distribution<int>(0, 999)(generator);
}

// Everything set here except the URL is part of the signed text, so this has to run before
// sign_of.
void fill_common(LogRequest &r)
{
	// fetch_add returns the value before the increment: the first request gets 0, and after
	// SetNextMediaLogMessageId(7) the next one gets 7.
	r.msg_id = next_message_id.fetch_add(1);
	r.random = draw_random();
	r.retry_time = 0;
	r.service_type.clear();
	r.url = MediaLogEndpointUrl();
}

std::string sign_of(const LogRequest &r)
{
	return MD5HexString(LogRequestSignText(r));
}

/* Posts the signed form and reads the reply (the steps every upload shares). */
bool post(const LogRequest &r)
{
	// A null product id or key arrives here as an empty string. The request was already built by
	// then, so a refusal at this point still uses up a message number.
	if (r.appid.empty() || r.service_key.empty() || r.sign.empty()) {
		blog(LOG_INFO, "[zub-log-adaptor] requestLiveLog:check request header failed, "
			       "parameter is Empty");
		return false;
	}
	std::string reply;
	long status = 0;
	if (!http_request(reply, r.url, true, LogRequestFormText(r), status) ||
	    (status != 200 && status != 304))
		return false;

	const std::string what = LogRequestDescription(r);
	if (reply.empty()) {
		blog(LOG_INFO, "[zub-log-adaptor] requestLiveLog:http response empty: %s",
		     what.c_str());
		return false;
	}
	cJSON *json = cJSON_Parse(reply.c_str());
	if (!json) {
		blog(LOG_INFO,
		     "[zub-log-adaptor] requestLiveLog:http response not json: url:%s, res:%s",
		     what.c_str(), reply.c_str());
		return false;
	}
	const cJSON *ec = cJSON_GetObjectItemCaseSensitive(json, "ec");
	// Starts as true because a JSON reply without "ec" is logged but still counts as taken, unlike
	// in LiveHeartbeat, which reports it as error 406. Only an "ec" that is not the number 0 turns
	// it false; one that is not a number is read as -1.
	bool done = true;
	if (!ec) {
		blog(LOG_INFO,
		     "[zub-log-adaptor] requestLiveLog:http response no ec: url:%s, res:%s",
		     what.c_str(), reply.c_str());
	} else {
		const int code = cJSON_IsNumber(ec) ? ec->valueint : -1;
		if (code != 0) {
			blog(
			    LOG_INFO,
			    "[zub-log-adaptor] requestLiveLog:http response ec: url:%s, errCode:%d",
			    what.c_str(), code);
			done = false;
		}
	}
	// Frees ec as well, which belongs to this tree; its value was copied into code before.
	cJSON_Delete(json);
	return done;
}

} // namespace

int64_t MediaLogNowMs()
{
	int64_t (*source)() = clock_source;
	return source ? source() : GetLocalTimeMs();
}

std::string MediaLogEndpointUrl()
{
	const char *host = getenv("TAVI_MEDIA_LOG_HOST");
	return "https://" + (host && *host ? std::string(host) : GetLiveEndpoints().api_host) +
	       "/api/media/slalog";
}

// The order is that of the form's keys, with sign_body in place of the body and the service key
// inserted between room_id and service_type. Nothing separates the values: business type 0,
// message 12 and net "wifi" give "012wifi". Changing the order or the number format of one value
// changes the sign.
std::string LogRequestSignText(const LogRequest &r)
{
	return r.appid + r.sign_body + std::to_string(r.business_type) + std::to_string(r.msg_id) +
	       r.net + std::to_string(r.provider) + r.publisher_type + std::to_string(r.random) +
	       std::to_string(r.retry_time) + r.room_id + r.service_key + r.service_type +
	       std::to_string(r.session_time) + std::to_string(r.time) + r.type + r.user_id;
}

// A field added here is not signed unless LogRequestSignText gets it too. The service key is left
// out on purpose of the form, and the sign stands between "sessiontime" and "time".
std::string LogRequestFormText(const LogRequest &r)
{
	const std::pair<const char *, std::string> fields[] = {
	    {"appid", r.appid},
	    {"body", r.body},
	    {"businessType", std::to_string(r.business_type)},
	    {"msgID", std::to_string(r.msg_id)},
	    {"net", r.net},
	    {"provider", std::to_string(r.provider)},
	    {"publisherType", r.publisher_type},
	    {"random", std::to_string(r.random)},
	    {"retryTime", std::to_string(r.retry_time)},
	    {"roomid", r.room_id},
	    {"serviceType", r.service_type},
	    {"sessiontime", std::to_string(r.session_time)},
	    {"sign", r.sign},
	    {"time", std::to_string(r.time)},
	    {"type", r.type},
	    {"userid", r.user_id},
	};
	std::string form;
	for (const auto &field : fields) {
		// After the first pass form holds at least "appid=", so each later field gets its '&' even
		// when the product id is empty.
		if (!form.empty())
			form += '&';
		form += field.first;
		form += '=';
		form += UrlEncode(field.second);
	}
	return form;
}

std::string LogRequestDescription(const LogRequest &r)
{
	return r.url + " type:" + r.type + " msgID:" + std::to_string(r.msg_id);
}

namespace
{

/* The fields both kinds of record fill from their arguments; the rest is common.  Takes
 * the next message number and a fresh random value, and signs. */
struct RecordFields {
	// Borrowed pointers, needed only until make_request has copied the texts. The callers fill
	// this struct by position, so a member that is moved or inserted shifts the values in both
	// brace lists.
	const char *appid, *service_key, *type, *body, *room_id, *net, *user_id;
	int32_t provider, business_type;
	const char *publisher_type;
	bool session_time_is_now; /* event records: the request's own time */
	int64_t session_time;
	std::string sign_body;
};

// Only the product id and key may be null. The other texts are assigned straight to std::string,
// which must not be given null, so both callers check them first.
LogRequest make_request(const RecordFields &f)
{
	LogRequest r;
	r.appid = f.appid ? f.appid : "";
	r.service_key = f.service_key ? f.service_key : "";
	r.type = f.type;
	r.body = f.body;
	r.room_id = f.room_id;
	r.net = f.net;
	r.user_id = f.user_id;
	r.provider = f.provider;
	r.business_type = f.business_type;
	r.publisher_type = f.publisher_type;
	// Whole seconds, rounded down: 1999 ms becomes 1. An event record reuses this value as its
	// session time, so the two cannot differ by a tick.
	r.time = MediaLogNowMs() / 1000;
	r.session_time = f.session_time_is_now ? r.time : f.session_time;
	r.sign_body = f.sign_body;
	// The sign comes last because it covers the message number and random value set here; a signed
	// field changed afterwards would no longer match it.
	fill_common(r);
	r.sign = sign_of(r);
	return r;
}

} // namespace

bool requestLiveLog(const char *appid, const char *service_key, const char *type, const char *body,
		    int32_t business_type, int64_t session_time, const char *publisher_type,
		    const char *room_id, const char *user_id, const char *sign_text,
		    int32_t provider)
{
	if (!type || !body || !publisher_type || !room_id || !user_id || !sign_text) {
		const std::string url = MediaLogEndpointUrl();
		blog(LOG_ERROR, "[zub-log-adaptor] requestLiveLog:request header failed:%s",
		     url.c_str());
		return false;
	}
	// Only the exact text "none" selects the body. With another sign_text the form still carries
	// the real body, while the sign covers the replacement.
	const std::string sign_body = strcmp(sign_text, "none") == 0 ? body : sign_text;
	return post(
	    make_request({appid, service_key, type, body, room_id, "wifi", user_id, provider,
			  business_type, publisher_type, false, session_time, sign_body}));
}

bool BuildMediaLogRequest(const char *appid, const char *service_key, const char *type,
			  const char *body, const char *room_id, const char *net,
			  const char *user_id, int32_t provider, LogRequest &r)
{
	// Checked before make_request, so a refused call neither takes a message number nor touches r.
	if (!type || !body || !room_id || !net || !user_id)
		return false;
	// An event record has business type 0 and publisher type "nonConf". The true selects the
	// request's own time, so the 0 after it is ignored, and the body signs itself.
	r = make_request({appid, service_key, type, body, room_id, net, user_id, provider, 0,
			  "nonConf", true, 0, body});
	return true;
}

bool requestMediaLog(const char *appid, const char *service_key, const char *type, const char *body,
		     const char *room_id, const char *net, const char *user_id, int32_t provider)
{
	LogRequest r;
	if (!BuildMediaLogRequest(appid, service_key, type, body, room_id, net, user_id, provider,
				  r)) {
		const std::string url = MediaLogEndpointUrl();
		blog(LOG_INFO, "[zub-log-adaptor] requestMediaLog:request header failed, %s",
		     url.c_str());
		return false;
	}
	// An empty product id or key passes the builder and is refused only in post.
	return post(r);
}

void SetMediaLogRequestSources(int64_t (*now)(), int32_t (*random)())
{
	clock_source = now;
	random_source = random;
}

void SetNextMediaLogMessageId(int64_t next)
{
	next_message_id = next;
}
