/* http_request against the stand-in: what reaches the server, which replies count as
 * answered, redirects, time-outs, the closing program's deadline, dropped connections,
 * the redacted failure log and the user agent. */
#include "live-net-fixture.h"
#include "http-host-fallback.h"
#include "log-capture.h"
#include "peer-process.h"
#include "user-agent.h"

#include "util/base.h"
#include "util/platform.h"
#include "win-compat.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace
{

// Expected on every http_request, GET included, although a GET has no form body.
const char form_type[] = "application/x-www-form-urlencoded;charset=UTF8";
const char processor_key[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

/* The Windows version the user agent reports must be set before anything reads it. */
class WindowsVersion : public ::testing::Environment
{
      public:
	// googletest runs this once before the first test, so the version is in place when the first
	// request builds its user agent. The 10 and 0 appear there as "Windows 10.0".
	void SetUp() override
	{
		struct win_compat_version ver = {10, 0, 19045, 0};
		win_compat_set_rtl_version(&ver);
	}
};
// The constant exists for its initialiser, which registers the environment before the tests are
// run. googletest takes ownership of the object, so it must not be deleted here.
const ::testing::Environment *const windows_version =
    ::testing::AddGlobalTestEnvironment(new WindowsVersion);

using HttpRequestTest = LiveNetTest;

TEST_F(HttpRequestTest, RepliesCountAsAnsweredByStatus)
{
	StandInScript moved = reply("/zub/moved", 302, "");
	// A relative Location keeps the second hop on the same host and scheme, and its query must
	// survive into the next request.
	moved.headers = {{"Location", "/zub/target?x=1"}};
	StandInScript dropped = reply("/zub/drop", 200, "");
	dropped.drop = true;
	for (const StandInScript &s :
	     {reply("/zub/ok", 200, "{\"ec\":0}"), reply("/zub/post", 200, "posted", "POST"),
	      reply("/zub/same", 304, ""), reply("/zub/missing", 404, "{\"ec\":404}"),
	      reply("/zub/error", 500, "oops", "POST"), moved, reply("/zub/target", 200, "arrived"),
	      dropped})
		ASSERT_TRUE(ls().script(s));

	struct Case {
		const char *path;
		bool post;
		std::string body;
		bool ok;
		long status; /* -7: left as it was (no answer) */
		std::string response;
	};
	// A 304 is answered with an empty body, while 404, 500 and a dropped connection are not. The
	// post text holds a plain space and "%41" to show that http_request sends the body as given,
	// neither encoding nor decoding it.
	const std::vector<Case> cases = {
	    {"/zub/ok?taviid=1&sessionid=s", false, "", true, 200, "{\"ec\":0}"},
	    {"/zub/post?taviid=1", true, "taviid=1&version=5.4&text=a b&x=%41", true, 200,
	     "posted"},
	    {"/zub/same", false, "", true, 304, ""},
	    {"/zub/missing", false, "", false, -7, ""},
	    {"/zub/error", true, "a=1", false, -7, ""},
	    {"/zub/moved", false, "", true, 200, "arrived"},
	    {"/zub/drop", false, "", false, -7, ""},
	    {"/zub/unscripted", false, "", false, -7, ""},
	};
	for (const Case &c : cases) {
		// Drops only the record of requests; the scripts stay. Entry 0 is then this case's first
		// request.
		ASSERT_TRUE(ls().clear_journal());
		// Failing cases expect an empty string, so http_request must clear what the caller passed
		// in and must not hand over the server's error body.
		std::string response = "left over";
		long status = -7;
		bool ok = http_request(response, ls().api_url(c.path), c.post, c.body, status);
		EXPECT_EQ(ok, c.ok) << c.path;
		EXPECT_EQ(status, c.status) << c.path;
		EXPECT_EQ(response, c.response) << c.path;

		std::vector<StandInRequest> j = ls().journal();
		ASSERT_FALSE(j.empty()) << c.path;
		EXPECT_EQ(j[0].method, c.post ? "POST" : "GET") << c.path;
		EXPECT_EQ(j[0].target, c.path);
		EXPECT_EQ(j[0].content_type, form_type) << c.path;
		EXPECT_EQ(j[0].body, c.body) << c.path;
		EXPECT_EQ(j[0].user_agent, BuildUserAgent()) << c.path;
		EXPECT_EQ(j[0].sni, "api.tavi.test") << c.path;
		// The redirect is followed inside one call, giving /zub/moved and then /zub/target. Every
		// other case makes one request, so a dropped connection is not retried.
		EXPECT_EQ(j.size(), std::string(c.path) == "/zub/moved" ? 2u : 1u) << c.path;
	}
}

/* The form for callers that report the server's error status: the same result and status,
 * and the error status beside them. */
TEST_F(HttpRequestTest, TheRefusedStatusIsToldApart)
{
	for (const StandInScript &s :
	     {reply("/zub/ok", 200, "{\"ec\":0}"), reply("/zub/missing", 404, "{\"ec\":404}"),
	      reply("/zub/busy", 503, "busy")})
		ASSERT_TRUE(ls().script(s));
	struct Case {
		const char *path;
		bool ok;
		long status, refused; /* -7, -9: left as they were */
	} cases[] = {{"/zub/ok", true, 200, -9},
		     {"/zub/missing", false, -7, 404},
		     {"/zub/busy", false, -7, 503}};
	for (const Case &c : cases) {
		std::string response;
		// Two different start values show which output was written. For the 404 row, status stays
		// at -7 and refused becomes 404; for the 200 row, status becomes 200 and refused stays at
		// -9.
		long status = -7, refused = -9;
		EXPECT_EQ(http_request_refused_status(response, ls().api_url(c.path), false, "",
						      status, refused),
			  c.ok)
		    << c.path;
		EXPECT_EQ(status, c.status) << c.path;
		EXPECT_EQ(refused, c.refused) << c.path;
	}
}

TEST_F(HttpRequestTest, TransfersEndAtTheirTimeOut)
{
	StandInScript slow = reply("/zub/slow", 200, "late");
	slow.delay_ms = 4000;
	ASSERT_TRUE(ls().script(slow));
	StandInScript slow_upload = reply("/upload/slow", 200, "late", "POST");
	slow_upload.delay_ms = 3500;
	ASSERT_TRUE(ls().script(slow_upload));
	StandInScript slower_upload = reply("/upload/slower", 200, "late", "POST");
	slower_upload.delay_ms = 6000;
	ASSERT_TRUE(ls().script(slower_upload));
	const std::string file = scratch_dir("timeouts") + "/crash.zip";
	write_file(file, "PK\3\4");

	struct Case {
		const char *what;
		bool upload;
		const char *path;
		bool ok;
		double min_s; /* a failure before this did not come from the time-out */
		bool result = false;
		double seconds = 0;
	};
	// The rows bracket two limits, about 3 s for a request and 5 s for an upload. The 3.5 s reply
	// would fail under the request's limit, so its success shows that uploads have their own. The
	// lower bounds sit 0.1 s early to allow for timing.
	std::vector<Case> cases = {
	    {"request, 4 s reply", false, "/zub/slow", false, 2.9},
	    {"upload, 3.5 s reply", true, "/upload/slow", true, 3.4},
	    {"upload, 6 s reply", true, "/upload/slower", false, 4.9},
	};
	/* The cases run side by side: each waits for its own reply. */
	std::vector<std::thread> threads;
	// Each thread writes only its own Case, and the vector does not grow while they run, so the
	// references stay valid. The results are checked after the joins.
	for (Case &c : cases)
		threads.emplace_back([&c, this, &file] {
			auto start = std::chrono::steady_clock::now();
			std::string response;
			long status = 0;
			c.result = c.upload ? http_upload(response, ls().api_url(c.path), "file",
							  "application/zip", file, status)
					    : http_request(response, ls().api_url(c.path), false,
							   "", status);
			c.seconds = seconds_since(start);
		});
	for (std::thread &t : threads)
		t.join();
	for (const Case &c : cases) {
		EXPECT_EQ(c.result, c.ok) << c.what;
		EXPECT_GE(c.seconds, c.min_s) << c.what;
	}
}

/* A closing program bounds its service calls together: a transfer under way ends near
 * the deadline (long before its own time-out), one opened before it takes only the time
 * left, and after it nothing is sent, the fallback hosts' repeat included. */
TEST_F(HttpRequestTest, ADeadlineEndsTransfersUnderWayAndSendsNothingAfterIt)
{
	StandInScript slow = reply("/zub/slow", 200, "late");
	slow.delay_ms = 4000;
	ASSERT_TRUE(ls().script(slow));
	StandInScript slow_upload = reply("/upload/slower", 200, "late", "POST");
	slow_upload.delay_ms = 8000;
	ASSERT_TRUE(ls().script(slow_upload));
	ASSERT_TRUE(ls().script(reply("/zub/ok", 200, "{\"ec\":0}")));
	const std::string file = scratch_dir("deadline") + "/crash.zip";
	write_file(file, "PK\3\4");
	// The deadline is an absolute time on the os_gettime_ns clock, not a duration. The cast comes
	// before the multiplication because an int would overflow from 2148 ms upwards.
	const auto ms_from_now = [](int ms) { return os_gettime_ns() + (uint64_t)ms * 1000000; };
	/* Lifted however the test ends: later tests make transfers. */
	struct Lift {
		~Lift() { http_set_deadline(0); }
	} lift;

	/* Under way: an upload (5 s of its own) whose deadline comes after its start. */
	auto start = std::chrono::steady_clock::now();
	// Starts as true so that the false below must come from the upload itself. The thread refers
	// to this variable, so it has to be joined before the test ends.
	bool uploaded = true;
	std::thread upload([&] {
		std::string response;
		long status = 0;
		uploaded = http_upload(response, ls().api_url("/upload/slower"), "file",
				       "application/zip", file, status);
	});
	// Gives the upload time to start, so that the deadline is set on a transfer already under way.
	// The deadline then falls at about 300 + 700 = 1000 ms.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	http_set_deadline(ms_from_now(700));
	upload.join();
	EXPECT_FALSE(uploaded);
	/* About 1 s; a busy machine adds a second or two, the upload's own time-out is 5 s. */
	EXPECT_LT(seconds_since(start), 4.0) << "the upload ran to its own time-out";

	/* Opened before the deadline: a request (3 s of its own) gets the 0.3 s left. */
	http_set_deadline(ms_from_now(300));
	// Restarted so that the time spent on the upload does not count against the request.
	start = std::chrono::steady_clock::now();
	std::string response;
	long status = 0;
	EXPECT_FALSE(http_request(response, ls().api_url("/zub/slow"), false, "", status));
	EXPECT_LT(seconds_since(start), 2.5) << "the request ran to its own time-out";

	/* After it: nothing goes out, on the API host or a fallback host. */
	std::this_thread::sleep_for(std::chrono::milliseconds(1100));
	// Removes the two slow transfers from the record, so the empty journal below speaks only for
	// calls made after the deadline.
	ASSERT_TRUE(ls().clear_journal());
	// This path is scripted to answer 200, so a failure here comes from the deadline and not from
	// the reply.
	EXPECT_FALSE(http_request(response, ls().api_url("/zub/ok"), false, "", status));
	std::string fallback_reply = "kept";
	EXPECT_FALSE(
	    HttpHostFallback::Instance()->Request("", ls().api_url("/zub/ok"), fallback_reply));
	EXPECT_EQ(fallback_reply, "kept");
	EXPECT_TRUE(ls().journal().empty());

	/* Lifted, the same request is answered. */
	http_set_deadline(0);
	EXPECT_TRUE(http_request(response, ls().api_url("/zub/ok"), false, "", status));
	EXPECT_EQ(response, "{\"ec\":0}");
}

TEST_F(HttpRequestTest, AnotherAuthorityOrNameIsRefusedForEveryOperation)
{
	// A second runner has its own certificate authority. Its bundle is well formed but does not
	// vouch for the first server's certificate.
	LiveServiceRunner other;
	ASSERT_TRUE(other.start());
	// Both methods would be answered with 200, so a refusal cannot be mistaken for an unscripted
	// path.
	ASSERT_TRUE(ls().script(reply("/any", 200, "x")));
	ASSERT_TRUE(ls().script(reply("/any", 200, "x", "POST")));
	const std::string dir = scratch_dir("refused");
	write_file(dir + "/upload.zip", "zip");

	/* The stand-in's address under a name its certificate does not carry. */
	LiveEndpoints endpoints = GetLiveEndpoints();
	LiveEndpoints renamed = endpoints;
	// The entry has curl's host:port:address form. It sends the other name to the same server, so
	// the connection is made and only the name check can fail.
	renamed.resolve.push_back("other.tavi.test:" + std::to_string(ls().port()) + ":127.0.0.1");
	SetLiveEndpoints(renamed);
	const std::string wrong_name =
	    "https://other.tavi.test:" + std::to_string(ls().port()) + "/any";

	struct Case {
		const char *what;
		std::string bundle, url;
	};
	// Each row breaks one thing: the first pairs the right name with the wrong bundle, the second
	// the right bundle with the wrong name.
	const std::vector<Case> cases = {
	    {"another authority", other.ca_path(), ls().api_url("/any")},
	    {"a name not in the certificate", ls().ca_path(), wrong_name},
	};
	for (const Case &c : cases) {
		zub_tls_set_ca_bundle(c.bundle.c_str());
		// A new capture for each case, so the count of failure lines starts at zero.
		LogCapture log;
		std::string response;
		long status = -7;
		EXPECT_FALSE(http_request(response, c.url, false, "", status)) << c.what;
		EXPECT_FALSE(http_request(response, c.url, true, "a=1", status)) << c.what;
		EXPECT_FALSE(http_download(c.url, dir + "/file.png")) << c.what;
		EXPECT_FALSE(http_upload(response, c.url, "file", "application/zip",
					 dir + "/upload.zip", status))
		    << c.what;
		EXPECT_EQ(status, -7) << c.what;
		EXPECT_FALSE(exists(dir + "/file.png")) << c.what;
		// Request by GET, request by POST, download and upload should each log one line with this
		// prefix, which makes four. The rfind with position 0 tests for the start of the line.
		int refused = 0;
		for (const LogCapture::Line &line : log.lines())
			refused +=
			    line.first == LOG_DEBUG &&
			    line.second.rfind("Http request of URL curl_easy_perform", 0) == 0;
		EXPECT_EQ(refused, 4) << c.what << "\n" << log.dump();
	}
	// The bundle and the endpoints are shared by the whole process. Unless both are put back,
	// later tests would be refused as well.
	zub_tls_set_ca_bundle(ls().ca_path().c_str());
	SetLiveEndpoints(endpoints);
	EXPECT_TRUE(ls().journal().empty()) << "a refused request reached the server";
}

TEST_F(HttpRequestTest, OnlyHttpsIsSpokenAndNoRedirectLeavesIt)
{
	/* A program of someone else's on another local port: nothing may reach it. */
	const int other = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
	// The socket is non-blocking because accept is called below with no connection expected; a
	// blocking one would hang the test there.
	ASSERT_GE(other, 0);
	const int other_port = peer::listen_loopback(other);
	ASSERT_GT(other_port, 0);
	const std::string other_http = "http://127.0.0.1:" + std::to_string(other_port) + "/x";

	const std::string dir = scratch_dir("schemes");
	write_file(dir + "/secret.txt", "local secret");
	const std::string local = "file://" + dir + "/secret.txt";
	for (const auto &[path, location] : std::vector<std::pair<std::string, std::string>>{
		 {"/to-file", local}, {"/to-other", other_http}, {"/to-ftp", "ftp://127.0.0.1/x"}}) {
		StandInScript r = reply(path, 302, "");
		r.headers = {{"Location", location}};
		ASSERT_TRUE(ls().script(r));
	}
	// The first four are refused as they stand, including plain http to the server's own port. The
	// last three begin over https and are refused at the redirect, so there the first hop is
	// allowed and the second is not.
	const std::vector<std::string> urls = {
	    local, other_http, "http://127.0.0.1:" + std::to_string(ls().port()) + "/x",
	    "ftp://127.0.0.1:" + std::to_string(other_port) + "/x",
	    ls().image_url("/to-file"), ls().image_url("/to-other"), ls().image_url("/to-ftp")};
	for (const std::string &url : urls) {
		SCOPED_TRACE(url);
		std::string response;
		long status = -7;
		EXPECT_FALSE(http_request(response, url, false, "", status));
		// The return value alone would not show whether the file was read, so the text is searched
		// for its content too.
		EXPECT_EQ(response.find("local secret"), std::string::npos);
		EXPECT_FALSE(http_download(url, dir + "/copy.txt"));
		EXPECT_FALSE(exists(dir + "/copy.txt"));
	}
	// A connection made earlier would still be waiting in the listen queue, so one check after the
	// loop covers all the URLs.
	EXPECT_LT(accept(other, nullptr, nullptr), 0) << "a request reached the other port";
	close(other);
	// Only the first hops of the redirect cases may have been recorded; the plain http request for
	// /x must not appear.
	for (const StandInRequest &r : ls().journal())
		EXPECT_EQ(r.target.rfind("/to-", 0), 0u) << r.target;
}

TEST_F(HttpRequestTest, BodiesPastTheLimitAreNeitherHeldNorStored)
{
	const std::string body(300000, 'b');
	// Two ways past the limit: this body gives no length in its script and must be stopped while
	// it arrives, while the next one announces 524288000 bytes in its header.
	StandInScript endless = reply("/endless", 200, "endless ");
	endless.endless = true;
	StandInScript declared = reply("/declared.png", 200, "");
	declared.endless = true;
	declared.headers = {{"Content-Length", "524288000"}};
	for (const StandInScript &s : {endless, declared, reply("/exact", 200, body)})
		ASSERT_TRUE(ls().script(s));
	const std::string dir = scratch_dir("limits");

	struct Case {
		const char *path;
		int64_t limit; /* 0: the default */
		bool ok;
	};
	// The limit is inclusive. The 300000-byte body passes with a limit of 300000 and fails with
	// 299999.
	const Case cases[] = {
	    {"/endless", 0, false},
	    {"/declared.png", 0, false},
	    {"/exact", (int64_t)body.size(), true},
	    {"/exact", (int64_t)body.size() - 1, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.limit));
		http_set_body_limit(c.limit);
		std::string response = "stale";
		long status = -7;
		EXPECT_EQ(http_request(response, ls().image_url(c.path), false, "", status), c.ok);
		// A body that is too long is dropped whole: the caller gets neither its first part nor the
		// old text.
		EXPECT_EQ(response, c.ok ? body : "");
		EXPECT_EQ(http_download(ls().image_url(c.path), dir + "/file.png"), c.ok);
		EXPECT_EQ(list_dir(dir).size(), c.ok ? 1u : 0u) << "a partial file remained";
		if (c.ok) {
			EXPECT_EQ(read_file(dir + "/file.png"), body);
		}
		// Empties the folder so that the next case's file count starts from zero. After a failed
		// download there is nothing to remove and the call has no effect.
		std::remove((dir + "/file.png").c_str());
	}
	// The limit applies to later transfers as well, so the default is restored for the tests that
	// follow.
	http_set_body_limit(0);
}

TEST_F(HttpRequestTest, FailureLogMasksSecretsOfTheUrl)
{
	LogCapture log;
	std::string response;
	long status = 0;
	const std::string query = "/zub/live/querypub?taviid=42&sessionid=S3CR3T&roomid=7";
	/* The stand-in answers this path unless told otherwise. */
	ASSERT_TRUE(ls().script(reply("/zub/live/querypub", 404, "{}")));
	ASSERT_FALSE(http_request(response, ls().api_url(query), false, "", status));
	// The path and the parameter names stay readable and each value becomes ***, harmless ones
	// such as roomid included, so the log does not depend on a list of secret names.
	const std::string want = "Http request of URL curl_easy_perform \"" +
				 ls().api_url("/zub/live/querypub") +
				 "?taviid=***&sessionid=***&roomid=***\" failed: ";
	EXPECT_TRUE(log.has_prefix(LOG_DEBUG, want)) << log.dump();
	EXPECT_EQ(log.dump().find("S3CR3T"), std::string::npos) << log.dump();

	// Here the secret is in the target path and not in the URL. The missing folder makes
	// http_download log its own message, which must leave the token out too.
	const std::string missing = ls().dir() + "/no-such-folder/a.png?token=T0KEN";
	EXPECT_FALSE(http_download(ls().api_url("/a.png"), missing));
	EXPECT_TRUE(log.has_prefix(LOG_DEBUG, "http_download FilePath not valid, ")) << log.dump();
	EXPECT_EQ(log.dump().find("T0KEN"), std::string::npos) << log.dump();
}

TEST(UserAgentTest, CarriesVersionBitnessAndTheProcessorNameReadOnce)
{
	win_compat_reg_set_string(OS_HKEY_LOCAL_MACHINE, processor_key, "ProcessorNameString", "");
	const std::string prefix = "TaviChat/5.4.7.3 Windows/153(Windows 10.0;64-bit;";
	// With an empty processor name the text ends in two semicolons. Anything else means a name was
	// cached earlier in this process, and the steps below, which need an unfilled cache, cannot be
	// tested.
	if (GetWindowsDetails() != "Windows 10.0;64-bit;;") {
		/* Another test of this process filled the cache first. */
		EXPECT_EQ(BuildUserAgent().rfind(prefix, 0), 0u) << BuildUserAgent();
		GTEST_SKIP() << "the processor name was read before this test";
	}
	EXPECT_EQ(BuildUserAgent(), prefix + ";)") << "an empty name leaves two semicolons";

	LogCapture log;
	win_compat_reg_set_string(OS_HKEY_LOCAL_MACHINE, processor_key, "ProcessorNameString",
				  "Test CPU @ 3.00GHz");
	win_compat_reg_set_dword(OS_HKEY_LOCAL_MACHINE, processor_key, "~MHz", 3000);
	EXPECT_EQ(BuildUserAgent(), prefix + "Test CPU @ 3.00GHz;)")
	    << "an empty name is read again";
	// The speed is logged when a name is read. The count is still 1 at the end, which shows that
	// the last call used the cached name and did not read the registry again.
	EXPECT_EQ(log.count(LOG_INFO, "CPU Speed: 3000MHz"), 1) << log.dump();

	win_compat_reg_set_string(OS_HKEY_LOCAL_MACHINE, processor_key, "ProcessorNameString",
				  "Other CPU");
	EXPECT_EQ(GetWindowsDetails(), "Windows 10.0;64-bit;Test CPU @ 3.00GHz;")
	    << "a name once read is kept";
	EXPECT_EQ(log.count(LOG_INFO, "CPU Speed: 3000MHz"), 1) << log.dump();
	win_compat_reg_reset();
}

} // namespace
