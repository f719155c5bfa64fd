/* The stand-in's sign-in area: accounts that tests add through the control listener, and
 * the replies of the four sign-in paths built from them when no script answers:
 *   GET /zub/register/vcode?taviid=A                        "ec" 0 for a known account
 *   GET /zub/register/login?taviid=A&vcode=C&userid=&mac_addr=
 *       "data": "sessionid", "roomid", "token", "accessToken" when C is A's code
 *   GET /zub/register/quickLogin?taviid=A&token=T&mac_addr=
 *       the same "data" when T is A's access token ("roomid" first)
 *   GET /zub/user/profile?roomid=R&sessionid=S
 *       "data": "name", "avatar", "encrypId" (a decimal text), "charmLevel" of the
 *       account with that room and session
 *   GET /zub/user/sendMsg?roomid=R&sessionid=S&text=T
 *       "ec" 0 (no "data") when R and S are an account's room and session: the host's
 *       chat line to its room, which the client shows itself
 * A request that does not match answers 200 with a non-zero "ec" and an "em" naming why.
 * Query values are percent-decoded ("+" is a blank).
 *
 * Control: POST /accounts with a JSON object {"taviid", "vcode", "accessToken",
 * "sessionid", "roomid", "token", "name", "avatar", "encrypId", "charmLevel"} adds or
 * replaces the account of that taviid; DELETE /accounts and POST /reset remove them all.
 * Thread-safe. */
#pragma once

#include "reply-script.h"

#include <map>
#include <mutex>
#include <string>

namespace live_service
{

struct Account {
	std::string taviid, vcode, access_token, session_id, room_id, token;
	std::string name, avatar, encryp_id;
	long long charm_level = 0;
};

class AccountStore
{
      public:
	/* Reads an account from its JSON text; false when it is not one (no "taviid"). */
	bool add(const std::string &json);
	void clear();

	/* The reply of a sign-in path for a GET with this query; false for other paths. */
	bool answer(const std::string &method, const std::string &path, const std::string &query,
		    Reply &out);

	/* True when an account has this taviid and session id (both not empty). */
	bool has_session(const std::string &taviid, const std::string &session_id);
	/* True when an account has this room id and session id (both not empty). */
	bool has_room_session(const std::string &room_id, const std::string &session_id);
	/* True when the account of this taviid has this room id and IM token (all three not
	 * empty): the room IM's "Sauth". */
	bool has_im_login(const std::string &taviid, const std::string &room_id,
			  const std::string &token);

      private:
	std::mutex mutex_;
	std::map<std::string, Account> accounts_;
};

} // namespace live_service
