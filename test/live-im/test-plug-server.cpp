/* The vote companion's local server on port 11111 with QtWebSockets and Python websockets
 * clients: the replies, the client list, the closing of idle and refused sockets, the
 * forwarding switch, the commands, and where it listens. */
#include "chat-room-manager.h"
#include "im-settings.h"
#include "im-tavi.h"
#include "im-test-fixture.h"
#include "log-capture.h"
#include "peer-process.h"
#include "ssl-echo-server.h"

#include <QWebSocket>

#include <gtest/gtest.h>
#include <jansson.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace
{

constexpr quint16 kPort = 11111;

/* One companion link on the interface thread, recording what it receives. */
struct Companion {
	QWebSocket socket;
	std::vector<QString> texts;
	std::vector<QByteArray> binaries;
	bool closed = false;

	explicit Companion(quint16 port = kPort, const char *address = "127.0.0.1")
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

class PlugServerTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ImSettings s;
		s.host = "127.0.0.1:9"; /* the IM side stays unconnected here */
		s.plug_auth_ms = 2000;
		s.reconnect_ms = 60000;
		SetImSettings(s);
		chatRoomManager &store = chatRoomManager::get_instance();
		store.SetTaviid("100");
		store.SetRoomId("900");
		store.SetSessionId("sess\"ion");
	}
	void TearDown() override { CIMtavi::DestroyInstance(); }

	std::unique_ptr<SslEchoServer> MakeServer()
	{
		return std::make_unique<SslEchoServer>(kPort, "100", "900", "session-1",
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

	idle.socket.sendBinaryMessage(QByteArray("\x00\x01\xff", 3));
	ASSERT_TRUE(PumpUntil([&] { return idle.binaries.size() == 1; }));
	EXPECT_EQ(idle.binaries[0], QByteArray("\x00\x01\xff", 3));
	/* Not authenticated within the limit: closed. */
	EXPECT_TRUE(PumpUntil([&] { return idle.closed; }, 8000));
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
	EXPECT_TRUE(QtDebugCapture::Has("SSL Echo Server listening on port 11111"));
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
		Companion other(kPort, "127.0.0.2");
		EXPECT_FALSE(other.Connected()) << "127.0.0.2 must not reach it";
	}

	const int fd = socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(fd, 0);
	const int one = 1;
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
	ASSERT_EQ(peer::listen_loopback(fd, kPort), kPort);
	QtDebugCapture debug;
	LogCapture log;
	CIMtavi *client = CIMtavi::CreateInstance(nullptr);
	ASSERT_TRUE(client->LocalServer());
	EXPECT_FALSE(client->LocalServer()->IsListening());
	CIMtavi::SendPlugCommand("plug_stop");
	EXPECT_FALSE(QtDebugCapture::Has("SSL Echo Server listening"));
	for (const LogCapture::Line &l : log.lines())
		EXPECT_EQ(l.second.find("11111"), std::string::npos) << l.second;
	close(fd);
}

TEST_F(PlugServerTest, APythonCompanionAuthenticatesAndHearsBroadcasts)
{
	auto server = MakeServer();
	const std::string out = testing::TempDir() + "/plug-client.out";
	std::remove(out.c_str()); /* the runner appends */
	setenv("TAVI_PLUG_TOKEN", CIMtavi::PlugToken().c_str(), 1);
	peer::Process python;
	/* Debian's interpreter, where python3-websockets is installed. */
	ASSERT_TRUE(python.start(
	    {"/usr/bin/python3", TAVI_IM_TEST_DIR "/plug-client.py", std::to_string(kPort), "3"},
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
