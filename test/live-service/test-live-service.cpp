/* The live-service stand-in as its users see it: the run folder, the control listener's
 * token, which reply each listener gives, the journal, and dropped, cut and oversized
 * requests.  Requests go through libcurl directly, trusting only the run's authority. */
#include "live-service-runner.h"

#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <jansson.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Holds the outcome of one request. status stays 0 when no response head arrived, as for a dropped
// connection, and body keeps what came before a failure, so a cut reply can still be measured.
struct Fetch {
	CURLcode code = CURLE_OK;
	long status = 0;
	std::string body;
};

// libcurl calls this once per piece received, so it appends rather than assigns. Returning size *
// n reports the whole piece as taken; any other count would make libcurl abort the transfer. The
// explicit length keeps zero bytes, which the PNG reply contains.
size_t collect(char *data, size_t size, size_t n, void *out)
{
	static_cast<std::string *>(out)->append(data, size * n);
	return size * n;
}

/* One request to the stand-in; host names reach 127.0.0.1 or 127.0.0.2 through the
 * resolve entries. */
Fetch fetch(const LiveServiceRunner &ls, const std::string &url, const std::string &method = "GET",
	    const std::string &body = "", const std::vector<std::string> &headers = {},
	    const std::string &address = "127.0.0.1", const std::string &ca = "")
{
	Fetch f;
	CURL *curl = curl_easy_init();
	const std::string p = std::to_string(ls.port());
	curl_slist *resolve = nullptr;
	// Each entry has the form "host:port:address" and pins the name for that port without DNS.
	// Changing only address sends the same URL, Host header and SNI to the other listener, which
	// is how the tests reach the fallback at 127.0.0.2.
	resolve = curl_slist_append(resolve, ("api.tavi.test:" + p + ":" + address).c_str());
	resolve = curl_slist_append(resolve, ("img.tavi.test:" + p + ":" + address).c_str());
	curl_slist *hdrs = nullptr;
	for (const std::string &h : headers)
		hdrs = curl_slist_append(hdrs, h.c_str());
	curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
	curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
	curl_easy_setopt(curl, CURLOPT_HTTPHEADER, hdrs);
	// An empty ca means the run's own authority. libcurl copies string options, so the temporary
	// path may end with this statement.
	curl_easy_setopt(curl, CURLOPT_CAINFO, (ca.empty() ? ls.ca_path() : ca).c_str());
	curl_easy_setopt(curl, CURLOPT_USERAGENT, "stand-in test");
	// Bounds the whole transfer to 10 seconds, so a listener that hangs shows up as an error code
	// rather than a stuck test.
	curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
	curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
	curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
	curl_easy_setopt(curl, CURLOPT_WRITEDATA, &f.body);
	if (method == "POST") {
		// libcurl keeps this pointer without copying, so body must outlive curl_easy_perform; it
		// does, as the caller's string. The size is given on the next line because a body may hold
		// zero bytes, and a size of 0 still sends a POST.
		curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
		curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, (long)body.size());
	} else if (method != "GET") {
		// Replaces only the method word of the request; body is sent for POST alone.
		curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
	}
	f.code = curl_easy_perform(curl);
	// Read even after a failed transfer: a cut reply still has its status, and a request without
	// any reply gives 0.
	curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &f.status);
	curl_easy_cleanup(curl);
	// libcurl does not copy the lists, so they are freed only once the handle that points to them
	// is gone.
	curl_slist_free_all(resolve);
	curl_slist_free_all(hdrs);
	return f;
}

class LiveServiceTest : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		ls = new LiveServiceRunner();
		ASSERT_TRUE(ls->start());
	}
	static void TearDownTestSuite()
	{
		delete ls;
		ls = nullptr;
	}
	void SetUp() override { ASSERT_TRUE(ls->reset()); }
	static LiveServiceRunner *ls;
};
LiveServiceRunner *LiveServiceTest::ls = nullptr;

TEST_F(LiveServiceTest, RunFolderHoldsAuthorityPortsAndAPrivateToken)
{
	struct stat st;
	ASSERT_EQ(stat((ls->dir() + "/token").c_str(), &st), 0);
	// The mask drops the file type bits, leaving the permissions: 0600 lets the owner read and
	// write and gives group and others nothing.
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	// The token is exactly 64 characters, all of them lower-case hexadecimal digits: the search
	// looks for the first character outside that set and must find none.
	EXPECT_EQ(ls->token().size(), 64u);
	EXPECT_EQ(ls->token().find_first_not_of("0123456789abcdef"), std::string::npos);
	ASSERT_EQ(stat(ls->ca_path().c_str(), &st), 0);
	EXPECT_GT(ls->port(), 0);
	EXPECT_GT(ls->control_port(), 0);

	/* The certificate names both hosts and both addresses; another authority is refused. */
	const std::string p = std::to_string(ls->port());
	// Nothing answers /x, so 404 is the expected reply. Getting any status also proves the
	// certificate check passed for that host, since a failed TLS handshake would leave status at
	// 0.
	EXPECT_EQ(fetch(*ls, ls->api_url("/x")).status, 404);
	EXPECT_EQ(fetch(*ls, ls->image_url("/x")).status, 404);
	// The resolve entries cover names only. With an address in the URL, the certificate has to
	// name that address itself.
	EXPECT_EQ(fetch(*ls, "https://127.0.0.1:" + p + "/x").status, 404);
	EXPECT_EQ(fetch(*ls, "https://127.0.0.2:" + p + "/x").status, 404);
	// Here the system's bundle replaces the run's authority, so verification must fail before a
	// request is sent. The bundle has to exist at this path: a missing file gives a different
	// libcurl error.
	EXPECT_EQ(fetch(*ls, ls->api_url("/x"), "GET", "", {}, "127.0.0.1",
			"/etc/ssl/certs/ca-certificates.crt")
		      .code,
		  CURLE_PEER_FAILED_VERIFICATION);
}

// The refused calls carry a valid script, so only the token can be the cause of the 401. A plain
// fetch then shows that none of them took effect, before the same script is accepted with the
// right token.
TEST_F(LiveServiceTest, ControlNeedsTheRunsToken)
{
	struct Case {
		std::string method, target, token;
		int status;
	};
	const std::string script = "{\"path\":\"/zub/t\",\"body\":\"scripted\"}";
	// The third case cuts the real token to 63 of its 64 characters, so matching a prefix is not
	// enough. The last one has the right token and an unknown target, which gives 404 rather than
	// 401.
	const std::vector<Case> cases = {
	    {"POST", "/scripts", "", 401},
	    {"POST", "/scripts", std::string(64, '0'), 401},
	    {"POST", "/scripts", ls->token().substr(0, 63), 401},
	    {"PUT", "/files/t.png", "", 401},
	    {"POST", "/reset", "wrong", 401},
	    {"GET", "/nothing", ls->token(), 404},
	};
	for (const Case &c : cases)
		EXPECT_EQ(ls->control(c.method, c.target, script, c.token), c.status)
		    << c.method << " " << c.target;
	EXPECT_EQ(fetch(*ls, ls->api_url("/zub/t")).status, 404) << "a refused script took effect";
	EXPECT_EQ(ls->control("POST", "/scripts", script, ls->token()), 200);
	EXPECT_EQ(fetch(*ls, ls->api_url("/zub/t")).body, "scripted");
	// With the right token, a bad script is told apart from a refused caller: a path without a
	// leading slash and a text that is not JSON both give 400.
	EXPECT_EQ(ls->control("POST", "/scripts", "{\"path\":\"no-slash\"}", ls->token()), 400);
	EXPECT_EQ(ls->control("POST", "/scripts", "not json", ls->token()), 400);
}

TEST_F(LiveServiceTest, EachListenerAnswersFromScriptsFilesOrTheEnvelope)
{
	// Two scripts share one path but name different listeners, so the address a request goes to
	// decides which of them answers.
	StandInScript api_only;
	api_only.listener = "api";
	api_only.path = "/zub/live/querypub";
	api_only.status = 500;
	api_only.body = "api";
	ASSERT_TRUE(ls->script(api_only));
	StandInScript fallback_get;
	fallback_get.listener = "fallback";
	fallback_get.path = "/zub/live/querypub";
	fallback_get.body = "fallback";
	ASSERT_TRUE(ls->script(fallback_get));
	StandInScript counted;
	counted.path = "/zub/count";
	counted.body = "usual";
	ASSERT_TRUE(ls->script(counted));
	// The same object is sent again with a new body, status and a count of 1. The newer script
	// answers first; once its single use is spent, the older one answers again.
	counted.body = "once";
	counted.status = 503;
	counted.count = 1;
	ASSERT_TRUE(ls->script(counted));
	// The length is given because the literal contains a zero byte, where a plain conversion would
	// stop after 4 of the 6 bytes.
	ASSERT_TRUE(ls->put_file("gift/rose.png", std::string("\x89PNG\0\1", 6)));
	// Names that climb out of the folder or start with a dot are refused, even though the control
	// call itself is authorised.
	EXPECT_FALSE(ls->put_file("../escape.png", "x"));
	EXPECT_FALSE(ls->put_file("gift/.hidden", "x"));

	struct Case {
		const char *what;
		std::string url, method, body, address;
		long status;
		std::string reply;
	};
	const std::string q = "/zub/live/querypub?sessionid=s&roomid=1";
	// The order matters for the two /zub/count cases: the first uses up the counted script and the
	// second expects the older one. The query in q also shows that scripts match on the path
	// alone.
	const std::vector<Case> cases = {
	    {"api GET", ls->api_url(q), "GET", "", "127.0.0.1", 500, "api"},
	    {"fallback GET", ls->api_url(q), "GET", "", "127.0.0.2", 200, "fallback"},
	    {"fallback empty POST repeats the GET", ls->api_url(q), "POST", "", "127.0.0.2", 200,
	     "fallback"},
	    {"fallback POST with a body", ls->api_url(q), "POST", "a=1", "127.0.0.2", 404, ""},
	    {"api empty POST", ls->api_url(q), "POST", "", "127.0.0.1", 404, ""},
	    {"counted script first", ls->api_url("/zub/count"), "GET", "", "127.0.0.1", 503,
	     "once"},
	    {"older script after the count", ls->api_url("/zub/count"), "GET", "", "127.0.0.1", 200,
	     "usual"},
	    {"image host file", ls->image_url("/gift/rose.png"), "GET", "", "127.0.0.1", 200,
	     std::string("\x89PNG\0\1", 6)},
	    {"file not on the API host", ls->api_url("/gift/rose.png"), "GET", "", "127.0.0.1", 404,
	     ""},
	    {"file not on the fallback", ls->image_url("/gift/rose.png"), "GET", "", "127.0.0.2",
	     404, ""},
	};
	for (const Case &c : cases) {
		Fetch f = fetch(*ls, c.url, c.method, c.body, {}, c.address);
		EXPECT_EQ(f.status, c.status) << c.what;
		if (c.status == 404) {
			// json_loads returns null for a body that is not JSON, and unique_ptr then skips the
			// deleter; otherwise json_decref releases the document at the end of the block.
			std::unique_ptr<json_t, void (*)(json_t *)> j(
			    json_loads(f.body.c_str(), 0, nullptr), json_decref);
			ASSERT_TRUE(j) << c.what << ": " << f.body;
			// json_integer_value gives 0 for a missing or non-integer value, so such an ec fails
			// here too.
			EXPECT_EQ(json_integer_value(json_object_get(j.get(), "ec")), 404)
			    << c.what;
			EXPECT_TRUE(json_is_string(json_object_get(j.get(), "em"))) << c.what;
			EXPECT_EQ(json_object_size(json_object_get(j.get(), "data")), 0u) << c.what;
		} else {
			EXPECT_EQ(f.body, c.reply) << c.what;
		}
	}
}

TEST_F(LiveServiceTest, SignInPathsAnswerFromTheAccountsUnlessScripted)
{
	// The space in the account and the & in the access token force the queries to be decoded:
	// "10+01" and "10%2001" both mean "10 01", and "acc%261" means "acc&1". The refused quick
	// login sends just "acc".
	StandInAccount a;
	a.taviid = "10 01";
	a.vcode = "4321";
	a.access_token = "acc&1";
	a.session_id = "sess";
	a.room_id = "77";
	a.token = "tok";
	a.name = "名字";
	a.avatar = "https://img.tavi.test/x.jpg";
	a.encryp_id = "31337";
	a.charm_level = 5;
	ASSERT_TRUE(ls->add_account(a));
	// An account without its taviid is not accepted.
	EXPECT_EQ(ls->control("POST", "/accounts", "{\"vcode\":\"1\"}", ls->token()), 400);

	// Compared as text, so the order of the keys and the absence of spaces are part of what is
	// checked.
	const std::string login_data =
	    R"("data":{"roomid":"77","sessionid":"sess","token":"tok","accessToken":"acc&1"})";
	struct {
		const char *what;
		std::string target;
		long ec;
		std::string data; /* a part of the reply, or "" */
	} cases[] = {
	    {"code for a known account", "/zub/register/vcode?taviid=10+01", 0, ""},
	    {"code for an unknown one", "/zub/register/vcode?taviid=9", 3, ""},
	    {"login with the code",
	     "/zub/register/login?taviid=10%2001&vcode=4321&userid=10%2001&mac_addr=1", 0,
	     login_data},
	    {"login with another code",
	     "/zub/register/login?taviid=10+01&vcode=1&userid=&mac_addr=1", 5, ""},
	    {"quick login", "/zub/register/quickLogin?taviid=10+01&token=acc%261&mac_addr=1", 0,
	     login_data},
	    {"quick login refused", "/zub/register/quickLogin?taviid=10+01&token=acc&mac_addr=1", 6,
	     ""},
	    {"profile", "/zub/user/profile?roomid=77&sessionid=sess", 0,
	     R"("data":{"name":"名字","avatar":"https://img.tavi.test/x.jpg","encrypId":"31337","charmLevel":5})"},
	    {"profile of another session", "/zub/user/profile?roomid=77&sessionid=x", 7, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Fetch f = fetch(*ls, ls->api_url(c.target));
		// A refusal by the service also arrives with HTTP status 200; only ec tells it from a
		// success.
		EXPECT_EQ(f.status, 200);
		std::unique_ptr<json_t, void (*)(json_t *)> j(
		    json_loads(f.body.c_str(), 0, nullptr), json_decref);
		ASSERT_TRUE(j) << f.body;
		EXPECT_EQ(json_integer_value(json_object_get(j.get(), "ec")), c.ec);
		EXPECT_NE(f.body.find(c.data), std::string::npos) << f.body;
	}

	// A script on the same path takes precedence over the account's answer, so the query that just
	// gave a profile now gives 500.
	StandInScript scripted;
	scripted.path = "/zub/user/profile";
	scripted.status = 500;
	ASSERT_TRUE(ls->script(scripted));
	EXPECT_EQ(fetch(*ls, ls->api_url("/zub/user/profile?roomid=77&sessionid=sess")).status,
		  500);
	// The reset removes accounts as well as scripts: asking a code for the same account now gives
	// 3, the answer for an unknown one.
	ASSERT_TRUE(ls->reset());
	EXPECT_NE(fetch(*ls, ls->api_url("/zub/register/vcode?taviid=10+01")).body.find("\"ec\":3"),
		  std::string::npos);
}

TEST_F(LiveServiceTest, JournalRecordsEveryRequestBeforeItsReply)
{
	StandInScript slow;
	slow.method = "POST";
	slow.path = "/zub/slow";
	slow.delay_ms = 300;
	ASSERT_TRUE(ls->script(slow));
	// Holds each byte value from 0 to 255 once, so a journal that ends a body at a zero byte or
	// alters bytes that are not text would be noticed.
	std::string binary;
	for (int i = 0; i < 256; i++)
		binary += (char)i;
	ASSERT_EQ(fetch(*ls, ls->api_url("/zub/slow?sessionid=abc"), "POST", binary,
			{"Content-Type: application/octet-stream"})
		      .status,
		  200);
	ASSERT_EQ(fetch(*ls, ls->image_url("/none"), "GET", "", {}, "127.0.0.2").status, 404);

	// Both fetches have already returned, so their entries must be there without waiting. The size
	// is asserted because the lines below index the entries.
	std::vector<StandInRequest> j = ls->journal();
	ASSERT_EQ(j.size(), 2u);
	EXPECT_EQ(j[0].listener, "api");
	EXPECT_EQ(j[0].method, "POST");
	EXPECT_EQ(j[0].target, "/zub/slow?sessionid=abc");
	EXPECT_EQ(j[0].host, ls->api_host());
	EXPECT_EQ(j[0].sni, "api.tavi.test");
	EXPECT_EQ(j[0].user_agent, "stand-in test");
	EXPECT_EQ(j[0].content_type, "application/octet-stream");
	EXPECT_EQ(j[0].body_size, 256);
	EXPECT_EQ(j[0].body, binary);
	EXPECT_EQ(j[0].status, 200);
	// The scripted delay lies between the two times, so done_ms is taken after the wait and not
	// when the request was read.
	EXPECT_GE(j[0].done_ms - j[0].time_ms, 300.0);
	EXPECT_EQ(j[1].listener, "fallback");
	EXPECT_EQ(j[1].sni, "img.tavi.test");
	EXPECT_EQ(j[1].status, 404);
	// The requests ran one after the other, so the first must be done no later than the second
	// begins.
	EXPECT_LE(j[0].done_ms, j[1].time_ms);

	ASSERT_TRUE(ls->clear_journal());
	EXPECT_TRUE(ls->journal().empty());
}

TEST_F(LiveServiceTest, DroppedCutAndOversizedRequestsFailTheClient)
{
	StandInScript drop;
	drop.path = "/drop";
	drop.drop = true;
	ASSERT_TRUE(ls->script(drop));
	StandInScript cut;
	cut.path = "/cut";
	cut.body = std::string(10000, 'x');
	// The reply breaks off after 4000 of its 10000 body bytes. libcurl reports CURLE_PARTIAL_FILE
	// when fewer bytes arrive than the reply announced, and the 4000 received stay in Fetch::body.
	cut.cut_after = 4000;
	ASSERT_TRUE(ls->script(cut));

	Fetch dropped = fetch(*ls, ls->api_url("/drop"));
	EXPECT_NE(dropped.code, CURLE_OK);
	EXPECT_EQ(dropped.status, 0);
	Fetch cutoff = fetch(*ls, ls->api_url("/cut"));
	EXPECT_EQ(cutoff.code, CURLE_PARTIAL_FILE);
	EXPECT_EQ(cutoff.body.size(), 4000u);
	// A single header of more than 20000 bytes makes the request head too large. It is refused
	// before it is journalled, so only the dropped and the cut requests are listed below.
	Fetch oversized =
	    fetch(*ls, ls->api_url("/big"), "GET", "", {"X-Big: " + std::string(20000, 'a')});
	EXPECT_NE(oversized.code, CURLE_OK);

	std::vector<StandInRequest> j = ls->journal();
	ASSERT_EQ(j.size(), 2u) << "the oversized request must not be read";
	EXPECT_EQ(j[0].outcome, "drop");
	EXPECT_EQ(j[0].status, 0);
	EXPECT_EQ(j[1].outcome, "cut");
}

TEST_F(LiveServiceTest, UploadsStoreTheirPartsAndOnlyUploadsMayBeLarge)
{
	/* 9 MiB: above the other paths' limit. */
	std::string data(9 << 20, '\0');
	// The pattern repeats every 251 bytes, which matches no power-of-two buffer size, so a lost or
	// swapped block changes the content. It starts 0, 131, 11, since 262 % 251 is 11.
	for (size_t i = 0; i < data.size(); i++)
		data[i] = (char)(i * 131 % 251);
	// In the body each delimiter is "--" plus this text, and the last one ends with a further
	// "--". The line break before a delimiter belongs to the delimiter, so the stored part must
	// equal data without it.
	const std::string boundary = "----tavi-boundary";
	const std::string body =
	    "--" + boundary +
	    "\r\nContent-Disposition: form-data; name=\"file\"; "
	    "filename=\"Crash_1.zip\"\r\nContent-Type: application/zip\r\n\r\n" +
	    data + "\r\n--" + boundary + "--\r\n";
	const std::string multipart = "Content-Type: multipart/form-data; boundary=" + boundary;
	// The doubled && must reach the journal unchanged, as the target is compared with this exact
	// text.
	const std::string query =
	    "/zub/live/upload?sessionid=&&taviid=&&datetime=1&&version=5.4.7.3";

	Fetch stored = fetch(*ls, ls->api_url(query), "POST", body, {multipart});
	EXPECT_EQ(stored.code, CURLE_OK);
	EXPECT_EQ(stored.status, 200);
	EXPECT_EQ(stored.body, "{\"ec\":0,\"em\":\"\",\"data\":{}}");
	std::vector<StandInRequest> j = ls->journal();
	ASSERT_EQ(j.size(), 1u);
	EXPECT_EQ(j[0].target, query);
	EXPECT_EQ(j[0].body_size, (long)body.size());
	std::string file;
	bool found = false;
	// The stored name has a leading part the test does not know, so the file is found by its
	// ending.
	for (const auto &entry : std::filesystem::directory_iterator(ls->dir() + "/uploads")) {
		std::string name = entry.path().filename().string();
		// "-file.bin" has 9 characters. Asking for more than 9 requires something before it and
		// keeps size() - 9 from wrapping round on shorter names.
		if (name.size() > 9 && name.compare(name.size() - 9, 9, "-file.bin") == 0) {
			std::ifstream in(entry.path(), std::ios::binary);
			file.assign(std::istreambuf_iterator<char>(in), {});
			found = true;
		}
	}
	ASSERT_TRUE(found);
	// Compared inside EXPECT_TRUE so that a failure does not print two 9 MiB strings.
	EXPECT_TRUE(file == data);

	// Without a multipart content type the upload path answers 400, and so it does below for a
	// body whose boundary is never closed.
	Fetch plain = fetch(*ls, ls->api_url("/zub/live/upload"), "POST", "a=1");
	EXPECT_EQ(plain.status, 400);
	Fetch unclosed = fetch(*ls, ls->api_url("/zub/live/upload"), "POST",
			       "--" + boundary + "\r\n\r\nno end", {multipart});
	EXPECT_EQ(unclosed.status, 400);
	// The body accepted above as an upload fails on another path. The journal then holds three
	// requests: the stored upload and the two answered with 400.
	Fetch large_elsewhere = fetch(*ls, ls->api_url("/zub/other"), "POST", body, {multipart});
	EXPECT_NE(large_elsewhere.code, CURLE_OK);
	EXPECT_EQ(ls->journal().size(), 3u) << "the large request elsewhere must not be read";
}

// Uses a runner of its own because it stops the service, which would break the other tests on the
// shared one.
TEST(LiveServiceRunnerTest, RestartKeepsThePortAndEnvironmentNamesTheRun)
{
	LiveServiceRunner ls;
	ASSERT_TRUE(ls.start());
	const int port = ls.port();
	ls.stop();
	// The runner still gives its URL and port after stop(), so this request goes to the old port
	// and finds nobody listening.
	EXPECT_EQ(fetch(ls, ls.api_url("/x")).code, CURLE_COULDNT_CONNECT);
	ASSERT_TRUE(ls.start());
	// The same port after a restart keeps addresses handed out earlier valid, among them those in
	// environment().
	EXPECT_EQ(ls.port(), port);
	EXPECT_EQ(fetch(ls, ls.api_url("/x")).status, 404);

	const std::string p = std::to_string(port);
	// Compared as a vector, so the order of the variables counts as well. The resolve value joins
	// two entries of the form fetch() uses, separated by a comma.
	std::vector<std::pair<std::string, std::string>> want = {
	    {"TAVI_CA_BUNDLE", ls.dir() + "/ca.pem"},
	    {"TAVI_LIVE_API_HOST", "api.tavi.test:" + p},
	    {"TAVI_LIVE_FALLBACK_HOSTS", "127.0.0.2"},
	    {"TAVI_LIVE_IMAGE_BASE", "https://img.tavi.test:" + p},
	    {"TAVI_LIVE_WEB_ORIGIN", "https://api.tavi.test:" + p},
	    {"TAVI_LIVE_RESOLVE",
	     "api.tavi.test:" + p + ":127.0.0.1,img.tavi.test:" + p + ":127.0.0.1"},
	};
	EXPECT_EQ(ls.environment(), want);
}

} // namespace
