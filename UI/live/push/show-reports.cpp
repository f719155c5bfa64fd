/* The show reports of the live web API: stream up and down, action dots, feedback, the
 * watch-together list and the phone-live status, with the common reply check of the
 * co-host calls and Md5Hex.  Every query value is percent-encoded; URLs reach log lines
 * masked. */
#include "body-redact.h"
#include "chat-room-manager.h"
#include "http-client.h"
#include "http-host-fallback.h"
#include "live-endpoints.h"
#include "md5.h"
#include "media-log.h"
#include "text-helpers.h"
#include "user-agent.h"
#include "user-voice-call.h"
#include "web-api-common.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/tls-ca.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>

#include <cstring>

namespace
{

constexpr const char *kStreamUpPath = "/zub/live/streamUp";

// Returning the full size tells curl the chunk was consumed; a smaller number would end the
// transfer with a write error. With no write callback, curl would print the reply to stdout.
size_t discard_body(char *, size_t size, size_t count, void *)
{
	return size * count;
}

} // namespace

// Hashes size() bytes from data(), so embedded zero bytes count. The length is passed as 32 bits,
// so the input must be shorter than 4 GiB.
std::string Md5Hex(const std::string &bytes)
{
	MD5Context context;
	MD5Init(&context);
	MD5Update(&context, reinterpret_cast<const uint8_t *>(bytes.data()), (uint32_t)bytes.size());
	uint8_t digest[16];
	MD5Final(digest, &context);
	return MD5DigestText(digest);
}

// Returns 0 once the service gave a readable "ec", even when that "ec" is a refusal, so callers
// must check both. On -1, ec and em keep the caller's values; em is written only for a non-zero
// ec.
int CUserVoiceCall::ReportStreamStatus(const std::string &path, const std::string &stream_name,
				       std::string &em, int &ec)
{
	chatRoomManager &store = chatRoomManager::get_instance();
	std::string url = LiveApiUrl(path) + "?name=" + UrlEncode(stream_name) +
			  "&sessionid=" + UrlEncode(store.GetSessionId());
	// Only the stream-up report carries a tag. The saved "TagType" is matched against each tag's
	// second value and the first is sent: with "Music" saved, a pair ("012", "Music") sends 012.
	// Nothing saved or nothing matching sends 000, and of several matches the last wins.
	if (path == kStreamUpPath) {
		std::string tag_id = "000";
		const std::string saved = GeneralConfigString("TagType");
		for (const auto &tag : store.GetVideoTags())
			if (!saved.empty() && tag.second == saved)
				tag_id = tag.first;
		url += "&tag_itemids=" + UrlEncode(tag_id);
	}
	std::string reply;
	if (!GetWithFallback(url, {200}, reply))
		return -1;
	JsonDoc json(reply);
	const cJSON *ec_item = ReplyEcItem(
	    reply, json,
	    {"[commonfun] SendStReportStreamStatuseamInfo response string empty",
	     "[commonfun] ReportStreamStatus cJson parse error",
	     "[commonfun] ReportStreamStatus cJson cJSON_GetObjectItem ec error"});
	if (!ec_item)
		return -1;
	/* An "ec" that is no number (nor a number's text) is no answer to go by. */
	if (!cJSON_IsNumber(ec_item) &&
	    !(cJSON_IsString(ec_item) && ec_item->valuestring &&
	      strspn(ec_item->valuestring, "-0123456789") == strlen(ec_item->valuestring) &&
	      ec_item->valuestring[0])) {
		// Text such as "-12" passes the check above, while "12a" fails it, because only 2 of its 3
		// characters are in the set. An empty string fails on its first character.
		blog(LOG_ERROR, "[commonfun] ReportStreamStatus cJson ec is no number");
		return -1;
	}
	ec = JsonInt(ec_item);
	if (ec != 0) {
		em = JsonText(json.item("em"));
		ReportHttpFailed(path, em, ec, url);
	}
	return 0;
}

// Reports stream up under the push key without its query part: "abc?t=1" is sent as "abc", and a
// key with no '?' goes whole because substr then gets npos. When the call fails, *ec is set to 0,
// so the return value must be read first. A null ec is allowed.
int CUserVoiceCall::SendStreamInfo(std::string &em, int *ec)
{
	const std::string key = chatRoomManager::get_instance().GetPushKey();
	int code = 0;
	const int result = ReportStreamStatus(kStreamUpPath, key.substr(0, key.find('?')), em, code);
	if (ec)
		*ec = code;
	return result;
}

// Blocks its caller until the reply arrives or the 3 second limit ends the transfer. No result is
// returned, and a failure shows only as a debug log line. A null action_name is sent as an empty
// value, whereas a null quality leaves the parameter out.
void CUserVoiceCall::ReportLogDot(const char *action_name, const char *quality)
{
	chatRoomManager &store = chatRoomManager::get_instance();
	std::string url = LiveApiUrl("/zub/log/dot") + "?sessionid=" + UrlEncode(store.GetSessionId()) +
			  "&action_name=" + UrlEncode(action_name ? action_name : "") +
			  "&tavi_id=" + UrlEncode(store.GetTaviid()) +
			  "&room_id=" + UrlEncode(store.GetRoomId());
	if (quality)
		url += "&quality=" + UrlEncode(quality);

	CURL *curl = curl_easy_init();
	if (!curl)
		return;
	char *ca = zub_tls_get_ca_bundle();
	curl_slist *headers =
	    curl_slist_append(nullptr, "Content-Type:application/json;charset=UTF-8");
	curl_slist *resolve = nullptr;
	// Each entry gives curl a fixed address for a host and port, used in place of a name lookup.
	for (const std::string &entry : GetLiveEndpoints().resolve)
		resolve = curl_slist_append(resolve, entry.c_str());
	const std::string agent = BuildUserAgent();
	curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
	curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
	curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
	curl_easy_setopt(curl, CURLOPT_POST, 1L);
	// All values travel in the query string, so the body is explicitly empty. Without these two
	// options, a POST would take its body from curl's read callback, which reads stdin by default.
	curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
	curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
	curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
	/* Fire and forget on a shared worker: a slow reply must not hold later tasks. */
	curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 3000L);
	curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
	curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
	curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, 120L);
	curl_easy_setopt(curl, CURLOPT_TCP_KEEPINTVL, 60L);
	// Keeps curl from using signals for timeouts, which is needed because this runs on a worker
	// thread of a multi-threaded process.
	curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
	/* Its clean-up must not join a name lookup that a silent name server holds. */
	curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
	curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
	curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
	curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
	if (resolve)
		curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
	curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);
	const CURLcode done = curl_easy_perform(curl);
	if (done != CURLE_OK)
		blog(LOG_DEBUG, "[commonfun] ReportLogDot: %s", curl_easy_strerror(done));
	// The handle goes first: curl keeps only pointers to the header and resolve lists, so they
	// must outlive it. The strings set above, such as the URL and the agent, were copied by curl.
	curl_easy_cleanup(curl);
	curl_slist_free_all(resolve);
	curl_slist_free_all(headers);
	bfree(ca);
}

// Asks the API host first and turns to the fallback hosts only when its status is not 200. The
// answer's kind separates an HTTP failure, an unreadable reply, a refusal and an acceptance.
ServiceAnswer CUserVoiceCall::SendFeedback(const std::string &text)
{
	chatRoomManager &store = chatRoomManager::get_instance();
	const std::string url = LiveApiUrl("/zub/user/feedback") +
				"?sessionid=" + UrlEncode(store.GetSessionId()) +
				"&roomid=" + UrlEncode(store.GetRoomId()) + "&text=" + UrlEncode(text);
	ServiceAnswer answer;
	std::string reply;
	long status = 0;
	http_request_refused_status(reply, url, false, std::string(), status, status);
	if (status != 200 && !HttpHostFallback::Instance()->Request(std::string(), url, reply)) {
		/* The host hears what the API host itself said; the fallback hosts only
		 * stand in for an API host that could not be reached. */
		if (status != 0) {
			answer.kind = ServiceAnswer::HttpStatus;
			answer.http_status = status;
		}
		blog(LOG_WARNING, "[commonfun] SendFeedback: %s",
		     status ? ("HTTP " + std::to_string(status)).c_str() : "no reply");
		// With status 0 neither kind nor http_status was set, so the caller gets the answer as it
		// was constructed.
		return answer;
	}
	JsonDoc json(reply);
	const cJSON *ec = json ? json.item("ec") : nullptr;
	if (!ec) {
		blog(LOG_ERROR, "[commonfun] ReportStreamStatus cJson cJSON_GetObjectItem ec error");
		answer.kind = ServiceAnswer::Unreadable;
		return answer;
	}
	answer.ec = JsonInt(ec);
	answer.kind = answer.ec == 0 ? ServiceAnswer::Accepted : ServiceAnswer::Refused;
	// The message is taken for accepted answers too, not just for refusals.
	if (json.item("em"))
		answer.em = JsonText(json.item("em"));
	return answer;
}

// Calls item for each usable entry before returning, on the caller's thread. Returns 0 even when
// the list is empty or every entry was skipped, and -1 when there is no usable reply or no list.
int CUserVoiceCall::GetVideoList(void *context, VideoListItemCallback item)
{
	chatRoomManager &store = chatRoomManager::get_instance();
	const std::string url = LiveApiUrl("/zub/video/videoList") +
				"?sessionid=" + UrlEncode(store.GetSessionId()) +
				"&roomid=" + UrlEncode(store.GetRoomId()) +
				"&taviid=" + UrlEncode(store.GetTaviid());
	std::string reply;
	// A 304 is accepted as a status, but it still needs a body: an empty reply counts as failure.
	if (!GetWithFallback(url, {200, 304}, reply) || reply.empty())
		return -1;
	JsonDoc json(reply);
	const cJSON *ec = json ? json.item("ec") : nullptr;
	// This service marks success with either 0 or 200 in "ec".
	if (!ec || (JsonInt(ec) != 0 && JsonInt(ec) != 200))
		return -1;
	// The list lies at data.result.data. cJSON lookups return null for a null object, so a level
	// missing anywhere ends in the single check on list.
	const cJSON *data = cJSON_GetObjectItemCaseSensitive(json.item("data"), "result");
	const cJSON *list = cJSON_GetObjectItemCaseSensitive(data, "data");
	if (!list)
		return -1;
	const cJSON *entry = nullptr;
	cJSON_ArrayForEach(entry, list)
	{
		const char *name = JsonCText(cJSON_GetObjectItemCaseSensitive(entry, "mvNmae"));
		const char *mv_url = JsonCText(cJSON_GetObjectItemCaseSensitive(entry, "mvUrl"));
		if (!name || !mv_url || !item)
			continue;
		// Only the name and the video URL are known to be non-null here; the callback must cope
		// with a null ID or picture URL. It should copy what it keeps, because the parsed reply is
		// gone once this method returns.
		item(context, JsonCText(cJSON_GetObjectItemCaseSensitive(entry, "mvID")), name, mv_url,
		     JsonCText(cJSON_GetObjectItemCaseSensitive(entry, "picUrl")));
	}
	return 0;
}

// Asks the API host alone, without the fallback hosts. It returns 0 even when the reply has no
// "status", and then leaves status untouched, so the caller should set it beforehand.
int CUserVoiceCall::GetPhoneInfo(int &status)
{
	const std::string url = LiveApiUrl("/zub/room/phoneInfo") + "?sessionid=" +
				UrlEncode(chatRoomManager::get_instance().GetSessionId());
	std::string reply;
	long http_status = 0;
	http_request(reply, url, false, std::string(), http_status);
	if (http_status != 200 || reply.empty())
		return -1;
	JsonDoc json(reply);
	const cJSON *ec = json ? json.item("ec") : nullptr;
	if (!ec || (JsonInt(ec) != 0 && JsonInt(ec) != 200) || !json.item("data"))
		return -1;
	const cJSON *value = cJSON_GetObjectItemCaseSensitive(json.item("data"), "status");
	if (value)
		status = JsonInt(value);
	return 0;
}

// Unlike ReportStreamStatus, a non-zero ec also returns -1 here. ec is then set, while for an
// unreadable reply it keeps the caller's value; presetting it lets the caller tell the two apart.
// The path selects which fields of "data" are required and where they go; for other paths the
// presence of "data" is enough.
int CUserVoiceCall::ParseCommonReply(const std::string &path, const std::string &reply, int &ec,
				     std::string &em, XorPeerRecord &peer)
{
	JsonDoc json(reply);
	const cJSON *ec_item = ReplyEcItem(reply, json,
					   {"[commonfun] sAddr string empty",
					    "[commonfun] cJson parse error",
					    "[commonfun] cJson cJSON_GetObjectItem ec error"});
	if (!ec_item)
		return -1;
	/* An "ec" that is no number (nor a number's text) is no answer to go by. */
	if (!cJSON_IsNumber(ec_item) &&
	    !(cJSON_IsString(ec_item) && ec_item->valuestring &&
	      strspn(ec_item->valuestring, "-0123456789") == strlen(ec_item->valuestring) &&
	      ec_item->valuestring[0])) {
		blog(LOG_ERROR, "[commonfun] ReportStreamStatus cJson ec is no number");
		return -1;
	}
	ec = JsonInt(ec_item);
	if (ec != 0) {
		if (json.item("em"))
			em = JsonText(json.item("em"));
		return -1;
	}
	const cJSON *data = json.item("data");
	if (!data) {
		blog(LOG_ERROR, "[commonfun] cJson cJSON_GetObjectItem data error");
		return -1;
	}
	if (path == "/ext/report/getXorTaviid") {
		const cJSON *to_id = cJSON_GetObjectItemCaseSensitive(data, "toId");
		if (!to_id) {
			blog(LOG_ERROR, "[commonfun] cJson cJSON_GetObjectItem toId is empty");
			return -1;
		}
		// Stored before the nickname is checked, so a -1 for a missing "nickName" leaves peer with
		// a new toId and its old nickName.
		peer.toId = JsonText(to_id);
		const cJSON *nick = cJSON_GetObjectItemCaseSensitive(data, "nickName");
		if (!nick) {
			blog(LOG_ERROR, "[commonfun] cJson cJSON_GetObjectItem nickName is empty");
			return -1;
		}
		peer.nickName = JsonText(nick);
	} else if (path == "/zub/fulltime/createRoom") {
		const cJSON *pub = cJSON_GetObjectItemCaseSensitive(data, "pub");
		if (!pub) {
			blog(LOG_ERROR, "[commonfun] cJson cJSON_GetObjectItem pub is empty");
			return -1;
		}
		// The link is optional: without it the call still succeeds and the store keeps its earlier
		// server and key.
		const cJSON *link = cJSON_GetObjectItemCaseSensitive(pub, "rtmp_pub_link");
		if (link) {
			const std::string text = JsonText(link);
			// The last slash divides server from key: "s/app/k?t=1" gives the server "s/app" and
			// the key "k?t=1". The query stays in the stored key, and SendStreamInfo cuts it off
			// for its report. Without a slash, both receive the whole text.
			const size_t slash = text.rfind('/');
			chatRoomManager &store = chatRoomManager::get_instance();
			store.SetPushServer(slash == std::string::npos ? text : text.substr(0, slash));
			store.SetPushKey(slash == std::string::npos ? text : text.substr(slash + 1));
		}
	}
	return 0;
}
