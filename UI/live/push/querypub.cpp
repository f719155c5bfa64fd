/* The push address query: the request to "/zub/live/querypub" and the reading of its
 * reply into a QueryPubInfo, the session store and the seat table. */
#include "body-redact.h"
#include "chat-room-manager.h"
#include "http-client.h"
#include "http-host-fallback.h"
#include "link-seat-table.h"
#include "live-endpoints.h"
#include "text-helpers.h"
#include "user-voice-call.h"

#include "util/base.h"

#include <cjson/cJSON.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace
{

// Asks the service where to push and turns the answer into a QueryPubInfo. getLiveQuerypub builds
// the request from the stored room and session ids, turns to the host fallback when the first
// request fails, and gives the body to parseQuerypub. That checks the error code, splits the push
// address, numbers its key and reads the media and encode settings. The session store and the seat
// table are touched only at the very end. The push number is plain process-wide state, so queries
// must not overlap.
constexpr const char *kQuerypubPath = "/zub/live/querypub";
constexpr const char *kNumberedText = "txPRI=0";

/* Counts the push addresses handed out in this process; only parseQuerypub uses it and
 * the push controller queries one at a time. */
int32_t g_push_number = 0;

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

/* Every "txPRI=0" of key becomes "txPRI=<number>", searching on after each insertion. */
std::string NumberKey(std::string key, int32_t number)
{
	const std::string numbered = "txPRI=" + std::to_string(number);
	const size_t len = std::char_traits<char>::length(kNumberedText);
	// The search goes on behind the inserted text. With number 0 the insertion equals the searched
	// text, and searching from pos again would never end.
	for (size_t pos = key.find(kNumberedText); pos != std::string::npos;
	     pos = key.find(kNumberedText, pos + numbered.size())) {
		key.replace(pos, len, numbered);
	}
	return key;
}

/* The decimal value a text starts with (leading blanks and a sign allowed); false when it
 * does not start with a number or leaves the int32 range. */
bool LeadingInt32(const char *text, int32_t &out)
{
	errno = 0;
	char *end = nullptr;
	const long long v = strtoll(text, &end, 10);
	// "12ab" gives 12, while "ab" and "3000000000" are refused and leave out as it was.
	if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
		return false;
	out = static_cast<int32_t>(v);
	return true;
}

// Only the key's presence is tested; an absent key leaves out unchanged.
bool ReadInt(const cJSON *obj, const char *key, int32_t &out)
{
	const cJSON *item = cJSON_GetObjectItemCaseSensitive(obj, key);
	if (!item)
		return false;
	out = item->valueint;
	return true;
}

bool ReadText(const cJSON *obj, const char *key, std::string &out)
{
	const cJSON *item = cJSON_GetObjectItemCaseSensitive(obj, key);
	if (!cJSON_IsString(item) || !item->valuestring)
		return false;
	out = item->valuestring;
	return true;
}

void ReadMediaConfigs(const cJSON *data, std::map<int32_t, MediaConfig> &configs)
{
	const cJSON *list = cJSON_GetObjectItemCaseSensitive(data, "mediaConfig");
	if (!cJSON_IsArray(list))
		return;
	int32_t index = 0;
	// The index counts skipped entries too: when the second of three records lacks a field, the
	// keys are 0 and 2.
	for (const cJSON *e = list->child; e; e = e->next, index++) {
		MediaConfig c;
		if (ReadInt(e, "width", c.width) && ReadInt(e, "height", c.height) &&
		    ReadInt(e, "abit_rate", c.abit_rate) && ReadInt(e, "vbit_rate", c.vbit_rate) &&
		    ReadInt(e, "frame_rate", c.frame_rate))
			configs[index] = c;
	}
}

void StoreSession(const QueryPubInfo &info)
{
	chatRoomManager &store = Singleton<chatRoomManager>::get_instance();
	store.SetPushServer(info.pushServer);
	store.SetPushKey(info.pushKey);
	store.SetPushType(info.pushType);
	store.SetActiveInterval(info.active_intsec);
	store.SetLogUploadInterval(info.logup_intsec);
	store.SetRadioHQEnable(info.radioHQEnable);
	store.SetMediaConfigs(info.mediaConfig);
}

} // namespace

int CUserVoiceCall::getLiveQuerypub(int pushMode, int linkMode, int businessType, int width,
				    int height, int pushError, QueryPubInfo &info,
				    std::string &error)
{
	const chatRoomManager &store = Singleton<chatRoomManager>::get_instance();
	const std::string room_id = store.GetRoomId();
	const std::string session_id = store.GetSessionId();

	// The fixed text takes 60 characters and six 32-bit values at most 11 each, 126 in all, so the
	// buffer holds any input.
	char numbers[160];
	snprintf(numbers, sizeof(numbers),
		 "&pushMode=%d&businessType=%d&pushError=%d&width=%d&height=%d&linkMode=%d",
		 pushMode, businessType, pushError, width, height, linkMode);
	const std::string url = "https://" + GetLiveEndpoints().api_host + kQuerypubPath +
				"?sessionid=" + UrlEncode(session_id) +
				"&roomid=" + UrlEncode(room_id) + numbers;
	const std::string logged_url = RedactUrlForLog(url);
	blog(LOG_INFO, "[commonfun] getLiveQuerypub, %s", logged_url.c_str());

	std::string body;
	long status = 0;
	http_request(body, url, false, "", status);
	if (status != 200 && status != 304) {
		std::string reply;
		// When the fallback fails as well, error is not written; it carries a text only from
		// parseQuerypub.
		if (!HttpHostFallback::Instance()->Request(std::string(), url, reply)) {
			blog(LOG_ERROR, "[commonfun] getLiveQuerypub Error, url:%s, Error code:%d",
			     logged_url.c_str(), static_cast<int>(status));
			return -1;
		}
		body = reply;
	}

	// A refusal comes back from parseQuerypub as the service's own code, but this method answers
	// -1 for each failure.
	if (parseQuerypub(body, error, info) != 0) {
		blog(LOG_ERROR, "[commonfun] [http_request failed]%s-%s:%s\n", kQuerypubPath,
		     error.c_str(), logged_url.c_str());
		return -1;
	}
	return 0;
}

int CUserVoiceCall::parseQuerypub(const std::string &body, std::string &error,
				  QueryPubInfo &info)
{
	blog(LOG_INFO, "CUserVoiceCall::parseQuerypub");
	if (body.empty()) {
		error = "登录信息已过期，请重新登录";
		return -1;
	}

	// The tree is freed on every return below, so no cJSON pointer may be kept beyond this call.
	JsonPtr root(cJSON_Parse(body.c_str()), &cJSON_Delete);
	const std::string logged_body = RedactBodyForLog(body);
	blog(LOG_INFO, "parseQuerypub:%s", logged_body.c_str());
	if (!root) {
		blog(LOG_ERROR, "[commonfun] cJson parse error");
		return -1;
	}

	const cJSON *ec = cJSON_GetObjectItemCaseSensitive(root.get(), "ec");
	if (!ec) {
		blog(LOG_ERROR, "[commonfun] cJson cJSON_GetObjectItem ec error");
		return -1;
	}
	if (ec->valueint != 0) {
		// Cleared first, so a refusal without "em" does not show a text left from an earlier call.
		error.clear();
		ReadText(root.get(), "em", error);
		blog(LOG_ERROR, "[commonfun] cJson cJSON_GetObjectItem ec error:%d, info:%s",
		     ec->valueint, error.c_str());
		return ec->valueint;
	}

	const cJSON *data = cJSON_GetObjectItemCaseSensitive(root.get(), "data");
	if (!data) {
		blog(LOG_ERROR, "[commonfun] cJson cJSON_GetObjectItem data error, body %s",
		     logged_body.c_str());
		return -1;
	}

	// An absent heartbeat interval becomes 5 seconds and an absent log upload interval 30 seconds;
	// neither fails the query.
	const struct {
		const char *key;
		int32_t *value;
		int32_t absent;
	} intervals[] = {
	    {"active_intsec", &info.active_intsec, 5},
	    {"logup_intsec", &info.logup_intsec, 30},
	    {"radioHQEnable", &info.radioHQEnable, 1},
	};
	for (const auto &i : intervals) {
		if (!ReadInt(data, i.key, *i.value)) {
			blog(LOG_ERROR,
			     "[commonfun] cJson cJSON_GetObjectItem radio_enable error, body %s",
			     logged_body.c_str());
			*i.value = i.absent;
		}
	}
	// The key itself is looked up again because the loop has already filled in a value, which no
	// longer tells whether the reply had one.
	if (!cJSON_GetObjectItemCaseSensitive(data, "radioHQEnable"))
		return -1;

	const cJSON *publisher = cJSON_GetObjectItemCaseSensitive(data, "publisher");
	std::string push_url;
	// A missing publisher also ends here, since cJSON finds nothing in a null object.
	if (!ReadText(publisher, "pushUrl", push_url))
		return -1;

	// "s/live/abc?txPRI=0" splits into server "s/live" and key "abc?txPRI=0". Without a '/' both
	// parts take the whole text.
	const size_t slash = push_url.rfind('/');
	info.pushServer = slash == std::string::npos ? push_url : push_url.substr(0, slash);
	const std::string key = slash == std::string::npos ? push_url : push_url.substr(slash + 1);
	// The number is taken before it is raised: the first address of the process keeps "txPRI=0",
	// the next gets "txPRI=1".
	info.pushKey = NumberKey(key, g_push_number++);

	if (!ReadInt(publisher, "pushType", info.pushType))
		return 0;
	std::string provider;
	// The provider arrives as text; one that does not start with a number leaves info.provider
	// unchanged.
	if (ReadText(publisher, "provider", provider) && !provider.empty())
		LeadingInt32(provider.c_str(), info.provider);

	ReadMediaConfigs(data, info.mediaConfig);
	ReadText(data, "dynamic_key", info.dynamic_key);
	// The log tells only whether an id came, never the id.
	if (ReadText(data, "dynamic_key_appid", info.dynamic_key_appid))
		blog(LOG_INFO, "querypub.dynamic_key_appid:%s", "***");
	else
		blog(LOG_INFO, "querypub.dynamic_key_appid:%d", 0);
	ParseEncodeParams(data, "star_encode_config", info.star_encode_config);
	ParseEncodeParams(data, "star_mix_config", info.star_mix_config);

	// Refused replies return before this point and so leave the stored push values of the last
	// query in place.
	StoreSession(info);
	LinkSeatTable::Init();
	return 0;
}
