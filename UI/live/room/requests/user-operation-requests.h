/* The host's requests about one viewer of the room (follow, unfollow, mute, unmute, kick)
 * and the room chat message: one GET each to the live service's API, whose "ec" decides
 * (0 success) and whose "em" carries the service's refusal.  Query values are
 * percent-encoded (the service decodes them).  Failures are logged at debug level.
 * Blocking (up to the request's time-out) on the calling thread; no state, any thread. */
#pragma once

#include <string>

/* GET path?roomid=&sessionid=&remoteid= (path is one of the five viewer paths below).
 * remoteid null: logged "request user game failed none request", nothing sent.  Returns
 * 0 on success, -1 on any failure; message is written only when the service answered
 * with a non-zero "ec" and an "em" text. */
int RequestUserOperation(const char *path, const std::string &sessionid,
			 const std::string &roomid, const char *remoteid, std::string &message);

/* "/zub/user/follow", "/zub/user/unfollow", "/zub/user/ban", "/zub/user/unban" and
 * "/zub/user/kick" through RequestUserOperation. */
int UserFollow(const std::string &sessionid, const std::string &roomid, const char *remoteid,
	       std::string &message);
int UserUnfollow(const std::string &sessionid, const std::string &roomid, const char *remoteid,
		 std::string &message);
int UserBan(const std::string &sessionid, const std::string &roomid, const char *remoteid,
	    std::string &message);
int UserUnban(const std::string &sessionid, const std::string &roomid, const char *remoteid,
	      std::string &message);
int UserKick(const std::string &sessionid, const std::string &roomid, const char *remoteid,
	     std::string &message);

/* GET "/zub/user/sendMsg"?roomid=&sessionid=&text= with text (UTF-8) as typed; the same
 * contract, logged as "send msg failed …". */
int SendRoomMsg(const std::string &sessionid, const std::string &roomid,
		const std::string &text, std::string &message);
