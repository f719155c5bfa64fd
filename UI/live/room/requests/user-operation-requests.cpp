/* The viewer operations and the room chat message. */
#include "user-operation-requests.h"

#include "games-answer.h"
#include "http-client.h"

namespace
{

const char kUserOperationFailed[] = "request user game failed";
const char kSendMsgFailed[] = "send msg failed";

/* One GET and its answer's check.  A status of 400 or above counts as a failed transfer
 * and is logged as status 0, like a transfer that never got an answer. */
int Request(const char *prefix, const char *path, const std::string &roomid,
	    const std::string &sessionid, const char *thirdKey, const std::string &third,
	    std::string &message)
{
	const std::string url =
	    games::GamesUrl(path, {{"roomid", roomid}, {"sessionid", sessionid}, {thirdKey, third}});
	std::string body;
	long status = 0;
	if (!http_request(body, url, false, std::string(), status))
		status = 0;
	return games::CheckAnswer(prefix, status, body, message, games::kKeepErrorWithoutText)
		   ? 0
		   : -1;
}

} // namespace

int RequestUserOperation(const char *path, const std::string &sessionid,
			 const std::string &roomid, const char *remoteid, std::string &message)
{
	if (!remoteid) {
		games::LogFailure(kUserOperationFailed, "none request");
		return -1;
	}
	return Request(kUserOperationFailed, path, roomid, sessionid, "remoteid", remoteid,
		       message);
}

int UserFollow(const std::string &sessionid, const std::string &roomid, const char *remoteid,
	       std::string &message)
{
	return RequestUserOperation("/zub/user/follow", sessionid, roomid, remoteid, message);
}

int UserUnfollow(const std::string &sessionid, const std::string &roomid, const char *remoteid,
		 std::string &message)
{
	return RequestUserOperation("/zub/user/unfollow", sessionid, roomid, remoteid, message);
}

int UserBan(const std::string &sessionid, const std::string &roomid, const char *remoteid,
	    std::string &message)
{
	return RequestUserOperation("/zub/user/ban", sessionid, roomid, remoteid, message);
}

int UserUnban(const std::string &sessionid, const std::string &roomid, const char *remoteid,
	      std::string &message)
{
	return RequestUserOperation("/zub/user/unban", sessionid, roomid, remoteid, message);
}

int UserKick(const std::string &sessionid, const std::string &roomid, const char *remoteid,
	     std::string &message)
{
	return RequestUserOperation("/zub/user/kick", sessionid, roomid, remoteid, message);
}

int SendRoomMsg(const std::string &sessionid, const std::string &roomid,
		const std::string &text, std::string &message)
{
	return Request(kSendMsgFailed, "/zub/user/sendMsg", roomid, sessionid, "text", text,
		       message);
}
