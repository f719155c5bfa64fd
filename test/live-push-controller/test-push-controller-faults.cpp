/* NormalVideoMode's start against a misbehaving service and ingest: push addresses that
 * are not RTMP are refused with the query's prompt (nothing is written or sent there), and
 * stream-up is reported only for a push that reached the ingest (a failed query, a closed
 * ingest port or an encoder that cannot be had report nothing as live). */
#include "push-controller-fixture.h"

#include "peer-process.h"
#include "process-events-until.h"

#include <zub.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace
{

/* A push-address reply with every field the query needs and pushUrl. */
std::string QuerypubReply(const std::string &pushUrl)
{
	return "{\"ec\":0,\"em\":\"\",\"data\":{\"active_intsec\":5,\"logup_intsec\":30,"
	       "\"radioHQEnable\":1,\"publisher\":{\"pushUrl\":\"" +
	       pushUrl + "\",\"pushType\":1,\"provider\":\"0\"}}}";
}

bool Exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

/* A listening socket on 127.0.0.1 that tells whether anyone connected. */
class Listener
{
      public:
	Listener()
	{
		fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t size = sizeof(address);
		if (bind(fd_, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
		    listen(fd_, 4) == 0 &&
		    getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &size) == 0)
			port_ = ntohs(address.sin_port);
	}
	~Listener() { close(fd_); }
	int port() const { return port_; }
	bool Connected()
	{
		const int client = accept(fd_, nullptr, nullptr);
		if (client < 0)
			return false;
		close(client);
		return true;
	}

      private:
	int fd_ = -1;
	int port_ = 0;
};

} // namespace

using PushControllerFaultTest = PushControllerTest;

TEST_F(PushControllerFaultTest, PushAddressesThatAreNotRtmpAreRefusedWithTheQueryPrompt)
{
	const std::string file = nginx.dir() + "/not-a-push.flv";
	Listener http;
	ASSERT_NE(http.port(), 0);
	const std::string api = "http://127.0.0.1:" + std::to_string(http.port()) + "/live/x";
	struct Case {
		const char *name;
		std::string pushUrl;
		bool pushed;
	} cases[] = {
	    {"a file", "file://" + file, false},
	    {"a bare path", file, false},
	    {"an HTTP target", api, false},
	    {"another protocol", "srt://127.0.0.1:" + std::to_string(nginx.port()) + "/live/x",
	     false},
	    {"RTMP in capitals", "RTMP://127.0.0.1:" + std::to_string(nginx.port()) +
				     "/live/capital?txPRI=0",
	     true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(service().clear_journal());
		frame->clear();
		script("/zub/live/querypub", QuerypubReply(c.pushUrl));
		NormalVideoMode *m = Make();
		PusherParams params = Params();
		LiveSettings settings = Settings();
		ASSERT_EQ(m->StartPush(params, &settings), 0);
		if (c.pushed) {
			EXPECT_TRUE(wait_published("capital"));
			EXPECT_TRUE(wait_targets("/zub/live/streamUp", 1));
			EXPECT_EQ(frame->count("popUpPrompt()"), 0);
		} else {
			ASSERT_TRUE(wait_call("popUpPrompt(获取房间信息失败，请重新开播)"));
		}
		/* The controller ends at once, whatever the address did. */
		mode.reset();
		if (!c.pushed) {
			EXPECT_TRUE(targets_of("/zub/live/streamUp").empty());
			EXPECT_FALSE(http.Connected()) << "nothing sent there";
			EXPECT_FALSE(Exists(file)) << "nothing written there";
			EXPECT_EQ(nginx.log_count("publish: name="), 0);
		}
	}
}

TEST_F(PushControllerFaultTest, StreamUpIsReportedOnlyForAPushThatReachedTheIngest)
{
	const int closedPort = peer::free_port();
	struct Case {
		const char *name;
		std::function<void()> fault;
		std::string prompt;
	} cases[] = {
	    {"a query answered 500",
	     [&] {
		     StandInScript s;
		     s.path = "/zub/live/querypub";
		     s.status = 500;
		     s.body = "{\"ec\":500}";
		     ASSERT_TRUE(service().script(s));
	     },
	     "popUpPrompt(获取房间信息失败，请重新开播)"},
	    {"a query answered with no JSON",
	     [&] { script("/zub/live/querypub", "<html>busy</html>"); },
	     "popUpPrompt(获取房间信息失败，请重新开播)"},
	    {"a query nobody answers", [&] { all_hosts_down("/zub/live/querypub"); },
	     "popUpPrompt(获取房间信息失败，请重新开播)"},
	    {"a closed ingest port", [&] { ASSERT_TRUE(service().set_ingest_port(closedPort)); },
	     "popUpPrompt()"},
	    {"an encoder that cannot be had",
	     [&] {
		     config_set_string(profile.config(), "SimpleOutput", "StreamEncoder", "qsv");
	     },
	     "popUpPrompt(推流失败)"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(service().reset());
		script("/zub/live/streamUp", "{\"ec\":0,\"em\":\"\",\"data\":{}}");
		ASSERT_TRUE(service().set_ingest_port(nginx.port()));
		config_set_string(profile.config(), "SimpleOutput", "StreamEncoder", "x264");
		frame->clear();
		c.fault();
		NormalVideoMode *m = Make();
		PusherParams params = Params();
		LiveSettings settings = Settings();
		ASSERT_EQ(m->StartPush(params, &settings), 0);
		ASSERT_TRUE(wait_call(c.prompt)) << ::testing::PrintToString(frame->calls());
		/* Every task of the controller has run once it is gone. */
		mode.reset();
		EXPECT_TRUE(targets_of("/zub/live/streamUp").empty()) << "nothing is live";
	}
	config_set_string(profile.config(), "SimpleOutput", "StreamEncoder", "x264");
}

TEST_F(PushControllerFaultTest, APushTheIngestNeverAnswersEndsInThePromptWithinItsBound)
{
	/* The kernel takes the connection on the listener's backlog; nobody ever answers the
	 * handshake, so the connect neither succeeds nor fails. */
	Listener silent;
	ASSERT_NE(silent.port(), 0);
	ASSERT_TRUE(service().reset());
	script("/zub/live/streamUp", "{\"ec\":0,\"em\":\"\",\"data\":{}}");
	ASSERT_TRUE(service().set_ingest_port(silent.port()));
	frame->clear();
	NormalVideoMode *m = Make();
	m->SetPushStartBound(std::chrono::milliseconds(2000));
	PusherParams params = Params();
	LiveSettings settings = Settings();
	ASSERT_EQ(m->StartPush(params, &settings), 0);
	/* The bound, and the time the machine may add to it, well before the host would
	 * have ended the show himself. */
	ASSERT_TRUE(wait_call("popUpPrompt()", 1, 12000))
	    << ::testing::PrintToString(frame->calls());
	EXPECT_TRUE(silent.Connected()) << "the push went to the silent ingest";
	EXPECT_TRUE(targets_of("/zub/live/streamUp").empty()) << "nothing is live";
	EXPECT_EQ(frame->count("popUpPrompt()"), 1);

	/* The host tries again ("尝试重连") with the ingest back: the worker is free and the
	 * show goes up. */
	ASSERT_TRUE(service().set_ingest_port(nginx.port()));
	EXPECT_FALSE(StartShow(m).empty());
	EXPECT_TRUE(wait_targets("/zub/live/streamUp", 1));
	mode.reset();
	EXPECT_EQ(frame->count("popUpPrompt()"), 1);
}
