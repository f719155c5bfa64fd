// The ingest lookups against a local HTTPS server: Twitch, YouNow, Nimo TV, SHOWROOM and
// Dacast through the common service, their caches, waits and fallbacks, and a server
// certificate of another authority.
#include "services-test.h"
#include "https-peer.h"

#include "util/tls-ca.h"

#include <atomic>

namespace
{

// The lookup tests script replies on a local HTTPS server, make service instances through the
// registered record and compare what the getters return with the requests journaled, the warnings
// logged and the milliseconds waited. The module's sleep and its two clocks are replaced by
// functions over these atomics, so a test ages a cache by assignment. Setup trusts the test
// authority and starts the server before passing its address to the module, and teardown shuts the
// core down before the server stops. Tests that check what a background fetch left behind shut
// down themselves, since that joins the fetch threads.
std::atomic<uint64_t> waited_ms{0};
// Real milliseconds slept per sleep call, whatever length was asked for. With 0 the wait is only
// counted, which suits tests whose outcome does not depend on the reply arriving in time.
std::atomic<uint32_t> real_sleep_ms{40};
// Nanoseconds; the SHOWROOM test advances it to age its entries.
std::atomic<uint64_t> mono_ns{0};
// Seconds; the Nimo TV test sets it directly, also backwards.
std::atomic<int64_t> wall_s{1000};

// Adds the requested time to the count but really sleeps real_sleep_ms, so the length of the
// counted wait and the time given to the fetch are independent.
void counting_sleep(uint32_t ms)
{
	waited_ms += ms;
	if (real_sleep_ms)
		std::this_thread::sleep_for(std::chrono::milliseconds(real_sleep_ms));
}

uint64_t test_monotonic_ns(void)
{
	return mono_ns;
}

int64_t test_wall_seconds(void)
{
	return wall_s;
}

// Twitch has one server here, at a host that differs from those in the scripted replies, so a test
// can tell whether the form shows the catalogue or the fetched list.
const char *const twitch_catalogue = R"({"format_version": 3, "services": [
 {"name": "Twitch", "servers": [{"name": "NY", "url": "rtmp://jfk/app"}]},
 {"name": "YouNow", "servers": []}, {"name": "Nimo TV", "servers": []},
 {"name": "SHOWROOM", "servers": []}, {"name": "Dacast", "servers": []}
]})";

class Lookups : public ServicesTest
{
      protected:
	void SetUp() override
	{
		ServicesTest::SetUp();
		ASSERT_TRUE(TestAuthority::get().ok) << "openssl could not make the test CA";
		// Without this bundle the lookups would refuse the server's certificate, which only the
		// test authority has signed.
		zub_tls_set_ca_bundle(TestAuthority::get().ca.c_str());
		peer = std::make_unique<HttpsPeer>(root);
		ASSERT_TRUE(peer->start()) << "the HTTPS fixture server did not start";
		write_catalogue(twitch_catalogue);

		waited_ms = 0;
		/* Each counted 10 ms of a lookup's wait lasts 40 ms here: the fetch it waits
		 * for (a TLS handshake and a reply) gets 12 s of a busy machine's time, while
		 * the counted wait stays what the module asks for. */
		real_sleep_ms = 40;
		mono_ns = 5000000000000ULL;
		wall_s = 1000;
		// Kept in a member because the options below hold pointers into it; a local string would
		// leave them dangling once setup returns.
		base = peer->base();
		stream_services_options options = {};
		// Only Twitch and Nimo TV get their host from the options. The other services are sent to
		// the test server through the server setting of each instance.
		options.twitch_ingest_host = base.c_str();
		options.nimotv_ingest_host = base.c_str();
		options.sleep_ms = counting_sleep;
		options.monotonic_ns = test_monotonic_ns;
		options.wall_seconds = test_wall_seconds;
		set_options(options);
	}

	void TearDown() override
	{
		/* Shutdown unloads the module, which joins its fetch threads. */
		if (zub_initialized())
			zub_shutdown();
		// The server stops only after the join above, so a running fetch can still get its answer.
		peer.reset();
		zub_tls_set_ca_bundle(nullptr);
		// The core is already down here, so the base only removes the test's folder.
		ServicesTest::TearDown();
	}

	/* A common-service instance for a service, server and key. */
	std::unique_ptr<Instance> service(const char *name, const std::string &server,
					  const char *key)
	{
		// Released on return, so an instance can rely only on what its creation took from the
		// settings.
		DataPtr settings;
		zub_data_set_string(settings, "service", name);
		zub_data_set_string(settings, "server", server.c_str());
		zub_data_set_string(settings, "key", key);
		return std::make_unique<Instance>(common, settings);
	}

	// Matches the level and the beginning of a line, for messages that end in an error text
	// supplied by the transfer or TLS library.
	bool logged_starting(int level, const std::string &start)
	{
		for (const LogCapture::Line &line : log.lines())
			if (line.first == level && line.second.rfind(start, 0) == 0)
				return true;
		return false;
	}

	// Searches lines of every level, so a negative check proves that a text was not logged at all.
	bool logged_containing(const std::string &part)
	{
		for (const LogCapture::Line &line : log.lines())
			if (line.second.find(part) != std::string::npos)
				return true;
		return false;
	}

	std::unique_ptr<HttpsPeer> peer;
	std::string base;
};

// Two of the five entries are usable: New York and Frankfurt. The others go for either spelling of
// "deprecated" in the name or for a URL that is not RTMP.
const char *const twitch_reply = R"json({"ingests": [
 {"name": "US East: New York", "url_template": "rtmp://jfk.example/app/{stream_key}"},
 {"name": "US West (deprecated)", "url_template": "rtmp://old.example/app/{stream_key}"},
 {"name": "EU (depracated)", "url_template": "rtmp://older.example/app/{stream_key}"},
 {"name": "Web only", "url_template": "https://web.example/app/{stream_key}"},
 {"name": "EU: Frankfurt", "url_template": "rtmps://fra.example:443/app/{stream_key}"}
]})json";

TEST_F(Lookups, TwitchListIsFetchedOnceCachedAndOfferedInTheForm)
{
	peer->route("/ingests", 200, twitch_reply);
	auto twitch = service("Twitch", "auto", "live_key");

	// The first getter call waits for the fetch, then takes the first usable entry with
	// "/{stream_key}" cut from its template.
	EXPECT_STREQ(twitch->url(), "rtmp://jfk.example/app");
	EXPECT_EQ(peer->requests("/ingests"), 1u);

	std::ifstream cache(config_file("twitch_ingests.json"));
	std::stringstream text;
	text << cache.rdbuf();
	// The cache holds the reply as received, with the entries that filtering drops; the temporary
	// file must be gone once it is in place.
	EXPECT_EQ(text.str(), twitch_reply);
	EXPECT_FALSE(fs::exists(config_file("twitch_ingests.new.json")));

	/* From two cached ingests on the form offers them instead of the catalogue's. */
	zub_properties_t *props = common->get_properties(nullptr);
	DataPtr settings(R"({"service": "Twitch"})");
	// The callback of the service property refills the server list, so it has to run before the
	// items are read.
	EXPECT_TRUE(zub_property_modified(zub_properties_get(props, "service"), settings));
	zub_property_t *servers = zub_properties_get(props, "server");
	// Three items are "auto" and the two usable ingests.
	ASSERT_EQ(zub_property_list_item_count(servers), 3u);
	EXPECT_STREQ(zub_property_list_item_string(servers, 0), "auto");
	EXPECT_STREQ(zub_property_list_item_name(servers, 1), "US East: New York");
	EXPECT_STREQ(zub_property_list_item_string(servers, 2), "rtmps://fra.example:443/app");
	zub_properties_destroy(props);

	/* Loaded once per run: later refreshes neither fetch nor wait. */
	waited_ms = 0;
	calldata_t params;
	calldata_init(&params);
	// These five seconds would show up as 5000 counted ms if the loaded list did not end the
	// refresh at once.
	calldata_set_int(&params, "seconds", 5);
	EXPECT_TRUE(proc_handler_call(zub_get_proc_handler(), "twitch_ingests_refresh", &params));
	calldata_free(&params);
	EXPECT_STREQ(twitch->url(), "rtmp://jfk.example/app");
	EXPECT_EQ(waited_ms, 0u);
	EXPECT_EQ(peer->requests("/ingests"), 1u);

	/* Any other server goes straight to the output. */
	EXPECT_STREQ(service("Twitch", "rtmp://jfk/app", "k")->url(), "rtmp://jfk/app");
}

TEST_F(Lookups, TwitchSingleIngestIsTakenWhenNoneIsKnown)
{
	peer->route(
	    "/ingests", 200,
	    R"({"ingests": [{"name": "Only", "url_template": "rtmp://only.example/app"}]})");
	EXPECT_STREQ(service("Twitch", "auto", "k")->url(), "rtmp://only.example/app");

	/* With fewer than two ingests the form keeps the catalogue's servers. */
	zub_properties_t *props = common->get_properties(nullptr);
	DataPtr settings(R"({"service": "Twitch"})");
	zub_property_modified(zub_properties_get(props, "service"), settings);
	zub_property_t *servers = zub_properties_get(props, "server");
	// The two items are "auto" and the single catalogue server; the fetched ingest serves the
	// lookup but is not offered.
	ASSERT_EQ(zub_property_list_item_count(servers), 2u);
	EXPECT_STREQ(zub_property_list_item_string(servers, 1), "rtmp://jfk/app");
	zub_properties_destroy(props);
}

TEST_F(Lookups, TwitchWithOnlyDeprecatedIngestsGivesNoUrlAfterTheFullWait)
{
	peer->route("/ingests", 200, R"({"ingests": [
		{"name": "A deprecated", "url_template": "rtmp://a/app"},
		{"name": "B depracated", "url_template": "rtmp://b/app"}]})");
	// Both entries are filtered out, so the list is empty whether or not the reply arrives during
	// the wait, and no real time is needed.
	real_sleep_ms = 0;
	auto twitch = service("Twitch", "auto", "k");
	EXPECT_EQ(twitch->url(), nullptr);
	EXPECT_EQ(waited_ms, 3000u);

	/* The fetch is not repeated in this run, but every refresh waits again. */
	EXPECT_EQ(twitch->url(), nullptr);
	EXPECT_EQ(waited_ms, 6000u);
	// The instance goes first because its destructor calls into the module that the shutdown
	// unloads.
	twitch.reset();
	// With no real sleep the fetch may still be running. Joining it makes the journal and the
	// cache folder final before they are checked.
	zub_shutdown();
	EXPECT_EQ(peer->requests("/ingests"), 1u);
	EXPECT_FALSE(fs::exists(config_file("twitch_ingests.json")));
}

TEST_F(Lookups, TwitchRefreshProcedureClampsItsWait)
{
	peer->route("/ingests", 500, "");
	real_sleep_ms = 0;
	// Zero and negative values take the default of 3 s, and values above 10 s are cut to 10 s: 60
	// counts 10000 ms, while 1 stays 1000 ms.
	struct {
		long long seconds;
		uint64_t waited;
	} cases[] = {{0, 3000}, {-4, 3000}, {1, 1000}, {10, 10000}, {60, 10000}};
	// The scripted 500 leaves the list empty, so each refresh runs its full wait. The five calls
	// still share one fetch.
	for (const auto &c : cases) {
		waited_ms = 0;
		calldata_t params;
		calldata_init(&params);
		calldata_set_int(&params, "seconds", c.seconds);
		proc_handler_call(zub_get_proc_handler(), "twitch_ingests_refresh", &params);
		calldata_free(&params);
		EXPECT_EQ(waited_ms, c.waited) << c.seconds;
	}
	zub_shutdown();
	EXPECT_EQ(peer->requests("/ingests"), 1u);
	EXPECT_TRUE(logged(LOG_WARNING, "[twitch ingest update] Remote update of URL \"" + base +
					    "/ingests\" failed: The requested URL returned error: "
					    "500"));
}

// The part of the key before the underscore is escaped and appended to the server URL. Any failure
// makes the getter return the configured server itself.
TEST_F(Lookups, YouNowAsksForTheChannelPartOfTheKeyEveryTime)
{
	const std::string server = base + "/younow/";
	peer->route("/younow/chan", 200, "rtmp://yn.example/live");
	peer->route("/younow/a%20b", 200, "rtmps://spaced.example/live");
	peer->route("/younow/web", 200, "https://web.example/live");
	peer->route("/younow/empty", 200, "");
	struct {
		const char *key;
		std::string url;
		const char *log; // expected warning, "" for none
	} cases[] = {
	    {"nodelimiter", server, "younow_get_ingest: delimiter not found in stream key"},
	    {"chan_secret", "rtmp://yn.example/live", ""},
	    {"chan_secret", "rtmp://yn.example/live", ""},
	    {"a b_secret", "rtmps://spaced.example/live", ""},
	    {"web_secret", server, "younow_get_ingest: reply is not an RTMP URL"},
	    {"gone_secret", server, "younow_get_ingest: curl_easy_perform() returned code: 404"},
	    {"empty_secret", server,
	     "younow_get_ingest: curl_easy_perform() returned empty response"},
	};
	for (const auto &c : cases) {
		auto younow = service("YouNow", server, c.key);
		EXPECT_EQ(text_or_null(younow->url()), c.url) << c.key;
		if (*c.log) {
			EXPECT_TRUE(logged(LOG_WARNING, c.log)) << c.log;
		}
	}
	// The repeated channel is asked for twice, so nothing is cached. Of the seven cases only the
	// key without a delimiter sends no request, which leaves six in the journal.
	EXPECT_EQ(peer->requests("/younow/chan"), 2u);
	EXPECT_EQ(peer->journal().size(), 6u);
	// The part after the underscore is the secret one and must not reach the log, even in failure
	// messages.
	EXPECT_FALSE(logged_containing("secret"));
}

TEST_F(Lookups, NimoTvCachesForTwoSecondsAndKeepsTheCacheOnFailure)
{
	// The ampersand in the key has to arrive as %26, or it would begin another query parameter.
	const std::string path = "/api/ingests/nimo?id=k%20y%26z";
	peer->route(path, 200, R"({"ingests": [{"url": "rtmp://nimo.example/live"}]})");
	auto nimo = service("Nimo TV", "auto", "k y&z");

	// The reply fetched at 1000 serves 1001 and is stale at 1002, an age of 2 s. The failure at
	// 1005 returns null but keeps the entry of 1002, so going back to 1003, an age of 1 s, gives
	// the cached URL without a fourth request.
	struct {
		int64_t now;
		int status; // reply scripted before the call
		const char *url;
		size_t requests;
	} steps[] = {
	    {1000, 200, "rtmp://nimo.example/live", 1}, {1001, 200, "rtmp://nimo.example/live", 1},
	    {1002, 200, "rtmp://nimo.example/live", 2}, {1005, 500, nullptr, 3},
	    {1003, 500, "rtmp://nimo.example/live", 3}, // the clock is the caller's to set
	};
	for (const auto &s : steps) {
		wall_s = s.now;
		peer->route(path, s.status,
			    R"({"ingests": [{"url": "rtmp://nimo.example/live"}]})");
		EXPECT_EQ(text_or_null(nimo->url()), text_or_null(s.url)) << s.now;
		EXPECT_EQ(peer->requests(path), s.requests) << s.now;
	}
	EXPECT_TRUE(
	    logged(LOG_WARNING, "nimotv_get_ingest: curl_easy_perform() returned code: 500"));

	/* A reply whose URL is not RTMP counts as no ingest. */
	wall_s = 2000;
	peer->route(path, 200, R"({"ingests": [{"url": "http://nimo.example/live"}]})");
	EXPECT_EQ(nimo->url(), nullptr);
	EXPECT_EQ(service("Nimo TV", "rtmp://fixed/live", "k")->url(),
		  std::string("rtmp://fixed/live"));
}

TEST_F(Lookups, ShowroomEntriesAreCachedPerKeyForTenSeconds)
{
	const std::string server = base + "/showroom/";
	auto showroom = service("SHOWROOM", server, "sk/1");
	// The slash inside the key is escaped so that the key stays one path segment.
	const std::string path = "/showroom/sk%2F1";

	/* A 404 gives the empty ingest and makes no entry, so both getters ask. */
	EXPECT_STREQ(showroom->url(), "");
	EXPECT_STREQ(showroom->key(), "");
	EXPECT_EQ(peer->requests(path), 2u);
	EXPECT_TRUE(
	    logged(LOG_WARNING, "showroom_get_ingest: curl_easy_perform() returned code: 404"));

	peer->route(
	    path, 200,
	    R"({"streaming_url_rtmp": "rtmp://sr.example/live", "streaming_key": "ingest-key"})");
	EXPECT_STREQ(showroom->url(), "rtmp://sr.example/live");
	EXPECT_STREQ(showroom->key(), "ingest-key");
	// The URL and the key come from one reply: two failed requests before plus this one make
	// three.
	EXPECT_EQ(peer->requests(path), 3u);

	// At an age of 9 s the entry still serves. One more second makes it exactly 10 s old, and that
	// already triggers the fourth request.
	mono_ns += 9000000000ULL;
	EXPECT_STREQ(showroom->url(), "rtmp://sr.example/live");
	EXPECT_EQ(peer->requests(path), 3u);
	mono_ns += 1000000000ULL;
	peer->route(path, 200,
		    R"({"streaming_url_rtmp": "rtmp://sr2.example/live", "streaming_key": "k2"})");
	EXPECT_STREQ(showroom->url(), "rtmp://sr2.example/live");
	EXPECT_STREQ(showroom->key(), "k2");
	EXPECT_EQ(peer->requests(path), 4u);

	/* A reply pointing elsewhere than RTMP fails like a 404. */
	auto other = service("SHOWROOM", server, "other");
	peer->route("/showroom/other", 200,
		    R"({"streaming_url_rtmp": "https://x/", "streaming_key": "k"})");
	EXPECT_STREQ(other->url(), "");
}

TEST_F(Lookups, DacastIngestsCredentialsAndPlaceholder)
{
	const std::string server = base + "/dacast/";
	peer->route("/dacast/good", 200, R"({"stream": {"server": "rtmp://dc.example/live",
		"username": "user", "password": "pass", "streamkey": "dc-key"}})");
	peer->route("/dacast/partial", 200, R"({"stream": {"server": "rtmp://dc.example/live",
		"username": "user", "password": "pass"}})");
	// The three outcomes differ: a complete reply fills all getters, a reply without a stream key
	// makes them null, and a failed request gives the placeholder ingest.
	struct {
		const char *key;
		const char *url, *streamkey, *username, *password;
		bool answered; // a usable answer ends the wait early
	} cases[] = {
	    {"good", "rtmp://dc.example/live", "dc-key", "user", "pass", true},
	    {"partial", nullptr, nullptr, nullptr, nullptr, false},
	    {"missing", "rtmp://dacast-ingest-unavailable.invalid", "fake_key", "", "", false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.key);
		// Reset before the instance is made, so a wait during creation would be counted too.
		waited_ms = 0;
		auto dacast = service("Dacast", server, c.key);
		EXPECT_EQ(text_or_null(dacast->url()), text_or_null(c.url));
		EXPECT_EQ(text_or_null(dacast->key()), text_or_null(c.streamkey));
		EXPECT_EQ(text_or_null(dacast->username()), text_or_null(c.username));
		EXPECT_EQ(text_or_null(dacast->password()), text_or_null(c.password));
		// An unusable or failed answer does not end the wait, so at least the full 3000 ms are
		// counted then.
		EXPECT_EQ(waited_ms < 3000u, c.answered) << waited_ms;
	}

	/* The failure line shows the URL without the key. */
	EXPECT_TRUE(logged(LOG_WARNING, "[dacast ingest load data] Remote update of URL \"" + base +
					    "/dacast/***\" failed: The requested URL returned "
					    "error: 404"));
	EXPECT_FALSE(logged_containing("missing"));
}

TEST_F(Lookups, RepliesPastTheSizeCapFailTheLookup)
{
	// The prefix has 18 bytes, so the body is 1048594 bytes, just over the cap of 1048576.
	const std::string big = "rtmp://yn.example/" + std::string(1024 * 1024, 'a');
	peer->route("/younow/chan", 200, big);
	const std::string server = base + "/younow/";
	EXPECT_EQ(service("YouNow", server, "chan_secret")->url(), server);
	EXPECT_TRUE(logged(LOG_WARNING, "yyounow_write_cb: reply larger than 1048576 bytes"));

	real_sleep_ms = 0;
	peer->route(
	    "/dacast/key", 200,
	    R"({"stream": {"server": "rtmp://dc.example/live", "username": "u", "password": "p",
		    "streamkey": ")" +
		std::string(1024 * 1024, 'k') + R"("}})");
	/* Shutdown joins the fetch, so its failure line is there afterwards. */
	auto dacast = service("Dacast", base + "/dacast/", "key");
	// The result is ignored because the uncounted real time may be too short for the reply; the
	// test needs only the fetch.
	dacast->url();
	dacast.reset();
	zub_shutdown();
	EXPECT_TRUE(
	    logged_starting(LOG_WARNING, "[dacast ingest load data] Remote update of URL \"" +
					     base + "/dacast/***\" failed: "));
}

TEST_F(Lookups, AServerCertificateOfAnotherAuthorityFailsTheLookup)
{
	// Replaces the bundle from setup while the server keeps its certificate, so verification has
	// to fail.
	zub_tls_set_ca_bundle(TestAuthority::get().other_ca.c_str());
	peer->route("/younow/chan", 200, "rtmp://yn.example/live");
	const std::string server = base + "/younow/";
	EXPECT_EQ(service("YouNow", server, "chan_secret")->url(), server);
	EXPECT_TRUE(logged_starting(LOG_WARNING, "younow_get_ingest: curl_easy_perform() failed: "
						 "SSL certificate problem"));

	real_sleep_ms = 0;
	peer->route("/dacast/key", 200, R"({"stream": {"server": "rtmp://dc.example/live",
		"username": "u", "password": "p", "streamkey": "k"}})");
	EXPECT_STREQ(service("Dacast", base + "/dacast/", "key")->key(), "fake_key");
	zub_shutdown();
	// The handshake fails before a request is sent, so not even the path with the key reaches the
	// server. The shutdown above rules out a late request.
	EXPECT_TRUE(peer->journal().empty());
}

TEST(TlsCaBundle, ProgramSettingThenEnvironmentThenSystemBundle)
{
	// The returned path belongs to the caller, so it is copied and then freed with bfree.
	auto current = []() {
		char *path = zub_tls_get_ca_bundle();
		std::string out = path;
		bfree(path);
		return out;
	};
	unsetenv("TAVI_CA_BUNDLE");
	zub_tls_set_ca_bundle(nullptr);
	EXPECT_EQ(current(), "/etc/ssl/certs/ca-certificates.crt");
	setenv("TAVI_CA_BUNDLE", "/tmp/env-ca.pem", 1);
	EXPECT_EQ(current(), "/tmp/env-ca.pem");
	// The environment variable is still set here, so this shows that the program's own setting
	// wins over it.
	zub_tls_set_ca_bundle("/tmp/set-ca.pem");
	EXPECT_EQ(current(), "/tmp/set-ca.pem");
	zub_tls_set_ca_bundle("");
	EXPECT_EQ(current(), "/tmp/env-ca.pem");
	setenv("TAVI_CA_BUNDLE", "", 1);
	EXPECT_EQ(current(), "/etc/ssl/certs/ca-certificates.crt");
	unsetenv("TAVI_CA_BUNDLE");
}

} // namespace
