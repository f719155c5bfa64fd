/* The shared request steps of the battle API. */
#include "pk-request.h"

#include "chat-room-manager.h"
#include "http-client.h"
#include "live-endpoints.h"
#include "text-helpers.h"

namespace PK
{

// Builds, posts and classifies a battle request. FormBody prepares the body, PostBattleForm adds
// the session id and sends it, then sorts the result by HTTP status, by the presence of "ec" and
// by its value.
std::string BattleApiBase()
{
	return "https://" + GetLiveEndpoints().api_host;
}

BattleReply PostBattleForm(const std::string &api_base, const char *path, const std::string &body)
{
	BattleReply reply;
	std::string url = api_base + path + "?sessionid=" +
			  UrlEncode(Singleton<chatRoomManager>::get_instance().GetSessionId());
	std::string text;
	long status = 0;
	http_request_refused_status(text, url, true, body, status, status);
	if (status != 200) {
		// A zero status means no HTTP answer, so the default answer kind stays; retCode is -1 in
		// both cases.
		if (status != 0) {
			reply.answer.kind = ServiceAnswer::HttpStatus;
			reply.answer.http_status = status;
		}
		return reply;
	}
	std::unique_ptr<cJSON, Json::TreeDeleter> root(cJSON_Parse(text.c_str()));
	const cJSON *ec = Json::Member(root.get(), "ec");
	if (!ec) {
		reply.answer.kind = ServiceAnswer::Unreadable;
		return reply;
	}
	reply.retCode = Json::IntValue(ec);
	if (reply.retCode != 0)
		Json::ReadText(root.get(), "em", reply.errorDesc);
	reply.answer.kind = reply.retCode == 0 ? ServiceAnswer::Accepted : ServiceAnswer::Refused;
	reply.answer.ec = reply.retCode;
	reply.answer.em = reply.errorDesc;
	// Moved last, as root is empty afterwards. Refused replies hand over their tree too.
	reply.root = std::move(root);
	return reply;
}

std::string FormBody(std::initializer_list<std::pair<const char *, std::string>> fields)
{
	std::string body;
	for (const auto &field : fields) {
		if (!body.empty())
			body += '&';
		// Names go in unencoded, so they must be plain form keys.
		body += field.first;
		body += '=';
		body += UrlEncode(field.second);
	}
	return body;
}

} // namespace PK
