/* The publisher log against the live-service stand-in: a collector's timeline on a
 * virtual clock (watch records, heartbeats, the batched upload going out with the stop)
 * and every record arriving with a sign the stand-in verifies. */
#include "media-log-fixture.h"
#include "publisher-log-fixture.h"

#include "chat-room-manager.h"

#include <gtest/gtest.h>

namespace
{

class PublisherTimeline : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(service().reset());
		chatRoomManager::get_instance().SetSessionId("sess-timeline");
		chatRoomManager::get_instance().SetTaviid("7001");
	}
	static LiveServiceRunner &service() { return MediaLogEnvironment::service(); }

	std::vector<StandInRequest> heartbeats()
	{
		std::vector<StandInRequest> out;
		for (const StandInRequest &r : service().journal())
			if (r.target.rfind("/zub/active/liveHeartbeat", 0) == 0)
				out.push_back(r);
		return out;
	}
};

} // namespace

TEST_F(PublisherTimeline, TwelveSecondsThenStop)
{
	FixedHost host;
	ScriptedEvent event;
	VirtualClock clock(12000);
	zub_publisher_log log("nonConf", "9001", 77, 5, false, 111, 0, clock.clock());
	log.SetPublisherEvent(&event);
	ASSERT_TRUE(clock.wait_parked());

	/* Watch records at 5 s and 10 s; heartbeats at 0 s and 10 s; nothing uploaded. */
	EXPECT_EQ(event.calls_of(42), 2);
	const std::vector<StandInRequest> beats = heartbeats();
	ASSERT_EQ(beats.size(), 2u);
	for (const StandInRequest &b : beats) {
		EXPECT_NE(b.target.find("type=v2.pushWatch"), std::string::npos) << b.target;
		EXPECT_NE(b.target.find("publisherType=nonConf"), std::string::npos) << b.target;
		EXPECT_NE(b.target.find("roomid=9001"), std::string::npos) << b.target;
	}
	EXPECT_TRUE(service().media_log().empty());

	log.WritePushStartV2("rtmp://127.0.0.1:1935/live/room9?sign=a b");
	log.WritePushStartV2("rtmp://127.0.0.1:1935/live/other");
	log.WritePushStopV2(0);
	const std::vector<StandInMediaLog> uploads = service().media_log();
	ASSERT_EQ(uploads.size(), 3u);
	EXPECT_EQ(uploads[0].type, "v2.pushStart");
	EXPECT_EQ(uploads[1].type, "v2.pushWatch");
	EXPECT_EQ(uploads[2].type, "v2.pushStop");
	/* One upload of the two records. */
	EXPECT_EQ(uploads[1].body.find(" }{"), uploads[1].body.rfind(" }{"));
	EXPECT_NE(uploads[1].body.find(" }{"), std::string::npos);
	for (const StandInMediaLog &u : uploads)
		EXPECT_TRUE(u.sign_ok) << u.type;
}

TEST_F(PublisherTimeline, EveryRecordKindArrivesSigned)
{
	FixedHost host;
	ScriptedEvent event;
	zub_publisher_log v3("AgoraMaster", "9002", 78, 5, true, 117, 4, IdleClock());
	v3.SetPublisherEvent(&event);
	v3.WritePushWatchV3();
	v3.WritePushStartV3("rtmp://127.0.0.1/live/k?x=1&y=~", 640, 360);
	v3.WritePushStopV3(3);
	/* A stop without a start signs "0" in the URL's place. */
	zub_publisher_log v2("nonConf", "9001", 77, 5, false, 121, 0, IdleClock());
	v2.WritePushStopV2(9);

	const std::vector<StandInMediaLog> uploads = service().media_log();
	ASSERT_EQ(uploads.size(), 4u);
	const char *types[] = {"v3.pushStart", "v3.pushWatch", "v3.pushStop", "v2.pushStop"};
	for (size_t i = 0; i < 4; i++) {
		EXPECT_EQ(uploads[i].type, types[i]);
		EXPECT_TRUE(uploads[i].sign_ok) << types[i];
	}
}
