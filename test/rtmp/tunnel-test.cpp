/* RTMPT against a scripted HTTP server: request lines and headers, the client id, the
 * polling byte, and which responses are accepted. */
#include "media-fixture.h"
#include "nginx-rtmp.h"
#include "session-fixture.h"
#include "tls-peer.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Drives the client's HTTP tunnel in two ways. Scripted servers read each request with
// read_request and answer with hand-made responses, which gives exact control over ids, lengths
// and timing; the later tests put a real relay in front of nginx, the last one with stunnel before
// it. Scripts record what they saw in variables of the test, and the test looks at them only after
// server.wait() has returned. Servers start before the clients, since each URL needs a port that
// is already known.
struct Request {
	std::string line;
	std::string headers;
	std::string body;
};

// Reads the head one byte at a time, so nothing of the body or of the next request is taken with
// it, then reads exactly the announced body. Returns false when a read fails or the head grows
// past 4096 bytes without its blank line.
bool read_request(peer::Conn &c, Request &req, int timeout_ms = 5000)
{
	std::string head;
	char ch;
	while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
		if (!c.read_exact(&ch, 1, timeout_ms) || head.size() > 4096)
			return false;
		head += ch;
	}
	req.line = head.substr(0, head.find("\r\n"));
	req.headers = head;
	size_t cl = head.find("Content-length: ");
	// "Content-length: " is 16 characters long, so the number starts at cl + 16. The search is
	// case-sensitive, and a head without that exact spelling counts as having no body.
	size_t len = cl == std::string::npos ? 0 : (size_t)atoi(head.c_str() + cl + 16);
	req.body.assign(len, '\0');
	return len == 0 || c.read_exact(&req.body[0], len, timeout_ms);
}

// The length header's name is a parameter so that a test can vary its case.
std::string response(const std::string &body, const std::string &length_name = "Content-Length")
{
	return "HTTP/1.1 200 OK\r\n" + length_name + ": " + std::to_string(body.size()) +
	       "\r\nContent-Type: application/x-fcs\r\n\r\n" + body;
}

} // namespace

TEST(RtmpTunnel, HandshakeAndConnectThroughRequests)
{
	std::vector<Request> requests;
	std::string s1;
	peer::ScriptServer server([&](peer::Conn &c, int) {
		Request req;
		if (!read_request(c, req))
			return;
		requests.push_back(req);
		// The body of the first answer is the client id. The test expects it stored as "/abc",
		// with a slash in front and without the newline.
		c.write_all(response("abc\n"));
		if (!read_request(c, req)) /* C0 + C1 */
			return;
		requests.push_back(req);
		// The bytes run 0, 11, 22 and so on modulo 256, so a C2 that is zeroed or shifted by a few
		// bytes does not equal S1.
		s1.assign(1536, '\0');
		for (size_t i = 0; i < s1.size(); i++)
			s1[i] = (char)(i * 11);
		// Dropping the C0 byte leaves the 1536 bytes of C1, which are sent back as S2.
		std::string c1 = req.body.substr(1);
		// The leading 0x05 is the polling byte, checked below through m_nTunnelPoll, and not part
		// of the RTMP stream. The handshake proper starts with 0x03 (S0), then S1 and S2, for a
		// body of 1 + 1 + 1536 + 1536 = 3074 bytes.
		c.write_all(response(std::string(1, '\x05') + "\x03" + s1 + c1, "content-LENGTH"));
		/* C2, the chunk size, connect, and the close at the end. */
		while (read_request(c, req, 2000)) {
			requests.push_back(req);
			c.write_all(response(std::string(1, '\0')));
		}
	});
	Publisher pub("rtmpt://127.0.0.1:" + std::to_string(server.port()) + "/live", {"key"});
	RtmpLogCapture log;
	ASSERT_TRUE(RTMP_Connect(&pub.r, nullptr));
	EXPECT_EQ(std::string(pub.r.m_tunnelId.ptr, (size_t)pub.r.m_tunnelId.len), "/abc");
	EXPECT_EQ(pub.r.m_nTunnelPoll, 5);
	RTMP_Disconnect(&pub.r);
	// The script fills requests and s1 while the client runs, so the checks on them have to come
	// after this wait.
	ASSERT_TRUE(server.wait());

	std::vector<std::string> lines;
	for (const Request &r : requests)
		lines.push_back(r.line);
	// The number at the end starts at 0 with the first send and grows by one per request; the
	// close takes the next number in the same sequence.
	std::vector<std::string> want = {
	    "POST /open/1 HTTP/1.1",     "POST /send/abc/0 HTTP/1.1", "POST /send/abc/1 HTTP/1.1",
	    "POST /send/abc/2 HTTP/1.1", "POST /send/abc/3 HTTP/1.1", "POST /close/abc/4 HTTP/1.1",
	};
	EXPECT_EQ(lines, want);
	ASSERT_EQ(requests.size(), want.size());
	std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
	EXPECT_NE(requests[0].headers.find(host), std::string::npos);
	EXPECT_NE(requests[0].headers.find("Content-type: application/x-fcs\r\n"),
		  std::string::npos);
	EXPECT_EQ(requests[0].body, std::string(1, '\0'));
	// C0 is 1 byte and C1 is 1536, and both must arrive in a single request.
	EXPECT_EQ(requests[1].body.size(), 1537u);
	EXPECT_EQ(requests[2].body, s1);               /* C2 echoes S1 */
	EXPECT_EQ((uint8_t)requests[3].body[0], 0x02); /* Set Chunk Size on chunk stream 2 */
	EXPECT_NE(requests[4].body.find("connect"), std::string::npos);
}

TEST(RtmpTunnel, OwedResponsesAreCollectedAtClose)
{
	/* Hundreds of answered requests pile up unread while publishing; the close must
	 * read them all (across many buffer fills) so the connection ends cleanly. */
	const std::string pad(150, 'p');
	int answered = 0;
	bool saw_close = false;
	// Starts at 1 so that the final check fails if the script never gets as far as recv.
	ssize_t last_read = 1;
	peer::ScriptServer server([&](peer::Conn &c, int) {
		Request req;
		if (!read_request(c, req))
			return;
		c.write_all(response("abc\n"));
		if (!read_request(c, req))
			return;
		std::string s1(1536, '\x01');
		c.write_all(response(std::string(1, '\0') + "\x03" + s1 + req.body.substr(1)));
		/* Every answer goes out at once when the close arrives, so the client's reads
		 * fill its whole buffer and responses straddle its end. */
		std::string answers;
		// Requests are only counted here and their answers stored; nothing is sent until the close
		// request comes in.
		while (read_request(c, req, 2000)) {
			answers += "HTTP/1.1 200 OK\r\nX-Pad: " + pad +
				   "\r\nContent-Length: 1\r\n\r\n" + std::string(1, '\0');
			answered++;
			if (req.line.rfind("POST /close/", 0) == 0) {
				saw_close = true;
				c.write_all(answers);
				char b;
				// recv returns 0 when the peer closed in an orderly way and -1 when the connection
				// was reset. Closing a socket that still holds unread data resets it, so 0 shows
				// that the client had read the answers.
				last_read = recv(c.fd(), &b, 1, 0);
				break;
			}
		}
	});
	Publisher pub("rtmpt://127.0.0.1:" + std::to_string(server.port()) + "/live", {"key"});
	RtmpLogCapture log;
	ASSERT_TRUE(RTMP_Connect(&pub.r, nullptr));
	for (int i = 0; i < 300; i++)
		ASSERT_TRUE(RTMP_SendControl(&pub.r, 6, (uint32_t)i, 0));
	RTMP_Disconnect(&pub.r);
	ASSERT_TRUE(server.wait());
	EXPECT_TRUE(saw_close);
	// The two handshake requests are read before the loop and not counted; the rest of the
	// connect, the control messages and the close are.
	EXPECT_GT(answered, 300);
	EXPECT_EQ(last_read, 0) << "the client reset the connection with answers unread";
	EXPECT_FALSE(log.has("remote host closed connection"));
}

TEST(RtmpTunnel, OpenResponseValidation)
{
	// ok tells whether the client should accept the answer to its open request. RTMP_Connect fails
	// in every case, so the test tells the two outcomes apart by the log line and by whether a
	// send request follows. A lenient number parser would read "4x" as 4, and the longest length
	// does not fit in 64 bits.
	struct {
		const char *what;
		std::string response;
		bool ok;
	} cases[] = {
	    {"plain", response("abc\n"), true},
	    {"length name in any case", response("abc\n", "content-LENGTH"), true},
	    {"length zero", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false},
	    {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nabc\n", false},
	    {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\nabc\n", false},
	    {"length beyond the receive buffer",
	     "HTTP/1.1 200 OK\r\nContent-Length: 16385\r\n\r\nabc\n", false},
	    {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc\n",
	     false},
	    {"length with trailing junk", "HTTP/1.1 200 OK\r\nContent-Length: 4x\r\n\r\nabc\n",
	     false},
	    {"no length", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nabc\n", false},
	    {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nabc\n", false},
	    {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nabc\n", false},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::string next_line;
		peer::ScriptServer server([&](peer::Conn &conn, int) {
			Request req;
			if (!read_request(conn, req))
				return;
			conn.write_all(c.response);
			// Only a client that took the id goes on to send C0 and C1. For a refused answer this
			// read fails and next_line stays empty.
			if (read_request(conn, req, 1000))
				next_line = req.line;
		});
		Publisher pub("rtmpt://127.0.0.1:" + std::to_string(server.port()) + "/live",
			      {"key"});
		// Keeps the accepted cases short, as they end only when the wait for the handshake answer
		// runs out.
		pub.r.m_link.timeout = 1;
		RtmpLogCapture log;
		EXPECT_FALSE(RTMP_Connect(&pub.r, nullptr)); /* the server never answers C0+C1 */
		RTMP_Disconnect(&pub.r);
		ASSERT_TRUE(server.wait());
		EXPECT_EQ(log.has("RTMP_Connect1, Could not connect for handshake"), !c.ok);
		EXPECT_EQ(next_line, c.ok ? "POST /send/abc/0 HTTP/1.1" : "");
	}
}

namespace
{

/* tools/rtmpt-relay in front of a plain RTMP server, for the duration of a test. */
class Relay
{
      public:
	~Relay() { stop(); }
	// Starts the relay with the backend's port and the path of a file, then polls that file for
	// the port the relay listens on. It tries 500 times with 10 ms pauses, so it gives up after
	// about 5 seconds.
	bool start(int backend_port)
	{
		char tmpl[] = "/tmp/tavi-rtmpt-relay-XXXXXX";
		if (!mkdtemp(tmpl))
			return false;
		dir_ = tmpl;
		std::string port_file = dir_ + "/port";
		std::vector<std::string> args = {RTMPT_RELAY_PATH, std::to_string(backend_port),
						 port_file};
		if (!process_.start(args))
			return false;
		for (int i = 0; i < 500 && port_ == 0; i++) {
			std::string text = media::read_file(port_file);
			// atoi gives 0 for text without a number, which keeps the loop going until the port
			// has been written.
			port_ = atoi(text.c_str());
			if (!port_)
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return port_ != 0;
	}
	void stop()
	{
		// The process goes first, so it cannot write into the folder while that is being removed;
		// rmdir works only on an empty folder. Clearing dir_ lets the destructor call this again
		// after an explicit stop.
		process_.stop();
		if (!dir_.empty()) {
			unlink((dir_ + "/port").c_str());
			rmdir(dir_.c_str());
			dir_.clear();
		}
	}
	int port() const { return port_; }

      private:
	peer::Process process_;
	int port_ = 0;
	std::string dir_;
};

// Lays a tag out as in an FLV file: type, 24-bit body size, timestamp, three zero bytes of stream
// id, the body, then the 32-bit size of the whole tag. For a 300-byte body the size is 00 01 2C
// and the trailer is 311, or 00 00 01 37.
std::string tag_bytes(const media::FlvTag &t)
{
	std::string out(1, (char)t.type);
	uint32_t n = (uint32_t)t.body.size();
	out += (char)(n >> 16), out += (char)(n >> 8), out += (char)n;
	// The low 24 bits of the timestamp come first and the top 8 bits last: 0x01020304 is written
	// as 02 03 04 01.
	out += (char)(t.timestamp >> 16), out += (char)(t.timestamp >> 8);
	out += (char)t.timestamp, out += (char)(t.timestamp >> 24);
	out += std::string(3, '\0') + t.body;
	uint32_t prev = n + 11;
	out += (char)(prev >> 24), out += (char)(prev >> 16), out += (char)(prev >> 8);
	out += (char)prev;
	return out;
}

} // namespace

TEST(RtmpTunnel, PublishToNginxThroughRelay)
{
	std::string flv = media::make_flv("tunnel.flv", 4, "320x240");
	ASSERT_FALSE(flv.empty());
	std::vector<media::FlvTag> tags = media::read_flv_tags(flv);
	NginxRtmp nginx;
	ASSERT_TRUE(nginx.start());
	Relay relay;
	ASSERT_TRUE(relay.start(nginx.port()));
	{
		Publisher pub("rtmpt://127.0.0.1:" + std::to_string(relay.port()) + "/live",
			      {"tunnelled"});
		RtmpLogCapture log(RTMP_LOG_WARNING);
		ASSERT_TRUE(RTMP_Connect(&pub.r, nullptr));
		ASSERT_TRUE(RTMP_OpenStream(&pub.r, 0));
		for (const media::FlvTag &t : tags) {
			std::string bytes = tag_bytes(t);
			ASSERT_EQ(RTMP_Write(&pub.r, bytes.data(), (int)bytes.size(), 0),
				  (int)bytes.size());
		}
		RTMP_Disconnect(&pub.r);
	}
	// The recording is compared below, so the session has to end before nginx is stopped.
	EXPECT_TRUE(nginx.wait_sessions_ended(1)) << nginx.error_log();
	nginx.stop();
	EXPECT_EQ(media::probe_frames(nginx.recording("tunnelled")), media::probe_frames(flv));
}

TEST(RtmpTunnel, TunnelInsideTls)
{
	std::string pki = tls::make_test_pki(media::dir());
	ASSERT_FALSE(pki.empty());
	NginxRtmp nginx;
	ASSERT_TRUE(nginx.start());
	Relay relay;
	// The chain is built from the back: the relay needs the port of nginx, and stunnel needs the
	// port of the relay.
	ASSERT_TRUE(relay.start(nginx.port()));
	tls::Stunnel stunnel;
	ASSERT_TRUE(stunnel.start(pki, relay.port()));

	RTMP_TLS_SetCABundle((pki + "/ca.pem").c_str());
	Publisher pub("rtmpts://localhost:" + std::to_string(stunnel.port()) + "/live",
		      {"tls-tunnelled"});
	// The context took the bundle when the publisher was created, so the global setting can be
	// cleared before connecting.
	RTMP_TLS_SetCABundle(nullptr);
	RtmpLogCapture log(RTMP_LOG_WARNING);
	ASSERT_TRUE(RTMP_Connect(&pub.r, nullptr)) << pub.r.m_nLastError;
	EXPECT_NE(pub.r.m_sock.sb_tls, nullptr);
	// The id comes from the relay's answer and is not known here, so only the slash in front of it
	// is checked.
	EXPECT_EQ(pub.r.m_tunnelId.ptr[0], '/');
	EXPECT_TRUE(RTMP_OpenStream(&pub.r, 0));
	RTMP_Disconnect(&pub.r);
	EXPECT_TRUE(nginx.wait_for_log("publish: name='tls-tunnelled'"));
}
