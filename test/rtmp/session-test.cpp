/* A publishing session against scripted servers: handshake variants, the connect command,
 * the publish sequence with two streams, and the teardown. */
#include "hex-bytes.h"
#include "session-fixture.h"
#include "rtmp-internal.h"

#include <mbedtls/md.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <string>

namespace
{

// Each test starts a scripted server on a free local port, points a Publisher at it and runs the
// client through connect, and in some cases publish and teardown. The handlers record what the
// client sent in variables of the test, which are read after server.wait() so that the server
// thread has finished with them. The digest test recomputes the signatures itself, and the last
// test checks the ciphers without a connection.
std::string url_for(int port, const std::string &scheme = "rtmp")
{
	return scheme + "://127.0.0.1:" + std::to_string(port) + "/live";
}

} // namespace

TEST(RtmpSession, PublishTwoStreams)
{
	std::vector<peer::Command> log;
	std::vector<peer::Message> publishes;
	peer::Message chunk_size;
	peer::Command connect;
	std::vector<peer::Command> teardown;
	// The handler writes to the variables above by reference. They are declared before the server,
	// so its destructor joins the thread before they go. The Publisher comes later and is
	// destroyed first, which closes the connection and lets the handler end even when an assertion
	// leaves early.
	peer::ScriptServer server([&](peer::Conn &c, int) {
		if (!c.accept_handshake())
			return;
		// The chunk size announcement has to arrive before the connect command.
		if (!c.read_message(chunk_size) || !next_command(c, connect))
			return;
		if (!serve_publish(c, connect.txn, 2, log, &publishes))
			return;
		peer::Command cmd;
		// Reading goes on until the client closes, which collects the teardown commands.
		while (next_command(c, cmd))
			teardown.push_back(cmd);
	});

	Publisher pub(url_for(server.port()), {"first.mp4", "second"});
	ASSERT_TRUE(pub.ok);
	RtmpLogCapture capture;
	ASSERT_TRUE(RTMP_Connect(&pub.r, nullptr));
	ASSERT_TRUE(RTMP_OpenStream(&pub.r, 0));
	EXPECT_EQ(pub.r.m_link.activeStreams, 0); /* counted on _result, not on onStatus */
	// The ids come from the scripted replies, which number the createStream answers from 1.
	EXPECT_EQ(pub.r.m_link.streamList[0].streamId, 1);
	EXPECT_EQ(pub.r.m_link.streamList[1].streamId, 2);
	RTMP_Disconnect(&pub.r);
	ASSERT_TRUE(server.wait());

	EXPECT_EQ(chunk_size.type, 1);
	// 0x1000 is 4096, the chunk size the Publisher sets.
	EXPECT_EQ(to_hex(chunk_size.body), "00 00 10 00");

	EXPECT_EQ(connect.name, "connect");
	EXPECT_EQ(connect.txn, 1);
	std::string tc = url_for(server.port());
	// Comparing whole maps also catches unexpected properties. The boolean added by the connect
	// hook shows as "1.000000" because decode_command turns non-string values into number text.
	std::map<std::string, std::string> want_obj = {
	    {"app", "live"},
	    {"type", "nonprivate"},
	    {"supportsGoAway", "1.000000"},
	    {"flashVer", "FMLE/3.0 (compatible; FMSc/1.0)"},
	    {"swfUrl", tc},
	    {"tcUrl", tc},
	};
	EXPECT_EQ(connect.object, want_obj);

	std::vector<std::pair<std::string, std::string>> order;
	for (const peer::Command &c : log)
		order.push_back({c.name, c.strings.empty() ? "" : c.strings[0]});
	// Commands are grouped by kind, not by stream, and a key ending in .mp4 is sent with an mp4:
	// prefix and no extension.
	std::vector<std::pair<std::string, std::string>> want = {
	    {"releaseStream", "mp4:first"}, {"releaseStream", "second"}, {"FCPublish", "mp4:first"},
	    {"FCPublish", "second"},        {"createStream", ""},        {"createStream", ""},
	    {"publish", "mp4:first"},       {"publish", "second"},
	};
	EXPECT_EQ(order, want);
	ASSERT_EQ(publishes.size(), 2u);
	EXPECT_EQ(publishes[0].msid, 1u);
	EXPECT_EQ(publishes[1].msid, 2u);
	EXPECT_EQ(publishes[0].csid, 4);
	// Three commands for each of two streams fill entries 0 to 5, so entry 6 is the first publish.
	EXPECT_EQ(log[6].strings, (std::vector<std::string>{"mp4:first", "live"}));

	// Each entry joins the name, first string and first number, so one comparison checks order and
	// arguments.
	std::vector<std::string> names;
	for (const peer::Command &c : teardown)
		names.push_back(c.name + (c.strings.empty() ? "" : " " + c.strings[0]) +
				(c.numbers.empty() ? "" : " " + std::to_string((int)c.numbers[0])));
	EXPECT_EQ(names, (std::vector<std::string>{"FCUnpublish mp4:first", "deleteStream 1",
						   "FCUnpublish second", "deleteStream 2"}));
}

/* The handshake and the commands up to publishing go without Nagle's algorithm (each small
 * message would otherwise wait for the server's delayed acknowledgement); a context that
 * keeps Nagle has it back once the stream is open, before any media. */
TEST(RtmpSession, NagleIsOffForTheExchangeAndBackOnceTheStreamIsOpen)
{
	for (const bool nagle : {true, false}) {
		SCOPED_TRACE(nagle ? "Nagle kept" : "Nagle off");
		std::vector<peer::Command> log;
		peer::ScriptServer server([&](peer::Conn &c, int) {
			peer::Message chunk_size;
			peer::Command connect, cmd;
			if (!c.accept_handshake() || !c.read_message(chunk_size) ||
			    !next_command(c, connect) || !serve_publish(c, connect.txn, 1, log))
				return;
			// The server keeps reading so that the connection stays open while the socket option
			// is checked.
			while (next_command(c, cmd))
				;
		});
		Publisher pub(url_for(server.port()), {"key"});
		ASSERT_TRUE(pub.ok);
		// The Publisher turns Nagle on, so the case's choice has to be set after it is built and
		// before connecting.
		pub.r.m_bNagle = nagle;
		const auto no_delay = [&] {
			// If getsockopt fails, -1 matches neither expected value.
			int value = -1;
			socklen_t size = sizeof(value);
			getsockopt(pub.r.m_sock.sb_socket, IPPROTO_TCP, TCP_NODELAY, &value, &size);
			return value;
		};
		ASSERT_TRUE(RTMP_Connect(&pub.r, nullptr));
		EXPECT_EQ(no_delay(), 1);
		ASSERT_TRUE(RTMP_OpenStream(&pub.r, 0));
		EXPECT_EQ(no_delay(), nagle ? 0 : 1);
		RTMP_Disconnect(&pub.r);
		ASSERT_TRUE(server.wait());
	}
}

TEST(RtmpSession, PlainHandshakeVariants)
{
	// All three cases must connect: a wrong type or an S2 that is no echo only leaves a log line.
	struct {
		const char *what;
		uint8_t type;
		bool echo;
		const char *log;
	} cases[] = {
	    {"type 3 with echo", 3, true, nullptr},
	    {"type 6 answer", 6, true,
	     "HandShake: Type mismatch: client sent 3, server answered 6"},
	    {"S2 not echoing C1", 3, false, "HandShake: client signature does not match!"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::string c1, c2, s1;
		peer::Command connect;
		peer::ScriptServer server([&](peer::Conn &conn, int) {
			if (!conn.accept_handshake(c.type, c.echo))
				return;
			c1 = conn.c1, c2 = conn.c2, s1 = conn.s1;
			// Receiving the connect command shows that the client carried on past the handshake.
			next_command(conn, connect);
		});
		Publisher pub(url_for(server.port()), {"key"});
		RtmpLogCapture log;
		EXPECT_TRUE(RTMP_Connect(&pub.r, nullptr));
		ASSERT_TRUE(server.wait());
		EXPECT_EQ(connect.name, "connect");
		// Bytes 4 to 7 of C1 are zero in the plain form; the digest form puts a version there.
		EXPECT_EQ(to_hex(c1.substr(4, 4)), "00 00 00 00");
		EXPECT_EQ(c2, s1); /* C2 echoes S1 */
		if (c.log) {
			EXPECT_TRUE(log.has(c.log));
		} else {
			EXPECT_FALSE(log.has("Type mismatch"));
			EXPECT_FALSE(log.has("does not match"));
		}
	}
}

namespace
{

/* The digest handshake's constants, written out here independently of the library. */
std::string server_key()
{
	// The text is 36 characters long, and 32 bytes follow. Digests are keyed with the text alone,
	// signatures with the whole key; the player key works the same way with 30 characters.
	return std::string("Genuine Adobe Flash Media Server 001") +
	       hex_bytes("F0EEC24A8068BEE82E00D0D1029E7E576EEC5D2D29806FAB93B8E636CFEB31AE");
}
std::string player_key()
{
	return std::string("Genuine Adobe Flash Player 001") +
	       hex_bytes("F0EEC24A8068BEE82E00D0D1029E7E576EEC5D2D29806FAB93B8E636CFEB31AE");
}

std::string hmac(const std::string &key, const std::string &data)
{
	unsigned char out[32];
	mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256),
			(const unsigned char *)key.data(), key.size(),
			(const unsigned char *)data.data(), data.size(), out);
	// The explicit length matters, as a digest may contain zero bytes.
	return std::string((const char *)out, 32);
}

int offset1(const std::string &b)
{
	// The result lies between 12 and 739, so the 32-byte digest ends before byte 772, where the
	// bytes for the second position begin.
	return ((uint8_t)b[8] + (uint8_t)b[9] + (uint8_t)b[10] + (uint8_t)b[11]) % 728 + 12;
}

int offset2(const std::string &b)
{
	// The result lies between 776 and 1503, so the digest still fits in the 1536-byte block.
	return ((uint8_t)b[772] + (uint8_t)b[773] + (uint8_t)b[774] + (uint8_t)b[775]) % 728 + 776;
}

std::string without(const std::string &b, int pos)
{
	// A digest cannot cover itself, so it is computed over the other 1504 bytes.
	return b.substr(0, (size_t)pos) + b.substr((size_t)pos + 32);
}

} // namespace

TEST(RtmpSession, DigestHandshake)
{
	// The row with the wrong signature flips a bit in S2 and is the only one where connecting must
	// fail.
	struct {
		const char *what;
		uint8_t type;
		bool second_position;
		bool bad_s2;
		bool ok;
		const char *log;
	} cases[] = {
	    {"digest at the first position", 3, false, false, true, "Genuine server signature"},
	    {"digest at the second position", 3, true, false, true,
	     "Trying different position for server digest!"},
	    {"server signature wrong", 3, false, true, false, "HandShake: Server not genuine"},
	    {"type 8: signatures through XTEA", 8, false, false, true, "Genuine server signature"},
	    {"type 9: signatures through Blowfish", 9, false, false, true,
	     "Genuine server signature"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		bool client_digest_ok = false, c2_ok = false;
		std::string version;
		peer::ScriptServer server([&](peer::Conn &conn, int) {
			std::string c0c1(1537, '\0');
			if (!conn.read_exact(&c0c1[0], c0c1.size()))
				return;
			std::string c1 = c0c1.substr(1);
			version = c1.substr(4, 4);
			// The client's digest is looked for at the first position in every case.
			int cp = offset1(c1);
			client_digest_ok = hmac(player_key().substr(0, 30), without(c1, cp)) ==
					   c1.substr((size_t)cp, 32);

			std::string s1(1536, '\0');
			for (size_t i = 0; i < s1.size(); i++)
				s1[i] = (char)(i * 13 + 5);
			s1.replace(4, 4, hex_bytes("03050101"));
			// With this pattern bytes 8 to 11 are 109, 122, 135 and 148, which sum to 514 and give
			// offset 526. The second position works out as 306 + 776 = 1082. Neither digest
			// overwrites the bytes its offset came from.
			int sp = c.second_position ? offset2(s1) : offset1(s1);
			/* A digest at the second position must not also match the first. */
			s1.replace((size_t)sp, 32,
				   hmac(server_key().substr(0, 36), without(s1, sp)));

			std::string s2(1536, '\0');
			for (size_t i = 0; i < s2.size(); i++)
				s2[i] = (char)(i * 3);
			// The signature key is derived from the client's own digest, which ties S2 to this C1.
			// The signature covers the first 1504 bytes and fills the last 32.
			std::string dkey = hmac(server_key(), c1.substr((size_t)cp, 32));
			std::string sig = hmac(dkey, s2.substr(0, 1504));
			// Types 8 and 9 also run the finished signature through a block cipher, so this step
			// must follow the HMAC.
			if (c.type != 3)
				rtmp_transform_signature((uint8_t *)&sig[0],
							 (const uint8_t *)dkey.data(), c.type);
			s2.replace(1504, 32, sig);
			if (c.bad_s2)
				s2[1510] ^= 1;
			if (!conn.write_all(std::string(1, (char)c.type) + s1 + s2))
				return;

			std::string c2(1536, '\0');
			if (!conn.read_exact(&c2[0], c2.size()))
				return;
			// The same scheme in the other direction: the player key and the server's digest give
			// the key for C2.
			std::string ckey = hmac(player_key(), s1.substr((size_t)sp, 32));
			std::string csig = hmac(ckey, c2.substr(0, 1504));
			if (c.type != 3)
				rtmp_transform_signature((uint8_t *)&csig[0],
							 (const uint8_t *)ckey.data(), c.type);
			c2_ok = csig == c2.substr(1504);
			peer::Command connect;
			next_command(conn, connect);
		});
		Publisher pub(url_for(server.port()), {"key"});
		pub.r.m_link.swfSize = 1234; /* asks for the digest form */
		RtmpLogCapture log;
		EXPECT_EQ(RTMP_Connect(&pub.r, nullptr), c.ok);
		// Closing here ends the handler's last read, so the wait below need not run into its
		// time-out.
		RTMP_Disconnect(&pub.r);
		ASSERT_TRUE(server.wait());
		EXPECT_EQ(to_hex(version), "0a 00 2d 02");
		EXPECT_TRUE(client_digest_ok);
		// This holds for the wrong signature too, so the client has to send a valid C2 even when
		// it then refuses the server.
		EXPECT_TRUE(c2_ok);
		EXPECT_TRUE(log.has(c.log));
		EXPECT_EQ(pub.r.m_link.swfVerifyResponse[0], 1);
		// 1234 is 0x04D2, and the size appears twice, as two big-endian words from byte 2 on.
		EXPECT_EQ(to_hex(std::string((char *)pub.r.m_link.swfVerifyResponse + 2, 8)),
			  "00 00 04 d2 00 00 04 d2");
	}
}

TEST(RtmpSession, EncryptedSchemeRefusedAtHandshake)
{
	// The handler waits for a byte for at most two seconds, so the refusal comes from the client
	// and not from a closed connection.
	peer::ScriptServer server([&](peer::Conn &conn, int) {
		char b;
		conn.read_exact(&b, 1, 2000);
	});
	Publisher pub(url_for(server.port(), "rtmpe"), {"key"});
	RtmpLogCapture log;
	EXPECT_FALSE(RTMP_Connect(&pub.r, nullptr));
	EXPECT_TRUE(log.has("HandShake: encrypted RTMP is not supported"));
	EXPECT_TRUE(log.has("RTMP_Connect1, handshake failed."));
	EXPECT_FALSE(RTMP_IsOpen(&pub.r));
	server.wait();
}

TEST(RtmpSession, SignatureBlockCiphers)
{
	/* Published test vectors of the two ciphers (words as the vectors write them). */
	uint32_t xtea_key[4] = {0x00010203, 0x04050607, 0x08090a0b, 0x0c0d0e0f};
	uint32_t v[2] = {0x41424344, 0x45464748};
	rtmp_xtea_encrypt(v, xtea_key);
	EXPECT_EQ(v[0], 0x497df3d0u);
	EXPECT_EQ(v[1], 0x72612cb5u);

	uint8_t bf_key[8] = {0};
	uint32_t b[2] = {0, 0};
	rtmp_blowfish_encrypt(b, bf_key, sizeof(bf_key));
	EXPECT_EQ(b[0], 0x4ef99745u);
	EXPECT_EQ(b[1], 0x6198dd78u);

	/* The signature blocks read and write little-endian words, and the key index
	 * follows every eighth byte of the digest key. */
	uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out8[8], out9[8];
	XteaSignatureBlock(block, out8, 0);
	BlowfishSignatureBlock(block, out9, 0);
	EXPECT_NE(std::string((char *)out8, 8), std::string((char *)block, 8));
	EXPECT_NE(std::string((char *)out8, 8), std::string((char *)out9, 8));
	uint8_t sig[32] = {0}, key[32] = {0};
	key[8] = 16; /* block 1 uses key 16 % 15 = 1, the others key 0 */
	rtmp_transform_signature(sig, key, 8);
	// The blocks go in identical, so two outputs match when they used the same key and differ when
	// they did not.
	EXPECT_EQ(std::string((char *)sig, 8), std::string((char *)sig + 16, 8));
	EXPECT_NE(std::string((char *)sig, 8), std::string((char *)sig + 8, 8));
}
