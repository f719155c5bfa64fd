/* The live session as the window kit and the common tools see it: the login flag, the
 * signed-in user's avatar URL, account id and nickname, and clearing the login flag.  The
 * session store fills the one hook at start-up; without it every answer is that of a
 * signed-out session (and the first question logs once, at debug level, that the hook is
 * empty).  The hook is set on the interface thread before windows ask; its functions may
 * then be called from any thread. */
#pragma once

#include <string>

struct LiveSessionHook {
	bool (*get_login_status)() = nullptr;
	void (*set_login_status)(bool logged_in) = nullptr;
	/* UTF-8 copies; empty when not signed in. */
	std::string (*get_avatar)() = nullptr;
	std::string (*get_tavi_id)() = nullptr;
	std::string (*get_nickname)() = nullptr;
};

/* Replaces the hook (copied); a default-made hook empties it. */
void SetLiveSessionHook(const LiveSessionHook &hook);

bool LiveSessionLoginStatus();
/* Without a hook nothing is stored: the session is signed out already. */
void LiveSessionSetLoginStatus(bool logged_in);
std::string LiveSessionAvatar();
std::string LiveSessionTaviId();
std::string LiveSessionNickName();
