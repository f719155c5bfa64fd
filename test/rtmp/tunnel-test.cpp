/* RTMPT against a scripted HTTP server: request lines and headers, the client id, the
 * polling byte, and which responses are accepted. */
#include "session-fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

struct Request {
	std::string line;
	std::string headers;
	std::string body;
};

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
	size_t len = cl == std::string::npos ? 0 : (size_t)atoi(head.c_str() + cl + 16);
	req.body.assign(len, '\0');
	return len == 0 || c.read_exact(&req.body[0], len, timeout_ms);
}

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
		c.write_all(response("abc\n"));
		if (!read_request(c, req)) /* C0 + C1 */
			return;
		requests.push_back(req);
		s1.assign(1536, '\0');
		for (size_t i = 0; i < s1.size(); i++)
			s1[i] = (char)(i * 11);
		std::string c1 = req.body.substr(1);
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
	ASSERT_TRUE(server.wait());

	std::vector<std::string> lines;
	for (const Request &r : requests)
		lines.push_back(r.line);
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
	EXPECT_EQ(requests[1].body.size(), 1537u);
	EXPECT_EQ(requests[2].body, s1);               /* C2 echoes S1 */
	EXPECT_EQ((uint8_t)requests[3].body[0], 0x02); /* Set Chunk Size on chunk stream 2 */
	EXPECT_NE(requests[4].body.find("connect"), std::string::npos);
}

TEST(RtmpTunnel, OpenResponseValidation)
{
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
			if (read_request(conn, req, 1000))
				next_line = req.line;
		});
		Publisher pub("rtmpt://127.0.0.1:" + std::to_string(server.port()) + "/live",
			      {"key"});
		pub.r.m_link.timeout = 1;
		RtmpLogCapture log;
		EXPECT_FALSE(RTMP_Connect(&pub.r, nullptr)); /* the server never answers C0+C1 */
		RTMP_Disconnect(&pub.r);
		ASSERT_TRUE(server.wait());
		EXPECT_EQ(log.has("RTMP_Connect1, Could not connect for handshake"), !c.ok);
		EXPECT_EQ(next_line, c.ok ? "POST /send/abc/0 HTTP/1.1" : "");
	}
}
