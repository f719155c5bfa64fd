/* The two synchronous push-settings requests: the query's body and reply, the quality
 * report, the network down, and both beside queued requests from another thread. */
#include "pk-fixture.h"

#include <thread>

TEST_F(PkTest, QueryPubSendsItsBodyAndFillsTheRecord)
{
	reply("/zub/o/querypub", R"({"ec":0,"data":{"pub":{"rtmp_pub_link":"rtmp://x/live/k",
		"provider":"p","dynamic_key":"dk","agora":{"push_type":6,"roomid":"r"},
		"arena_single_push":1},"show_id":"s","star_encode_config":{"width":704,
		"height":1280,"vbit_rate":1800,"frame_rate":20,"encode_type":1},
		"friend_enhance":{"mix_low_vbit_rate":300}}})");
	PK_QueryPub query;
	// Set beforehand because the reply has neither star_mix_config nor log_sec; a reader that
	// reset the record would wipe both.
	query.star_mix_config.width = 111;
	query.log_sec = 7;
	// ret and err start with values other than the expected ones, so 0 and the empty text must
	// come from the call.
	int ret = -1;
	std::string err = "untouched";
	EXPECT_EQ(api().PKQueryPub(query, 0, 2, ret, err), 0);
	EXPECT_EQ(ret, 0);
	EXPECT_EQ(err, "");
	EXPECT_EQ(query.rtmp_pub_link, "rtmp://x/live/k");
	EXPECT_EQ(query.dynamic_key, "dk");
	EXPECT_EQ(query.agora.push_type, 6);
	EXPECT_TRUE(query.arena_single_push);
	EXPECT_EQ(query.show_id, "s");
	EXPECT_EQ(query.star_encode_config.height, 1280);
	EXPECT_EQ(query.star_encode_config.encode_type, 1);
	EXPECT_EQ(query.friend_enhance.mix_low_vbit_rate, 300);
	EXPECT_EQ(query.star_mix_config.width, 111) << "absent: the caller's value stays";
	EXPECT_EQ(query.log_sec, 7);

	std::vector<StandInRequest> sent = posts("/zub/o/querypub");
	ASSERT_EQ(sent.size(), 1u);
	// The session's "/" and "&" must be escaped; a bare "&" would end the value after "s3ss/ion".
	EXPECT_EQ(sent[0].target, "/zub/o/querypub?sessionid=s3ss%2Fion%26id");
	// The 17 spaces after 130 are part of the value and go out unescaped; the comparison is byte
	// for byte.
	EXPECT_EQ(sent[0].body, "roomid=8002&push_mode=0&linkMode=2&push_err=0&businessType=130"
				"                 &src=m29002&conf=1&type=0&url=&build=0"
				"&stream_compatibility_mode=");
	auto fields = DecodeForm(sent[0].body);
	// Fields with an empty value, such as url, are sent and count among the eleven.
	ASSERT_EQ(fields.size(), 11u);
	EXPECT_EQ(fields[4], std::make_pair(std::string("businessType"),
					    std::string("130" + std::string(17, ' '))));
}

// Shows why a caller must look at the returned value and not just at ret: a reply with "ec" 0 but
// no "pub" sets ret to 0 and still returns -1. Without "ec", or with status 404, ret is -1
// whatever else the body holds.
TEST_F(PkTest, QueryPubAnswersThatFillNothing)
{
	struct Case {
		const char *body;
		int status;
		int result, ret;
		const char *err;
	};
	const Case cases[] = {
	    {R"({"ec":0,"data":{}})", 200, -1, 0, ""},
	    {R"({"ec":0})", 200, -1, 0, ""},
	    {R"({"ec":12,"em":"busy","data":{"pub":{"provider":"p"}}})", 200, -1, 12, "busy"},
	    {R"({"data":{"pub":{}}})", 200, -1, -1, ""},
	    {R"({"ec":0,"data":{"pub":{}}})", 404, -1, -1, ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.body);
		ASSERT_TRUE(ls().reset());
		reply("/zub/o/querypub", c.body, c.status);
		PK_QueryPub query;
		query.provider = "mine";
		int ret = -1;
		std::string err;
		EXPECT_EQ(api().PKQueryPub(query, 3, 1, ret, err), c.result);
		EXPECT_EQ(ret, c.ret);
		EXPECT_EQ(err, c.err);
		EXPECT_EQ(query.provider, "mine");
	}
}

TEST_F(PkTest, SetQualityPostsTheIndentedJson)
{
	reply("/zub/media/setQuality", R"({"ec":0})");
	// Positional: clarity level, width, height, frame rate, bit rate, as the expected text below
	// shows.
	PK_QualityConfig quality{1, 1280, 720, 24, 1600000};
	api().SetQuality(quality);
	std::vector<StandInRequest> sent = posts("/zub/media/setQuality");
	ASSERT_EQ(sent.size(), 1u);
	auto fields = DecodeForm(sent[0].body);
	ASSERT_EQ(fields.size(), 2u);
	EXPECT_EQ(fields[0], std::make_pair(std::string("roomid"), std::string(kOwnRoom)));
	EXPECT_EQ(fields[1].first, "configJson");
	// This is cJSON's indented print, with a tab after each colon; the compact print would not
	// match.
	EXPECT_EQ(fields[1].second, "{\n\t\"clarity_level\":\t1,\n\t\"width\":\t1280,\n"
				    "\t\"height\":\t720,\n\t\"frame_rate\":\t24,\n"
				    "\t\"vbit_rate\":\t1600000\n}");
	// Compares the raw body up to "%7", the start of the escaped "{", and stops before the hex
	// digit B so that its case does not matter.
	EXPECT_EQ(sent[0].body.compare(0, 25, "roomid=8002&configJson=%7"), 0) << sent[0].body;
}

TEST_F(PkTest, PushSettingsRunBesideQueuedRequests)
{
	reply("/zub/o/querypub", R"({"ec":0,"data":{"pub":{"provider":"p"}}})");
	reply("/zub/media/setQuality", R"({"ec":0})");
	reply("/zub/arena/updateHeartbeat", R"({"ec":0})");
	constexpr int kRounds = 10;
	std::thread heartbeat([] {
		for (int i = 0; i < kRounds; i++)
			Singleton<PKApi>::get_instance().UpdateHeartbeat(i);
	});
	int ok = 0;
	for (int i = 0; i < kRounds; i++) {
		PK_QueryPub query;
		int ret = -1;
		std::string err;
		// Adds 1 only when the call succeeds and the record is filled, so mixed-up replies would
		// leave ok below kRounds.
		ok += api().PKQueryPub(query, 0, 1, ret, err) == 0 && query.provider == "p";
		api().SetQuality(PK_QualityConfig{});
	}
	// Joined before the ASSERT below, which returns from the test on failure; destroying a thread
	// that is still joinable ends the process.
	heartbeat.join();
	EXPECT_EQ(ok, kRounds);
	ASSERT_TRUE(receiver->wait(kRounds));
	for (const PkEvent &e : receiver->events())
		EXPECT_EQ(e.retCode, 0);
}

/* Last: it stops the stand-in of this process. */
TEST_F(PkTest, QueryPubWithTheNetworkDown)
{
	ls().stop();
	PK_QueryPub query;
	query.provider = "mine";
	int ret = -1;
	std::string err;
	EXPECT_EQ(api().PKQueryPub(query, 0, 1, ret, err), -1);
	EXPECT_EQ(ret, -1);
	EXPECT_EQ(query.provider, "mine");
	// Returns nothing to check; the call just has to come back with no service listening.
	api().SetQuality(PK_QualityConfig{});
}
