/* The show reports against the live-service stand-in: the queries they send (every value
 * percent-encoded, the tag id chosen by name), how replies are read, and the log dot's
 * bound against a stand-in that never answers. */
#include "unique-temp-dir.h"
#include "media-log-fixture.h"

#include "chat-room-manager.h"
#include "user-voice-call.h"
#include "web-api-common.h"

#include "util/config-file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace
{

config_t *g_config = nullptr;

class ShowReports : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(service().reset());
		ClearLoggedLines();
		chatRoomManager &store = chatRoomManager::get_instance();
		// Sent raw, the ampersand would end the parameter, so the expected targets carry it as
		// sess%261.
		store.SetSessionId("sess&1");
		store.SetRoomId("9001");
		store.SetTaviid("7001");
		// 游戏 is listed under both 12 and 15, so a lookup by name has two matches; the stream-up
		// test expects the later one, 15.
		store.SetVideoTags({{"000", "无"}, {"12", "游戏"}, {"15", "游戏"}, {"20", "聊天"}});
		const std::string path = unique_temp_dir() + "show-reports-global.ini";
		g_config = config_create(path.c_str());
		ASSERT_NE(g_config, nullptr);
		SetLiveGlobalConfigSource([]() { return g_config; });
	}
	void TearDown() override
	{
		// The source goes before the config is closed, so nobody asking for the global config in
		// between gets a freed pointer.
		SetLiveGlobalConfigSource(nullptr);
		config_close(g_config);
		g_config = nullptr;
	}
	static LiveServiceRunner &service() { return MediaLogEnvironment::service(); }

	void script(const char *method, const char *path, const std::string &body, int status = 200,
		    int delay_ms = 0)
	{
		StandInScript s;
		s.method = method;
		s.path = path;
		s.body = body;
		s.status = status;
		s.delay_ms = delay_ms;
		// A failed ASSERT leaves only this helper; the calling test carries on with the failure
		// recorded.
		ASSERT_TRUE(service().script(s));
	}
	/* The target of the last request on path. */
	std::string target_of(const std::string &path)
	{
		std::string found;
		for (const StandInRequest &r : service().journal())
			if (r.target.rfind(path, 0) == 0)
				found = r.target;
		return found;
	}
};

} // namespace

TEST_F(ShowReports, StreamUpSendsTheStreamNameAndTheLastTagOfTheSavedName)
{
	script("GET", "/zub/live/streamUp", "{\"ec\":0}");
	// Only the part before the question mark is the stream name, so this is sent as name=room123.
	chatRoomManager::get_instance().SetPushKey("room123?sign=1");
	config_set_string(g_config, "General", "TagType", "游戏");
	std::string em;
	EXPECT_EQ(CUserVoiceCall::GetInstance()->SendStreamInfo(em), 0);
	EXPECT_EQ(target_of("/zub/live/streamUp"),
		  "/zub/live/streamUp?name=room123&sessionid=sess%261&tag_itemids=15");

	/* No saved channel: "000". */
	config_remove_value(g_config, "General", "TagType");
	// Nothing stands before the question mark: the name goes out empty and the report still
	// succeeds.
	chatRoomManager::get_instance().SetPushKey("?only");
	EXPECT_EQ(CUserVoiceCall::GetInstance()->SendStreamInfo(em), 0);
	EXPECT_EQ(target_of("/zub/live/streamUp"),
		  "/zub/live/streamUp?name=&sessionid=sess%261&tag_itemids=000");
}

TEST_F(ShowReports, StreamDownRefusalIsReportedWithoutTheStreamName)
{
	script("GET", "/zub/live/streamDown", "{\"ec\":7,\"em\":\"no\"}");
	std::string em;
	int ec = 0;
	// A refusal is a completed exchange, so the call returns 0 and the service's own code and text
	// come back through ec and em.
	EXPECT_EQ(CUserVoiceCall::GetInstance()->ReportStreamStatus("/zub/live/streamDown",
								     "secret-stream", em, ec),
		  0);
	EXPECT_EQ(ec, 7);
	EXPECT_EQ(em, "no");
	EXPECT_EQ(target_of("/zub/live/streamDown"),
		  "/zub/live/streamDown?name=secret-stream&sessionid=sess%261");
	const std::vector<LoggedLine> failed = LinesWith("[commonfun] [http_request failed]");
	ASSERT_EQ(failed.size(), 1u);
	EXPECT_EQ(failed[0].text.find("secret-stream"), std::string::npos) << failed[0].text;
	EXPECT_EQ(failed[0].text.find("sess%261"), std::string::npos) << failed[0].text;
	// The stream name was sent in the query above, but no line logged during the test may hold it,
	// not just the failure line.
	for (const LoggedLine &l : LoggedLines())
		EXPECT_EQ(l.text.find("secret-stream"), std::string::npos) << l.text;
}

TEST_F(ShowReports, UnusableStreamRepliesFail)
{
	struct Case {
		const char *body;
		const char *line;
	};
	const Case cases[] = {
	    {"", "[commonfun] SendStReportStreamStatuseamInfo response string empty"},
	    {"plain", "[commonfun] ReportStreamStatus cJson parse error"},
	    {"{\"em\":\"x\"}", "[commonfun] ReportStreamStatus cJson cJSON_GetObjectItem ec error"},
	};
	for (const Case &c : cases) {
		script("GET", "/zub/live/streamDown", c.body);
		// Cleared for each case, so that the count of one belongs to this body alone.
		ClearLoggedLines();
		std::string em;
		int ec = 0;
		EXPECT_EQ(CUserVoiceCall::GetInstance()->ReportStreamStatus("/zub/live/streamDown", "s",
									     em, ec),
			  -1)
		    << c.body;
		EXPECT_EQ(LinesWith(c.line).size(), 1u) << c.body;
	}
}

TEST_F(ShowReports, FeedbackTextIsEncodedAndItsCodeReturned)
{
	script("GET", "/zub/user/feedback", "{\"ec\":3,\"em\":\"later\"}");
	ServiceAnswer answer = CUserVoiceCall::GetInstance()->SendFeedback("a b&c=d 好");
	EXPECT_EQ(answer.kind, ServiceAnswer::Refused);
	EXPECT_EQ(answer.ec, 3);
	EXPECT_EQ(answer.em, "later");
	// A space becomes a plus, & and = become %26 and %3D, and 好 becomes its three UTF-8 bytes.
	EXPECT_EQ(target_of("/zub/user/feedback"),
		  "/zub/user/feedback?sessionid=sess%261&roomid=9001&text=a+b%26c%3Dd+%E5%A5%BD");
}

TEST_F(ShowReports, FeedbackTellsNoReplyFromAnHttpStatusAndAnUnreadableReply)
{
	// The status outranks the body: a 404 carrying ec 0 is HttpStatus, not Accepted. http_status
	// is filled for that kind alone and stays 0 after a 200.
	const struct {
		const char *name;
		int status;
		const char *body;
		bool drop;
		ServiceAnswer::Kind kind;
		long http_status;
	} cases[] = {
	    {"accepted", 200, "{\"ec\":0}", false, ServiceAnswer::Accepted, 0},
	    {"not found", 404, "{\"ec\":0}", false, ServiceAnswer::HttpStatus, 404},
	    {"server error", 500, "", false, ServiceAnswer::HttpStatus, 500},
	    {"no reply", 200, "{\"ec\":0}", true, ServiceAnswer::NoConnection, 0},
	    {"no ec", 200, "{\"em\":\"x\"}", false, ServiceAnswer::Unreadable, 0},
	    {"not JSON", 200, "nope", false, ServiceAnswer::Unreadable, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Without the reset, the script of the case before, such as the dropped connection, could
		// still be in force.
		ASSERT_TRUE(service().reset());
		StandInScript s;
		s.method = "GET";
		s.path = "/zub/user/feedback";
		s.body = c.body;
		s.status = c.status;
		s.drop = c.drop;
		ASSERT_TRUE(service().script(s));
		const ServiceAnswer answer = CUserVoiceCall::GetInstance()->SendFeedback("t");
		EXPECT_EQ(answer.kind, c.kind);
		EXPECT_EQ(answer.http_status, c.http_status);
	}
}

TEST_F(ShowReports, VideoListAcceptsTwoHundredAndMissingIds)
{
	// The three entries are a complete one, one without picture and id, and one without a name.
	// The first two reach the callback, with null for what is missing; the nameless one is
	// skipped. The ec of 200 counts as success, as 0 does.
	script("GET", "/zub/video/videoList",
	       "{\"ec\":200,\"data\":{\"result\":{\"data\":[{\"mvNmae\":\"one\",\"mvUrl\":\"u1\","
	       "\"picUrl\":\"p1\",\"mvID\":\"i1\"},{\"mvNmae\":\"two\",\"mvUrl\":\"u2\"},"
	       "{\"mvUrl\":\"u3\"}]}}}");
	std::vector<std::string> items;
	auto collect = [](void *context, const char *id, const char *name, const char *url,
			  const char *pic) {
		// Building a std::string from null is undefined, so a null id or picture is replaced by a
		// marker that the comparison can show.
		static_cast<std::vector<std::string> *>(context)->push_back(
		    std::string(id ? id : "(null)") + "|" + name + "|" + url + "|" +
		    (pic ? pic : "(null)"));
	};
	EXPECT_EQ(CUserVoiceCall::GetInstance()->GetVideoList(&items, collect), 0);
	EXPECT_EQ(items, (std::vector<std::string>{"i1|one|u1|p1", "(null)|two|u2|(null)"}));
	EXPECT_EQ(target_of("/zub/video/videoList"),
		  "/zub/video/videoList?sessionid=sess%261&roomid=9001&taviid=7001");

	const std::pair<const char *, int> replies[] = {
	    {"{\"ec\":0,\"data\":{\"result\":{\"data\":[]}}}", 0},
	    {"{\"ec\":1,\"data\":{\"result\":{\"data\":[]}}}", -1},
	    {"{\"ec\":0,\"data\":{}}", -1},
	    {"[]", -1},
	};
	for (const auto &r : replies) {
		script("GET", "/zub/video/videoList", r.first);
		// No callback is needed, since none of these replies holds an entry to hand over. An empty
		// list is still a success.
		EXPECT_EQ(CUserVoiceCall::GetInstance()->GetVideoList(nullptr, nullptr), r.second)
		    << r.first;
	}
}

TEST_F(ShowReports, PhoneInfo)
{
	struct Case {
		const char *body;
		int status;
		int result;
		int phone;
	};
	const Case cases[] = {
	    {"{\"ec\":0,\"data\":{}}", 200, 0, 42},
	    {"{\"ec\":200,\"data\":{\"status\":1}}", 200, 0, 1},
	    {"{\"ec\":3,\"data\":{\"status\":1}}", 200, -1, 42},
	    {"{\"ec\":0}", 200, -1, 42},
	    {"{\"ec\":0,\"data\":{\"status\":1}}", 500, -1, 42},
	};
	for (const Case &c : cases) {
		script("GET", "/zub/room/phoneInfo", c.body, c.status);
		// 42 shows whether the out parameter was written: it must survive each failure, and also a
		// successful reply that has no status.
		int phone = 42;
		EXPECT_EQ(CUserVoiceCall::GetInstance()->GetPhoneInfo(phone), c.result) << c.body;
		EXPECT_EQ(phone, c.phone) << c.body;
	}
}

TEST_F(ShowReports, LogDotIsEncodedAndBoundedAgainstASilentService)
{
	// The reply is held back for 8 seconds while the call must return within 3.5, so the test
	// passes only if the caller stops waiting by itself.
	script("POST", "/zub/log/dot", "{}", 200, 8000);
	const auto start = std::chrono::steady_clock::now();
	CUserVoiceCall::GetInstance()->ReportLogDot("live_zub_show_attr", "1&2");
	const double seconds =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_LT(seconds, 3.5);
	/* The stand-in journals a delayed request once its delay is over. */
	ASSERT_TRUE(service().wait_journal(1, 15000));
	EXPECT_EQ(target_of("/zub/log/dot"), "/zub/log/dot?sessionid=sess%261&action_name="
					     "live_zub_show_attr&tavi_id=7001&room_id=9001&quality=1%262");
	const std::vector<StandInRequest> journal = service().journal();
	EXPECT_EQ(journal.back().content_type, "application/json;charset=UTF-8");

	script("POST", "/zub/log/dot", "{}");
	// A null quality leaves the parameter out of the query altogether, rather than sending it
	// empty.
	CUserVoiceCall::GetInstance()->ReportLogDot("live_zub_video_cassette", nullptr);
	EXPECT_EQ(target_of("/zub/log/dot"), "/zub/log/dot?sessionid=sess%261&action_name="
					     "live_zub_video_cassette&tavi_id=7001&room_id=9001");
}
