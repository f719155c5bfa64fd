/* The media configuration: the reply parser's cases, and the request against the
 * live-service stand-in (the form as it arrives, the fallback host, a refusal reported). */
#include "master-fixture.h"

#include "media-log.h"

#include <chrono>
#include <thread>

namespace
{

using MediaConfigRequest = CoHostTest;

/* A reply envelope around a config text (escaped into a JSON string). */
std::string reply_with_config(const std::string &config)
{
	std::string escaped;
	for (char c : config) {
		// Just quotes and backslashes are escaped, so {"a":1} becomes {\"a\":1}. A raw line break
		// or tab in the config would make the envelope invalid JSON, so configs passed in must be
		// written without them.
		if (c == '"' || c == '\\')
			escaped += '\\';
		escaped += c;
	}
	return "{\"ec\":0,\"em\":\"\",\"data\":{\"config\":\"" + escaped + "\"}}";
}

// The raw strings join into a single line with no breaks, as reply_with_config needs.
const std::string kOneLevel = R"({"enc_cfg":[{"title":"高清","clarity_level":2,)"
			      R"("resolution":[{"text":"720P","width":1280,"height":720}],)"
			      R"("frame_rate":[20,25],"vbit_rate":[1500]}],)"
			      R"("default":[2],"selected":[2],"switch_gift_tray":1})";

} // namespace

TEST(MediaConfigParse, OneLevelWithItsSizesRatesAndSwitches)
{
	MediaEncodeConfig config;
	std::string error;
	// The text is parsed twice on the way: first the envelope, then the string held in data.config
	// as a JSON document of its own.
	ASSERT_EQ(CUserVoiceCall::ParseMediaConfig(reply_with_config(kOneLevel), error, config), 0);
	EXPECT_TRUE(error.empty());
	ASSERT_EQ(config.items.size(), 1u);
	const EncodeConfigItem &item = config.items[0];
	EXPECT_EQ(item.title, "高清");
	EXPECT_EQ(item.clarity_level, 2);
	ASSERT_EQ(item.resolutions.size(), 1u);
	EXPECT_EQ(item.resolutions[0].text, "720P");
	EXPECT_EQ(item.resolutions[0].width, 1280);
	EXPECT_EQ(item.resolutions[0].height, 720);
	EXPECT_EQ(item.frame_rates, (std::vector<int>{20, 25}));
	EXPECT_EQ(item.vbit_rates, std::vector<int>{1500});
	EXPECT_EQ(config.default_levels, std::vector<int>{2});
	EXPECT_EQ(config.selected, std::vector<int>{2});
	EXPECT_TRUE(config.switch_gift_tray);

	/* A second parse replaces the levels and repeats default and selected. */
	ASSERT_EQ(CUserVoiceCall::ParseMediaConfig(reply_with_config(kOneLevel), error, config), 0);
	EXPECT_EQ(config.items.size(), 1u);
	EXPECT_EQ(config.default_levels, (std::vector<int>{2, 2}));
	EXPECT_EQ(config.selected, (std::vector<int>{2, 2}));
}

TEST(MediaConfigParse, RepliesThatFailOrLeaveParts)
{
	// The items and gift_tray fields hold the state expected after the parse. As each row starts
	// with one item and the tray on, 1 and true can also mean "left untouched".
	struct Case {
		std::string reply;
		int result;
		const char *error;
		size_t items;
		bool gift_tray;
	};
	// -1 stands for an envelope that is unreadable, refused or without a config, and -2 for a
	// config text that is not JSON. The error text is filled from "em" when "ec" reports a
	// refusal; with "ec" missing, "em" is ignored.
	const Case cases[] = {
	    {"", -1, "", 1, true},
	    {"not json", -1, "", 1, true},
	    {"{\"em\":\"x\"}", -1, "", 1, true},
	    {"{\"ec\":1,\"em\":\"参数错误\"}", -1, "参数错误", 1, true},
	    {"{\"ec\":0}", -1, "", 1, true},
	    {"{\"ec\":0,\"data\":{}}", -1, "", 1, true},
	    {reply_with_config("{not json"), -2, "", 1, true},
	    /* No "enc_cfg": the levels stay; the older "switch" sets the gift tray. */
	    {reply_with_config("{\"switch\":0}"), 0, "", 1, false},
	    /* Elements without a title, or without a clarity level, are skipped. */
	    {reply_with_config("{\"enc_cfg\":[{\"clarity_level\":1},{\"title\":\"a\"},"
			       "{\"title\":\"b\",\"clarity_level\":3}]}"),
	     0, "", 1, true},
	    /* "switch_gift_tray" wins over "switch". */
	    {reply_with_config("{\"enc_cfg\":[],\"switch\":1,\"switch_gift_tray\":0}"), 0, "", 0,
	     false},
	};
	for (const Case &c : cases) {
		// Each row gets a fresh object, so results cannot leak between rows. The prefilled item
		// separates a kept list from a cleared one: an empty "enc_cfg" brings the count to 0, a
		// missing one leaves it at 1.
		MediaEncodeConfig config;
		config.items.resize(1);
		config.switch_gift_tray = true;
		std::string error;
		EXPECT_EQ(CUserVoiceCall::ParseMediaConfig(c.reply, error, config), c.result)
		    << c.reply;
		EXPECT_EQ(error, c.error) << c.reply;
		EXPECT_EQ(config.items.size(), c.items) << c.reply;
		EXPECT_EQ(config.switch_gift_tray, c.gift_tray) << c.reply;
	}
	// The table compares counts only, and there the prefilled item could pass for a parsed one.
	// Starting from an empty list shows that the level itself is stored, and that a missing
	// "resolution" does not cause it to be skipped.
	MediaEncodeConfig config;
	std::string error;
	CUserVoiceCall::ParseMediaConfig(
	    reply_with_config("{\"enc_cfg\":[{\"title\":\"b\",\"clarity_level\":3}]}"), error,
	    config);
	ASSERT_EQ(config.items.size(), 1u);
	EXPECT_EQ(config.items[0].title, "b");
	EXPECT_TRUE(config.items[0].resolutions.empty());
}

TEST_F(MediaConfigRequest, EncodeSwitchSendsTheFormattedObjectAndReadsTheOffer)
{
	// The id holds characters that would break a form if sent raw. The & must arrive as %26, or it
	// would start a new field, and the space as +.
	chatRoomManager::get_instance().SetSessionId("sess&1 x");
	MediaEncodeConfig config;
	ASSERT_EQ(call()->ReportEncodeSwitch(config), 0);
	ASSERT_EQ(config.items.size(), 2u);
	EXPECT_EQ(config.items[0].clarity_level, 2);
	EXPECT_EQ(config.items[1].title, "超清");
	EXPECT_EQ(config.items[1].clarity_level, 3);
	EXPECT_EQ(config.items[1].resolutions.at(0).width, 1920);
	EXPECT_EQ(config.default_levels, std::vector<int>{2});
	EXPECT_TRUE(config.switch_gift_tray);

	const std::vector<StandInRequest> sent = journal();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].method, "POST");
	EXPECT_EQ(sent[0].target, "/zub/media/config");
	// Decoded, extJson is an object over several lines: %0A is a line break, %09 a tab, also after
	// each colon, and %2C the comma. The comparison is byte for byte, so a change of JSON
	// formatting or of field order fails here.
	EXPECT_EQ(sent[0].body, "sessionid=sess%261+x&roomid=9001&extJson=%7B%0A%09%22switch%22%3A%"
				"091%2C%0A%09%22encode%22%3A%091%0A%7D");
	EXPECT_TRUE(LinesWith("sess&1").empty());

	// The reset empties the journal, so entry 0 below is the second request.
	ASSERT_TRUE(service().reset());
	MediaEncodeConfig off;
	ASSERT_EQ(call()->ReportEncodeSwitchOff(off), 0);
	ASSERT_EQ(journal().size(), 1u);
	// The tail decodes to "encode":, a tab, 0, a line break and the closing brace, so encode is
	// off and is the last member.
	EXPECT_NE(journal()[0].body.find("%22encode%22%3A%090%0A%7D"), std::string::npos);
}

TEST_F(MediaConfigRequest, FallbackHostGetsTheSameForm)
{
	StandInScript s;
	s.listener = "api";
	s.method = "POST";
	s.path = "/zub/media/config";
	// The api listener drops the connection instead of answering, which sends the client on to the
	// next host. The dropped request still counts in the journal, hence two entries.
	s.drop = true;
	ASSERT_TRUE(service().script(s));
	MediaEncodeConfig config;
	ASSERT_EQ(call()->SetMediaConfig("{\"a\":1}", config), 0);
	EXPECT_EQ(config.items.size(), 2u);
	const std::vector<StandInRequest> sent = journal();
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(sent[1].listener, "fallback");
	EXPECT_EQ(sent[1].body, sent[0].body);
	EXPECT_NE(sent[1].body.find("extJson=%7B%22a%22%3A1%7D"), std::string::npos);

	/* No host at all: -1 without parsing. */
	ASSERT_TRUE(service().reset());
	ASSERT_TRUE(service().script(s));
	// The same script is sent once more with only the listener changed, so now both hosts drop the
	// request.
	s.listener = "fallback";
	ASSERT_TRUE(service().script(s));
	MediaEncodeConfig none;
	EXPECT_EQ(call()->SetMediaConfig("{}", none), -1);
	EXPECT_TRUE(none.items.empty());
}

TEST_F(MediaConfigRequest, RefusalIsReportedAsHttpFailed)
{
	StandInScript s;
	s.method = "POST";
	s.path = "/zub/media/config";
	// A readable reply with a non-zero "ec" is a refusal: the call gives -1, and the "em" text
	// ends up behind the path in the log line.
	s.body = "{\"ec\":1,\"em\":\"配置错误\"}";
	ASSERT_TRUE(service().script(s));
	MediaEncodeConfig config;
	EXPECT_EQ(call()->SetMediaConfig("{}", config), -1);
	EXPECT_EQ(LinesWith("[commonfun] [http_request failed]/zub/media/config-配置错误").size(),
		  1u);
	/* The event reaches the media log's upload (within the media log's 5 s pacing). */
	bool uploaded = false;
	// Polls up to 600 times with 50 ms between tries, about 30 s at most, which leaves ample room
	// for the pacing. It stops as soon as one upload body holds both the event name and the path.
	for (int i = 0; i < 600 && !uploaded; i++) {
		for (const StandInMediaLog &m : service().media_log())
			uploaded |= m.body.find("http-failed") != std::string::npos &&
				    m.body.find("/zub/media/config-") != std::string::npos;
		if (!uploaded)
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	EXPECT_TRUE(uploaded);

	/* A config text that is not JSON: -2 and no event. */
	ASSERT_TRUE(service().reset());
	// The refusal above logged a line with the same text, which would otherwise be found by the
	// check below.
	ClearLoggedLines();
	s.body = reply_with_config("{broken");
	ASSERT_TRUE(service().script(s));
	EXPECT_EQ(call()->SetMediaConfig("{}", config), -2);
	EXPECT_TRUE(LinesWith("[http_request failed]").empty());
}
