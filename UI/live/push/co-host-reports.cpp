/* The co-host reports of the live web API: the link reports, the full-time room reports,
 * the signed "/ext/report/" calls, the RTC channel key and the pending link list.  Every
 * query and body value is percent-encoded; URLs and replies reach log lines masked. */
#include "body-redact.h"
#include "chat-room-manager.h"
#include "text-helpers.h"
#include "user-voice-call.h"
#include "web-api-common.h"

#include "util/base.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace
{

// Becomes the caller's error text when ReportVideoCallUser gets no usable answer from
// GetWithFallback.
constexpr const char *kLinkNetworkError = "本地网络不好，上报连麦状态失败";
constexpr const char *kFullTimeNetworkError = "本地网络不好，上报24小时房状态失败";
/* "ec" as ParseCommonReply leaves it when the reply held none. */
constexpr int kNoEc = INT_MIN;
/* Two double-quote characters, which the service reads as "no value". */
const std::string kEmptyQuoted = UrlEncode("\"\"");

/* The query of a link report's path; false for a path outside the table. */
bool link_report_query(const std::string &path, const std::string &room_id,
		       const std::string &remote_id, int value, int link_type, std::string &query)
{
	// Which arguments count depends on the path: value is sent as positionIndex, reason or type,
	// link_type matters only for setConfig, and remote_id only for the paths built on peer_part.
	// For example, "/m/zubpage/close" with value 2 ends in "&reason=2".
	chatRoomManager &store = chatRoomManager::get_instance();
	const std::string session = UrlEncode(store.GetSessionId());
	const std::string room = UrlEncode(room_id);
	const std::string taviid = UrlEncode(store.GetTaviid());
	const std::string peer_part =
	    "?sessionid=" + session + "&roomid=" + room + "&remoteid=" + UrlEncode(remote_id) +
	    "&taviid=" + taviid;
	// These two reports carry no number, so value is ignored.
	if (path == "/zub/link/confirm" || path == "/m/zubpage/orderSlaveOut")
		query = peer_part;
	else if (path == "/m/zubpage/connSuccess")
		query = peer_part + "&positionIndex=" + std::to_string(value);
	else if (path == "/m/zubpage/close")
		query = peer_part + "&reason=" + std::to_string(value);
	else if (path == "/zub/link/setConfig")
		query = "?sessionid=" + session + "&taviid=" + taviid + "&roomid=" + room +
			"&config=" + UrlEncode(store.GetLinkModeValue(link_type)) + "&playchat=0";
	else if (path == "/m/zubpage/setting")
		query = "?sessionid=" + session + "&taviid=" + taviid + "&roomid=" + room +
			"&type=" + std::to_string(value);
	else
		return false;
	return true;
}

/* The encrypted id as "__fr__": its decimal value, 0 when it is not a decimal int. */
int encrypted_id_number()
{
	const std::string text = chatRoomManager::get_instance().GetEncrypId();
	if (text.empty())
		return 0;
	// strtoll sets errno only on failure and never clears it, so an older error would otherwise
	// reject a good id.
	errno = 0;
	char *end = nullptr;
	const long long value = strtoll(text.c_str(), &end, 10);
	// Stricter than ReadDecimalInt32: the whole text must be the number, with no leading blank or
	// plus sign. "-7" gives -7, while "12a", " 12", "+5" and "3000000000" give 0.
	if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX ||
	    !(isdigit((unsigned char)text[0]) || text[0] == '-'))
		return 0;
	return (int)value;
}

/* The query of a full-time report's path; empty for a path outside the table. */
std::string full_time_query(const std::string &path, const std::string &room_id, int link_mode)
{
	chatRoomManager &store = chatRoomManager::get_instance();
	const std::string head = "?sessionid=" + UrlEncode(store.GetSessionId()) +
				 "&roomid=" + UrlEncode(room_id);
	// An id that cannot be read goes out as "0"; the report is still sent.
	const std::string fr = std::to_string(encrypted_id_number());
	const std::string net = "wifi";
	if (path == "/zub/fulltime/createRoom")
		return head + "&src=" + kEmptyQuoted + "&push_mode=1&link_mode=" +
		       std::to_string(link_mode) + "&type=" + kEmptyQuoted + "&uuid=" + kEmptyQuoted +
		       "&push_type=1&net=" + net + "&__fr__=" + fr + "&lat=0.0";
	if (path == "/zub/fulltime/onlineRoom")
		return head + "&src=" + kEmptyQuoted + "&push_mode=1&type=" + kEmptyQuoted +
		       "&uuid=" + kEmptyQuoted + "&push_type=1&net=" + net + "&__fr__=" + fr +
		       "&lat=0.0";
	// The same id is sent twice here, as "__fr__" and as "remoteid".
	if (path == "/zub/fulltime/linkConnSuccess")
		return head + "&uuid=" + kEmptyQuoted + "&__fr__=" + fr + "&remoteid=" + fr +
		       "&lat=0.0";
	if (path == "/zub/fulltime/closeRoom" || path == "/zub/fulltime/offlineRoom")
		return head + "&uuid=" + kEmptyQuoted + "&net=" + net + "&__fr__=" + fr + "&lat=0.0";
	if (path == "/zub/fulltime/linkCloseSuccess")
		return head + "&uuid=" + kEmptyQuoted + "&net=" + net + "&__fr__=" + fr +
		       "&lat=0.0&reason=0&error_code=0";
	return std::string();
}

/* The body of a signed report's path; false for a path outside the table. */
bool signed_report_body(const std::string &path, const std::string &id,
			const std::string &remote_id, uint32_t status, const char *type,
			std::string &body)
{
	// The status is sent as a signed number, so 4294967295 goes out as "-1". getXorTaviid sends id
	// as "fromId" and uses neither remote_id nor status.
	if (path == "/ext/report/zubLinkMode")
		body = "roomid=" + UrlEncode(id) + "&status=" + std::to_string((int)status);
	else if (path == "/ext/report/linkCallBack")
		body = "roomid=" + UrlEncode(id) + "&remoteid=" + UrlEncode(remote_id) +
		       "&status=" + std::to_string((int)status);
	else if (path == "/ext/report/getXorTaviid")
		body = "fromId=" + UrlEncode(id) + "&type=" + UrlEncode(type ? type : "");
	else
		return false;
	return true;
}

} // namespace

// Returns the service's "ec", or -1 for an unknown path, a network failure or a reply without
// "ec". Callers need error to tell these apart from an "ec" that is itself -1.
int CUserVoiceCall::ReportVideoCallUser(std::string path, std::string room_id,
					std::string remote_id, int value, std::string &error,
					XorPeerRecord *peer, int link_type)
{
	std::string query;
	if (!link_report_query(path, room_id, remote_id, value, link_type, query)) {
		// No request is made here, and error still holds whatever the caller passed in.
		blog(LOG_INFO, "[commonfun] Current url interface address fail:%s", path.c_str());
		return -1;
	}
	const std::string url = LiveApiUrl(path) + query;
	error.clear();
	std::string reply;
	if (!GetWithFallback(url, {200, 304}, reply)) {
		error = kLinkNetworkError;
		// The emptied reply still goes through ParseCommonReply, so ec stays kNoEc and the result
		// is -1, and a remaining error text is reported below.
		reply.clear();
	}
	int ec = kNoEc;
	// Takes the parsed record when the caller passed no peer, since the parser needs a target to
	// write to.
	XorPeerRecord ignored;
	ParseCommonReply(path, reply, ec, error, peer ? *peer : ignored);
	if (!error.empty())
		ReportHttpFailedWithUrl(path, error, url);
	/* Without an "ec" nothing was confirmed: the caller must not take it for success. */
	return ec == kNoEc ? -1 : ec;
}

// Returns like ReportVideoCallUser, but a network failure ends the call at once, without parsing
// and without ReportHttpFailed. The link mode comes from link_mode_ and is sent only by
// createRoom.
int CUserVoiceCall::ReportFullTimeAPI(std::string path, std::string room_id, std::string &error,
				      XorPeerRecord *peer)
{
	const std::string url = LiveApiUrl(path) + full_time_query(path, room_id, link_mode_);
	error.clear();
	std::string reply;
	/* No status at all means no reply: the fallback hosts are tried as for any failure. */
	if (!GetWithFallback(url, {200, 304}, reply)) {
		error = kFullTimeNetworkError;
		blog(LOG_ERROR, "%s", kFullTimeNetworkError);
		return -1;
	}
	blog(LOG_INFO, "ReportFullTimeAPI:%s", RedactBodyForLog(reply).c_str());
	int ec = kNoEc;
	XorPeerRecord ignored;
	ParseCommonReply(path, reply, ec, error, peer ? *peer : ignored);
	// The kNoEc marker is turned into -1 here as well, so INT_MIN reaches neither the failure
	// report nor the caller.
	if (!error.empty())
		ReportHttpFailed(path, error, ec == kNoEc ? -1 : ec, url);
	return ec == kNoEc ? -1 : ec;
}

// Returns nothing: an answer reaches the caller only through peer, and an unknown path or a failed
// request leaves peer unwritten.
void CUserVoiceCall::SendVideoCallInfo(std::string path, std::string id, std::string remote_id,
				       uint32_t status, const char *type, XorPeerRecord *peer)
{
	std::string body;
	if (!signed_report_body(path, id, remote_id, status, type, body)) {
		blog(LOG_ERROR, "[commonfun] Current url interface address fail:%s", path.c_str());
		return;
	}
	const std::string key = chatRoomManager::get_instance().GetPushKey();
	// Keeps the part before the first '?': "abc?x=1" gives "abc". Without a '?' find returns npos
	// and substr keeps the whole key.
	const std::string name = key.substr(0, key.find('?'));
	const char *ip = "127.0.0.1";
	// Read once because the same second goes into both the signature and the "time" parameter; two
	// readings could differ and the signature would no longer match.
	const long now = (long)time(nullptr);
	const std::string sign =
	    Md5Hex(name + "_" + ip + "_" + LinkReportSignKey() + "_" + std::to_string(now));
	const std::string url = LiveApiUrl(path) + "?name=" + UrlEncode(name) + "&ip=" + ip +
				"&time=" + std::to_string(now) + "&sign=" + sign + "&" + body;
	// Only the path and the body are logged, so the name, the time and the signature do not appear
	// in this line.
	blog(LOG_ERROR, "[commonfun] SendVideoCallInfo realUrl sInterface:%s",
	     RedactUrlForLog(path + "?" + body).c_str());
	std::string reply;
	if (!GetWithFallback(url, {200, 304}, reply))
		return;
	int ec = kNoEc;
	std::string em;
	XorPeerRecord ignored;
	ParseCommonReply(path, reply, ec, em, peer ? *peer : ignored);
	// A reply without "ec" is not reported here; only a nonzero code from the service is.
	if (ec != 0 && ec != kNoEc)
		ReportHttpFailed(path, em, ec, url);
}

// Returns 0 with key filled, -1 when the request or the parsing fails, or the service's own "ec".
// On failure key keeps its old value.
int CUserVoiceCall::getDynamicKey(const char *room_id, const char *session_id, std::string &key)
{
	const std::string url = LiveApiUrl("/zub/live/createDynamicKey") +
				"?roomid=" + UrlEncode(room_id ? room_id : "") +
				"&sessionid=" + UrlEncode(session_id ? session_id : "");
	std::string reply;
	// Starts at 0 so that the log line and the callback have a defined value even if no status is
	// filled in.
	long status = 0;
	if (!GetWithFallback(url, {200, 304}, reply, &status)) {
		blog(LOG_ERROR, "[commonfun] getDynamicKey Error, url:%s, error code:%d",
		     RedactUrlForLog(url).c_str(), (int)status);
		if (push_failure_)
			push_failure_(0, (int)status, push_failure_context_);
		return -1;
	}
	const int result = parseDynamicKey(reply, key);
	// Only negative results reach the callback: an "ec" of 1001 is returned to the caller without
	// it. The callback receives the HTTP status, not the result.
	if (result < 0 && push_failure_)
		push_failure_(0, (int)status, push_failure_context_);
	return result;
}

// Writes key only when "ec" is 0 and data.dynamic_key exists.
int CUserVoiceCall::parseDynamicKey(std::string reply, std::string &key)
{
	JsonDoc json(reply);
	const cJSON *ec_item = ReplyEcItem(reply, json,
					   {"[commonfun] parseDynamicKey sAddr string empty",
					    "[commonfun] cJson parse error",
					    "[commonfun] cJson cJSON_GetObjectItem ec error"});
	if (!ec_item)
		return -1;
	const int ec = JsonInt(ec_item);
	if (ec != 0) {
		blog(LOG_ERROR, "[commonfun] cJson cJSON_GetObjectItem ec error:%d, info:%s", ec,
		     JsonText(json.item("em")).c_str());
		return ec;
	}
	// cJSON returns null when asked for a member of a null object, so a missing "data" ends in the
	// same branch as a missing "dynamic_key".
	const cJSON *dynamic_key =
	    cJSON_GetObjectItemCaseSensitive(json.item("data"), "dynamic_key");
	if (!dynamic_key) {
		blog(LOG_ERROR, "[commonfun] cJson cJSON_GetObjectItem data error");
		return -1;
	}
	key = JsonText(dynamic_key);
	return 0;
}

// Nothing is removed from the list: value is appended, and duplicates are kept.
void CUserVoiceCall::ClearLinkList(int32_t value)
{
	// Called before list_mutex_ is taken, so the notifier may call PendingLinkList without a
	// deadlock; it does not see value there yet.
	if (link_list_notifier_)
		link_list_notifier_("clear", "clear", 3);
	std::lock_guard<std::mutex> lock(list_mutex_);
	pending_links_.push_back(value);
}

// Returns a copy made under the lock, so the caller can walk it while ClearLinkList appends; the
// stored list is not emptied.
std::list<int32_t> CUserVoiceCall::PendingLinkList()
{
	std::lock_guard<std::mutex> lock(list_mutex_);
	return pending_links_;
}
