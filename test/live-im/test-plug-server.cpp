/* The vote companion's local server with QtWebSockets and Python websockets clients: the replies, the client list, the closing of idle and refused sockets, the
 * forwarding switch, the commands, and where it listens. */
#include "unique-temp-dir.h"
#include "chat-room-manager.h"
#include "im-settings.h"
#include "im-tavi.h"
#include "im-test-fixture.h"
#include "peer-process.h"
#include "ssl-echo-server.h"

#include <QElapsedTimer>
#include <QWebSocket>

#include <gtest/gtest.h>
#include <jansson.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace
{

/* The server listens on a port that is free on this machine, not on the studio's own 11111:
 * a studio or another suite running on the machine may hold that one. */
quint16 Port()
{
	static const quint16 port = (quint16)peer::free_port();
	return port;
}

/* One companion link on the interface thread, recording what it receives. */
struct Companion {
	QWebSocket socket;
	std::vector<QString> texts;
	std::vector<QByteArray> binaries;
	bool closed = false;

	explicit Companion(quint16 port = Port(), const char *address = "127.0.0.1")
	{
		QObject::connect(&socket, &QWebSocket::textMessageReceived,
				 [this](const QString &t) { texts.push_back(t); });
		QObject::connect(&socket, &QWebSocket::binaryMessageReceived,
				 [this](const QByteArray &b) { binaries.push_back(b); });
		QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
		socket.open(QUrl(QString("ws://%1:%2").arg(address).arg(port)));
	}
	bool Connected()
	{
		return PumpUntil([this] {
			       return socket.state() == QAbstractSocket::ConnectedState || closed;
		       }) &&
		       !closed;
	}
	/* Sends text and waits for the one reply. */
	QString Ask(const QString &text)
	{
		const size_t before = texts.size();
		socket.sendTextMessage(text);
		if (!PumpUntil([&] { return texts.size() > before; }, 5000))
			return "<no reply>";
		return texts.back();
	}
	QString Auth(const std::string &token = CIMtavi::PlugToken())
	{
		return Ask(QString::fromStdString(
		    "{\"msg_id\":1,\"type\":\"Sauth\",\"data\":{\"token\":\"" + token + "\"}}"));
	}
};

/* A WebSocket client written by hand, so it can send what no library would: an Origin
 * header, frames longer than they are, binary data before "Sauth".  It runs on a thread
 * of its own with blocking I/O while the test pumps the server's events. */
struct RawExchange {
	/* Sent after the handshake, each a whole frame (see Frame). */
	std::vector<std::string> frames;
	/* Bytes of filler streamed after the frames until the server stops reading. */
	size_t stream_bytes = 0;
	std::string origin; /* empty: no Origin header */

	std::string status_line;
	size_t streamed = 0;                            /* filler bytes the kernel took */
	std::vector<std::pair<int, std::string>> received; /* opcode, payload */
	bool reset = false; /* the server reset the connection */
	std::atomic<bool> done{false};

	/* The close code of the server's close frame, or 0 without one. */
	int CloseCode() const
	{
		for (const auto &f : received)
			if (f.first == 8 && f.second.size() >= 2)
				return (unsigned char)f.second[0] << 8 | (unsigned char)f.second[1];
		return 0;
	}
	std::vector<std::string> Texts() const
	{
		std::vector<std::string> texts;
		for (const auto &f : received)
			if (f.first == 1)
				texts.push_back(f.second);
		return texts;
	}

	/* A masked client frame; length_claim > 0 states a longer payload than given. */
	static std::string Frame(int opcode, const std::string &payload, bool fin = true,
				 uint64_t length_claim = 0)
	{
		const uint64_t n = length_claim ? length_claim : payload.size();
		std::string f;
		f += (char)((fin ? 0x80 : 0) | opcode);
		if (n < 126) {
			f += (char)(0x80 | n);
		} else if (n < 65536) {
			f += (char)(0x80 | 126);
			f += (char)(n >> 8);
			f += (char)n;
		} else {
			f += (char)(0x80 | 127);
			for (int i = 7; i >= 0; --i)
				f += (char)(n >> (8 * i));
		}
		const char mask[4] = {0x11, 0x22, 0x33, 0x44};
		f.append(mask, 4);
		for (size_t i = 0; i < payload.size(); ++i)
			f += (char)(payload[i] ^ mask[i % 4]);
		return f;
	}

	void Run(quint16 port)
	{
		const int fd = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in addr{};
		addr.sin_family = AF_INET;
		addr.sin_port = htons(port);
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		timeval tv{10, 0};
		setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
		setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
		if (connect(fd, (sockaddr *)&addr, sizeof(addr)) == 0)
			Talk(fd);
		close(fd);
		done = true;
	}

      private:
	bool SendAll(int fd, const std::string &bytes)
	{
		for (size_t at = 0; at < bytes.size();) {
			const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
			if (n <= 0)
				return false;
			at += (size_t)n;
		}
		return true;
	}

	void Talk(int fd)
	{
		std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
				      "Connection: Upgrade\r\nSec-WebSocket-Key: "
				      "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
		if (!origin.empty())
			request += "Origin: " + origin + "\r\n";
		if (!SendAll(fd, request + "\r\n"))
			return;
		std::string in;
		char buf[65536];
		size_t head_end;
		while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
			const ssize_t n = recv(fd, buf, sizeof(buf), 0);
			if (n <= 0)
				break;
			in.append(buf, (size_t)n);
		}
		status_line = in.substr(0, in.find("\r\n"));
		if (head_end == std::string::npos || status_line.find(" 101 ") == std::string::npos)
			return;
		in.erase(0, head_end + 4);
		for (const std::string &f : frames)
			if (!SendAll(fd, f))
				break;
		const std::string filler(64 << 10, 'x');
		while (streamed < stream_bytes) {
			const ssize_t n = send(fd, filler.data(),
					       std::min(filler.size(), stream_bytes - streamed),
					       MSG_NOSIGNAL | MSG_DONTWAIT);
			if (n > 0) {
				streamed += (size_t)n;
				pollfd p{fd, POLLIN, 0};
				if (poll(&p, 1, 0) > 0)
					break; /* the server answered (its close frame) */
				continue;
			}
			if (n < 0 && (errno == ECONNRESET || errno == EPIPE))
				reset = true;
			if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
				/* The server stopped reading or closed: look for its close frame. */
				pollfd p{fd, POLLIN, 0};
				if (poll(&p, 1, 2000) > 0)
					break;
				continue;
			}
			break;
		}
		/* Frames until the server's close frame or the end of the connection. */
		for (;;) {
			while (in.size() >= 2) {
				const int opcode = in[0] & 0x0f;
				uint64_t n = in[1] & 0x7f;
				size_t at = 2;
				if (n == 126 && in.size() >= 4) {
					n = (unsigned char)in[2] << 8 | (unsigned char)in[3];
					at = 4;
				} else if (n == 127 && in.size() >= 10) {
					n = 0;
					for (int i = 0; i < 8; ++i)
						n = n << 8 | (unsigned char)in[2 + i];
					at = 10;
				} else if (n >= 126) {
					break;
				}
				if (in.size() < at + n)
					break;
				received.emplace_back(opcode, in.substr(at, n));
				in.erase(0, at + n);
				if (opcode == 8)
					return;
			}
			const ssize_t n = recv(fd, buf, sizeof(buf), 0);
			if (n < 0 && errno == ECONNRESET)
				reset = true;
			if (n <= 0)
				return;
			in.append(buf, (size_t)n);
		}
	}
};

/* Runs exchange against the server on Port() while pumping the server's events. */
void RunRaw(RawExchange &exchange)
{
	std::thread client([&] { exchange.Run(Port()); });
	PumpUntil([&] { return exchange.done.load(); }, 60000);
	client.join();
}

std::string SauthText(const std::string &token = CIMtavi::PlugToken())
{
	return "{\"msg_id\": 1,\"type\": \"Sauth\",\"data\": {\"token\": \"" + token + "\"}}";
}

class PlugServerTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ImSettings s;
		s.host = "127.0.0.1:9"; /* the IM side stays unconnected here */
		s.plug_auth_ms = 2000;
		s.reconnect_ms = 60000;
		s.plug_port = Port();
		SetImSettings(s);
		chatRoomManager &store = chatRoomManager::get_instance();
		store.SetTaviid("100");
		store.SetRoomId("900");
		store.SetSessionId("sess\"ion");
	}
	void TearDown() override { CIMtavi::DestroyInstance(); }

	std::unique_ptr<SslEchoServer> MakeServer()
	{
		return std::make_unique<SslEchoServer>(Port(), "100", "900", "session-1",
						       CIMtavi::PlugToken(), 2000);
	}
};

} // namespace

TEST_F(PlugServerTest, RepliesToEveryText)
{
	auto server = MakeServer();
	ASSERT_TRUE(server->IsListening());
	const QString error = QString::fromUtf8(
	    "{ \"up_msg_id\" : \"1\", \"data\" : {\"em\":\"鉴权信息错\", \"ec\" : %1}, \"type\" : "
	    "\"sauth_ret\" }");
	EXPECT_EQ(error.arg(2).toUtf8().size(), 88);
	EXPECT_EQ(SslEchoServer::ErrorReply(2), error.arg(2).toUtf8());

	Companion c;
	ASSERT_TRUE(c.Connected());
	const std::pair<const char *, QString> cases[] = {
	    {"not json", error.arg(2)},
	    {"{\"msg_id\":1}", error.arg(2)},
	    {"{\"type\":\"Sauth\"}", error.arg(3)},
	    {"{\"type\":\"Sauth\",\"data\":{}}", error.arg(4)},
	    {"{\"type\":\"Other\"}", QString()},
	    {"{\"type\":\"sauth\",\"data\":{\"token\":1}}", QString()},
	};
	for (const auto &k : cases)
		EXPECT_EQ(c.Ask(k.first), k.second) << k.first;
	EXPECT_EQ(c.Auth(),
		  QString::fromUtf8("{\"up_msg_id\": \"1\",\"data\": {\"em\": \"ok\",\"ec\": "
				    "0,\"taviid\": \"100\",\"roomid\": \"900\",\"token\": "
				    "\"session-1\"},\"type\": \"sauth_ret\"\t}"));
	EXPECT_EQ(server->ClientCount(), 1);

	/* A wrong token: "ec" 5, then the socket is closed. */
	Companion wrong;
	ASSERT_TRUE(wrong.Connected());
	EXPECT_EQ(wrong.Auth(std::string(32, 'f')), error.arg(5));
	EXPECT_TRUE(PumpUntil([&] { return wrong.closed; }));
	EXPECT_EQ(server->ClientCount(), 1);
}

TEST_F(PlugServerTest, TheClientListDecidesWhoHearsBroadcasts)
{
	auto server = MakeServer();
	Companion twice, once, idle;
	ASSERT_TRUE(twice.Connected() && once.Connected() && idle.Connected());
	twice.Auth();
	twice.Auth();
	once.Auth();
	EXPECT_EQ(server->ClientCount(), 3);
	const size_t t0 = twice.texts.size(), o0 = once.texts.size();
	server->Broadcast("first");
	ASSERT_TRUE(
	    PumpUntil([&] { return twice.texts.size() == t0 + 2 && once.texts.size() == o0 + 1; }));
	EXPECT_TRUE(idle.texts.empty());

	/* Binary messages are echoed to authenticated clients only. */
	once.socket.sendBinaryMessage(QByteArray("\x00\x01\xff", 3));
	ASSERT_TRUE(PumpUntil([&] { return once.binaries.size() == 1; }));
	EXPECT_EQ(once.binaries[0], QByteArray("\x00\x01\xff", 3));
	/* Not authenticated within the limit: closed. */
	EXPECT_TRUE(PumpUntil([&] { return idle.closed; }, 8000));
	EXPECT_TRUE(idle.binaries.empty());
	EXPECT_FALSE(once.closed);

	twice.socket.close();
	ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 1; }));
	server->Broadcast("second");
	ASSERT_TRUE(PumpUntil([&] { return once.texts.size() == o0 + 2; }));
	EXPECT_EQ(once.texts.back(), "second");
}

TEST_F(PlugServerTest, CommandsAndTheForwardingSwitch)
{
	QtDebugCapture debug;
	CIMtavi *client = CIMtavi::CreateInstance(nullptr);
	ASSERT_TRUE(client->LocalServer() && client->LocalServer()->IsListening());
	EXPECT_TRUE(
	    QtDebugCapture::Has("SSL Echo Server listening on port " + std::to_string(Port())));
	Companion c;
	ASSERT_TRUE(c.Connected());
	EXPECT_NE(c.Auth().indexOf("\"token\": \"sess\\\"ion\""), -1);

	CIMtavi::SendPlugCommandInt2("plug_add_packets", "teams", 1, "packets", 10);
	CIMtavi::SendPlugCommandInt2("plug_sub_packets", "teams", 2, "packets", 3);
	CIMtavi::SendPlugCommandInt("plug_note_color", "plug_note_color", 16777215);
	CIMtavi::SendPlugCommandInt("plug_timer_start", "max_time", 100);
	CIMtavi::SendPlugCommand("plug_clear");
	CIMtavi::SendPlugCommand("plug_timer_stop");
	CIMtavi::SendPlugCommand("plug_stop");
	const std::vector<QString> golden = {
	    "{\"Message.Control.data\":{\"teams\":1,\"packets\":10},\"type\":\"plug_add_packets\"}",
	    "{\"Message.Control.data\":{\"teams\":2,\"packets\":3},\"type\":\"plug_sub_packets\"}",
	    "{\"Message.Control.data\":{\"plug_note_color\":16777215},\"type\":\"plug_note_"
	    "color\"}",
	    "{\"Message.Control.data\":{\"max_time\":100},\"type\":\"plug_timer_start\"}",
	    "{\"Message.Control.data\":{},\"type\":\"plug_clear\"}",
	    "{\"Message.Control.data\":{},\"type\":\"plug_timer_stop\"}",
	    "{\"Message.Control.data\":{},\"type\":\"plug_stop\"}",
	};
	ASSERT_TRUE(PumpUntil([&] { return c.texts.size() == 1 + golden.size(); }));
	EXPECT_EQ(std::vector<QString>(c.texts.begin() + 1, c.texts.end()), golden);
	EXPECT_TRUE(QtDebugCapture::Has(
	    "splicing json {\"Message.Control.data\":{},\"type\":\"plug_stop\"}"));

	client->onTextMessageReceived("room text 1");
	ASSERT_TRUE(PumpUntil([&] { return c.texts.size() == 9; }));
	EXPECT_EQ(c.texts.back(), "room text 1");
	EXPECT_EQ(CIMtavi::SetPlugPaused(true), client);
	EXPECT_TRUE(QtDebugCapture::Has("tavi plug pause: false"));
	client->onTextMessageReceived("room text 2");
	CIMtavi::SendPlugCommand("plug_clear");
	ASSERT_TRUE(PumpUntil([&] { return c.texts.size() == 10; }));
	PumpFor(100);
	EXPECT_EQ(c.texts.size(), 10u);
	EXPECT_EQ(c.texts.back(), golden[4]);
	CIMtavi::SetPlugPaused(false);
	client->onTextMessageReceived("room text 3");
	ASSERT_TRUE(PumpUntil([&] { return c.texts.size() == 11; }));
	EXPECT_EQ(c.texts.back(), "room text 3");

	/* Close deletes the server: the companion's link ends, commands reach nobody. */
	CIMtavi::CloseInstance();
	EXPECT_EQ(client->LocalServer(), nullptr);
	EXPECT_TRUE(PumpUntil([&] { return c.closed; }));
	CIMtavi::SendPlugCommand("plug_stop");
}

TEST_F(PlugServerTest, ListensOnLoopbackOnlyAndGivesWayToATakenPort)
{
	{
		auto server = MakeServer();
		ASSERT_TRUE(server->IsListening());
		EXPECT_EQ(server->TakenPort(), 0);
		Companion other(Port(), "127.0.0.2");
		EXPECT_FALSE(other.Connected()) << "127.0.0.2 must not reach it";
	}

	const int fd = socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(fd, 0);
	const int one = 1;
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
	ASSERT_EQ(peer::listen_loopback(fd, Port()), Port());
	QtDebugCapture debug;
	CIMtavi *client = CIMtavi::CreateInstance(nullptr);
	ASSERT_TRUE(client->LocalServer());
	EXPECT_FALSE(client->LocalServer()->IsListening());
	CIMtavi::SendPlugCommand("plug_stop");
	EXPECT_FALSE(QtDebugCapture::Has("SSL Echo Server listening"));
	/* Logged, and the companion that would hand its token to the port's holder is not
	 * started. */
	EXPECT_TRUE(QtDebugCapture::Has("Local WebSocket server cannot listen on port " +
					std::to_string(Port())));
	EXPECT_FALSE(CIMtavi::PlugServerListening());
	/* The host is told the real cause: this port, held by another program. */
	EXPECT_EQ(client->LocalServer()->TakenPort(), Port());
	EXPECT_EQ(CIMtavi::PlugPortTaken(), Port());
	close(fd);
}

TEST_F(PlugServerTest, APythonCompanionAuthenticatesAndHearsBroadcasts)
{
	auto server = MakeServer();
	const std::string out = unique_temp_dir() + "/plug-client.out";
	std::remove(out.c_str()); /* the runner appends */
	setenv("TAVI_PLUG_TOKEN", CIMtavi::PlugToken().c_str(), 1);
	peer::Process python;
	/* Debian's interpreter, where python3-websockets is installed. */
	ASSERT_TRUE(python.start(
	    {"/usr/bin/python3", TAVI_IM_TEST_DIR "/plug-client.py", std::to_string(Port()), "3"},
	    out));
	unsetenv("TAVI_PLUG_TOKEN");
	const auto output = [&out] {
		std::ifstream in(out);
		return std::string(std::istreambuf_iterator<char>(in), {});
	};
	ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 1; }, 15000)) << output();
	const QString texts[] = {"{\"type\":\"group\"}", QString::fromUtf8("中文 text\t"),
				 "{\"Message.Control.data\":{},\"type\":\"plug_stop\"}"};
	for (const QString &t : texts)
		server->Broadcast(t);
	ASSERT_TRUE(PumpUntil([&] { return !python.running(); }, 15000));
	EXPECT_EQ(python.exit_status(), 0);
	std::ifstream in(out);
	std::vector<std::string> lines;
	for (std::string line; std::getline(in, line);) {
		json_t *s = json_loads(line.c_str(), JSON_DECODE_ANY, nullptr);
		lines.push_back(json_string_value(s) ? json_string_value(s) : "<not a text>");
		json_decref(s);
	}
	ASSERT_EQ(lines.size(), 5u);
	EXPECT_EQ(QByteArray::fromStdString(lines[0]), SslEchoServer::ErrorReply(5));
	EXPECT_EQ(lines[1].rfind("{\"up_msg_id\": \"1\",\"data\": {\"em\": \"ok\",\"ec\": 0,", 0),
		  0u);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(QString::fromStdString(lines[(size_t)i + 2]), texts[i]);
}

TEST_F(PlugServerTest, RawClientsMeetTheLimitsBeforeAndAfterSauth)
{
	auto server = MakeServer();
	ASSERT_TRUE(server->IsListening());
	const std::string sauth = SauthText();
	const std::string ok_start = "{\"up_msg_id\": \"1\",\"data\": {\"em\": \"ok\"";
	using F = RawExchange;
	struct Case {
		const char *what;
		std::vector<std::string> frames;
		size_t stream_bytes;
		int close_code;                 /* the server's close code, 0: none */
		std::vector<std::string> texts; /* replies, "ok" for the accepted one */
		size_t max_streamed;            /* filler the server may have taken */
		int echoed;                     /* binary frames sent back */
		/* A server that closes with filler unread makes its kernel reset the connection,
		 * which may drop its close frame still queued: a reset then stands for it. */
		bool reset_may_replace_close = false;
	};
	const std::string under_ceiling(kAuthenticatedMaxMessage - 4096, 'a');
	const Case cases[] = {
	    {"a 100 MB text frame before Sauth is refused at its header",
	     {F::Frame(1, "", true, 100u << 20)}, 100u << 20, 1009, {}, 16u << 20, 0, true},
	    {"a 5 KB text before Sauth", {F::Frame(1, std::string(5000, 'a'))}, 0, 1009, {}, 0, 0},
	    {"a 5 KB text in small pieces before Sauth",
	     {F::Frame(1, std::string(2000, 'a'), false), F::Frame(0, std::string(2000, 'a'), false),
	      F::Frame(0, std::string(2000, 'a'))},
	     0, 1009, {}, 0, 0},
	    {"binary before Sauth: closed, nothing echoed",
	     {F::Frame(2, std::string("\x01\x02\x03", 3))}, 0, 1008, {}, 0, 0},
	    {"Sauth, then binary: echoed",
	     {F::Frame(1, sauth), F::Frame(2, "echo me"), F::Frame(8, std::string("\x03\xe8", 2))},
	     0, 1000, {"ok"}, 0, 1},
	    {"Sauth, then a text near the ceiling: answered",
	     {F::Frame(1, sauth), F::Frame(1, under_ceiling), F::Frame(8, std::string("\x03\xe8", 2))},
	     0, 1000, {"ok", SslEchoServer::ErrorReply(2).toStdString()}, 0, 0},
	    {"Sauth, then a 100 MB text frame: refused at its header",
	     {F::Frame(1, sauth), F::Frame(1, "", true, 100u << 20)}, 100u << 20, 1009, {"ok"},
	     16u << 20, 0, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		RawExchange x;
		x.frames = c.frames;
		x.stream_bytes = c.stream_bytes;
		RunRaw(x);
		EXPECT_NE(x.status_line.find(" 101 "), std::string::npos) << x.status_line;
		if (!(c.reset_may_replace_close && x.reset && x.CloseCode() == 0)) {
			EXPECT_EQ(x.CloseCode(), c.close_code);
		}
		std::vector<std::string> texts = x.Texts();
		for (std::string &t : texts)
			if (t.rfind(ok_start, 0) == 0)
				t = "ok";
		EXPECT_EQ(texts, c.texts);
		EXPECT_LE(x.streamed, c.max_streamed);
		int binaries = 0;
		for (const auto &f : x.received)
			binaries += f.first == 2;
		EXPECT_EQ(binaries, c.echoed);
		EXPECT_TRUE(PumpUntil([&] { return server->ClientCount() == 0; }));
	}
}

TEST_F(PlugServerTest, AHandshakeWithAnOriginIsRefused)
{
	auto server = MakeServer();
	ASSERT_TRUE(server->IsListening());
	for (const char *origin : {"http://example.com", "null", "file://"}) {
		RawExchange x;
		x.origin = origin;
		x.frames = {RawExchange::Frame(1, SauthText())};
		RunRaw(x);
		EXPECT_EQ(x.status_line.rfind("HTTP/1.1 403", 0), 0u) << origin << ": " << x.status_line;
		EXPECT_TRUE(x.received.empty()) << origin;
	}
	EXPECT_EQ(server->ClientCount(), 0);
	/* Without one (as the companion connects) the same handshake is taken. */
	RawExchange plain;
	plain.frames = {RawExchange::Frame(1, SauthText()),
			RawExchange::Frame(8, std::string("\x03\xe8", 2))};
	RunRaw(plain);
	EXPECT_NE(plain.status_line.find(" 101 "), std::string::npos) << plain.status_line;
	ASSERT_FALSE(plain.Texts().empty());
	EXPECT_EQ(plain.Texts()[0].rfind("{\"up_msg_id\": \"1\",\"data\": {\"em\": \"ok\"", 0), 0u);
}

namespace
{

/* Connections that start a handshake and never finish it: each sends the request one byte
 * at a time, a byte a second, from a thread of its own, until the server closes them or
 * the test ends. */
class SlowHandshakes
{
      public:
	SlowHandshakes(quint16 port, int count) : thread([this, port, count] { Run(port, count); })
	{
	}
	~SlowHandshakes()
	{
		stop = true;
		thread.join();
	}

	std::atomic<int> opened{0};
	std::atomic<int> closed{0};

      private:
	void Run(quint16 port, int count)
	{
		const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
		std::vector<int> fds;
		sockaddr_in addr{};
		addr.sin_family = AF_INET;
		addr.sin_port = htons(port);
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		/* All at once, as a burst of connections arrives. */
		for (int i = 0; i < count && !stop; i++) {
			const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
			if (fd < 0)
				break;
			connect(fd, (sockaddr *)&addr, sizeof(addr));
			fds.push_back(fd);
		}
		for (int fd : fds) {
			pollfd p{fd, POLLOUT, 0};
			if (poll(&p, 1, 5000) > 0 &&
			    send(fd, request.data(), 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
				opened++;
		}
		std::vector<bool> gone(fds.size(), false);
		for (size_t sent = 1; !stop && sent < request.size(); sent++) {
			for (int slice = 0; slice < 10 && !stop; slice++)
				std::this_thread::sleep_for(std::chrono::milliseconds(100));
			for (size_t i = 0; i < fds.size(); i++) {
				if (gone[i])
					continue;
				char byte;
				const bool ended = recv(fds[i], &byte, 1, MSG_DONTWAIT) == 0 ||
						   send(fds[i], request.data() + sent, 1,
							MSG_NOSIGNAL | MSG_DONTWAIT) < 0;
				if (ended) {
					gone[i] = true;
					closed++;
				}
			}
		}
		for (int fd : fds)
			close(fd);
	}

	std::atomic<bool> stop{false};
	std::thread thread;
};

/* From the companion's open to the server's answer to its "Sauth", in milliseconds, or -1
 * when it did not get through. */
qint64 CompanionConnectMs()
{
	QElapsedTimer timer;
	timer.start();
	Companion c;
	if (!c.Connected() || c.Auth().contains("<no reply>"))
		return -1;
	return timer.elapsed();
}

} // namespace

TEST_F(PlugServerTest, HalfOpenHandshakesAreBoundedAndClosedAndACompanionGetsThrough)
{
	auto server = MakeServer();
	ASSERT_TRUE(server->IsListening());
	const qint64 idle = CompanionConnectMs();
	ASSERT_GE(idle, 0);

	constexpr int kSlow = 1000;
	SlowHandshakes slow(Port(), kSlow);
	/* A companion that arrives amid the burst gets through as well.  It sends its
	 * handshake at once from a thread of its own, as the companion's own process does,
	 * whatever the server's thread is busy with. */
	RawExchange amid;
	amid.frames = {RawExchange::Frame(1, SauthText()),
		       RawExchange::Frame(8, std::string("\x03\xe8", 2))};
	RunRaw(amid);
	EXPECT_NE(amid.status_line.find(" 101 "), std::string::npos)
	    << "a companion was refused amid the burst: " << amid.status_line;
	ASSERT_FALSE(amid.Texts().empty()) << "a companion amid the burst had no answer";
	EXPECT_EQ(amid.Texts()[0].rfind("{\"up_msg_id\": \"1\",\"data\": {\"em\": \"ok\"", 0), 0u);
	ASSERT_TRUE(PumpUntil([&] { return slow.opened == kSlow; }, 20000)) << slow.opened;

	/* Only a bounded number of them is kept in its handshake, well before their
	 * deadline... */
	EXPECT_TRUE(
	    PumpUntil([&] { return slow.closed >= kSlow - kMaxHandshakes; }, kHandshakeMs - 1000))
	    << slow.closed;
	/* ...so a companion beside them connects as fast as alone, well under a second... */
	const qint64 beside = CompanionConnectMs();
	ASSERT_GE(beside, 0) << "the companion did not get through";
	EXPECT_LT(beside, 500 + 5 * idle) << "idle " << idle << " ms";
	/* ...and none is kept past the handshake's deadline. */
	EXPECT_TRUE(PumpUntil([&] { return slow.closed == kSlow; }, kHandshakeMs + 4000))
	    << slow.closed;
}
