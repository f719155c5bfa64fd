/* The push address query against the live-service stand-in: the session store and the
 * QueryPubInfo filled, percent-encoded identifiers and masked log lines, the fallback host
 * when the API host drops the request, failures, and push addresses that an nginx-rtmp
 * ingest accepts from ffmpeg under their own stream names. */
#include "chat-room-manager.h"
#include "user-voice-call.h"

#include "live-net/live-net-fixture.h"
#include "log-capture.h"
#include "nginx-rtmp.h"
#include "peer-process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace
{

const char *const kQuerypub = "/zub/live/querypub";

chatRoomManager &store()
{
	return Singleton<chatRoomManager>::get_instance();
}

class QuerypubTest : public LiveNetTest
{
      protected:
	void SetUp() override
	{
		LiveNetTest::SetUp();
		// A raw space, & or = would break up the query string, so this value shows whether
		// encoding happens: it must be sent as S+secret%26x%3D1.
		store().SetSessionId("S secret&x=1");
		store().SetRoomId("R-77");
	}
	// Query takes the instance but does not release it; doing it here also covers a test that
	// ended early on a failed ASSERT.
	void TearDown() override { CUserVoiceCall::ReleaseInstance(); }

	static int Query(QueryPubInfo &info, std::string &error)
	{
		// The argument order is not the request's: 21 is sent as linkMode, 1 as businessType, and
		// the two zeros as pushMode and pushError.
		return CUserVoiceCall::GetInstance()->getLiveQuerypub(0, 21, 1, 1280, 720, 0, info,
								      error);
	}

	/* The journal lines of the push address path. */
	static std::vector<StandInRequest> Queries()
	{
		std::vector<StandInRequest> out;
		// Targets include the query string, so only the leading path is compared; journal order is
		// kept, which the fallback test relies on.
		for (const StandInRequest &r : ls().journal())
			if (r.target.compare(0, strlen(kQuerypub), kQuerypub) == 0)
				out.push_back(r);
		return out;
	}
};

TEST_F(QuerypubTest, FillsInfoAndStoreWithEncodedIdentifiers)
{
	LogCapture log;
	QueryPubInfo info;
	std::string error;
	ASSERT_EQ(Query(info, error), 0) << error;
	EXPECT_EQ(error, "");
	EXPECT_EQ(info.pushServer.rfind("rtmp://127.0.0.1:1935/live", 0), 0u) << info.pushServer;
	// The marker has 7 characters, so a position of size - 8 means that exactly one character
	// follows it at the end of the key.
	EXPECT_EQ(info.pushKey.find("?txPRI="), info.pushKey.size() - 8) << info.pushKey;
	EXPECT_EQ(info.pushType, 1);
	EXPECT_EQ(info.provider, 1);
	EXPECT_EQ(info.mediaConfig.size(), 2u);
	EXPECT_EQ(info.dynamic_key.size(), 32u);
	EXPECT_EQ(info.star_mix_config.vbit_rate, 2000000);
	EXPECT_EQ(store().GetPushServer(), info.pushServer);
	EXPECT_EQ(store().GetPushKey(), info.pushKey);

	const auto queries = Queries();
	ASSERT_EQ(queries.size(), 1u);
	EXPECT_EQ(queries[0].listener, "api");
	EXPECT_EQ(queries[0].method, "GET");
	EXPECT_EQ(queries[0].target,
		  std::string(kQuerypub) + "?sessionid=S+secret%26x%3D1&roomid=R-77&pushMode=0&"
					   "businessType=1&pushError=0&width=1280&height=720&linkMode=21");

	EXPECT_TRUE(log.has_prefix("[commonfun] getLiveQuerypub, https://"));
	for (const LogCapture::Line &line : log.lines()) {
		// The session identifier is searched for both raw and as it is spelled in the URL; the
		// other two secrets come from the reply.
		for (const std::string &secret : {std::string("S secret"), std::string("S+secret"),
						  info.dynamic_key, info.pushKey})
			EXPECT_EQ(line.second.find(secret), std::string::npos) << line.second;
	}
}

TEST_F(QuerypubTest, FallbackHostAnswersWhenTheApiHostDrops)
{
	StandInScript drop = reply(kQuerypub, 200, "");
	drop.listener = "api";
	drop.drop = true;
	ASSERT_TRUE(ls().script(drop));

	QueryPubInfo info;
	std::string error;
	ASSERT_EQ(Query(info, error), 0) << error;
	EXPECT_EQ(info.pushServer.rfind("rtmp://127.0.0.1:1935/live", 0), 0u);
	EXPECT_EQ(info.pushType, 1);
	EXPECT_EQ(info.mediaConfig.size(), 2u);
	EXPECT_EQ(store().GetPushKey(), info.pushKey);

	const auto queries = Queries();
	ASSERT_EQ(queries.size(), 2u);
	EXPECT_EQ(queries[0].listener, "api");
	EXPECT_EQ(queries[1].listener, "fallback");
	// The retry changes the method but not where the parameters travel: they stay in the target
	// and the body is empty.
	EXPECT_EQ(queries[1].method, "POST");
	EXPECT_EQ(queries[1].body_size, 0);
	EXPECT_EQ(queries[1].target, queries[0].target);
}

TEST_F(QuerypubTest, Failures)
{
	// error is the text handed to the caller, log_prefix the start of a line that must be logged.
	// Two cases return -1 with an empty text, so a caller has to test the return value and not the
	// text.
	struct Case {
		const char *name;
		int status;
		std::string body;
		std::string error;
		const char *log_prefix;
	} cases[] = {
	    {"ec not 0", 200, R"({"ec":1003,"em":"房间已关闭"})", "房间已关闭",
	     "[commonfun] [http_request failed]/zub/live/querypub-房间已关闭:https://"},
	    {"no radioHQEnable", 200, R"({"ec":0,"data":{"publisher":{"pushUrl":"rtmp://h/a/k"}}})",
	     "", "[commonfun] [http_request failed]/zub/live/querypub-:https://"},
	    {"empty body", 200, "", "登录信息已过期，请重新登录",
	     "[commonfun] [http_request failed]/zub/live/querypub-登录信息已过期，请重新登录:"},
	    {"no host answers", 500, R"({"ec":500})", "",
	     "[commonfun] getLiveQuerypub Error, url:https://"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(ls().reset());
		ASSERT_TRUE(ls().script(reply(kQuerypub, c.status, c.body)));
		// A known key makes it visible if a failed query overwrites or clears the stored one.
		store().SetPushKey("kept");
		LogCapture log;
		QueryPubInfo info;
		std::string error;
		EXPECT_EQ(Query(info, error), -1);
		EXPECT_EQ(error, c.error);
		EXPECT_TRUE(log.has_prefix(c.log_prefix));
		EXPECT_EQ(store().GetPushKey(), "kept");
		for (const LogCapture::Line &line : log.lines())
			EXPECT_EQ(line.second.find("S secret"), std::string::npos) << line.second;
	}
}

/* Two successive queries hand out two push addresses; ffmpeg publishes two seconds to
 * each and the ingest records each under its own name. */
TEST_F(QuerypubTest, IngestAcceptsTheHandedOutAddresses)
{
	NginxRtmp nginx;
	ASSERT_TRUE(nginx.start());
	// This must come before the queries, because the address they hand out contains the ingest
	// port.
	ASSERT_TRUE(ls().set_ingest_port(nginx.port()));

	std::vector<std::string> names;
	for (int i = 0; i < 2; i++) {
		QueryPubInfo info;
		std::string error;
		ASSERT_EQ(Query(info, error), 0) << error;
		EXPECT_EQ(info.pushServer, nginx.url());
		// The stream name is the part of the key before the question mark, and the recording is
		// looked up under it.
		names.push_back(info.pushKey.substr(0, info.pushKey.find('?')));
		const peer::Result r = peer::run(
		    {"ffmpeg", "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
		     "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=frequency=440", "-t",
		     "2", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac", "-f",
		     "flv", info.pushServer + "/" + info.pushKey},
		    30000);
		ASSERT_TRUE(r.ok()) << "publish " << i;
	}
	ASSERT_NE(names[0], names[1]);
	// The recordings are probed only once both publishing sessions have ended, so that neither
	// file is still being written.
	ASSERT_TRUE(nginx.wait_sessions_ended(2));
	for (const std::string &name : names) {
		const std::string json = peer::probe_json(nginx.recording(name), "format=duration");
		EXPECT_NE(json.find("\"duration\""), std::string::npos) << name;
	}
}

} // namespace
