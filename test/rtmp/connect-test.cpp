/* Link setup from URLs, and connects over real sockets: refused ports, unresolvable hosts,
 * unusable bind addresses, address-length rules and the SOCKS4 proxy. */
#include "peer-process.h"
#include "session-fixture.h"

#include <arpa/inet.h>
#include <atomic>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// A TextRef is a pointer with a length, so the text is copied by length and not up to a
// terminator. A null pointer gives an empty string.
std::string str(const TextRef &t)
{
	return t.ptr ? std::string(t.ptr, (size_t)t.len) : "";
}

} // namespace

// Without a port in the URL the scheme picks it: 1935, 443 for the TLS forms or 80 for rtmpt. A
// trailing slash is dropped from both app and tcUrl. The protocol numbers are bits, so rtmpts is 4
// | 1 = 5, and publishing adds RTMP_FEATURE_WRITE.
TEST(RtmpConnect, ApplyUrlPortsAndTcUrl)
{
	struct {
		const char *url;
		int protocol;
		unsigned port;
		const char *app;
		const char *tcurl;
	} cases[] = {
	    {"rtmp://h/live", 0, 1935, "live", "rtmp://h/live"},
	    {"rtmp://h:1936/live/", 0, 1936, "live", "rtmp://h:1936/live"},
	    {"rtmps://h/live", 4, 443, "live", "rtmps://h/live"},
	    {"rtmpt://h/live", 1, 80, "live", "rtmpt://h/live"},
	    {"rtmpts://h/live", 5, 443, "live", "rtmpts://h/live"},
	    {"rtmp://h", 0, 1935, "", "rtmp://h"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.url);
		Publisher pub(c.url, {});
		ASSERT_TRUE(pub.ok);
		EXPECT_EQ(pub.r.m_link.protocol, c.protocol | RTMP_FEATURE_WRITE);
		EXPECT_EQ(pub.r.m_link.port, c.port);
		EXPECT_EQ(str(pub.r.m_link.app), c.app);
		EXPECT_EQ(str(pub.r.m_link.tcUrl), c.tcurl);
	}
}

// The expected errors are Winsock numbers on every platform: 10061 is connection refused, 10049
// address not available, 11001 host not found and 11004 no usable address. An unknown host may
// give either of the last two, depending on the resolver.
TEST(RtmpConnect, SocketErrors)
{
	struct {
		const char *what;
		std::string url;
		const char *bind_ip; /* IPv4 address to bind, or null */
		std::vector<int> errors;
		const char *log;
	} cases[] = {
	    {"closed port",
	     "rtmp://127.0.0.1:" + std::to_string(peer::free_port()) + "/live",
	     nullptr,
	     {10061},
	     "127.0.0.1 is offline. Try a different server (ECONNREFUSED)."},
	    {"unknown host",
	     "rtmp://no-such-host.invalid/live",
	     nullptr,
	     {11001, 11004},
	     "Could not resolve no-such-host.invalid"},
	    {"bind address not on this machine",
	     "rtmp://127.0.0.1:1/live",
	     "192.0.2.1",
	     {10049},
	     "RTMP_Connect0, failed to bind socket"},
	    {"IPv4 bind, IPv6-only host",
	     "rtmp://[::1]:1/live",
	     "127.0.0.1",
	     {11004},
	     "Could not resolve server '::1': no valid address found"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		Publisher pub(c.url, {"key"});
		ASSERT_TRUE(pub.ok);
		// The length is set together with the address. With an IPv4 bind address the IPv6-only
		// host has no candidate left, so that case fails before any socket is bound.
		if (c.bind_ip) {
			struct sockaddr_in *in = (struct sockaddr_in *)&pub.r.m_bindAddr;
			in->sin_family = AF_INET;
			inet_pton(AF_INET, c.bind_ip, &in->sin_addr);
			pub.r.m_nBindAddrLen = sizeof(struct sockaddr_in);
		}
		RtmpLogCapture log;
		EXPECT_FALSE(RTMP_Connect(&pub.r, nullptr));
		EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), pub.r.m_nLastError),
			  c.errors.end())
		    << pub.r.m_nLastError;
		EXPECT_TRUE(log.has(c.log));
		EXPECT_FALSE(RTMP_IsOpen(&pub.r));
	}
}

TEST(RtmpConnect, Socks4Proxy)
{
	struct {
		const char *what;
		std::string host;
		bool request_sent;
	} cases[] = {
	    {"IPv4 target", "127.0.0.1", true},
	    /* SOCKS4 cannot carry IPv6: nothing is sent rather than 0.0.0.0. */
	    {"IPv6-only target", "[::1]", false},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::string request;
		peer::ScriptServer proxy([&](peer::Conn &conn, int) {
			char buf[9];
			// When the client sends no request this read fails and request stays empty, which the
			// IPv6 case checks.
			if (!conn.read_exact(buf, sizeof(buf), 2000))
				return;
			request.assign(buf, sizeof(buf));
			conn.write_all(std::string("\x00\x5b\0\0\0\0\0\0", 8)); /* refused */
		});
		Publisher pub("rtmp://" + c.host + ":1940/live", {"key"});
		std::string socks = "127.0.0.1:" + std::to_string(proxy.port());
		// Points into socks without copying, so that string has to stay unchanged while the link
		// uses it.
		pub.r.m_link.socksHost = TextRef{(char *)socks.data(), (int32_t)socks.size()};
		// Applying the URL with socksHost set splits the proxy's port off into socksPort.
		ASSERT_TRUE(RTMP_ApplyUrl(&pub.r, pub.url.c_str()));
		EXPECT_EQ(pub.r.m_link.socksPort, proxy.port());
		RtmpLogCapture log;
		EXPECT_FALSE(RTMP_Connect(&pub.r, nullptr));
		EXPECT_TRUE(log.has("RTMP_Connect0, SOCKS negotiation failed."));
		RTMP_Disconnect(&pub.r);
		ASSERT_TRUE(proxy.wait());
		if (c.request_sent) {
			// Version 4, command 1 (connect), port 0x0794 = 1940, the four address bytes and an
			// empty user id. The length is given because the text contains zero bytes. The proxy's
			// reply code 0x5b is the 91 in the log.
			EXPECT_EQ(request, std::string("\x04\x01\x07\x94\x7f\x00\x00\x01\x00", 9));
			EXPECT_TRUE(log.has("SocksNegotiate, SOCKS returned error code 91"));
		} else {
			EXPECT_EQ(request, "");
		}
	}
}

TEST(RtmpConnect, ZeroTimeoutWaitsUntilTheSocketCloses)
{
	/* The stream output zeroes the link after the defaults: receives then wait without a
	 * time-out, and only the end of the connection ends the wait. */
	std::atomic<bool> connected{false};
	std::atomic<bool> release{false};
	peer::ScriptServer server([&](peer::Conn &c, int) {
		peer::Command connect;
		if (!c.accept_handshake() || !next_command(c, connect))
			return;
		connected = true;
		// Keeps the connection open without answering, so the client has nothing to read until the
		// socket is shut down.
		while (!release)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
	});
	Publisher pub("rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live", {"key"});
	pub.r.m_link.timeout = 0;
	RtmpLogCapture log;
	ASSERT_TRUE(RTMP_Connect(&pub.r, nullptr));
	// Starts out non-zero so that the zeros read back must come from the socket. A zero
	// SO_RCVTIMEO means receives wait without limit.
	struct timeval tv = {1, 1};
	socklen_t len = sizeof(tv);
	ASSERT_EQ(getsockopt(pub.r.m_sock.sb_socket, SOL_SOCKET, SO_RCVTIMEO, &tv, &len), 0);
	EXPECT_EQ(tv.tv_sec, 0);
	EXPECT_EQ(tv.tv_usec, 0);

	/* The read's failure closes the socket under the closer: it keeps its own number. */
	const int socket = pub.r.m_sock.sb_socket;
	std::thread closer([&] {
		while (!connected)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		// Shutting the socket down wakes a receive that is already blocked, and makes a later one
		// return at once, so it does not matter which thread gets there first.
		shutdown(socket, SHUT_RDWR);
	});
	EXPECT_FALSE(RTMP_OpenStream(&pub.r, 0));
	closer.join();
	// Must come before server.wait(), since the handler loops until this flag is set.
	release = true;
	EXPECT_FALSE(RTMP_IsOpen(&pub.r));
	ASSERT_TRUE(server.wait());
}
