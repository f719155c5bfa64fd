/* The push address reply parser over reply fixtures, in the order one process sees them:
 * the push numbering counts the replies that carry a push URL, so the rows run as one
 * table in a fixed order.  Also the session store's push fields, the seat table's set-up
 * and the masking of the logged body; the lifetime of the CUserVoiceCall object. */
#include "chat-room-manager.h"
#include "link-seat-table.h"
#include "user-voice-call.h"

#include "log-capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

/* Reads the store's write-only push fields. */
struct ChatRoomManagerInspector {
	static int32_t PushType(const chatRoomManager &m)
	{
		// The parser writes these fields under the same mutex. Each reader here returns a copy, so
		// the value stays usable after the lock is gone.
		std::lock_guard<std::mutex> lock(m.mutex_);
		return m.push_type_;
	}
	static int32_t ActiveInterval(const chatRoomManager &m)
	{
		std::lock_guard<std::mutex> lock(m.mutex_);
		return m.active_interval_;
	}
	static int32_t LogUploadInterval(const chatRoomManager &m)
	{
		std::lock_guard<std::mutex> lock(m.mutex_);
		return m.log_upload_interval_;
	}
	static int32_t RadioHQEnable(const chatRoomManager &m)
	{
		std::lock_guard<std::mutex> lock(m.mutex_);
		return m.radio_hq_enable_;
	}
	static chatRoomManager::MediaConfigs MediaConfigs(const chatRoomManager &m)
	{
		std::lock_guard<std::mutex> lock(m.mutex_);
		return m.media_configs_;
	}
};

namespace
{

using Inspect = ChatRoomManagerInspector;

// This is the one store of the process that the parser writes to, so what one row leaves there is
// still present for the next.
chatRoomManager &store()
{
	return Singleton<chatRoomManager>::get_instance();
}

/* A successful reply's "data" around a publisher object. */
std::string Reply(const std::string &publisher, const std::string &more = "")
{
	// The extra text goes in right behind the publisher object, so it has to begin with a comma of
	// its own.
	return R"({"ec":0,"em":"","data":{"radioHQEnable":0,"publisher":)" + publisher + more +
	       "}}";
}

std::string Publisher(const std::string &url, const std::string &provider = "\"7\"")
{
	// The provider is pasted in as raw JSON; a string value must bring its own quotes, as the
	// default "\"7\"" does.
	return R"({"pushUrl":")" + url + R"(","pushType":1,"provider":)" + provider + "}";
}

// The check may be empty. It also runs for rows that fail, where it can look at what the parser
// had filled in before giving up.
struct Row {
	const char *name;
	std::string body;
	int result;
	std::string error;
	std::string server, key; /* expected when result is 0 */
	std::function<void(const QueryPubInfo &)> check;
};

TEST(UserVoiceCallInstance, PeekNeverCreates)
{
	// This holds only while no object exists, so every test that calls GetInstance() has to
	// release the object before it ends.
	EXPECT_EQ(CUserVoiceCall::PeekInstance(), nullptr);
	CUserVoiceCall::ReleaseInstance(); /* nothing to release: no effect */
	CUserVoiceCall *first = CUserVoiceCall::GetInstance();
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->link_mode(), -1);
	EXPECT_EQ(CUserVoiceCall::GetInstance(), first);
	EXPECT_EQ(CUserVoiceCall::PeekInstance(), first);
	CUserVoiceCall::ReleaseInstance();
	EXPECT_EQ(CUserVoiceCall::PeekInstance(), nullptr);
	// A release is not final: the next GetInstance() makes an object again.
	ASSERT_NE(CUserVoiceCall::GetInstance(), nullptr);
	EXPECT_NE(CUserVoiceCall::PeekInstance(), nullptr);
	CUserVoiceCall::ReleaseInstance();
}

TEST(QuerypubParse, RepliesInProcessOrder)
{
	// Known old values, so that the first row can show that its reply leaves the store alone.
	store().SetPushServer("rtmp://old/app");
	store().SetPushKey("old-key");
	store().SetPushType(1);

	// The second media entry has no "abit_rate" and is dropped, but the third keeps its index: the
	// map ends with keys 0 and 2. "active_intsec" is absent, and the checks expect 5 for it.
	const std::string full_data =
	    R"(,"logup_intsec":10,"mediaConfig":[)"
	    R"({"width":1280,"height":720,"vbit_rate":1500,"abit_rate":64,"frame_rate":25},)"
	    R"({"width":640,"height":360,"vbit_rate":800,"frame_rate":15},)"
	    R"({"width":1920,"height":1080,"vbit_rate":3000,"abit_rate":128,"frame_rate":30}],)"
	    R"("dynamic_key":"DK-secret","dynamic_key_appid":"APP-secret",)"
	    R"("star_encode_config":{"width":720},)"
	    R"("star_mix_config":{"width":1280,"height":720,"vbit_rate":2000000,)"
	    R"("frame_rate":25,"encode_type":1})";
	// The message the parser itself supplies for an empty body; the other replies that fail
	// without an "em" text leave the error empty.
	const std::string expired = "登录信息已过期，请重新登录";

	// The number replaces the 0 in each "txPRI=0", counting from 0 at the first row. It is a plain
	// text match, so in the fifth row "txPRI=05" becomes "txPRI=45". The row without
	// "radioHQEnable" fails and uses no number; the plain key silently takes 6, so the last row
	// gets 7. Adding, removing or moving a successful row shifts the keys after it, and so would
	// an earlier successful parse in the same process.
	const Row rows[] = {
	    {"no pushType, first query of the process",
	     R"({"ec":0,"data":{"radioHQEnable":1,"publisher":{"pushUrl":"rtmp://h/app/name?txPRI=0&x=1"}}})",
	     0, "", "rtmp://h/app", "name?txPRI=0&x=1",
	     [](const QueryPubInfo &) {
		     // The reply's address reaches the caller's info, but without a "pushType" neither the
		     // store nor the seat table changes.
		     EXPECT_EQ(store().GetPushServer(), "rtmp://old/app");
		     EXPECT_EQ(store().GetPushKey(), "old-key");
		     EXPECT_EQ(LinkSeatTable::Take(5), -1) << "seat table set up";
	     }},
	    {"full reply, second query, provider 42abc",
	     R"({"ec":0,"data":{"radioHQEnable":0,"publisher":{"pushUrl":"rtmp://h/app/k?txPRI=0","pushType":2,"provider":"42abc"})" +
		 full_data + "}}",
	     0, "", "rtmp://h/app", "k?txPRI=1",
	     [](const QueryPubInfo &info) {
		     EXPECT_EQ(info.pushType, 2);
		     // The leading digits count and the rest is ignored, so "42abc" gives 42.
		     EXPECT_EQ(info.provider, 42);
		     EXPECT_EQ(info.active_intsec, 5);
		     EXPECT_EQ(info.logup_intsec, 10);
		     EXPECT_EQ(info.radioHQEnable, 0);
		     ASSERT_EQ(info.mediaConfig.size(), 2u);
		     EXPECT_EQ(info.mediaConfig.at(0).abit_rate, 64);
		     EXPECT_EQ(info.mediaConfig.at(2).height, 1080);
		     EXPECT_EQ(info.dynamic_key, "DK-secret");
		     EXPECT_EQ(info.dynamic_key_appid, "APP-secret");
		     EXPECT_EQ(info.star_encode_config.width, 720);
		     // A member missing from the object reads as 0.
		     EXPECT_EQ(info.star_encode_config.height, 0);
		     EXPECT_EQ(info.star_mix_config.vbit_rate, 2000000);
		     EXPECT_EQ(info.star_mix_config.encode_type, 1);
		     EXPECT_EQ(store().GetPushServer(), "rtmp://h/app");
		     EXPECT_EQ(store().GetPushKey(), "k?txPRI=1");
		     EXPECT_EQ(Inspect::PushType(store()), 2);
		     EXPECT_EQ(Inspect::ActiveInterval(store()), 5);
		     EXPECT_EQ(Inspect::LogUploadInterval(store()), 10);
		     EXPECT_EQ(Inspect::RadioHQEnable(store()), 0);
		     const auto configs = Inspect::MediaConfigs(store());
		     EXPECT_EQ(configs.size(), 2u);
		     EXPECT_EQ(configs.count(1), 0u);
		     // A seat can be taken now, where the same call gave -1 after the first row. The table
		     // is cleared afterwards so that no seat stays taken.
		     EXPECT_EQ(LinkSeatTable::Take(5), 0) << "seat table not set up";
		     LinkSeatTable::Clear();
	     }},
	    {"third query, provider abc", Reply(Publisher("rtmp://h/app/name?txPRI=0&x=1", "\"abc\"")),
	     0, "", "rtmp://h/app", "name?txPRI=2&x=1",
	     [](const QueryPubInfo &info) { EXPECT_EQ(info.provider, 9); }},
	    {"txPRI=0 twice, provider with blanks and sign",
	     Reply(Publisher("rtmp://h/app/a?txPRI=0&b=txPRI=0", "\" -7\"")), 0, "", "rtmp://h/app",
	     "a?txPRI=3&b=txPRI=3", [](const QueryPubInfo &info) { EXPECT_EQ(info.provider, -7); }},
	    {"txPRI=05, provider out of range",
	     Reply(Publisher("rtmp://h/app/s?txPRI=05", "\"99999999999\"")), 0, "", "rtmp://h/app",
	     "s?txPRI=45", [](const QueryPubInfo &info) { EXPECT_EQ(info.provider, 9); }},
	    {"URL without a slash", Reply(Publisher("plain?txPRI=0")), 0, "", "plain?txPRI=0",
	     "plain?txPRI=5", nullptr},
	    {"no radioHQEnable", R"({"ec":0,"data":{"publisher":)" +
		 Publisher("rtmp://h/app/r?txPRI=0") + "}}",
	     -1, "", "", "",
	     [](const QueryPubInfo &info) { EXPECT_EQ(info.radioHQEnable, 1); }},
	    {"empty body", "", -1, expired, "", "", nullptr},
	    {"not JSON", "<html>busy</html>", -1, "", "", "", nullptr},
	    {"no ec", R"({"em":"x","data":{}})", -1, "", "", "", nullptr},
	    {"ec not 0", R"({"ec":401,"em":"请重新登录","data":{}})", 401, "请重新登录", "", "",
	     nullptr},
	    {"ec not 0 without em", R"({"ec":3})", 3, "", "", "", nullptr},
	    {"no data", R"({"ec":0,"em":""})", -1, "", "", "", nullptr},
	    {"no pushUrl", Reply(R"({"pushType":1})"), -1, "", "", "", nullptr},
	    {"no publisher", R"({"ec":0,"data":{"radioHQEnable":1}})", -1, "", "", "", nullptr},
	    {"key without the text still counts", Reply(Publisher("rtmp://h/app/plain")), 0, "",
	     "rtmp://h/app", "plain", nullptr},
	    {"the next numbered key", Reply(Publisher("rtmp://h/app/x?txPRI=0")), 0, "",
	     "rtmp://h/app", "x?txPRI=7", nullptr},
	};

	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		QueryPubInfo info;
		// A preset that shows when the provider was not written: "abc" and "99999999999" both
		// leave the 9, while " -7" replaces it.
		info.provider = 9;
		// A failed parse must not touch the server, so this word has to survive in every row whose
		// result is not 0.
		info.pushServer = "untouched";
		std::string error;
		EXPECT_EQ(call->parseQuerypub(row.body, error, info), row.result);
		EXPECT_EQ(error, row.error);
		if (row.result == 0) {
			EXPECT_EQ(info.pushServer, row.server);
			EXPECT_EQ(info.pushKey, row.key);
		} else {
			EXPECT_EQ(info.pushServer, "untouched");
		}
		if (row.check)
			row.check(info);
	}
	CUserVoiceCall::ReleaseInstance();
}

/* The error lines' texts, and no secret of the reply in any line. */
TEST(QuerypubParse, LogLinesMaskSecrets)
{
	// The capture has to exist before the first parse, and it stays for all three so that the
	// search at the end covers every line.
	LogCapture log;
	QueryPubInfo info;
	std::string error;
	const std::string body =
	    R"({"ec":0,"data":{"radioHQEnable":1,"dynamic_key":"DK-secret","dynamic_key_appid":"APP-secret",)"
	    R"("publisher":{"pushUrl":"rtmp://h/app/KEY-secret","pushType":1}}})";
	ASSERT_EQ(CUserVoiceCall::GetInstance()->parseQuerypub(body, error, info), 0);
	EXPECT_TRUE(log.has(LOG_INFO, "CUserVoiceCall::parseQuerypub"));
	EXPECT_TRUE(log.has_prefix("parseQuerypub:{"));
	EXPECT_TRUE(log.has(LOG_INFO, "querypub.dynamic_key_appid:***"));
	// The line appears twice for this reply, although the parse succeeds. The body is logged whole
	// except for the push URL and the two dynamic key values, which read "***".
	EXPECT_EQ(log.count(LOG_ERROR,
			    std::string("[commonfun] cJson cJSON_GetObjectItem radio_enable error, body ") +
				R"({"ec":0,"data":{"radioHQEnable":1,"dynamic_key":"***","dynamic_key_appid":"***",)"
				R"("publisher":{"pushUrl":"***","pushType":1}}})"),
		  2);

	ASSERT_EQ(CUserVoiceCall::GetInstance()->parseQuerypub(R"({"ec":5,"em":"忙"})", error, info), 5);
	EXPECT_TRUE(log.has(LOG_ERROR, "[commonfun] cJson cJSON_GetObjectItem ec error:5, info:忙"));
	// An unfinished array is not valid JSON, so this reaches the parse error and not the "ec" one.
	ASSERT_EQ(CUserVoiceCall::GetInstance()->parseQuerypub("[", error, info), -1);
	EXPECT_TRUE(log.has(LOG_ERROR, "[commonfun] cJson parse error"));

	// The secrets are looked for in lines of every level, not just in the error lines checked
	// above.
	for (const LogCapture::Line &line : log.lines())
		for (const char *secret : {"DK-secret", "APP-secret", "KEY-secret"})
			EXPECT_EQ(line.second.find(secret), std::string::npos) << line.second;
	CUserVoiceCall::ReleaseInstance();
}

} // namespace
