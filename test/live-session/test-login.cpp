/* Sign-in against the live-service stand-in (HTTPS under its run's CA): the start-up
 * login from saved texts, the quick login's and the profile's replies, percent-encoded
 * queries, masked log lines, the dialog login with the dialog replaced by scripted
 * results, and a certificate of another CA. */
#include "chat-room-manager.h"
#include "common-tools.h"
#include "encrypt-decrypted.h"
#include "login-module.h"
#include "live-endpoints.h"
#include "machine-identity.h"
#include "peer-process.h"

#include "live-net/live-net-fixture.h"
#include "log-capture.h"

#include "util/config-file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

const char *const kQuickLogin = "/zub/register/quickLogin";
const char *const kProfile = "/zub/user/profile";

// The fixture gives each case one registered account, an emptied store and a count of
// beauty-setting loads. The store is a process-wide singleton, so without the reset a case would
// see the sign-in of the one before it.
class LoginTest : public LiveNetTest
{
      protected:
	// The base SetUp runs first because AddAccount talks to ls(). A failed assertion inside
	// AddAccount only returns from that helper, and GoogleTest then skips the test body because
	// SetUp had a fatal failure.
	void SetUp() override
	{
		LiveNetTest::SetUp();
		AddAccount();
		loads = 0;
		SetBeautySettingHooks([] { loads++; }, nullptr);
		ResetStore();
	}

	// The dialog runner and config source installed by the cases capture pointers to objects local
	// to those cases, which are gone by now. Clearing them here keeps a later case from calling
	// into dead objects.
	void TearDown() override
	{
		SetBeautySettingHooks(nullptr, nullptr);
		LoginModule::SetLoginDialogRunner(nullptr);
		LoginModule::SetGlobalConfigSource(nullptr);
	}

	/* The account every case signs in with. */
	static void AddAccount()
	{
		StandInAccount a;
		a.taviid = "123456";
		a.vcode = "8888";
		a.access_token = "AT-1";
		// The session id and the token both end in "-secret", so QuickLoginReplies can look for
		// either of them in the log with one search.
		a.session_id = "S-secret";
		a.room_id = "R-77";
		a.token = "T-secret";
		a.name = "主播甲";
		a.avatar = "https://img.tavi.test/a/1.jpg";
		a.encryp_id = "900123";
		a.charm_level = 12;
		ASSERT_TRUE(ls().add_account(a));
	}

	static void ResetStore()
	{
		chatRoomManager &m = store();
		m.SetSessionId("");
		m.SetTaviid("");
		m.SetRoomId("");
		m.SetToken("");
		m.SetEncrypId("");
		m.SetAvatar("");
		m.SetNickName("");
		m.SetCharmLevel(0);
		m.SetLoginStatus(true); /* a failure must clear it */
	}

	static chatRoomManager &store() { return Singleton<chatRoomManager>::get_instance(); }

	// Encrypts under this machine's identity, the key the start-up login needs to read the text
	// back. The plain form is access token, account and mac value joined by colons, as in
	// "AT-1:123456:1".
	static std::string Saved(const std::string &plain)
	{
		return EncryptString(plain, GetMacAddress());
	}

	// Comparing the whole list against the expected targets catches a missing, additional or
	// reordered request, not just a wrong query.
	static std::vector<std::string> Targets()
	{
		std::vector<std::string> out;
		for (const StandInRequest &r : ls().journal())
			out.push_back(r.target);
		return out;
	}

	// With a count of 1 the scripted reply serves one request, after which the account's own reply
	// is back. The dialog case that fails once and then signs in depends on that.
	static StandInScript Reply(const char *path, int status, const std::string &body,
				   int count = -1)
	{
		StandInScript s = reply(path, status, body);
		s.count = count;
		return s;
	}

	// Static, so that the hook set in SetUp can be a lambda without captures. Cases that loop over
	// several logins must zero it themselves.
	static inline int loads = 0;
};

} // namespace

TEST_F(LoginTest, StartupSignsInFromTheSavedAccount)
{
	ASSERT_TRUE(LoginModule::LoginAtStartup(Saved("AT-1:123456:1")));
	// The saved text yields token AT-1, account 123456 and mac value 1. The room and session in
	// the second request come from the first one's reply, so this list also proves the order of
	// the two calls and the hand-over between them.
	EXPECT_EQ(Targets(), (std::vector<std::string>{
				 "/zub/register/quickLogin?taviid=123456&token=AT-1&mac_addr=1",
				 "/zub/user/profile?roomid=R-77&sessionid=S-secret"}));
	chatRoomManager &m = store();
	EXPECT_TRUE(m.GetLoginStatus());
	EXPECT_EQ(m.GetTaviid(), "123456");
	EXPECT_EQ(m.GetSessionId(), "S-secret");
	EXPECT_EQ(m.GetRoomId(), "R-77");
	EXPECT_EQ(m.GetToken(), "T-secret");
	EXPECT_EQ(m.GetEncrypId(), "900123");
	EXPECT_STREQ(m.GetNickName(), "主播甲");
	EXPECT_STREQ(m.GetAvatar(), "https://img.tavi.test/a/1.jpg");
	EXPECT_EQ(m.GetCharmLevel(), 12);
	EXPECT_EQ(loads, 1);
}

TEST_F(LoginTest, StartupSavedTextsThatMakeNoRequestOrFail)
{
	// Sixteen fixed bytes in Base64 stand for an identity that is not this machine's. The text
	// made with it is real cipher text, unlike "garbage!", yet it must not lead to a request
	// either.
	std::vector<uint8_t> other_bytes(16, 0x42);
	const std::string other_identity = Base64EncodeOneLine(other_bytes.data(), 16);
	struct {
		const char *what;
		std::string saved;
		// An empty list means the login gave up before any request. The last two cases get as far
		// as the quick login, and its refusal must keep the profile from being asked for.
		std::vector<std::string> targets;
	} cases[] = {
	    {"empty", "", {}},
	    {"one colon", Saved("AT-1:123456"), {}},
	    {"no colon", Saved("AT-1"), {}},
	    {"not a cipher text", "garbage!", {}},
	    {"made with another identity", EncryptString("AT-1:123456:1", other_identity), {}},
	    {"three colons: the account is between the first and the last",
	     Saved("AT-1:12:34:"),
	     {"/zub/register/quickLogin?taviid=12%3A34&token=AT-1&mac_addr="}},
	    {"access token refused",
	     Saved("AT-2:123456:1"),
	     {"/zub/register/quickLogin?taviid=123456&token=AT-2&mac_addr=1"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// The journal is emptied for each row so that Targets() holds this row's requests alone,
		// and ResetStore sets the login status to true so that the check for false proves it was
		// cleared.
		ASSERT_TRUE(ls().clear_journal());
		ResetStore();
		EXPECT_FALSE(LoginModule::LoginAtStartup(c.saved));
		EXPECT_FALSE(store().GetLoginStatus());
		EXPECT_EQ(Targets(), c.targets);
		EXPECT_EQ(store().GetSessionId(), "");
	}
	// The count is not reset between rows, so this covers all of them together.
	EXPECT_EQ(loads, 0);
}

TEST_F(LoginTest, AStartWithoutTheServiceStaysSignedOutAndLogsWhy)
{
	/* A port nothing listens on: the quick login gets no reply at all. */
	const LiveEndpoints kept = GetLiveEndpoints();
	// Only the API host changes; the other endpoints keep the fixture's values.
	LiveEndpoints gone = kept;
	gone.api_host = "127.0.0.1:" + std::to_string(peer::free_port());
	SetLiveEndpoints(gone);
	LogCapture log;
	EXPECT_FALSE(LoginModule::LoginAtStartup(Saved("AT-1:123456:1")));
	SetLiveEndpoints(kept);
	EXPECT_FALSE(store().GetLoginStatus());
	EXPECT_TRUE(
	    log.has(LOG_ERROR, "[login_moudle_main] quickLogin: no reply from the service"));
	EXPECT_TRUE(log.has(LOG_WARNING, "[login_moudle_main] the saved account's sign-in "
					 "failed: starting signed out"));
	// The saved access token must not show up in any captured line, whatever its level or source.
	for (const auto &l : log.lines())
		EXPECT_EQ(l.second.find("AT-1"), std::string::npos) << l.second;

	// A text that cannot be decrypted gets a warning of its own, so the log tells an unreadable
	// saved account apart from a sign-in that failed.
	LogCapture unreadable;
	EXPECT_FALSE(LoginModule::LoginAtStartup("garbage!"));
	EXPECT_TRUE(unreadable.has(LOG_WARNING, "[login_moudle_main] the saved account cannot "
						"be read on this machine: starting signed out"));
}

TEST_F(LoginTest, QueryValuesArePercentEncoded)
{
	StandInAccount a;
	a.taviid = "a b&c";
	a.access_token = "t=1&x+/";
	a.session_id = "s/1";
	a.room_id = "r?2";
	ASSERT_TRUE(ls().add_account(a));
	// None of the values contains a colon, so the saved text splits cleanly into token "t=1&x+/",
	// account "a b&c" and mac value 1.
	ASSERT_TRUE(LoginModule::LoginAtStartup(Saved("t=1&x+/:a b&c:1")));
	// A space becomes "+", so a real plus sign has to be sent as %2B or the service would read it
	// as a space. The room and session from the reply are encoded in the same way.
	EXPECT_EQ(Targets(),
		  (std::vector<std::string>{
		      "/zub/register/quickLogin?taviid=a+b%26c&token=t%3D1%26x%2B%2F&mac_addr=1",
		      "/zub/user/profile?roomid=r%3F2&sessionid=s%2F1"}));
	// Encoding applies to the query alone; the store keeps the account as it was typed.
	EXPECT_EQ(store().GetTaviid(), "a b&c");
}

TEST_F(LoginTest, QuickLoginReplies)
{
	const std::string good =
	    R"({"ec":0,"em":"","data":{"roomid":"R-77","sessionid":"S-secret","token":"T-secret","accessToken":"AT-new"}})";
	struct {
		const char *what;
		int status;
		std::string body;
		int result;
		const char *log; /* a line that must be written, or "" for none at all */
	} cases[] = {
	    {"200", 200, good, 0, ""},
	    /* A 304 is taken as an answer, but HTTP gives it no body, so the empty body fails
	     * (the profile's 304 below shows it is answered). */
	    {"304 reaches the parser without a body", 304, good, -1,
	     "[login_moudle_main] quickLogin: empty reply (HTTP 304)"},
	    {"500 fails before parsing", 500, "not json", -1,
	     "[login_moudle_main] quickLogin: the service answered HTTP 500"},
	    {"404 fails before parsing", 404, "not json", -1,
	     "[login_moudle_main] quickLogin: the service answered HTTP 404"},
	    {"empty body", 200, "", -1, "[login_moudle_main] quickLogin: empty reply (HTTP 200)"},
	    {"not JSON", 200, "<html>", -1, "[login_moudle_main] cJson parse error"},
	    {"no ec", 200, R"({"data":{}})", -1,
	     "[login_moudle_main] cJson cJSON_GetObjectItem ec error"},
	    {"ec not 0", 200, R"({"ec":9,"em":"账号异常"})", -1,
	     "[login_moudle_main] cJson cJSON_GetObjectItem ec error:9, info:账号异常"},
	    {"ec not 0 without em", 200, R"({"ec":9})", -1,
	     "[login_moudle_main] cJson cJSON_GetObjectItem ec error:9, info:"},
	    {"no data", 200, R"({"ec":0,"sessionid":"S-secret"})", -1,
	     R"([login_moudle_main] cJson cJSON_GetObjectItem data error, body {"ec":0,"sessionid":"***"})"},
	    {"missing accessToken", 200,
	     R"({"ec":0,"data":{"roomid":"R","sessionid":"S-secret","token":"T-secret"}})", -1,
	     R"([login_moudle_main] cJson cJSON_GetObjectItem name error, body {"ec":0,"data":{"roomid":"R","sessionid":"***","token":"***"}})"},
	    {"token not a text", 200,
	     R"({"ec":0,"data":{"roomid":"R","sessionid":"S","token":5,"accessToken":"A"}})", -1,
	     R"([login_moudle_main] cJson cJSON_GetObjectItem name error, body {"ec":0,"data":{"roomid":"R","sessionid":"***","token":***,"accessToken":"***"}})"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// The script is good for one request and each row makes exactly one call, so no reply is
		// left over for the next row.
		ASSERT_TRUE(ls().script(Reply(kQuickLogin, c.status, c.body, 1)));
		LogCapture log;
		// The access token goes both ways: AT-1 is sent, and a good reply replaces it with AT-new.
		std::string access_token = "AT-1", room, session, token;
		EXPECT_EQ(
		    LoginModule::QuickLogin("123456", access_token, "1", room, session, token),
		    c.result);
		if (c.result == 0) {
			EXPECT_EQ(room, "R-77");
			EXPECT_EQ(session, "S-secret");
			EXPECT_EQ(token, "T-secret");
			EXPECT_EQ(access_token, "AT-new");
		}
		// Only lines with the login prefix are counted, so other modules may log freely. Each
		// counted line must be an error and must not hold a secret, which also checks the masking
		// where a reply body is quoted.
		int login_lines = 0;
		for (const auto &l : log.lines()) {
			if (l.second.rfind("[login_moudle_main]", 0) != 0)
				continue;
			login_lines++;
			EXPECT_EQ(l.first, LOG_ERROR);
			EXPECT_EQ(l.second.find("-secret"), std::string::npos) << l.second;
		}
		// An empty expected text is the successful row, where the login must write no line of its
		// own.
		if (*c.log) {
			EXPECT_TRUE(log.has(LOG_ERROR, c.log));
		} else {
			EXPECT_EQ(login_lines, 0);
		}
	}
}

TEST_F(LoginTest, ProfileReplies)
{
	struct {
		const char *what;
		StandInScript script;
		// Only an HTTP failure ends the sign-in here. A profile body that cannot be used still
		// signs in and leaves the name empty, while fields that are present, such as a charm level
		// of -3, are taken over.
		bool signed_in;
		const char *nick;
		int charm;
	} cases[] = {
	    {"ec 1 still signs in with empty fields", Reply(kProfile, 200, R"({"ec":1,"em":"x"})"),
	     true, "", 0},
	    {"not JSON still signs in", Reply(kProfile, 200, "oops"), true, "", 0},
	    {"missing name, charm kept",
	     Reply(kProfile, 200,
		   R"({"ec":0,"data":{"avatar":"a","encrypId":"1","charmLevel":-3}})"),
	     true, "", -3},
	    {"304 is an answer", Reply(kProfile, 304, ""), true, "", 0},
	    {"500 fails", Reply(kProfile, 500, "{}"), false, "", 0},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_TRUE(ls().script(c.script));
		ResetStore();
		loads = 0;
		EXPECT_EQ(LoginModule::LoginAtStartup(Saved("AT-1:123456:1")), c.signed_in);
		EXPECT_EQ(store().GetLoginStatus(), c.signed_in);
		EXPECT_EQ(loads, c.signed_in ? 1 : 0);
		if (c.signed_in) {
			EXPECT_STREQ(store().GetNickName(), c.nick);
			EXPECT_EQ(store().GetCharmLevel(), c.charm);
			// The session comes from the quick login, so a poor profile reply must not disturb it.
			EXPECT_EQ(store().GetSessionId(), "S-secret");
		}
		ASSERT_TRUE(ls().reset());
		AddAccount();
	}
}

TEST_F(LoginTest, ProfileDelayedPastThreeSecondsFails)
{
	StandInScript slow = Reply(kProfile, 200, R"({"ec":0,"data":{"name":"n"}})");
	// The body is a good one, so the delay is the only cause of the failure. 3600 ms leaves 600 ms
	// beyond the three seconds, enough to tell a timeout from a slow success.
	slow.delay_ms = 3600;
	ASSERT_TRUE(ls().script(slow));
	EXPECT_FALSE(LoginModule::LoginAtStartup(Saved("AT-1:123456:1")));
	EXPECT_FALSE(store().GetLoginStatus());
	EXPECT_EQ(loads, 0);
}

TEST_F(LoginTest, CertificateOfAnotherCaFailsTheLogin)
{
	// A second runner supplies nothing but its CA file; the requests still go to ls(), whose
	// certificate that CA did not sign.
	LiveServiceRunner other;
	ASSERT_TRUE(other.start());
	zub_tls_set_ca_bundle(other.ca_path().c_str());
	const bool signed_in = LoginModule::LoginAtStartup(Saved("AT-1:123456:1"));
	// Restored before the checks, because the bundle setting outlives this call and the last login
	// below needs the right CA.
	zub_tls_set_ca_bundle(ls().ca_path().c_str());
	EXPECT_FALSE(signed_in);
	EXPECT_FALSE(store().GetLoginStatus());
	EXPECT_TRUE(Targets().empty()); /* refused in the handshake */
	// The same login succeeds once the right CA is back, so the earlier failure came from the
	// certificate and not from the account.
	EXPECT_TRUE(LoginModule::LoginAtStartup(Saved("AT-1:123456:1")));
}

namespace
{

/* A global configuration file of the test's own, as the dialog login writes it. */
class ConfigFile
{
      public:
	explicit ConfigFile(const std::string &dir) : path_(dir + "/global.ini")
	{
		// config_create makes the file on disk, so the chmod that follows has something to act on.
		// Mode() later shows whether a save by the login kept 0600.
		config_ = config_create(path_.c_str());
		chmod(path_.c_str(), 0600);
		// The source captures this object, so it must stay alive for as long as a login may ask
		// for the configuration.
		LoginModule::SetGlobalConfigSource([this] { return config_; });
	}
	~ConfigFile() { config_close(config_); }

	void Set(const char *value)
	{
		config_set_string(config_, "General", "taviCode", value);
		config_save(config_);
	}
	// "(none)" keeps a missing entry apart from an empty one, since a login without auto-login is
	// expected to leave an empty value.
	std::string Saved() const
	{
		const char *v = config_get_string(config_, "General", "taviCode");
		return v ? v : "(none)";
	}
	// Reads the file itself rather than the open configuration, so the checks see what really
	// reached the disk.
	std::string Bytes() const
	{
		std::ifstream in(path_, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
	// Returns 0 if the file cannot be examined, which can never match the expected 0600.
	mode_t Mode() const
	{
		struct stat st;
		return stat(path_.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
	}

      private:
	std::string path_;
	config_t *config_ = nullptr;
};

/* Plays the dialog: each showing takes the next scripted result and records what it was
 * handed. */
struct ScriptedDialog {
	std::vector<LoginDialogResult> results;
	std::vector<std::string> accounts_given;
	// Counts the scripted results used up, which equals the number of showings as long as the
	// script does not run out.
	size_t next = 0;

	// The runner captures this object, so the dialog must outlive every login made while it is
	// installed.
	void Install()
	{
		LoginModule::SetLoginDialogRunner(
		    [this](const std::string &account, const std::string &mac, QWidget *) {
			    EXPECT_EQ(mac, "1");
			    accounts_given.push_back(account);
			    if (next < results.size())
				    return results[next++];
			    // Once the script is used up the dialog acts as closed, which ends
			    // LoginWithDialog's loop. A dialog with no results at all therefore closes at its
			    // first showing.
			    LoginDialogResult closed;
			    closed.account = account;
			    return closed;
		    });
	}
};

// Builds a result with code 0 and the service's reply as its body, which LoginWithDialog still has
// to parse and follow with a profile request.
LoginDialogResult LoggedIn(const std::string &account, bool auto_login,
			   const std::string &access_token = "AT-1")
{
	LoginDialogResult r;
	r.code = 0;
	r.account = account;
	r.auto_login = auto_login;
	r.body =
	    R"({"ec":0,"em":"","data":{"sessionid":"S-secret","roomid":"R-77","token":"T-secret","accessToken":")" +
	    access_token + R"("}})";
	return r;
}

// The cases use code 2 for a closed dialog, 1 for a failed attempt, and 0 with a body for a reply
// that turns out to be unusable.
LoginDialogResult Ended(int code, const std::string &account, const std::string &body = "")
{
	LoginDialogResult r;
	r.code = code;
	r.account = account;
	r.body = body;
	return r;
}

} // namespace

TEST_F(LoginTest, DialogLoginSavesTheAccountOnlyWhenAutoLoginIsTicked)
{
	ConfigFile config(ls().dir());
	for (bool auto_login : {true, false}) {
		SCOPED_TRACE(auto_login);
		// The older value shows that a login without auto-login empties the entry instead of
		// leaving it alone.
		config.Set("an-older-saved-account");
		ResetStore();
		ScriptedDialog dialog;
		dialog.results = {LoggedIn("123456", auto_login)};
		dialog.Install();
		ASSERT_TRUE(LoginModule::LoginWithDialog(nullptr));
		EXPECT_TRUE(store().GetLoginStatus());
		EXPECT_EQ(store().GetTaviid(), "123456");
		EXPECT_STREQ(store().GetNickName(), "主播甲");
		EXPECT_EQ(LoginModule::AutoLoginChoice(), auto_login);
		if (auto_login) {
			EXPECT_EQ(DecryptString(config.Saved(), GetMacAddress()), "AT-1:123456:1");
			/* and the next start signs in from it */
			ResetStore();
			EXPECT_TRUE(LoginModule::LoginAtStartup(config.Saved()));
		} else {
			EXPECT_EQ(config.Saved(), "");
		}
		EXPECT_EQ(config.Mode(), 0600u);
		// The access token must not be readable in the file in either case, even when the account
		// is saved.
		EXPECT_EQ(config.Bytes().find("AT-1"), std::string::npos);
	}
}

TEST_F(LoginTest, DialogComesBackAfterFailuresAndClosingChangesNothing)
{
	ConfigFile config(ls().dir());
	config.Set("kept");
	// The rows that do not sign in compare the file with these bytes. The row that signs in
	// empties the saved entry, so it has to stay last in the table.
	const std::string bytes_before = config.Bytes();

	struct {
		const char *what;
		std::vector<LoginDialogResult> results;
		int profile_failures;
		bool signed_in;
		size_t showings;
	} cases[] = {
	    {"closed at once", {Ended(2, "123456")}, 0, false, 1},
	    {"failed attempt, then closed", {Ended(1, "123456"), Ended(2, "123456")}, 0, false, 2},
	    {"reply lacking accessToken, then closed",
	     {Ended(0, "123456", R"({"ec":0,"data":{"sessionid":"S","roomid":"R","token":"T"}})"),
	      Ended(2, "123456")},
	     0,
	     false,
	     2},
	    {"reply not JSON, then closed",
	     {Ended(0, "123456", "oops"), Ended(2, "123456")},
	     0,
	     false,
	     2},
	    {"profile fails, dialog again, closed",
	     {LoggedIn("123456", true), Ended(2, "123456")},
	     1,
	     false,
	     2},
	    {"profile fails once, then signs in",
	     {LoggedIn("123456", false), LoggedIn("123456", false)},
	     1,
	     true,
	     2},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_TRUE(ls().clear_journal());
		if (c.profile_failures) {
			ASSERT_TRUE(ls().script(Reply(kProfile, 500, "{}", c.profile_failures)));
		}
		ResetStore();
		// ResetStore leaves the status true, but closing the dialog changes nothing, so it has to
		// start out false here.
		store().SetLoginStatus(false);
		loads = 0;
		ScriptedDialog dialog;
		dialog.results = c.results;
		dialog.Install();
		EXPECT_EQ(LoginModule::LoginWithDialog(nullptr), c.signed_in);
		EXPECT_EQ(dialog.next, c.showings);
		EXPECT_EQ(store().GetLoginStatus(), c.signed_in);
		EXPECT_EQ(loads, c.signed_in ? 1 : 0);
		if (!c.signed_in) {
			EXPECT_EQ(store().GetSessionId(), "");
			EXPECT_EQ(store().GetTaviid(), "");
			EXPECT_EQ(config.Bytes(), bytes_before);
		} else {
			EXPECT_EQ(config.Saved(), "");
		}
	}
}

TEST_F(LoginTest, DialogIsHandedTheAccountItReportedLastTime)
{
	ConfigFile config(ls().dir());
	ScriptedDialog dialog;
	// The first result reports 555, which the second showing must be handed. That one reports 666,
	// which must still be remembered in the next LoginWithDialog call.
	dialog.results = {Ended(1, "555"), Ended(2, "666")};
	dialog.Install();
	EXPECT_FALSE(LoginModule::LoginWithDialog(nullptr));
	ScriptedDialog again;
	again.Install();
	EXPECT_FALSE(LoginModule::LoginWithDialog(nullptr));
	ASSERT_EQ(dialog.accounts_given.size(), 2u);
	EXPECT_EQ(dialog.accounts_given[1], "555");
	ASSERT_EQ(again.accounts_given.size(), 1u);
	EXPECT_EQ(again.accounts_given[0], "666");
}
