/* LoginModule: signing the host in.  At start-up from the saved account of "global.ini"
 * ("General"/"taviCode", the cipher text of "access token:account:1" bound to this
 * machine), or through the login dialog; either way a quick login or the dialog's login
 * gives the session, room and token, the profile request gives the name, avatar,
 * encrypted id and charm level, and all of it fills the session store (chatRoomManager);
 * then the beauty engine is loaded (CommonTools::API::LoadBeautyEngine).
 *
 * Everything runs on the interface thread and blocks it (each request takes at most the
 * HTTP layer's 3 s).  Requests go to "https://" + the API host (live-endpoints.h) with
 * every query value percent-encoded; log lines that quote a reply mask its secrets, and
 * neither the access token nor the plain saved account is ever logged.
 *
 * Seams, filled by the program or by tests (interface thread, before use):
 *   - the login dialog: a function that shows it modally and reports its result (the
 *     dialog's own issue registers LoginDlg); without one the dialog counts as closed;
 *   - the global configuration the dialog login writes the saved account into. */
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QWidget;
struct config_data;
typedef struct config_data config_t;

/* What one showing of the login dialog ended with. */
struct LoginDialogResult {
	int code = 2;           /* 0 logged in, 1 ended after a failed attempt, 2 closed */
	std::string body;       /* the login reply's body when code is 0 */
	std::string account;    /* the account the dialog reports */
	bool auto_login = true; /* the state of its auto-login box */
};

/* Shows the dialog modally for (account, MAC text, parent) and returns how it ended. */
using LoginDialogRunner = std::function<LoginDialogResult(const std::string &account,
							  const std::string &mac, QWidget *parent)>;

class LoginModule
{
      public:
	/* Signs in from the saved account text (empty: none).  True when signed in; on any
	 * failure the logged-in flag is set to 0 and false returned, without a word to the host;
	 * the log says why (no saved account, an unreadable one, no reply, the HTTP status
	 * or the service's refusal). */
	static bool LoginAtStartup(const std::string &saved);

	/* Shows the login dialog until it signs in (true) or is closed (false, nothing
	 * changed).  On success writes "taviCode" (the cipher text when auto-login was
	 * ticked, else the empty text) and saves the global configuration.  While one runs,
	 * a second call returns false at once. */
	static bool LoginWithDialog(QWidget *parent);
	/* LoginWithDialog's dialogs, then the profile, asked off the interface thread while
	 * the window goes on answering. */
	static bool RunLoginDialogs(QWidget *parent, std::string &account);

	/* The dialog loop: 0 with the login's ids when the dialog signed in, -1 when it was
	 * closed.  A reply that lacks one of the four ids shows the dialog again. */
	static int ParseLoginBody(std::string &account, const std::string &mac, QWidget *parent,
				  std::string &room_id, std::string &session_id, std::string &token,
				  std::string &access_token);

	/* One showing of the dialog: its result code; body is the reply when it is 0.
	 * account and the auto-login choice take what the dialog reports. */
	static int ShowLoginDialog(std::string &account, const std::string &mac, QWidget *parent,
				   std::string &body);

	/* "/zub/register/quickLogin": 0 with the ids (and the fresh access token), -1 on any
	 * failure (ids copied before the first missing one stay set). */
	static int QuickLogin(const std::string &account, std::string &access_token,
			      const std::string &mac, std::string &room_id, std::string &session_id,
			      std::string &token);

	/* "/zub/user/profile": -1 unless a reply with status 200 or 304 came, else 0 with
	 * what could be read (fields not read keep their values). */
	static int GetProfile(const std::string &session_id, const std::string &room_id,
			      std::string &nick_name, std::string &avatar, std::string &encryp_id,
			      int32_t &charm_level);
	static void ParseProfile(const std::string &body, std::string &nick_name,
				 std::string &avatar, std::string &encryp_id, int32_t &charm_level);

	/* The auto-login choice of the last dialog (ticked at first). */
	static bool AutoLoginChoice();

	static void SetLoginDialogRunner(LoginDialogRunner runner);
	static void SetGlobalConfigSource(std::function<config_t *()> source);
	/* The global configuration of that source (the account card's logout empties the
	 * saved account in it too); null without a source or configuration. */
	static config_t *GlobalConfig();
};
