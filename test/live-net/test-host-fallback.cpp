/* HttpHostFallback against the stand-in: the repeat reaches 127.0.0.2 under the API host's
 * name and certificate, keeps path, query and post body, and leaves the caller's reply
 * alone when no host answers 200. */
#include "live-net-fixture.h"

#include "http-host-fallback.h"

#include <thread>

namespace
{

using HostFallbackTest = LiveNetTest;

// SplitUrl needs no server, so this is a plain TEST outside the fixture. It pins the rule Request
// relies on to build the repeat: everything from the first slash after the host is kept, and a URL
// without such a slash is refused.
TEST(HostFallbackSplitTest, PathStartsAtTheFirstSlashAfterTheHost)
{
	struct Case {
		std::string url;
		bool ok;
		std::string path;
	};
	const std::vector<Case> cases = {
	    {"https://api.tavi.test/zub/live/querypub?roomid=1&sessionid=s", true,
	     "/zub/live/querypub?roomid=1&sessionid=s"},
	    {"https://api.tavi.test:8443/zub/x", true, "/zub/x"},
	    {"https://api.tavi.test/zub/x?back=https://other.test/y", true,
	     "/zub/x?back=https://other.test/y"},
	    {"https://api.tavi.test/", true, "/"},
	    {"api.tavi.test/zub/x", true, "/zub/x"},
	    {"https://api.tavi.test", false, ""},
	    {"https://api.tavi.test?next=/zub/x", false, ""},
	    {"", false, ""},
	};
	for (const Case &c : cases) {
		// The marker shows that a refused URL leaves the output argument untouched, not emptied.
		std::string path = "unchanged";
		EXPECT_EQ(HttpHostFallback::SplitUrl(c.url, path), c.ok) << c.url;
		EXPECT_EQ(path, c.ok ? c.path : "unchanged") << c.url;
	}
}

TEST_F(HostFallbackTest, RepeatsOnTheFallbackAddressUnderTheApiHostsName)
{
	struct Case {
		const char *what;
		int fallback_status;
		std::string fallback_body;
		std::string post_body;
		bool ok;
		std::string reply;
	};
	// Only a 200 counts, even with an empty body. The 304 row differs from http_request, which
	// takes a 304 as answered; here it fails and the caller's reply stays "kept".
	const std::vector<Case> cases = {
	    {"fallback answers", 200, "{\"ec\":0,\"data\":{}}", "", true, "{\"ec\":0,\"data\":{}}"},
	    {"fallback answers empty", 200, "", "", true, ""},
	    {"post body repeated", 200, "ok", "roomid=1&layout=%7B%7D", true, "ok"},
	    {"fallback fails too", 500, "down", "", false, "kept"},
	    {"304 is not an answer here", 304, "", "", false, "kept"},
	};
	const std::string query = "/zub/media/config?taviid=1&sessionid=s&roomid=9";
	for (const Case &c : cases) {
		// Clears the scripts and journal of the previous case, so the indexes checked below belong
		// to this case alone.
		ASSERT_TRUE(ls().reset());
		// The API host is scripted for the method the first call will use, while the fallback is
		// scripted for POST throughout, because the repeat is a POST even when the first call was
		// a GET.
		StandInScript api = reply("/zub/media/config", 500, "api down",
					  c.post_body.empty() ? "GET" : "POST");
		api.listener = "api";
		StandInScript fallback =
		    reply("/zub/media/config", c.fallback_status, c.fallback_body, "POST");
		fallback.listener = "fallback";
		ASSERT_TRUE(ls().script(api));
		ASSERT_TRUE(ls().script(fallback));

		// This failing call puts entry 0 in the journal, so the fallback's repeat is entry 1.
		// Request does not depend on it: it takes the URL and body afresh.
		std::string first;
		long status = -1;
		EXPECT_FALSE(http_request(first, ls().api_url(query), !c.post_body.empty(),
					  c.post_body, status))
		    << c.what;
		std::string caller_reply = "kept";
		EXPECT_EQ(HttpHostFallback::Instance()->Request("work", ls().api_url(query),
								caller_reply, c.post_body),
			  c.ok)
		    << c.what;
		EXPECT_EQ(caller_reply, c.reply) << c.what;

		std::vector<StandInRequest> j = ls().journal();
		// One entry from the API host and one from the fallback. A third would mean that a failing
		// fallback was asked twice or that the API host was tried again.
		ASSERT_EQ(j.size(), 2u) << c.what;
		EXPECT_EQ(j[1].listener, "fallback") << c.what;
		EXPECT_EQ(j[1].method, "POST") << c.what;
		EXPECT_EQ(j[1].target, query) << c.what;
		// The connection goes to another address, but the Host header and the TLS server name must
		// still be the API host's, or the certificate check would not match.
		EXPECT_EQ(j[1].host, ls().api_host()) << c.what;
		EXPECT_EQ(j[1].sni, "api.tavi.test") << c.what;
		EXPECT_EQ(j[1].body, c.post_body) << c.what;
	}
}

TEST_F(HostFallbackTest, GetPathRepeatedAsAnEmptyPost)
{
	StandInScript api = reply("/zub/link/waitlist", 500, "");
	api.listener = "api";
	StandInScript fallback = reply("/zub/link/waitlist", 200, "{\"ec\":0}");
	fallback.listener = "fallback";
	ASSERT_TRUE(ls().script(api));
	ASSERT_TRUE(ls().script(fallback));
	std::string caller_reply;
	EXPECT_TRUE(HttpHostFallback::Instance()->Request(
	    "", ls().api_url("/zub/link/waitlist?roomid=3"), caller_reply));
	EXPECT_EQ(caller_reply, "{\"ec\":0}");
	std::vector<StandInRequest> j = ls().journal();
	// Request goes straight to the fallback addresses. The API host, scripted here with a 500, is
	// not asked first, so there is one entry and not two.
	ASSERT_EQ(j.size(), 1u);
	EXPECT_EQ(j[0].body_size, 0);
	EXPECT_EQ(j[0].content_type, "application/x-www-form-urlencoded;charset=UTF8");
}

TEST_F(HostFallbackTest, UrlWithoutPathSendsNothing)
{
	std::string caller_reply = "kept";
	const std::string p = std::to_string(ls().port());
	// A host with only a port, a query straight after the port, and an empty URL: each lacks a
	// path, so Request must return false before it opens a connection.
	for (const std::string &url :
	     {"https://api.tavi.test:" + p, "https://api.tavi.test:" + p + "?sessionid=s",
	      std::string()})
		EXPECT_FALSE(HttpHostFallback::Instance()->Request("", url, caller_reply)) << url;
	EXPECT_EQ(caller_reply, "kept");
	EXPECT_TRUE(ls().journal().empty());
}

TEST_F(HostFallbackTest, FirstCallsFromTwoThreadsSeedOneEntry)
{
	/* Each walk sends one request per entry: two walks over one entry send two. */
	ASSERT_TRUE(ls().script(reply("/zub/fulltime", 500, "")));
	// Both start as true, so a false below proves that the thread stored a result. Each thread
	// writes its own element and both are joined before the read, so no lock is needed.
	bool ok[2] = {true, true};
	std::thread a([&] {
		std::string r;
		ok[0] = HttpHostFallback::Instance()->Request("", ls().api_url("/zub/fulltime"), r);
	});
	std::thread b([&] {
		std::string r;
		ok[1] = HttpHostFallback::Instance()->Request("", ls().api_url("/zub/fulltime"), r);
	});
	a.join();
	b.join();
	EXPECT_FALSE(ok[0]);
	EXPECT_FALSE(ok[1]);
	EXPECT_EQ(HttpHostFallback::Instance(), HttpHostFallback::Instance());
	std::vector<StandInRequest> j = ls().journal();
	// If both threads had seeded the list, a walk over the doubled entries would send two requests
	// by itself and the total would pass two.
	ASSERT_EQ(j.size(), 2u);
	for (const StandInRequest &r : j)
		EXPECT_EQ(r.listener, "fallback");
}

} // namespace
