/* The six-seat layout manager with a recording main window: seats and the transcoding
 * users, the seat windows, the channel's join and leave (also through the engine's events
 * and the co-host reports), the mode gate, studio frames into the engine's frame queue,
 * the end-of-link reports, and the interface thread and the engine thread meeting. */
#include "master-fixture.h"

#include "process-events-until.h"
#include "video-frame-queue.h"

#include "media-io/video-io.h"

#include <QElapsedTimer>

#include <algorithm>
#include <thread>

namespace
{

// Any non-empty URL will do here: it is what makes OnJoinChannel start a relay and
// StopChannelStream end one. With an empty URL both leave the engine's publish calls alone, as the
// join test checks at its end.
const std::string kPublishUrl = "rtmp://127.0.0.1:1/live/master-key";

// The fixture puts the manager into mode 6 with a recording window and the test app's engine. The
// window is a member, so it must outlive the manager's pointer to it: the base TearDown sets a
// null window before the fixture's members are destroyed.
class LayoutManager : public MasterTest
{
      protected:
	void SetUp() override
	{
		MasterTest::SetUp();
		object = CAgoraObject::GetAgoraObject(kTestAppId);
		engine = object->GetEngine();
		ASSERT_NE(engine, nullptr);
		manager().SetLinkMode(6, kPublishUrl, &window);
		// The manager's mode and the call object's mode are set separately. A test that goes
		// through engine events needs both, while direct calls on the manager depend on the first.
		call()->set_link_mode(6);
		// The frame queue is shared by the whole process, so a frame left by an earlier test would
		// otherwise be popped by this one.
		drain_queue();
	}
	std::vector<std::pair<int, unsigned int>> handles_asked()
	{
		// The copy is made under the window's mutex, so callers can compare it at leisure without
		// holding the lock.
		std::lock_guard<std::mutex> lock(window.mutex);
		return window.handles_asked;
	}
	/* Takes every frame still queued. */
	static void drain_queue()
	{
		std::vector<uint8_t> sink(VideoFrameQueue::kBufferSize);
		// Pop takes the room in the buffer through this variable and hands back the frame's size
		// in it. It must be set to the full size again before each further Pop, or a small frame
		// would shrink the room offered for the next one.
		int capacity = (int)sink.size();
		while (VideoFrameQueue::Instance()->Pop(sink.data(), capacity))
			capacity = (int)sink.size();
	}

	CAgoraObject *object = nullptr;
	agora::rtc::IRtcEngine *engine = nullptr;
	SeatWindow window;
};

// Checks one user against its tile. Stacking order, opacity and audio channel are expected to be
// the same for the host and the co-hosts.
void expect_tile(const agora::rtc::TranscodingUser &user, uint32_t uid, const SeatTile &tile)
{
	EXPECT_EQ(user.uid, uid);
	EXPECT_EQ(user.x, tile.x);
	EXPECT_EQ(user.y, tile.y);
	EXPECT_EQ(user.width, tile.width);
	EXPECT_EQ(user.height, tile.height);
	EXPECT_EQ(user.zOrder, 100);
	EXPECT_EQ(user.alpha, 1.0);
	EXPECT_EQ(user.audioChannel, 0);
}

} // namespace

TEST_F(LayoutManager, SeatsBecomeTranscodingUsersWithTheHostLast)
{
	// The arguments are the user, 0 for a join or 1 for a leave, and the seat counted from 1.
	manager().UpdateSeat(1001, 0, 1);
	manager().UpdateSeat(1002, 0, 2);
	manager().UpdateSeat(1004, 0, 4);
	const std::vector<agora::rtc::TranscodingUser> users = manager().TranscodingUsers();
	ASSERT_EQ(users.size(), 4u);
	expect_tile(users[0], 1001, {0, 156, 177, 203});
	expect_tile(users[1], 1002, {177, 156, 177, 203});
	expect_tile(users[2], 1004, {0, 360, 177, 203});
	// The host takes no seat through UpdateSeat: this id is the one the base SetUp gives to
	// RelayLayoutBuilder.
	expect_tile(users[3], 12345, {12, 0, 138, 141});
	EXPECT_EQ(calls(engine, "setLiveTranscoding"),
		  (std::vector<std::string>{"setLiveTranscoding 528x564 1000 30 30 users 2",
					    "setLiveTranscoding 528x564 1000 30 30 users 3",
					    "setLiveTranscoding 528x564 1000 30 30 users 4"}));
	/* Each update binds every seated co-host's window (asked on this very thread). */
	const std::vector<std::pair<int, unsigned int>> asked = handles_asked();
	// Three joins ask 1 + 2 + 3 = 6 times, so the last three entries belong to the third join.
	// Window indexes count from 0, which makes seat 4 index 3.
	ASSERT_EQ(asked.size(), 6u);
	typedef std::vector<std::pair<int, unsigned int>> Asked;
	EXPECT_EQ(Asked(asked.begin() + 3, asked.end()), (Asked{{0, 1001}, {1, 1002}, {3, 1004}}));
	EXPECT_EQ(calls(engine, "setupRemoteVideo").back(), "setupRemoteVideo 1004 2 view");

	/* A join on a taken seat replaces the user; a seat outside 1 to 6 leaves a zero
	 * entry at the end. */
	manager().UpdateSeat(2002, 0, 2);
	manager().UpdateSeat(9009, 0, 9);
	const std::vector<agora::rtc::TranscodingUser> replaced = manager().TranscodingUsers();
	// Seats 1, 2 and 4, then the host, then the zero entry for seat 9. The host is therefore last
	// only while every seat is within range.
	ASSERT_EQ(replaced.size(), 5u);
	EXPECT_EQ(replaced[1].uid, 2002u);
	EXPECT_EQ(replaced[3].uid, 12345u);
	EXPECT_EQ(replaced[4].uid, 0u);
	EXPECT_EQ(replaced[4].width, 0);
	// The leave of seat 9 is passed on to the window as index 8, with no range check before the
	// call.
	manager().UpdateSeat(9009, 1, 9);
	EXPECT_TRUE(window.offline_seen() == std::vector<int>{8});

	/* Leaving an empty seat: no window call, a new transcoding all the same. */
	const size_t before = calls(engine, "setLiveTranscoding").size();
	manager().UpdateSeat(5005, 1, 5);
	EXPECT_EQ(window.offline_seen(), std::vector<int>{8});
	EXPECT_EQ(calls(engine, "setLiveTranscoding").size(), before + 1);
	manager().UpdateSeat(1001, 1, 1);
	EXPECT_EQ(window.offline_seen(), (std::vector<int>{8, 0}));
	EXPECT_EQ(manager().Seats(), (std::map<int32_t, uint32_t>{{2, 2002}, {4, 1004}}));

	/* A seat without a window is left unbound. */
	window.handle = nullptr;
	const size_t bound = calls(engine, "setupRemoteVideo").size();
	// The join still counts as a seat update, but with null handles neither the new seat nor those
	// already taken reach setupRemoteVideo.
	manager().UpdateSeat(3003, 0, 3);
	EXPECT_EQ(calls(engine, "setupRemoteVideo").size(), bound);
	EXPECT_FALSE(window.off_thread);
}

TEST_F(LayoutManager, JoinStartsTheRelayAndLeaveEmptiesEverySeat)
{
	manager().OnJoinChannel("9001", 12345);
	EXPECT_EQ(window.joined, std::vector<int>{12345});
	EXPECT_EQ(calls(engine, "setLiveTranscoding").size(), 1u);
	EXPECT_EQ(calls(engine, "addPublishStreamUrl"),
		  std::vector<std::string>{"addPublishStreamUrl 1"});
	manager().StopChannelStream();
	EXPECT_EQ(calls(engine, "removePublishStreamUrl").size(), 1u);

	manager().OnLeaveChannel();
	// A channel leave reports all six windows although no seat was taken, unlike the single leave
	// of an empty seat, which reports none.
	EXPECT_EQ(window.offline_seen(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
	manager().UpdateSeat(1001, 0, 1);
	manager().OnLeaveChannel();
	EXPECT_TRUE(manager().Seats().empty());
	// The second leave adds six more reports, whether one seat was taken or none: 6 + 6 = 12.
	EXPECT_EQ(window.offline_seen().size(), 12u);

	/* Without a publish URL there is no relay to start or stop. */
	manager().SetLinkMode(6, std::string(), &window);
	manager().OnJoinChannel("9001", 12345);
	manager().StopChannelStream();
	// Both counts stay at the 1 reached with the URL set.
	EXPECT_EQ(calls(engine, "addPublishStreamUrl").size(), 1u);
	EXPECT_EQ(calls(engine, "removePublishStreamUrl").size(), 1u);
}

TEST_F(LayoutManager, EngineEventsAndCoHostReportsMoveTheSeats)
{
	ASSERT_TRUE(object->JoinChannel("9001", 12345, ""));
	ASSERT_TRUE(process_events_until([&] {
		std::lock_guard<std::mutex> lock(window.mutex);
		return !window.joined.empty();
	}));
	EXPECT_EQ(window.joined, std::vector<int>{12345});
	/* Co-hosts join: seat table, reports, then the seat update on the engine's thread,
	 * which asks this thread for the windows. */
	rtc_test::add_remote_user("9001", 1001);
	rtc_test::add_remote_user("9001", 1002);
	ASSERT_TRUE(process_events_until([&] { return manager().Seats().size() == 2; }, 15000));
	EXPECT_EQ(manager().Seats(), (std::map<int32_t, uint32_t>{{1, 1001}, {2, 1002}}));
	/* The windows were asked for on this thread, from the engine's. */
	EXPECT_TRUE(process_events_until([&] { return handles_asked().size() == 3; }));
	EXPECT_FALSE(window.off_thread);
	rtc_test::remove_remote_user("9001", 1001);
	ASSERT_TRUE(process_events_until([&] { return manager().Seats().size() == 1; }, 15000));
	ASSERT_TRUE(
	    process_events_until([&] { return window.offline_seen() == std::vector<int>{0}; }));
	/* The host leaves: all six windows go dark and the seats empty. */
	ASSERT_TRUE(object->LeaveChannel());
	// One report from the co-host who left and six from the host's leave, 1 + 6 = 7.
	ASSERT_TRUE(process_events_until([&] { return window.offline_seen().size() == 7; }));
	EXPECT_TRUE(manager().Seats().empty());
	rtc_test::remove_remote_user("9001", 1002);
}

TEST_F(LayoutManager, OutsideLinkMode6NothingHappens)
{
	// A seat taken while still in mode 6 gives the calls below something to change, so an open
	// gate would show.
	manager().UpdateSeat(1001, 0, 1);
	// The URL and the window stay the same, so only the mode can account for the silence.
	manager().SetLinkMode(-1, kPublishUrl, &window);
	const std::vector<std::string> engine_before = rtc_test::engine_calls(engine);
	const size_t asked_before = handles_asked().size();
	EXPECT_EQ(manager().UpdateSeat(1002, 0, 2), 0);
	manager().UpdateSeat(1001, 1, 1);
	manager().OnJoinChannel("9001", 12345);
	manager().OnLeaveChannel();
	manager().StopChannelStream();
	manager().cleanEvent();
	manager().UpdateTranscoding();
	EXPECT_EQ(manager().BindRemoteWindows(), 0);
	// A complete 4:2:0 picture, 230400 luma bytes and two chroma planes of 57600, so the frame is
	// not refused for its shape.
	std::vector<uint8_t> picture(640 * 360 * 3 / 2, 0x40);
	video_data frame = {};
	frame.data[0] = picture.data();
	frame.data[1] = picture.data() + 640 * 360;
	frame.data[2] = picture.data() + 640 * 360 * 5 / 4;
	frame.linesize[0] = 640;
	frame.linesize[1] = frame.linesize[2] = 320;
	manager().PushVideoFrame(640, 360, &frame);
	std::vector<uint8_t> out(VideoFrameQueue::kBufferSize);
	int capacity = (int)out.size();
	EXPECT_FALSE(VideoFrameQueue::Instance()->Pop(out.data(), capacity));
	EXPECT_EQ(rtc_test::engine_calls(engine), engine_before);
	// Seat 1 survives both its own leave and the channel's, and seat 2 was never taken.
	EXPECT_EQ(manager().Seats(), (std::map<int32_t, uint32_t>{{1, 1001}}));
	EXPECT_EQ(handles_asked().size(), asked_before);
	EXPECT_TRUE(window.joined.empty());
	EXPECT_TRUE(window.offline_seen().empty());
	EXPECT_TRUE(journal().empty());
}

TEST_F(LayoutManager, FramesAreCopiedRowByRowIntoTheQueue)
{
	struct Case {
		uint32_t luma_line, chroma_line;
	};
	// The first case has rows with no gap between them; the second has 64 padding bytes after each
	// luma row and 32 after each chroma row.
	for (const Case &c : {Case{640, 320}, Case{704, 352}}) {
		/* Planes with padding bytes past each row's width. */
		std::vector<uint8_t> y((size_t)c.luma_line * 360, 0xEE),
		    u((size_t)c.chroma_line * 180, 0xEE), v((size_t)c.chroma_line * 180, 0xEE);
		// Row values stay below 200, so they can't be mistaken for the padding value 0xEE, which
		// is 238.
		for (int row = 0; row < 360; row++)
			std::fill_n(y.begin() + (size_t)row * c.luma_line, 640,
				    (uint8_t)(row % 200));
		for (int row = 0; row < 180; row++) {
			std::fill_n(u.begin() + (size_t)row * c.chroma_line, 320, (uint8_t)0x30);
			std::fill_n(v.begin() + (size_t)row * c.chroma_line, 320, (uint8_t)0xA0);
		}
		video_data frame = {};
		frame.data[0] = y.data();
		frame.data[1] = u.data();
		frame.data[2] = v.data();
		frame.linesize[0] = c.luma_line;
		frame.linesize[1] = frame.linesize[2] = c.chroma_line;
		manager().PushVideoFrame(640, 360, &frame);
		std::vector<uint8_t> out(VideoFrameQueue::kBufferSize);
		int capacity = (int)out.size();
		ASSERT_TRUE(VideoFrameQueue::Instance()->Pop(out.data(), capacity)) << c.luma_line;
		// 640 * 360 = 230400 luma bytes, then U up to 288000 and V up to 345600, packed without
		// padding.
		EXPECT_EQ(capacity, 345600);
		EXPECT_EQ(out[640 * 359], 359 % 200);
		EXPECT_EQ(out[230400 - 1], 359 % 200);
		EXPECT_EQ(out[230400], 0x30);
		EXPECT_EQ(out[288000 - 1], 0x30);
		EXPECT_EQ(out[288000], 0xA0);
		EXPECT_EQ(out[345600 - 1], 0xA0);
		EXPECT_EQ(std::count(out.begin(), out.begin() + 345600, 0xEE), 0) << c.luma_line;
	}
	/* No frame, a frame that does not fit the queue, a line shorter than the width. */
	std::vector<uint8_t> big(4096);
	video_data frame = {};
	frame.data[0] = frame.data[1] = frame.data[2] = big.data();
	frame.linesize[0] = 4096;
	frame.linesize[1] = frame.linesize[2] = 2048;
	manager().PushVideoFrame(640, 360, nullptr);
	manager().PushVideoFrame(4096, 4096, &frame);
	frame.linesize[0] = 320;
	manager().PushVideoFrame(640, 360, &frame);
	std::vector<uint8_t> out(VideoFrameQueue::kBufferSize);
	int capacity = (int)out.size();
	EXPECT_FALSE(VideoFrameQueue::Instance()->Pop(out.data(), capacity));
}

TEST_F(LayoutManager, CleanEventSendsTheEndOfLinkReportsPerSeat)
{
	manager().UpdateSeat(1001, 0, 1);
	manager().UpdateSeat(1004, 0, 4);
	// Emptied after the joins, so the requests read below are those of cleanEvent alone.
	ASSERT_TRUE(service().reset());
	script("/m/zubpage/close", "{\"ec\":7,\"em\":\"close refused\"}");
	manager().cleanEvent();
	const std::vector<std::string> sent = targets();
	std::vector<std::string> paths;
	for (const std::string &t : sent)
		paths.push_back(path_of(t));
	// Three requests per seat in seat order. The refused close of the first seat doesn't keep the
	// second from being reported.
	EXPECT_EQ(paths,
		  (std::vector<std::string>{"/ext/report/getXorTaviid", "/m/zubpage/orderSlaveOut",
					    "/m/zubpage/close", "/ext/report/getXorTaviid",
					    "/m/zubpage/orderSlaveOut", "/m/zubpage/close"}));
	ASSERT_EQ(sent.size(), 6u);
	EXPECT_EQ(query_value(sent[0], "fromId"), "1001");
	EXPECT_EQ(query_value(sent[0], "type"), "encrypt");
	// The later reports carry the converted id, not the plain one: 1001 is 0x3e9, and 0x3e9 ^
	// 0x5a5a5a5a = 0x5a5a59b3.
	const std::string xor_1001 = std::to_string(1001u ^ 0x5a5a5a5au);
	EXPECT_EQ(query_value(sent[1], "remoteid"), xor_1001);
	EXPECT_EQ(query_value(sent[2], "remoteid"), xor_1001);
	EXPECT_EQ(query_value(sent[2], "roomid"), "9001");
	EXPECT_EQ(query_value(sent[5], "remoteid"), std::to_string(1004u ^ 0x5a5a5a5au));
	EXPECT_EQ(LinesWith("CVideoManageFriends::cleanEvent:close refused").size(), 2u);
	// cleanEvent only reports; the seats stay taken.
	EXPECT_EQ(manager().Seats().size(), 2u);
}

TEST_F(LayoutManager, CleanEventOnTheInterfaceThreadAndAJoinOnTheEngineThreadBothEnd)
{
	manager().UpdateSeat(1001, 0, 1);
	manager().UpdateSeat(1002, 0, 2);
	ASSERT_TRUE(service().reset());
	/* Slow reports keep the interface thread inside cleanEvent for a while. */
	StandInScript slow;
	slow.path = "/m/zubpage/orderSlaveOut";
	slow.body = "{\"ec\":0,\"data\":{}}";
	// Two seats mean two such delays, about 600 ms, so the join that starts after 50 ms falls
	// inside cleanEvent.
	slow.delay_ms = 300;
	ASSERT_TRUE(service().script(slow));
	std::atomic<bool> joined{false};
	QElapsedTimer timer;
	timer.start();
	std::thread engine_thread([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		// This needs window handles from the interface thread, so it can't finish until that
		// thread handles events again.
		manager().UpdateSeat(3003, 0, 3);
		joined = true;
	});
	manager().cleanEvent();
	const bool done = process_events_until([&] { return joined.load(); }, 5000);
	/* Had they met, the engine thread would still wait for this thread. */
	if (!done)
		process_events_until([&] { return joined.load(); }, 30000);
	// Joined only after events have been handled: blocking here earlier would stop the very thread
	// the seat update waits for.
	engine_thread.join();
	EXPECT_TRUE(done);
	EXPECT_LT(timer.elapsed(), 5000);
	EXPECT_EQ(manager().Seats().size(), 3u);
	// Three for each of the two seats present at the start; the seat taken meanwhile adds none, or
	// there would be nine.
	EXPECT_EQ(targets().size(), 6u);
	EXPECT_FALSE(window.off_thread);
}
