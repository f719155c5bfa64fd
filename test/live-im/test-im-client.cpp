/* CIMtavi against the live-service stand-in's WSS "/ws/im": sign-in, pings, reconnection,
 * closing, TLS verification, routing in arrival order and the forwarding to a companion. */
#include "chat-room-manager.h"
#include "im-settings.h"
#include "im-tavi.h"
#include "im-test-fixture.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "log-capture.h"
#include "pk-api.h"
#include "ssl-echo-server.h"
#include "tavi-media-link-adaptor.h"

#include "util/tls-ca.h"

#include <QWebSocket>

#include <gtest/gtest.h>
#include <jansson.h>

#include <algorithm>
#include <memory>
#include <regex>

namespace
{

constexpr char kTaviid[] = "100", kRoom[] = "900", kToken[] = "im-token-1";

class ImClientTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(ls.start());
		StandInAccount a;
		a.taviid = kTaviid;
		a.room_id = kRoom;
		a.token = kToken;
		a.session_id = "session-1";
		ASSERT_TRUE(ls.add_account(a));
		chatRoomManager &store = chatRoomManager::get_instance();
		store.SetTaviid(kTaviid);
		store.SetRoomId(kRoom);
		store.SetToken(kToken);
		store.SetSessionId("session-1");
		ImSettings s;
		s.host = "127.0.0.1:" + std::to_string(ls.port());
		s.ca_bundle = ls.ca_path();
		// The short intervals let three pings or several reconnects fit into a test. Waits
		// elsewhere are chosen against them: 400 ms spans more than two reconnect intervals.
		s.ping_ms = 150;
		s.reconnect_ms = 150;
		s.plug_port = 0;
		SetImSettings(s);
	}
	// This covers the tests that use the static instance. A client made by StartSignedIn belongs
	// to the fixture and goes with its member.
	void TearDown() override { CIMtavi::DestroyInstance(); }

	/* The texts the client sent, oldest first. */
	std::vector<std::string> Sent()
	{
		std::vector<std::string> out;
		// The journal also holds HTTP requests; entries with the method "WS" carry a received text
		// as their body. They add up over all connections of a test, so a second sign-in shows as
		// a second "Sauth" text.
		for (const StandInRequest &r : ls.journal())
			if (r.method == "WS")
				out.push_back(r.body);
		return out;
	}
	std::vector<std::string> SentOfType(const std::string &type)
	{
		// The client's "Sauth" template has blanks around the colon and its "Ping" has none, so
		// both spellings are searched for. The match is on plain text, not on parsed JSON.
		std::vector<std::string> out;
		for (const std::string &t : Sent())
			if (t.find("\"type\" : \"" + type + "\"") != std::string::npos ||
			    t.find("\"type\":\"" + type + "\"") != std::string::npos)
				out.push_back(t);
		return out;
	}
	int Connections()
	{
		json_t *root = json_loads(
		    ls.control_get(std::string("/im/connections?roomid=") + kRoom).c_str(), 0,
		    nullptr);
		const int n = (int)json_integer_value(json_object_get(root, "connections"));
		json_decref(root);
		return n;
	}
	bool Inject(const std::vector<std::string> &texts)
	{
		// Jansson refuses strings that are not valid UTF-8, and the append then adds nothing, so
		// such a text would be missing from the list without an error here.
		json_t *list = json_array();
		for (const std::string &t : texts)
			json_array_append_new(list, json_string(t.c_str()));
		// The "o" format hands the reference to the list over to the body, so releasing the body
		// releases both. The dump is a separate allocation and needs its own free.
		json_t *body = json_pack("{s:s, s:o}", "roomid", kRoom, "texts", list);
		char *dump = json_dumps(body, JSON_COMPACT);
		json_decref(body);
		const bool ok = ls.control("POST", "/im/send", dump, ls.token()) == 200;
		free(dump);
		return ok;
	}
	// The messages are numbered upward from first: a count of 10000 and a first of 1 give "message
	// 1" to "message 10000".
	bool Flood(int count, int first)
	{
		const std::string body = "{\"roomid\":\"" + std::string(kRoom) +
					 "\",\"count\":" + std::to_string(count) +
					 ",\"first\":" + std::to_string(first) + "}";
		return ls.control("POST", "/im/flood", body, ls.token()) == 200;
	}
	/* A client of the given targets, started and signed in. */
	CIMtavi *StartSignedIn(ImUnitTargets *targets)
	{
		// The client gets no parent, so the unique_ptr is its sole owner. Null targets select the
		// program's own ones.
		client = std::make_unique<CIMtavi>(nullptr, targets);
		client->Start();
		// On a timeout the caller gets null, but the client member stays set and lives until the
		// fixture ends.
		if (!PumpUntil([this] { return Connections() == 1; }))
			return nullptr;
		return client.get();
	}

	// Members are destroyed in reverse order, so the client goes before the server it is connected
	// to.
	LiveServiceRunner ls;
	std::unique_ptr<CIMtavi> client;
};

/* "Sauth" with the client time put back to 0, so the template can be compared. */
std::string WithoutTime(const std::string &text)
{
	return std::regex_replace(text, std::regex("\"client_time\" ?:\\d+"), "\"client_time\":0");
}

} // namespace

TEST_F(ImClientTest, SignsInAndPingsFromTwoUpward)
{
	LogCapture log;
	RecordingTargets targets;
	ASSERT_TRUE(StartSignedIn(&targets));
	EXPECT_TRUE(client->IsConnected());
	ASSERT_TRUE(PumpUntil([this] { return SentOfType("Ping").size() >= 3; }));
	const std::vector<std::string> sent = Sent();
	ASSERT_FALSE(sent.empty());
	// The sign-in has to be the first text on the link and takes message id 1. The pings share
	// that counter, so the ping at index 0 has id 2, and the one at index 2 has id 4.
	EXPECT_EQ(WithoutTime(sent[0]),
		  "{\"msg_id\": 1,\"client_time\":0,\"type\" : \"Sauth\",\"data\" : {\"taviid\": "
		  "\"100\",\"roomid\" : \"900\",\"token\" : \"im-token-1\",\"role\" : \"2\"}}");
	const std::vector<std::string> pings = SentOfType("Ping");
	for (size_t i = 0; i < 3; ++i)
		EXPECT_EQ(WithoutTime(pings[i]),
			  "{\"msg_id\":" + std::to_string(i + 2) +
			      ",\"client_time\":0,\"type\":\"Ping\",\"data\":{}}");
	EXPECT_TRUE(log.has(LOG_INFO, "IM Connected OK"));
	EXPECT_FALSE(log.has_prefix("[commonfun] IM link failed"));
	// The token travels in the sign-in text, yet no log line of any level may contain it.
	for (const LogCapture::Line &l : log.lines())
		EXPECT_EQ(l.second.find(kToken), std::string::npos) << l.second;
	// A quote in a value would end the JSON string early if it were pasted in raw; a"b has to
	// arrive as a\"b. The positive result tells that the text was sent.
	EXPECT_EQ(client->SendSauth("a\"b", "r", "t") > 0, true);
	ASSERT_TRUE(PumpUntil([this] { return SentOfType("Sauth").size() == 2; }));
	EXPECT_NE(SentOfType("Sauth")[1].find("\"taviid\": \"a\\\"b\""), std::string::npos)
	    << "inserted values are escaped";
}

TEST_F(ImClientTest, ARefusedSignInIsLoggedAndTheLinkStays)
{
	LogCapture log;
	chatRoomManager::get_instance().SetToken("wrong");
	RecordingTargets targets;
	client = std::make_unique<CIMtavi>(nullptr, &targets);
	client->Start();
	ASSERT_TRUE(PumpUntil([&log] { return log.has_prefix("[commonfun] IM link failed :"); }));
	EXPECT_TRUE(log.has_prefix("[commonfun] IM link failed :{\"type\":\"sauth_ret\""));
	// The pause is longer than two reconnect intervals of 150 ms, so a client that took the
	// refusal for a lost link would have signed in again by now.
	PumpFor(400);
	EXPECT_TRUE(client->IsConnected());
	EXPECT_EQ(SentOfType("Sauth").size(), 1u);
	EXPECT_FALSE(log.has(LOG_INFO, "IM reconnect"));
}

TEST_F(ImClientTest, ADropReconnectsAndSignsInAgain)
{
	LogCapture log;
	RecordingTargets targets;
	ASSERT_TRUE(StartSignedIn(&targets));
	ASSERT_EQ(ls.control("POST", "/im/drop", "{\"roomid\":\"900\"}", ls.token()), 200);
	// The journal keeps the first sign-in, so a count of two means one came after the drop.
	ASSERT_TRUE(PumpUntil([this] { return SentOfType("Sauth").size() == 2; }));
	EXPECT_TRUE(log.has(LOG_INFO, "IM DisConnected"));
	EXPECT_TRUE(log.has(LOG_INFO, "IM reconnect"));
	ASSERT_TRUE(PumpUntil([this] { return Connections() == 1; }));
	EXPECT_TRUE(client->IsConnected());
}

TEST_F(ImClientTest, AClosedInstanceStaysClosed)
{
	LogCapture log;
	CIMtavi::CreateInstance(nullptr);
	ASSERT_TRUE(PumpUntil([this] { return Connections() == 1; }));
	CIMtavi *first = CIMtavi::Instance();
	// The second call replaces the first instance. That a new client is at work is shown by the
	// second sign-in below, not by comparing pointers.
	CIMtavi::CreateInstance(nullptr);
	EXPECT_TRUE(log.has(LOG_DEBUG, "im instanse"));
	EXPECT_NE(CIMtavi::Instance(), nullptr);
	(void)first;
	ASSERT_TRUE(PumpUntil([this] { return SentOfType("Sauth").size() == 2; }));
	CIMtavi::CloseInstance();
	// Two clients have signed in by now, so a count of zero also shows that the replaced one left
	// no connection behind.
	ASSERT_TRUE(PumpUntil([this] { return Connections() == 0; }));
	EXPECT_FALSE(CIMtavi::Instance()->IsConnected());
	EXPECT_EQ(CIMtavi::Instance()->LocalServer(), nullptr);
	PumpFor(1000); /* more than six reconnect intervals */
	EXPECT_EQ(SentOfType("Sauth").size(), 2u);
	EXPECT_FALSE(log.has(LOG_INFO, "IM reconnect"));

	/* A fresh Start opens it again. */
	CIMtavi::Instance()->Start();
	ASSERT_TRUE(PumpUntil([this] { return Connections() == 1; }));

	/* The slot does not outlive an instance its parent deleted. */
	auto parent = std::make_unique<QObject>();
	CIMtavi::CreateInstance(parent.get());
	// Deleting a QObject deletes its children, here without any call to CloseInstance or
	// DestroyInstance. The static calls that follow must then cope with an empty slot.
	parent.reset();
	EXPECT_EQ(CIMtavi::Instance(), nullptr);
	CIMtavi::CloseInstance();
	CIMtavi::SendPlugCommand("plug_stop");
	EXPECT_EQ(CIMtavi::SetPlugPaused(true), nullptr);
}

/* An IM server that answers the upgrade with an HTTP error is asked again on the reconnect
 * schedule until it accepts. */
TEST_F(ImClientTest, ARefusedUpgradeIsRetriedUntilAccepted)
{
	for (int status : {404, 503}) { /* the newest script answers first: 503, then 404 */
		StandInScript refuse;
		refuse.listener = "api";
		refuse.path = "/ws/im";
		refuse.status = status;
		refuse.body = "{\"ec\":" + std::to_string(status) + "}";
		refuse.count = 1;
		ASSERT_TRUE(ls.script(refuse));
	}
	LogCapture log;
	RecordingTargets targets;
	ASSERT_TRUE(StartSignedIn(&targets));
	ASSERT_TRUE(PumpUntil([this] { return SentOfType("Sauth").size() == 1; }));
	EXPECT_TRUE(client->IsConnected());
	std::vector<int> statuses;
	// Upgrade attempts are journalled as GET requests with the status they got. The list 503, 404,
	// 101 shows two refusals and then the switch to WebSocket, with no attempt beyond these.
	for (const StandInRequest &r : ls.journal())
		if (r.method == "GET" && r.target == "/ws/im")
			statuses.push_back(r.status);
	EXPECT_EQ(statuses, (std::vector<int>{503, 404, 101}));
	EXPECT_TRUE(log.has_prefix("IM Error: im connect failed, SocketError:"));
	EXPECT_TRUE(log.has(LOG_INFO, "IM reconnect"));
}

TEST_F(ImClientTest, ACertificateOfAnotherAuthorityIsRefused)
{
	const std::string dir = ls.dir() + "/other-ca";
	ASSERT_TRUE(peer::run({"mkdir", "-p", dir}).ok());
	ASSERT_TRUE(
	    peer::run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
		       "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", dir + "/key.pem",
		       "-out", dir + "/ca.pem", "-subj", "/CN=other test authority", "-days", "1"})
		.ok());
	ImSettings s = GetImSettings();
	s.ca_bundle = dir + "/ca.pem";
	SetImSettings(s);
	LogCapture log;
	RecordingTargets targets;
	client = std::make_unique<CIMtavi>(nullptr, &targets);
	client->Start();
	ASSERT_TRUE(PumpUntil([&log] { return log.has_prefix("ssl Error: im connect failed "); }));
	ASSERT_TRUE(PumpUntil([&log] { return log.has(LOG_INFO, "IM reconnect"); }));
	EXPECT_FALSE(client->IsConnected());
	// Verification fails before any text is sent, so the token does not reach a server that could
	// not prove itself.
	EXPECT_TRUE(SentOfType("Sauth").empty());
	EXPECT_EQ(Connections(), 0);
}

TEST_F(ImClientTest, TextsAreRoutedInArrivalOrderAndForwardedUnchanged)
{
	RecordingTargets targets;
	ASSERT_TRUE(StartSignedIn(&targets));
	SslEchoServer *server = client->LocalServer();
	ASSERT_TRUE(server && server->IsListening());

	/* The stand-in's answer to the client's own sign-in is forwarded too when the
	 * client reads it only after the companion signed in (on a loaded machine): the
	 * texts counted here are the companion's answer and what the room sent after. */
	std::vector<QString> received;
	// Declared after the vector its handler writes to, the companion is destroyed before it.
	QWebSocket companion;
	QObject::connect(&companion, &QWebSocket::textMessageReceived, [&received](const QString &t) {
		if (!t.startsWith(QStringLiteral("{\"type\":\"sauth_ret\"")))
			received.push_back(t);
	});
	companion.open(QUrl(QString("ws://127.0.0.1:%1").arg(server->Port())));
	ASSERT_TRUE(
	    PumpUntil([&] { return companion.state() == QAbstractSocket::ConnectedState; }));
	// The companion has to sign in with the plug token. The answer becomes received[0], and the
	// room's texts follow from index 1.
	companion.sendTextMessage(
	    QString::fromStdString("{\"msg_id\":1,\"type\":\"Sauth\",\"data\":{\"token\":\"" +
				   CIMtavi::PlugToken() + "\"}}"));
	ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }));

	// Two of these four texts reach a target: the second repeats message id "A" and the last is no
	// JSON. The companion gets all four, since forwarding does not depend on routing.
	const std::vector<std::string> texts = {
	    "{ \"type\" : \"group\", \"groups\" : "
	    "[{\"msgid\":\"A\",\"nick\":\"丽\",\"units\":[{\"type\":"
	    "\"Message\",\"Msg.Message.data\":{\"content\":\"你好\"}}]}]}",
	    "{\"type\":\"group\",\"groups\":[{\"msgid\":\"A\",\"units\":[{\"type\":\"Thumbs\"}]}]}",
	    "{\"type\":\"ws_kick\",\"kickText\":\"x\"}",
	    "not json at all",
	};
	ASSERT_TRUE(Inject(texts));
	ASSERT_TRUE(Flood(10000, 1));
	// Two routed texts and 10000 from the flood make 10002 calls.
	ASSERT_TRUE(PumpUntil([&] { return targets.Count() == 10002; }, 60000));
	const std::vector<std::string> calls = targets.Calls();
	EXPECT_EQ(calls[0], "Chat|Message||丽||{\"content\":\"你好\"}");
	EXPECT_EQ(calls[1], "Kick|{\"type\":\"ws_kick\",\"kickText\":\"x\"}");
	// The chat and the kick fill calls[0] and calls[1], so message 1 stands at calls[2] and
	// message i at calls[i + 1]. A lost or swapped message shifts the comparison and stops the
	// loop at the first mismatch.
	for (int i = 1; i <= 10000; ++i)
		ASSERT_EQ(calls[(size_t)i + 1],
			  "Chat|Message|20001|flood|900|{\"text\":\"message " + std::to_string(i) +
			      "\",\"style\":\"\"}");
	// One sign-in answer, four injected texts and 10000 from the flood are expected.
	ASSERT_TRUE(PumpUntil([&] { return received.size() == 1 + 4 + 10000; }, 60000));
	for (size_t i = 0; i < texts.size(); ++i)
		EXPECT_EQ(received[i + 1].toStdString(), texts[i]);
	companion.close();
}

TEST_F(ImClientTest, TheGamesOutboxDrainsIntoTheRoomsConnections)
{
	RecordingTargets targets;
	ASSERT_TRUE(StartSignedIn(&targets));
	ASSERT_EQ(ls.control("POST", "/games/players",
			     "{\"roomid\":\"900\",\"vip\":false,\"player\":{\"taviid\":\"55\"}}",
			     ls.token()),
		  200);
	ASSERT_TRUE(PumpUntil([&targets] { return targets.Count() == 1; }));
	EXPECT_EQ(targets.Calls()[0], "Unit|GangUpApplyRefresh|{\"type\":\"GangUpApplyRefresh\"}");
	// Delivery empties the outbox: the unit that reached the client is no longer waiting there.
	EXPECT_EQ(ls.control_get("/games/im?roomid=900"), "[]");
}

TEST_F(ImClientTest, TheProgramTargetsReachTheAdaptorInOrderAndThePkApi)
{
	ls.export_environment();
	// The endpoints are read from the environment, so the export has to come before this line.
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(ls.ca_path().c_str());
	// The signals come from singletons that outlive the test. With this object as context the
	// connections end when it is destroyed, so a later signal does not reach the local vector.
	QObject receiver;
	std::vector<std::string> seen;
	QObject::connect(&PKApi::get_instance(), &PKApi::signal_im_StarPkArenaLink_Apply, &receiver,
			 [&seen](std::string taviid, int, std::string, int) {
				 seen.push_back("pk apply " + taviid);
			 });
	QObject::connect(&TaviMediaLinkAdaptor::get_instance(),
			 &TaviMediaLinkAdaptor::signal_VideoLinkUpdate, &receiver,
			 [&seen](VideoLink) { seen.push_back("link list"); });
	ASSERT_TRUE(StartSignedIn(nullptr));
	ASSERT_TRUE(
	    Inject({"{\"type\":\"group\",\"groups\":[{\"taviid\":\"300\",\"roomid\":\"900\","
		    "\"msgid\":\"1\",\"units\":[{\"type\":\"StarPkArenaLink_Apply\"}]}]}"}));
	ASSERT_TRUE(PumpUntil([&seen] { return seen.size() == 2; }));
	// One unit sets off both signals. Sorting makes the check independent of which came first.
	std::sort(seen.begin(), seen.end());
	EXPECT_EQ(seen, (std::vector<std::string>{"link list", "pk apply 300"}));
}
