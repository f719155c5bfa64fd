/* Publisher authentication against a scripted server that checks the answers with hashes
 * of its own, over the reconnects each scheme takes. */
#include "session-fixture.h"

#include <mbedtls/base64.h>
#include <mbedtls/md5.h>

#include <map>
#include <string>

namespace
{

// Returns the 16 raw digest bytes rather than hex text, because adobe_ok base64-encodes the digest
// itself. The explicit length keeps digests that contain zero bytes whole.
std::string md5(const std::string &s)
{
	unsigned char out[16];
	mbedtls_md5_ret((const unsigned char *)s.data(), s.size(), out);
	return std::string((const char *)out, 16);
}

std::string md5_hex(const std::string &s)
{
	std::string raw = md5(s), out;
	char b[3];
	// The unsigned loop variable matters: a negative plain char would be sign-extended, so byte
	// 0x80 would print as "ffffff80" and be cut to "ff" by the three-byte buffer.
	for (unsigned char c : raw) {
		snprintf(b, sizeof(b), "%02x", c);
		out += b;
	}
	return out;
}

std::string base64(const std::string &s)
{
	// A 16-byte digest encodes to 24 characters plus a terminator. The buffer has room for inputs
	// of up to 45 bytes.
	unsigned char out[64];
	size_t n = 0;
	mbedtls_base64_encode(out, sizeof(out), &n, (const unsigned char *)s.data(), s.size());
	return std::string((const char *)out, n);
}

/* The query parameters of an app text ("live?a=1&b=2"). */
std::map<std::string, std::string> params_of(const std::string &app)
{
	std::map<std::string, std::string> out;
	size_t q = app.find('?');
	if (q == std::string::npos)
		return out;
	std::string rest = app.substr(q + 1);
	size_t pos = 0;
	while (pos < rest.size()) {
		size_t amp = rest.find('&', pos);
		if (amp == std::string::npos)
			amp = rest.size();
		std::string p = rest.substr(pos, amp - pos);
		// Splits at the first '=' only, so base64 padding stays in the value: "response=abc=="
		// gives "response" and "abc==". A token without '=' becomes a key with an empty value, a
		// repeated key keeps its last value, and nothing is percent-decoded.
		size_t eq = p.find('=');
		out[p.substr(0, eq)] = eq == std::string::npos ? "" : p.substr(eq + 1);
		pos = amp + 1;
	}
	return out;
}

const std::string user = "alice";
const std::string pass = "s3cret-pass";

// One row per authentication scheme, holding the second rejection the server sends and the check
// for the answer that it should bring.
struct Scheme {
	const char *name;
	std::string needauth; /* the description that asks for the response */
	/* Checks the final app's parameters with independently computed hashes. */
	bool (*check)(const std::map<std::string, std::string> &p);
};

// The response is base64(md5(hash1 + opaque + challenge)), where hash1 is base64(md5(user + salt +
// password)). The challenge hashed is the eight-character one the client sends back, not the
// server's CHAL. A missing parameter makes at() throw std::out_of_range.
bool adobe_ok(const std::map<std::string, std::string> &p)
{
	std::string hash1 = base64(md5(user + "SALT" + pass));
	return p.at("authmod") == "adobe" && p.at("user") == user && p.at("opaque") == "OPQ" &&
	       p.at("challenge").size() == 8 &&
	       p.at("response") == base64(md5(hash1 + "OPQ" + p.at("challenge")));
}

// Follows the shape of HTTP digest authentication, with hex hashes joined by colons: the app name
// serves as the realm and "publish" as the method. The path hashed ends in "/_definst_" because
// the app names no instance.
bool llnw_ok(const std::map<std::string, std::string> &p)
{
	std::string ha1 = md5_hex(user + ":live:" + pass);
	std::string ha2 = md5_hex("publish:/live/_definst_");
	std::string resp =
	    md5_hex(ha1 + ":NONCE:" + p.at("nc") + ":" + p.at("cnonce") + ":auth:" + ha2);
	return p.at("authmod") == "llnw" && p.at("nonce") == "NONCE" && p.at("nc") == "00000001" &&
	       p.at("cnonce").size() == 8 && p.at("response") == resp;
}

// FailuresDoNotReconnect takes its need-auth text from schemes[0], so the adobe row has to stay
// first.
const Scheme schemes[] = {
    {"adobe",
     "[ AccessManager.Reject ] : [ authmod=adobe ] : "
     "?reason=needauth&user=alice&salt=SALT&challenge=CHAL&opaque=OPQ",
     adobe_ok},
    {"llnw",
     "[ AccessManager.Reject ] : [ authmod=llnw ] : ?reason=needauth&user=alice&nonce=NONCE",
     llnw_ok},
};

// Builds the first rejection, which names a scheme but carries no "?reason=" part. The client
// answers it by reconnecting with authmod and user added to the app.
std::string need_auth(const char *scheme)
{
	return std::string("[ AccessManager.Reject ] : [ code=403 need auth; authmod=") + scheme +
	       " ] : ";
}

// Fills connect even though the request is turned down, so the caller can look at the app and
// tcUrl that were sent. The error carries the transaction number of the connect command it
// answers.
bool reject_connect(peer::Conn &c, const std::string &description, peer::Command &connect)
{
	if (!c.accept_handshake() || !next_command(c, connect))
		return false;
	return reply(c, "_error", connect.txn,
		     peer::amf_status("error", "NetConnection.Connect.Rejected", description));
}

} // namespace

TEST(RtmpAuth, SchemesReconnectAndPublish)
{
	for (const Scheme &s : schemes) {
		SCOPED_TRACE(s.name);
		std::vector<std::string> apps, tcurls;
		bool hashes_ok = false;
		bool published = false;
		peer::ScriptServer server(
		    [&](peer::Conn &c, int index) {
			    peer::Command connect;
			    // Connection 0 gets the bare need-auth, connection 1 the needauth with the
			    // scheme's salt or nonce, and connection 2 is checked and served.
			    if (index < 2) {
				    reject_connect(c, index == 0 ? need_auth(s.name) : s.needauth,
						   connect);
				    apps.push_back(connect.object["app"]);
				    tcurls.push_back(connect.object["tcUrl"]);
				    /* The client disconnects and comes back. */
				    char b;
				    // No byte is expected here. The read holds the handler until the client hangs
				    // up or the time limit passes.
				    c.read_exact(&b, 1, 2000);
				    return;
			    }
			    if (!c.accept_handshake() || !next_command(c, connect))
				    return;
			    apps.push_back(connect.object["app"]);
			    tcurls.push_back(connect.object["tcUrl"]);
			    hashes_ok = s.check(params_of(connect.object["app"]));
			    std::vector<peer::Command> log;
			    published = serve_publish(c, connect.txn, 1, log);
		    },
		    3);
		std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live";
		Publisher pub(url, {"key"}, user, pass);
		RtmpLogCapture log;
		ASSERT_TRUE(RTMP_Connect(&pub.r, nullptr));
		// RTMP_Connect succeeds before any rejection has been read, so both reconnects happen
		// inside this call.
		EXPECT_TRUE(RTMP_OpenStream(&pub.r, 0));
		RTMP_Disconnect(&pub.r);
		// The handler fills apps, tcurls and the flags by reference, so they are examined only
		// once the server has finished.
		ASSERT_TRUE(server.wait());

		ASSERT_EQ(apps.size(), 3u);
		EXPECT_EQ(apps[0], "live");
		EXPECT_EQ(apps[1], std::string("live?authmod=") + s.name + "&user=alice");
		EXPECT_EQ(apps[2].rfind(apps[1], 0), 0u); /* the first token stays in front */
		// substr(4) drops the leading "live", leaving the "?authmod=..." part that must also be
		// appended to the tcUrl.
		EXPECT_EQ(tcurls[2], url + apps[2].substr(4));
		EXPECT_TRUE(hashes_ok);
		EXPECT_TRUE(published);
		EXPECT_EQ(pub.r.m_link.authReconnects, 2);
		// Neither the password nor the computed response may show up in any log line. The hash
		// inputs are logged with "***" in place of the password, as the last check expects.
		for (const std::string &line : log.all()) {
			EXPECT_EQ(line.find(pass), std::string::npos) << line;
			EXPECT_EQ(line.find("response=" + params_of(apps[2])["response"]),
				  std::string::npos)
			    << line;
		}
		EXPECT_TRUE(log.has(std::string(s.name) == "adobe" ? "md5(alice"
								     "SALT***) =>"
								   : "md5(alice:live:***) =>"));
	}
}

// Each case scripts one rejection per connection, so the length of its list is also the number of
// connections expected. The log text tells apart the reasons for giving up.
TEST(RtmpAuth, FailuresDoNotReconnect)
{
	struct {
		const char *what;
		std::vector<std::string> descriptions; /* one per connection the server sees */
		std::string user, pass;
		const char *log;
	} cases[] = {
	    {"second need-auth after the user name was added",
	     {need_auth("adobe"), need_auth("adobe")},
	     user,
	     pass,
	     "PublisherAuth, wrong pubUser & pubPasswd for publisher auth"},
	    {"no credentials",
	     {need_auth("adobe")},
	     "",
	     "",
	     "PublisherAuth, need to set pubUser & pubPasswd for publisher auth"},
	    {"wrong password",
	     {"[ authmod=adobe ] : ?reason=authfailed"},
	     user,
	     pass,
	     "PublisherAuth, Authentication failed: wrong password"},
	    {"llnw auth failed",
	     {"[ authmod=llnw ] : ?reason=authfail"},
	     user,
	     pass,
	     "PublisherAuth, Authentication failed"},
	    {"no such user",
	     {"[ authmod=llnw ] : ?reason=nosuchuser"},
	     user,
	     pass,
	     "PublisherAuth, Authentication failed: no such user"},
	    {"unknown reason",
	     {"[ authmod=adobe ] : ?reason=odd"},
	     user,
	     pass,
	     "PublisherAuth, Authentication failed: unknown auth mode: [ authmod=adobe ] : "
	     "?reason=odd"},
	    /* A server that keeps asking is not followed past two reconnects. */
	    {"endless need-auth",
	     {need_auth("adobe"), schemes[0].needauth, schemes[0].needauth},
	     user,
	     pass,
	     "publisher authentication gave up after 2 reconnects"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		int seen = 0;
		int expected = (int)c.descriptions.size();
		peer::ScriptServer server(
		    [&](peer::Conn &conn, int index) {
			    peer::Command connect;
			    seen++;
			    reject_connect(conn, c.descriptions[(size_t)index], connect);
			    char b;
			    conn.read_exact(&b, 1, 500);
		    },
		    expected);
		std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live";
		Publisher pub(url, {"key"}, c.user, c.pass);
		RtmpLogCapture log;
		ASSERT_TRUE(RTMP_Connect(&pub.r, nullptr));
		/* The server closes after rejecting: the stream never starts. */
		EXPECT_FALSE(RTMP_OpenStream(&pub.r, 0) && pub.r.m_bStreamActive &&
			     RTMP_IsOpen(&pub.r));
		RTMP_Disconnect(&pub.r);
		ASSERT_TRUE(server.wait());
		EXPECT_EQ(seen, expected);
		// The first connection is not a reconnect: one rejection leaves the counter at 0, and the
		// three of the endless case leave it at 2.
		EXPECT_EQ(pub.r.m_link.authReconnects, expected - 1);
		EXPECT_TRUE(log.has(c.log));
	}
}
