/* The companion's link against the studio's real local server (SslEchoServer, run here with
 * the run's token on a free port): "Sauth", acceptance once per connection, a
 * wrong token, the server down and started later, restarts, the seven commands and a burst
 * of room messages. */
#include "companion-fixture.h"
#include "plug-link.h"
#include "ssl-echo-server.h"
#include "studio-local-server.h"
#include "widget-test.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using taviplug::PlugSharedToken;
using taviplug::taviPlugInVote;
using taviplug::VoteOptions;

namespace
{

/* A port that is free on this machine, not the studio's own 11111: a studio or another
 * suite running on the machine may hold that one. */
quint16 Port()
{
	// The lambda runs on the first call only, so the servers, the board's URL and the restarts in
	// this process share one port. The probe closes when the lambda returns, which frees the port
	// for the real server; 0 means that none could be bound.
	static const quint16 port = [] {
		QTcpServer probe;
		return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : quint16(0);
	}();
	return port;
}

QString Url()
{
	return QString("ws://127.0.0.1:%1").arg(Port());
}

/* The board with its acceptance slot shadowed: the gift list is another test's. */
class RecordingVote : public taviPlugInVote
{
	Q_OBJECT

      public:
	using taviPlugInVote::taviPlugInVote;
	// Acceptances received so far. It keeps counting across reconnects, so the tests compare it
	// with the number of connections made.
	int auths = 0;
	std::string last_taviid, last_token;

      public slots:
	void on_auth_message(const char *taviid, const char *roomid, const char *token)
	{
		auths++;
		last_taviid = taviid;
		last_token = token;
	}
};

// The board starts connecting without a further call, so a test with no server up must expect the
// error box. Tests that need several attempts in a short time pass 200 ms instead of 3000.
std::unique_ptr<RecordingVote> MakeRecordingVote(int reconnect_ms = 3000)
{
	VoteOptions o;
	o.vote_type = 1;
	o.vote_mode = 2;
	o.server_url = Url();
	o.reconnect_ms = reconnect_ms;
	return std::make_unique<RecordingVote>(o);
}

// The board gets "100" and "session-1" back in on_auth_message. The default token is evaluated at
// each call; passing another one makes a server that refuses the board.
std::unique_ptr<SslEchoServer> MakeServer(const std::string &token = ::CIMtavi::PlugToken())
{
	return std::make_unique<SslEchoServer>(Port(), "100", "900", "session-1", token, 2000);
}

class VoteLink : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		// The environment variable is gone once the token has been read, so this is done once for
		// the suite and before any board is built.
		setenv("TAVI_PLUG_TOKEN", ::CIMtavi::PlugToken().c_str(), 1);
		ASSERT_EQ(PlugSharedToken(), ::CIMtavi::PlugToken());
		EXPECT_EQ(getenv("TAVI_PLUG_TOKEN"), nullptr);
	}
	// Runs after the locals of the test body are destroyed, so the board is gone before the studio
	// instance it may have been connected to.
	void TearDown() override { ::CIMtavi::DestroyInstance(); }

	/* A refused token or a server that goes away is a link error too: its one box. */
	ModalGuard guard;
};

} // namespace

TEST_F(VoteLink, SauthBytesWithTheRunToken)
{
	// This server records and never answers, so the text seen is what the board sends unprompted
	// after connecting.
	QWebSocketServer quiet("quiet", QWebSocketServer::NonSecureMode);
	ASSERT_TRUE(quiet.listen(QHostAddress::LocalHost, Port()));
	QStringList texts;
	QObject::connect(&quiet, &QWebSocketServer::newConnection, [&] {
		QWebSocket *s = quiet.nextPendingConnection();
		s->setParent(&quiet);
		QObject::connect(s, &QWebSocket::textMessageReceived,
				 [&](const QString &t) { texts << t; });
	});
	auto vote = MakeRecordingVote();
	ASSERT_TRUE(process_events_until([&] { return !texts.isEmpty(); }));
	// Compared as bytes and not as parsed JSON, so key order and spacing count too: a space after
	// each colon, none after the commas.
	EXPECT_EQ(texts[0].toUtf8(),
		  QByteArray("{\"msg_id\": 1,\"type\": \"Sauth\",\"data\": {\"token\": \"") +
		      QByteArray::fromStdString(::CIMtavi::PlugToken()) + "\"}}");
}

TEST_F(VoteLink, AcceptedOncePerConnectionWrongTokenNever)
{
	{
		auto server = MakeServer();
		auto vote = MakeRecordingVote();
		ASSERT_TRUE(process_events_until([&] { return vote->auths == 1; }));
		EXPECT_EQ(vote->last_taviid, "100");
		EXPECT_EQ(vote->last_token, "session-1");
		// Leaves time for a second acceptance on the same connection to arrive and be counted.
		QTest::qWait(300);
		EXPECT_EQ(vote->auths, 1);
	}
	{
		auto server = MakeServer("ffffffffffffffffffffffffffffffff");
		// Retrying at 200 ms, the board has room for about seven attempts in the 1500 ms wait;
		// none may be accepted, and together they may raise one box at most.
		auto vote = MakeRecordingVote(200);
		QTest::qWait(1500);
		EXPECT_EQ(vote->auths, 0);
		EXPECT_LE(guard.seen.size(), 1u);
		EXPECT_EQ(server->ClientCount(), 0);
	}
}

TEST_F(VoteLink, ServerDownThenStartedLater)
{
	auto vote = MakeRecordingVote();
	ASSERT_TRUE(process_events_until([&] { return guard.seen.size() == 1; }));
	EXPECT_TRUE(guard.SawText(QString::fromUtf8("连接失败<br>请开启TAVI开播!")));
	/* Further failures show nothing. */
	QTest::qWait(3500);
	// The wait is longer than the 3000 ms retry interval, so at least one more attempt has failed
	// by now.
	EXPECT_EQ(guard.seen.size(), 1u);

	auto server = MakeServer();
	QElapsedTimer clock;
	clock.start();
	ASSERT_TRUE(process_events_until([&] { return vote->auths == 1; }, 6000));
	// The retry interval is already running when the server appears, so the next attempt is due
	// within 3000 ms; 600 ms remain for the handshake. The wait above allows 6000 ms so that a
	// late connection fails here.
	EXPECT_LE(clock.elapsed(), 3600);
	EXPECT_EQ(guard.seen.size(), 1u);
}

TEST_F(VoteLink, RestartsHandleEveryLaterMessageOnce)
{
	auto vote = MakeRecordingVote(200);
	auto server = MakeServer();
	ASSERT_TRUE(process_events_until([&] { return vote->auths == 1; }));
	for (int restart = 1; restart <= 3; restart++) {
		// The old server must release the port before the new one listens. Assigning directly
		// would build the new server while the old one still held it.
		server.reset();
		server = MakeServer();
		// The first connection counted 1, so restart 3 brings the total to 4.
		ASSERT_TRUE(process_events_until([&] { return vote->auths == restart + 1; }))
		    << restart;
	}
	// Handlers left over from earlier connections would each add the packet again, giving up to 4
	// tickets instead of 1.
	server->Broadcast(
	    R"({"type":"plug_add_packets","Message.Control.data":{"teams":1,"packets":1}})");
	// Waiting for at least 1 lets a doubled message through to the exact check below, where the
	// wrong count is shown.
	ASSERT_TRUE(process_events_until([&] { return vote->Teams()[1].tickets >= 1; }));
	QTest::qWait(300);
	EXPECT_EQ(vote->Teams()[1].tickets, 1);
	EXPECT_EQ(vote->auths, 4);
}

TEST_F(VoteLink, TheSevenCommandsAndARoomBurst)
{
	::CIMtavi *studio = StartStudioLocalServer(Port());
	ASSERT_TRUE(studio->LocalServer() && studio->LocalServer()->IsListening());

	auto vote = MakeRecordingVote();
	vote->show();
	ASSERT_TRUE(process_events_until([&] { return vote->auths == 1; }));

	::CIMtavi::SendPlugCommandInt2("plug_add_packets", "teams", 1, "packets", 10);
	::CIMtavi::SendPlugCommandInt2("plug_sub_packets", "teams", 1, "packets", 3);
	::CIMtavi::SendPlugCommandInt("plug_note_color", "plug_note_color", 0x00ff00);
	::CIMtavi::SendPlugCommandInt("plug_timer_start", "max_time", 90);
	// The commands travel in order over one connection, so a running count-down means the three
	// sent before it were handled too: 10 packets added and 3 taken away leave 7.
	ASSERT_TRUE(process_events_until([&] { return vote->CountDownRunning(); }));
	EXPECT_EQ(vote->Teams()[1].tickets, 7);
	EXPECT_EQ(vote->Settings().GetInt("noteColor"), 0x00ff00);
	EXPECT_EQ(vote->Remaining(), 90);
	::CIMtavi::SendPlugCommand("plug_timer_stop");
	ASSERT_TRUE(process_events_until([&] { return !vote->CountDownRunning(); }));
	::CIMtavi::SendPlugCommand("plug_clear");
	ASSERT_TRUE(process_events_until([&] { return vote->Teams()[1].tickets == 0; }));

	// Type and keyword are set before the burst, because team 2 gains its tickets from chat
	// messages that match "B".
	vote->on_type_clicked(2);
	vote->KeywordEdit(2)->setText("B");
	// Each message carries its own id, "burst-0" to "burst-9999", so none can pass for a repeat of
	// another.
	const int kBurst = 10000;
	for (int i = 0; i < kBurst; i++)
		studio->LocalServer()->Broadcast(QString::fromStdString(
		    Group("burst-" + std::to_string(i), ChatUnit("B"))));
	// One lost message keeps the count below 10000 until the 30 s limit; the count reached is then
	// printed.
	ASSERT_TRUE(
	    process_events_until([&] { return vote->Teams()[2].tickets == kBurst; }, 30000))
	    << vote->Teams()[2].tickets;

	::CIMtavi::SendPlugCommand("plug_stop");
	ASSERT_TRUE(process_events_until([&] { return !vote->isVisible(); }));
	EXPECT_EQ(vote->result(), 0);
}

#include "test-vote-link.moc"
