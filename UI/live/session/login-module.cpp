/* Start-up and dialog sign-in, the quick login and the profile request. */
#include "login-module.h"

#include "body-redact.h"
#include "chat-room-manager.h"
#include "common-tools.h"
#include "encrypt-decrypted.h"
#include "http-client.h"
#include "live-endpoints.h"
#include "machine-identity.h"
#include "save-failure-notice.h"
#include "service-call.h"
#include "text-helpers.h"

#include "util/base.h"
#include "util/config-file.h"

#include <cjson/cJSON.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <memory>

namespace
{

/* The MAC text the dialog login sends and saves: the service only wants it present. */
constexpr const char *kDialogMac = "1";

// The hooks for the whole process. dialog and config stay empty until their setters run and are
// tested before each use, so sign-in also works without them. auto_login takes what each showing
// of the dialog reports and is read when the account is saved.
struct Seams {
	LoginDialogRunner dialog;
	std::function<config_t *()> config;
	bool auto_login = true;
};

// Built at the first call, so a setter that runs during another file's static initialisation
// already finds it constructed.
Seams &seams()
{
	static Seams s;
	return s;
}

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// Null when the text is not JSON, so the result is tested before use. The deleter frees the whole
// tree: item pointers taken from it, such as "data", last only as long as this pointer.
JsonPtr ParseJson(const std::string &body)
{
	return JsonPtr(cJSON_Parse(body.c_str()), &cJSON_Delete);
}

/* The text of a string member, false when it is missing or not a string. */
bool TextMember(const cJSON *obj, const char *key, std::string &out)
{
	// A missing member gives a null item, which cJSON_IsString answers with false. out is written
	// only on success; ParseProfile relies on that to keep earlier values. An empty string counts
	// as present.
	const cJSON *item = cJSON_GetObjectItemCaseSensitive(obj, key);
	if (!cJSON_IsString(item) || !item->valuestring)
		return false;
	out = item->valuestring;
	return true;
}

std::string Masked(const std::string &body)
{
	return RedactBodyForLog(body);
}

/* One GET of path with the query pairs (values percent-encoded); the status is 0 when no
 * reply came, else the server's (also one of 400 or above, which http_request reports as
 * a failure). */
long Request(const char *path, std::initializer_list<std::pair<const char *, std::string>> query,
	     std::string &body)
{
	// The first pair follows '?', later ones '&': path "/zub/user/profile" with roomid "7" and
	// sessionid "a&b" ends in "?roomid=7&sessionid=a%26b". Names go in as they are, only values
	// are encoded.
	std::string url = "https://" + GetLiveEndpoints().api_host + path;
	char sep = '?';
	for (const auto &q : query) {
		url += sep;
		url += q.first;
		url += '=';
		url += UrlEncode(q.second);
		sep = '&';
	}
	long status = 0;
	http_request_refused_status(body, url, false, "", status, status);
	return status;
}

// 304 counts as an answer like 200, though it normally comes without a body. Callers that need one
// go through UsableReply.
bool Answered(long status)
{
	return status == 200 || status == 304;
}

/* Logs why request (a path) got no usable reply, so that a sign-in that fails without a
 * word to the host still leaves its reason in the log; false then.  True when answered
 * with a body. */
bool UsableReply(const char *request, long status, const std::string &body)
{
	// No reply has to be tested first: Answered rejects 0 too, and the log would then speak of an
	// HTTP status 0.
	if (status == 0)
		blog(LOG_ERROR, "[login_moudle_main] %s: no reply from the service", request);
	else if (!Answered(status))
		blog(LOG_ERROR, "[login_moudle_main] %s: the service answered HTTP %ld", request,
		     status);
	else if (body.empty())
		blog(LOG_ERROR, "[login_moudle_main] %s: empty reply (HTTP %ld)", request, status);
	else
		return true;
	return false;
}

/* The envelope's "data" when "ec" is 0; null after logging why not. */
const cJSON *EnvelopeData(const cJSON *root, const std::string &body)
{
	// The pointer returned belongs to root and must not be freed or used after it.
	const cJSON *ec = cJSON_GetObjectItemCaseSensitive(root, "ec");
	if (!ec) {
		blog(LOG_ERROR, "[login_moudle_main] cJson cJSON_GetObjectItem ec error");
		return nullptr;
	}
	if (ec->valueint != 0) {
		// em stays empty when the refusal brings no text; the line then still carries the code.
		std::string em;
		TextMember(root, "em", em);
		blog(LOG_ERROR,
		     "[login_moudle_main] cJson cJSON_GetObjectItem ec error:%d, info:%s",
		     ec->valueint, em.c_str());
		return nullptr;
	}
	const cJSON *data = cJSON_GetObjectItemCaseSensitive(root, "data");
	if (!data)
		blog(LOG_ERROR, "[login_moudle_main] cJson cJSON_GetObjectItem data error, body %s",
		     Masked(body).c_str());
	return data;
}

// What one sign-in gathers before any of it reaches the session store, so that an attempt that
// fails halfway leaves the store's ids alone.
struct SignedIn {
	std::string account, session_id, room_id, token;
	std::string nick_name, avatar, encryp_id;
	int32_t charm_level = 0;
};

// Called only after both the login and the profile request succeeded. The ids are stored before
// the logged-in flag is raised, and the beauty engine is loaded last, when the store is complete.
void FillStore(const SignedIn &s)
{
	chatRoomManager &store = Singleton<chatRoomManager>::get_instance();
	store.SetEncrypId(s.encryp_id);
	store.SetSessionId(s.session_id);
	store.SetTaviid(s.account);
	store.SetRoomId(s.room_id);
	store.SetToken(s.token);
	store.SetAvatar(s.avatar.c_str());
	store.SetNickName(s.nick_name.c_str());
	store.SetLoginStatus(true);
	store.SetCharmLevel(s.charm_level);
	Singleton<CommonTools::API>::get_instance().LoadBeautyEngine();
}

/* How the profile request of a fresh sign-in ended. */
enum class ProfileAnswer { Read, Failed, Closing };

/* The profile of a fresh sign-in, asked on the service pool while the interface thread
 * goes on with its events until the answer; Closing when the program began closing
 * first. */
ProfileAnswer AskProfileAnswering(SignedIn &s)
{
	// Only the session and room ids are read here; the other four members are results.
	const auto ask = [](SignedIn &in) {
		return LoginModule::GetProfile(in.session_id, in.room_id, in.nick_name, in.avatar,
					       in.encryp_id, in.charm_level) == 0;
	};
	// Without an application object there is no event loop to wait in, so the request runs on the
	// calling thread.
	if (!QCoreApplication::instance())
		return ask(s) ? ProfileAnswer::Read : ProfileAnswer::Failed;
	using Answer = std::pair<bool, SignedIn>;
	bool answered = false;
	Answer answer{false, s};
	QEventLoop loop;
	// The worker gets its own copy of s and hands it back by value, so the two threads do not
	// share one SignedIn. The lambda is mutable because the request writes into that copy. The
	// second function refers to locals of this frame, so it has to run while this call still
	// waits.
	RunServiceCall<Answer>(
	    &loop,
	    [ask, in = s]() mutable {
		    const bool ok = ask(in);
		    return Answer{ok, in};
	    },
	    [&](const Answer &a) {
		    answered = true;
		    answer = a;
		    loop.quit();
	    });
	// quit() has no effect on a loop that has not started, so an answer already delivered must
	// skip exec(), which would otherwise wait with nothing left to end it.
	if (!answered)
		loop.exec();
	// The loop also ends when the application quits; the flag tells that apart from an answer.
	if (!answered)
		return ProfileAnswer::Closing;
	if (!answer.first)
		return ProfileAnswer::Failed;
	// s is replaced only by a successful answer.
	s = answer.second;
	return ProfileAnswer::Read;
}

} // namespace

void LoginModule::SetLoginDialogRunner(LoginDialogRunner runner)
{
	seams().dialog = std::move(runner);
}

void LoginModule::SetGlobalConfigSource(std::function<config_t *()> source)
{
	seams().config = std::move(source);
}

config_t *LoginModule::GlobalConfig()
{
	// The source is asked at each call, so a configuration created after the source was registered
	// is still found.
	return seams().config ? seams().config() : nullptr;
}

bool LoginModule::AutoLoginChoice()
{
	return seams().auto_login;
}

bool LoginModule::LoginAtStartup(const std::string &saved)
{
	/* The host is not told of a failure here (the login dialog is there for that), but
	 * the log says why the start stayed signed out. */
	if (saved.empty()) {
		blog(LOG_INFO, "[login_moudle_main] no saved account: starting signed out");
	} else {
		// The key is this machine's identity text, the same one RunLoginDialogs encrypts with. If
		// the processor words or PCI adapters have changed since, the key is a different one.
		const std::string plain = DecryptString(saved, GetMacAddress());
		// Split at the outer colons: in "tok:123:1" first is 3 and last is 7, which gives token
		// "tok", account "123" and MAC text "1". Equal positions mean fewer than two colons, so
		// there is no account to take out.
		const size_t first = plain.find(':');
		const size_t last = plain.rfind(':');
		if (first == std::string::npos || first == last)
			blog(LOG_WARNING, "[login_moudle_main] the saved account cannot be read on "
					  "this machine: starting signed out");
		if (first != std::string::npos && first != last) {
			SignedIn s;
			s.account = plain.substr(first + 1, last - first - 1);
			std::string access_token = plain.substr(0, first);
			const std::string mac = plain.substr(last + 1);
			// The order matters: the profile request needs the room and session ids that the quick
			// login fills in, and is not sent when that fails.
			if (QuickLogin(s.account, access_token, mac, s.room_id, s.session_id,
				       s.token) == 0 &&
			    GetProfile(s.session_id, s.room_id, s.nick_name, s.avatar, s.encryp_id,
				       s.charm_level) == 0) {
				FillStore(s);
				return true;
			}
			blog(LOG_WARNING, "[login_moudle_main] the saved account's sign-in failed: "
					  "starting signed out");
		}
	}
	// Reached without a saved account and after each failure. Only the flag is reset, the store's
	// other values are not touched.
	Singleton<chatRoomManager>::get_instance().SetLoginStatus(false);
	return false;
}

bool LoginModule::LoginWithDialog(QWidget *parent)
{
	static std::string account; /* kept from one try to the next */
	/* The profile's wait runs the window's events: a second press meanwhile is refused. */
	static bool running = false;
	// A plain flag is enough: the second call comes on the same thread, from inside the first
	// one's event loop.
	if (running)
		return false;
	running = true;
	const bool signed_in = RunLoginDialogs(parent, account);
	running = false;
	return signed_in;
}

bool LoginModule::RunLoginDialogs(QWidget *parent, std::string &account)
{
	// A failed profile request shows the dialog again with the account last reported; closing the
	// dialog or the program ends the loop. Each turn starts with an empty SignedIn, so nothing of
	// a failed try carries over.
	for (;;) {
		SignedIn s;
		std::string access_token;
		if (ParseLoginBody(account, kDialogMac, parent, s.room_id, s.session_id, s.token,
				   access_token) != 0)
			return false;
		const ProfileAnswer profile = AskProfileAnswering(s);
		if (profile == ProfileAnswer::Closing)
			return false;
		if (profile == ProfileAnswer::Failed)
			continue;

		s.account = account;
		// Joined in the order LoginAtStartup takes it apart: token, account, MAC text. A change to
		// the order or the separator has to be made in both places.
		const std::string cipher =
		    EncryptString(access_token + ":" + account + ":" + kDialogMac, GetMacAddress());
		FillStore(s);

		config_t *config = GlobalConfig();
		if (config) {
			// The empty text replaces an account saved earlier, so signing in with the box
			// unticked also forgets the old one.
			config_set_string(config, "General", "taviCode",
					  AutoLoginChoice() ? cipher.c_str() : "");
			SaveGlobalSettings(config);
		} else {
			// The host still counts as signed in; only the next start has no account from this
			// login.
			blog(LOG_WARNING, "[login_moudle_main] no global configuration to save the "
					  "account in");
		}
		return true;
	}
}

int LoginModule::ParseLoginBody(std::string &account, const std::string &mac, QWidget *parent,
				std::string &room_id, std::string &session_id, std::string &token,
				std::string &access_token)
{
	for (;;) {
		std::string body;
		const int result = ShowLoginDialog(account, mac, parent, body);
		// Only 2 leaves the loop without a login. Any other non-zero code shows the dialog again,
		// with the account it just reported.
		if (result == 2)
			return -1;
		if (result != 0)
			continue;

		JsonPtr root = ParseJson(body);
		if (!root) {
			blog(LOG_ERROR, "[login_moudle_main] Parse body json:%s",
			     Masked(body).c_str());
			continue;
		}
		const cJSON *data = cJSON_GetObjectItemCaseSensitive(root.get(), "data");
		if (!data) {
			blog(LOG_ERROR, "[login_moudle_main] Get body data node:%s",
			     Masked(body).c_str());
			continue;
		}
		/* A login without all four ids cannot be used: the dialog comes back. */
		std::string ids[4];
		// Collected in locals first, so the caller's four strings change together or not at all.
		if (!TextMember(data, "sessionid", ids[0]) || !TextMember(data, "roomid", ids[1]) ||
		    !TextMember(data, "token", ids[2]) ||
		    !TextMember(data, "accessToken", ids[3])) {
			blog(LOG_ERROR,
			     "[login_moudle_main] cJson cJSON_GetObjectItem name error, body %s",
			     Masked(body).c_str());
			continue;
		}
		session_id = ids[0];
		room_id = ids[1];
		token = ids[2];
		access_token = ids[3];
		return 0;
	}
}

int LoginModule::ShowLoginDialog(std::string &account, const std::string &mac, QWidget *parent,
				 std::string &body)
{
	// The default code is 2, so without a registered dialog the callers see a closed one. Account
	// and auto-login are copied in so that the assignments below leave them as they were.
	LoginDialogResult result;
	if (seams().dialog) {
		result = seams().dialog(account, mac, parent);
	} else {
		blog(LOG_DEBUG, "[login_moudle_main] no login dialog registered: taken as closed");
		result.account = account;
		result.auto_login = seams().auto_login;
	}
	if (result.code == 0)
		body = result.body;
	// Taken over for every result code, so a failed or closed dialog also keeps what was typed and
	// ticked.
	account = result.account;
	seams().auto_login = result.auto_login;
	return result.code;
}

int LoginModule::QuickLogin(const std::string &account, std::string &access_token,
			    const std::string &mac, std::string &room_id, std::string &session_id,
			    std::string &token)
{
	std::string body;
	const long status =
	    Request("/zub/register/quickLogin",
		    {{"taviid", account}, {"token", access_token}, {"mac_addr", mac}}, body);
	if (!UsableReply("quickLogin", status, body))
		return -1;
	JsonPtr root = ParseJson(body);
	if (!root) {
		blog(LOG_ERROR, "[login_moudle_main] cJson parse error");
		return -1;
	}
	const cJSON *data = EnvelopeData(root.get(), body);
	if (!data)
		return -1;
	// The two arrays are paired by position and must keep the same order. access_token is both
	// input and output: the old one was sent above, the fresh one replaces it here.
	std::string *outs[] = {&room_id, &session_id, &token, &access_token};
	const char *keys[] = {"roomid", "sessionid", "token", "accessToken"};
	for (size_t i = 0; i < 4; i++) {
		if (!TextMember(data, keys[i], *outs[i])) {
			blog(LOG_ERROR,
			     "[login_moudle_main] cJson cJSON_GetObjectItem name error, body %s",
			     Masked(body).c_str());
			return -1;
		}
	}
	return 0;
}

int LoginModule::GetProfile(const std::string &session_id, const std::string &room_id,
			    std::string &nick_name, std::string &avatar, std::string &encryp_id,
			    int32_t &charm_level)
{
	std::string body;
	const long status =
	    Request("/zub/user/profile", {{"roomid", room_id}, {"sessionid", session_id}}, body);
	// UsableReply is called only for its log line. A 200 or 304 with an empty body passes this
	// test, and ParseProfile reports it.
	if (!Answered(status)) {
		UsableReply("profile", status, body);
		return -1;
	}
	// What goes wrong in the parsing is logged but does not fail the sign-in: a reply with "ec" 7
	// still returns 0, and the host is signed in with an empty name.
	ParseProfile(body, nick_name, avatar, encryp_id, charm_level);
	return 0;
}

void LoginModule::ParseProfile(const std::string &body, std::string &nick_name, std::string &avatar,
			       std::string &encryp_id, int32_t &charm_level)
{
	if (body.empty()) {
		blog(LOG_ERROR, "[login_moudle_main] sAddr string empty");
		return;
	}
	JsonPtr root = ParseJson(body);
	if (!root) {
		blog(LOG_ERROR, "[login_moudle_main] cJson parse error");
		return;
	}
	const cJSON *data = EnvelopeData(root.get(), body);
	if (!data)
		return;
	const std::pair<const char *, std::string *> fields[] = {
	    {"name", &nick_name}, {"avatar", &avatar}, {"encrypId", &encryp_id}};
	// Unlike in QuickLogin, a missing field does not stop the others from being read.
	for (const auto &f : fields)
		if (!TextMember(data, f.first, *f.second))
			blog(LOG_ERROR,
			     "[login_moudle_main] cJson cJSON_GetObjectItem %s error, body %s",
			     f.first, Masked(body).c_str());
	// A missing or non-numeric level keeps the caller's value, without a log line.
	const cJSON *charm = cJSON_GetObjectItemCaseSensitive(data, "charmLevel");
	if (cJSON_IsNumber(charm))
		charm_level = charm->valueint;
}
