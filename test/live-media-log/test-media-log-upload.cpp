/* The media log's signed forms and the reading of the service's replies, and the live
 * heartbeat's query and outcomes, against the live-service stand-in. */
#include "media-log-fixture.h"

#include "chat-room-manager.h"
#include "media-api.h"
#include "media-log-request.h"

#include "util/base.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr const char *kKey = "7c3e91a4d05b48f2a6e8b1c9d2f47a60";

// Milliseconds; the forms carry whole seconds, so this shows up there as 1765700000.
int64_t fixed_now_ms()
{
	return 1765700000123;
}
int32_t fixed_random()
{
	return 417;
}

class Upload : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(service().reset());
		SetMediaLogRequestSources(fixed_now_ms, fixed_random);
		// The first request of a test carries msgID 41, the second 42; expected signs and log
		// lines below rely on this.
		SetNextMediaLogMessageId(41);
		ClearLoggedLines();
	}
	void TearDown() override { SetMediaLogRequestSources(nullptr, nullptr); }
	static LiveServiceRunner &service() { return MediaLogEnvironment::service(); }

	/* The form of the last request the stand-in read. */
	std::string last_form()
	{
		const auto journal = service().journal();
		return journal.empty() ? std::string() : journal.back().body;
	}
	// Stays a void function because ASSERT_TRUE returns from the function it stands in; a failure
	// here ends the helper, not the calling test.
	void script_reply(int status, const std::string &body)
	{
		StandInScript s;
		s.method = "POST";
		s.path = "/api/media/slalog";
		s.status = status;
		s.body = body;
		ASSERT_TRUE(service().script(s));
	}
};

TEST_F(Upload, GoldenFormAndSign)
{
	/* A body with the form's own separators and a blank: it must arrive whole. */
	const char *body = "{1765700000123,Warning,[a&b=c d]}";
	ASSERT_TRUE(requestMediaLog("tcast", kKey, "v2.mediaLogs", body, "9001", "wifi", "u77", 0));

	// The sign covers the raw values, not the encoded ones, joined without separators in the order
	// of the form's fields, with the key between roomid and the empty serviceType. The run
	// "041wifi0nonConf4170" is businessType 0, msgID 41, net wifi, provider 0, publisherType
	// nonConf, random 417 and retryTime 0.
	const std::string sign_text = std::string("tcast") + body + "041wifi0nonConf4170" + "9001" +
				      kKey + "" +
				      "1765700000"
				      "1765700000"
				      "v2.mediaLogs"
				      "u77";
	const std::string sign = Md5sum(sign_text);
	ASSERT_EQ(sign.size(), 32u);
	// The separators inside the body are escaped (& as %26, = as %3D) and the blank becomes +, so
	// the body cannot be split into extra fields.
	EXPECT_EQ(last_form(),
		  "appid=tcast&body=%7B1765700000123%2CWarning%2C%5Ba%26b%3Dc+d%5D%7D"
		  "&businessType=0&msgID=41&net=wifi&provider=0&publisherType=nonConf"
		  "&random=417&retryTime=0&roomid=9001&serviceType=&sessiontime=1765700000"
		  "&sign=" +
		      sign + "&time=1765700000&type=v2.mediaLogs&userid=u77");

	const auto uploads = service().media_log();
	ASSERT_EQ(uploads.size(), 1u);
	EXPECT_TRUE(uploads[0].sign_ok);
	EXPECT_EQ(uploads[0].body, body);
	EXPECT_EQ(uploads[0].msg_id, "41");
}

TEST_F(Upload, LiveRecordsSignTheirSignTextOrTheBody)
{
	/* "none" signs the body, which the stand-in can verify. */
	ASSERT_TRUE(requestLiveLog("tcast", kKey, "v2.pushWatch", "watch", 3, 1765699999, "nonConf",
				   "9001", "u77", "none", 2));
	auto uploads = service().media_log();
	ASSERT_EQ(uploads.size(), 1u);
	EXPECT_TRUE(uploads[0].sign_ok);
	EXPECT_EQ(uploads[0].type, "v2.pushWatch");

	/* Any other sign text is signed in the body's place. */
	ASSERT_TRUE(requestLiveLog("tcast", kKey, "v2.pushStart", "start", 3, 1765699999, "nonConf",
				   "9001", "u77", "url-part", 2));
	// Same order as in the golden form, with "url-part" where the body stood. Here businessType is
	// 3 and provider 2, which shows their places apart, and the session time differs from the
	// record time by one second. The number is 42 because the request above used 41.
	const std::string sign = Md5sum(std::string("tcast") + "url-part" + "3" + "42" + "wifi" +
					"2" + "nonConf" + "417" + "0" + "9001" + kKey + "" +
					"1765699999" + "1765700000" + "v2.pushStart" + "u77");
	EXPECT_NE(last_form().find("&sign=" + sign + "&"), std::string::npos) << last_form();
	uploads = service().media_log();
	ASSERT_EQ(uploads.size(), 2u);
	EXPECT_FALSE(uploads[1].sign_ok) << "the stand-in signs the body";
}

TEST_F(Upload, MissingProductIdOrKeySendsNothing)
{
	const std::pair<const char *, const char *> cases[] = {
	    {"", kKey}, {nullptr, kKey}, {"tcast", ""}, {"tcast", nullptr}};
	for (const auto &c : cases) {
		EXPECT_FALSE(requestMediaLog(c.first, c.second, "v2.mediaLogs", "{1,a,[b]}", "",
					     "wifi", "", 0));
		EXPECT_FALSE(requestLiveLog(c.first, c.second, "v2.pushWatch", "x", 0, 0, "nonConf",
					    "", "", "none", 0));
	}
	EXPECT_TRUE(service().journal().empty());
	const auto lines = LinesWith("[zub-log-adaptor] requestLiveLog:check request header "
				     "failed, parameter is Empty");
	// Four cases with two calls each; refusals of requestMediaLog are logged under the
	// requestLiveLog name too.
	ASSERT_EQ(lines.size(), 8u);
	EXPECT_EQ(lines[0].level, LOG_INFO);
}

TEST_F(Upload, RequestsThatCannotBeBuilt)
{
	// A null type stops the live record and a null body the media log; each has its own message,
	// and the levels differ.
	EXPECT_FALSE(
	    requestLiveLog("tcast", kKey, nullptr, "x", 0, 0, "nonConf", "", "", "none", 0));
	EXPECT_FALSE(requestMediaLog("tcast", kKey, "v2.mediaLogs", nullptr, "", "wifi", "", 0));
	auto built = LinesWith("[zub-log-adaptor] requestLiveLog:request header failed:https://");
	ASSERT_EQ(built.size(), 1u);
	EXPECT_EQ(built[0].level, LOG_ERROR);
	built = LinesWith("[zub-log-adaptor] requestMediaLog:request header failed, https://");
	ASSERT_EQ(built.size(), 1u);
	EXPECT_EQ(built[0].level, LOG_INFO);
	EXPECT_TRUE(service().journal().empty());
}

TEST_F(Upload, Replies)
{
	struct Case {
		int status;
		std::string body;
		bool done;
		std::string line; /* empty: no line of the upload */
	};
	// A reply without ec counts as done but is still logged, while an empty or non-JSON one fails.
	// With status 500 the upload fails even though the body says ec 0, and no line with the
	// adaptor's prefix is written.
	const Case cases[] = {
	    {200, "{\"ec\":0}", true, ""},
	    {200, "{\"ec\":401,\"em\":\"bad sign\"}", false,
	     "[zub-log-adaptor] requestLiveLog:http response ec: url:https://"},
	    {200, "{\"em\":\"ok\"}", true,
	     "[zub-log-adaptor] requestLiveLog:http response no ec: url:https://"},
	    {200, "not json at all", false,
	     "[zub-log-adaptor] requestLiveLog:http response not json: url:https://"},
	    {200, "", false, "[zub-log-adaptor] requestLiveLog:http response empty: https://"},
	    {500, "{\"ec\":0}", false, ""},
	};
	for (const Case &c : cases) {
		ASSERT_TRUE(service().reset());
		ClearLoggedLines();
		script_reply(c.status, c.body);
		EXPECT_EQ(requestMediaLog("tcast", kKey, "v2.mediaLogs", "{1,a,[b]}", "9001",
					  "wifi", "u77", 0),
			  c.done)
		    << c.body;
		const auto lines = LinesWith("[zub-log-adaptor]");
		if (c.line.empty()) {
			// The streamed text is evaluated only when the check fails, so lines[0] is not touched
			// while the list is empty.
			EXPECT_TRUE(lines.empty()) << c.body << ": " << lines[0].text;
			continue;
		}
		ASSERT_EQ(lines.size(), 1u) << c.body;
		// rfind with position 0 can match only at the start, so this checks a prefix.
		EXPECT_EQ(lines[0].text.rfind(c.line, 0), 0u) << lines[0].text;
		EXPECT_EQ(lines[0].level, LOG_INFO);
		/* The line names the endpoint, type and number, never the form or its sign. */
		EXPECT_NE(lines[0].text.find("/api/media/slalog type:v2.mediaLogs msgID:"),
			  std::string::npos)
		    << lines[0].text;
		EXPECT_EQ(lines[0].text.find("sign"), std::string::npos) << lines[0].text;
		EXPECT_EQ(lines[0].text.find("appid="), std::string::npos) << lines[0].text;
	}
}

TEST_F(Upload, TheEcLineCarriesTheCode)
{
	script_reply(200, "{\"ec\":401}");
	EXPECT_FALSE(
	    requestMediaLog("tcast", kKey, "v2.mediaLogs", "{1,a,[b]}", "9001", "wifi", "u77", 0));
	const auto lines = LinesWith("errCode:401");
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_NE(lines[0].text.find("msgID:41, errCode:401"), std::string::npos) << lines[0].text;
}

TEST_F(Upload, ConcurrentBuildersNeverShareANumber)
{
	// Goes back to the default time and random sources, so only the message number is under test
	// here.
	SetMediaLogRequestSources(nullptr, nullptr);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back([] {
			for (int i = 0; i < 20; i++)
				requestLiveLog("tcast", kKey, "v2.pushWatch", "w", 0, 0, "nonConf",
					       "9001", "u77", "none", 0);
		});
	for (std::thread &t : threads)
		t.join();
	std::set<std::string> numbers;
	for (const StandInMediaLog &u : service().media_log()) {
		EXPECT_TRUE(u.sign_ok);
		numbers.insert(u.msg_id);
	}
	// 4 threads with 20 requests each. A number used twice collapses in the set and a lost request
	// leaves a gap, so either one brings the count below 80.
	EXPECT_EQ(numbers.size(), 80u);
}

/* The heartbeat's outcomes, as the callbacks saw them. */
struct Outcomes {
	std::vector<std::pair<std::string, int>> calls;
};
void on_success(int code, void *context)
{
	static_cast<Outcomes *>(context)->calls.emplace_back("success", code);
}
void on_error(int code, void *context)
{
	static_cast<Outcomes *>(context)->calls.emplace_back("error", code);
}
void on_failure(int code, void *context)
{
	static_cast<Outcomes *>(context)->calls.emplace_back("failure", code);
}

class Heartbeat : public Upload
{
      protected:
	void SetUp() override
	{
		Upload::SetUp();
		StandInAccount account;
		account.taviid = "u77";
		account.session_id = "s&1 x";
		ASSERT_TRUE(service().add_account(account));
		chatRoomManager::get_instance().SetSessionId("s&1 x");
		chatRoomManager::get_instance().SetTaviid("u77");
	}
	Outcomes beat(const char *type, const char *body, const char *room, const char *publisher)
	{
		// The callbacks write into this local through the context pointer, so they must have run
		// by the time LiveHeartbeat returns.
		Outcomes o;
		zub_media_api::get_instance().LiveHeartbeat(type, body, room, publisher, on_success,
							    on_error, on_failure, &o);
		return o;
	}
};

TEST_F(Heartbeat, QueryOrderWithAbsentValuesLeftOut)
{
	struct Case {
		const char *type, *body, *room, *publisher;
		std::string query;
	};
	// A null argument drops its whole field rather than sending it empty, while sessionid and
	// taviid stay in each case. The body goes between publisherType and taviid, and "s&1 x"
	// appears as s%261+x.
	const Case cases[] = {
	    {"v2.pushWatch", nullptr, "9001", "nonConf",
	     "sessionid=s%261+x&type=v2.pushWatch&roomid=9001&publisherType=nonConf&taviid=u77"},
	    {"t", "b=1", "r", "p",
	     "sessionid=s%261+x&type=t&roomid=r&publisherType=p&body=b%3D1&taviid=u77"},
	    {nullptr, nullptr, nullptr, nullptr, "sessionid=s%261+x&taviid=u77"},
	    {nullptr, "b", nullptr, "p", "sessionid=s%261+x&publisherType=p&body=b&taviid=u77"},
	};
	for (const Case &c : cases) {
		// Leaves just this case's request in the journal for the size check below.
		ASSERT_TRUE(service().clear_journal());
		const Outcomes o = beat(c.type, c.body, c.room, c.publisher);
		const auto journal = service().journal();
		ASSERT_EQ(journal.size(), 1u);
		EXPECT_EQ(journal[0].method, "GET");
		EXPECT_EQ(journal[0].target, "/zub/active/liveHeartbeat?" + c.query);
		ASSERT_EQ(o.calls.size(), 1u);
		EXPECT_EQ(o.calls[0], std::make_pair(std::string("success"), 0));
	}
}

TEST_F(Heartbeat, Outcomes)
{
	struct Case {
		int status;
		std::string body;
		std::vector<std::pair<std::string, int>> calls;
	};
	// With status 200 the error code tells the cases apart: 404 for an empty body, 405 for one
	// that is not JSON, 406 for a missing ec, otherwise the ec itself. Any other status here calls
	// two callbacks in order, failure with the HTTP status and then error with 404, even when the
	// body says ec 0.
	const Case cases[] = {
	    {200, "{\"ec\":0}", {{"success", 0}}},
	    {200, "", {{"error", 404}}},
	    {200, "<html>", {{"error", 405}}},
	    {200, "{\"em\":\"\"}", {{"error", 406}}},
	    {200, "{\"ec\":1002,\"em\":\"expired\"}", {{"error", 1002}}},
	    {500, "{\"ec\":0}", {{"failure", 500}, {"error", 404}}},
	    {404, "", {{"failure", 404}, {"error", 404}}},
	};
	for (const Case &c : cases) {
		ASSERT_TRUE(service().reset());
		StandInScript s;
		s.path = "/zub/active/liveHeartbeat";
		s.status = c.status;
		s.body = c.body;
		ASSERT_TRUE(service().script(s));
		EXPECT_EQ(beat("v2.pushWatch", nullptr, "9001", "nonConf").calls, c.calls)
		    << c.body;
	}
	/* Callbacks are optional: nothing is called and nothing breaks. */
	zub_media_api::get_instance().LiveHeartbeat("v2.pushWatch", nullptr, "9001", "nonConf",
						    nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Heartbeat, TheSessionIdReachesLogsOnlyMasked)
{
	StandInScript s;
	s.path = "/zub/active/liveHeartbeat";
	s.status = 503;
	ASSERT_TRUE(service().script(s));
	beat("v2.pushWatch", nullptr, "9001", "nonConf");
	// "s%261" is the start of the encoded session id, so finding it would mean the query was
	// logged unmasked.
	for (const LoggedLine &l : LoggedLines())
		EXPECT_EQ(l.text.find("s%261"), std::string::npos) << l.text;
	// Without a logged heartbeat line the search above would pass without checking anything.
	EXPECT_FALSE(LinesWith("liveHeartbeat").empty());
}

TEST_F(Heartbeat, TheStandInChecksTheSession)
{
	// Differs from the registered session only in its last character. The lone error call shows
	// that the refusal comes as an ec in a 200 reply; an HTTP 401 would have called on_failure
	// first.
	chatRoomManager::get_instance().SetSessionId("s&1 y");
	EXPECT_EQ(beat("v2.pushWatch", nullptr, "9001", "nonConf").calls,
		  (std::vector<std::pair<std::string, int>>{{"error", 401}}));
}

} // namespace
