/* The co-host link window and the PK channel over the RTC stand-in with scripted members,
 * a recording link panel and a test main window: members' seats, regions and signals,
 * restarts, errors, volumes, the PK heartbeat timeline on an injected clock, the PK
 * publish and remote video, the token renewal and the stops. */
#include "co-host-fixture.h"
#include "link-seat-table.h"
#include "live-tools-seam.h"
#include "main-window-services.h"
#include "normal-link-wnd.h"
#include "pk-wnd.h"
#include "process-events-until.h"
#include "rtc-test-control.h"

#include <QApplication>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace
{

/* The link panel as the window uses it: each call listed. */
class RecordingPanel : public LiveToolsSeam
{
      public:
	// The widget belongs to its parent, and the pointer kept here is only borrowed, so it must not
	// be read once the parent is gone.
	QWidget *CreateLink(QWidget *parent) override
	{
		add("CreateLink");
		created = new QWidget(parent);
		return created;
	}
	void LinkInitLayout(QWidget *, int mode) override
	{
		add("InitLayout(" + std::to_string(mode) + ")");
	}
	// Only the text of the call matters to the tests. The index in it is the seat and the uid the
	// member, as in "GetCardWinId(1,2002)", and the returned window id is always 0.
	unsigned long long LinkGetCardWinId(QWidget *, int index, const std::string &uid) override
	{
		add("GetCardWinId(" + std::to_string(index) + "," + uid + ")");
		return 0;
	}
	void LinkUpdateCard(QWidget *, const std::string &uid) override
	{
		add("updateLinkCard(" + uid + ")");
	}
	// Hands out a copy made under the lock, so a caller can search or compare the list while
	// another thread adds to it.
	std::vector<std::string> calls()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return calls_;
	}
	// Matches the whole recorded text, arguments included: "updateLinkCard(2002)" is found,
	// "updateLinkCard" alone is not.
	bool has(const std::string &call)
	{
		const auto c = calls();
		return std::find(c.begin(), c.end(), call) != c.end();
	}

	QWidget *created = nullptr;

      private:
	void add(const std::string &call)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		calls_.push_back(call);
	}
	// Guards calls_ only; created is written and read without it.
	std::mutex mutex_;
	std::vector<std::string> calls_;
};

// A main window with fixed answers. The co-host test expects its volumes at the engine four times
// as large: 30 becomes 120 for recording and 60 becomes 240 for playout. Changing either number
// here means changing that test.
class TestMainWindow : public QObject, public MainWindowServices
{
      public:
	void SetDisplayAffinity(QWidget *) override {}
	int GetMicVolume() const override { return 30; }
	int GetPlaybackVolume() const override { return 60; }
	unsigned long long GetPkVideoWinId() const override { return 0; }
};

// A constant time, so that layouts built with it do not differ from run to run.
int64_t FixedClock()
{
	return 1765700000123;
}

// The encode width (1270) and the transcode width (1280) differ on purpose of the checks: a layout
// that says 1280 cannot have taken it from the encode size. The uid goes into encrypId and comes
// back as the uid of the channel's own region.
PusherParams LinkParams(const std::string &channel, const std::string &uid)
{
	PusherParams p;
	p.accountId = "acc-7";
	p.encrypId = uid;
	p.roomid = "9001";
	p.channelName = channel;
	p.dynamicKey = "k";
	p.videoEnabled = true;
	p.encodeParam.EncodeWidth = 1270;
	p.encodeParam.EncodeHeight = 720;
	p.transcodeParam.EncodeWidth = 1280;
	p.transcodeParam.EncodeHeight = 720;
	return p;
}

bool Contains(const std::vector<std::string> &list, const std::string &item)
{
	return std::find(list.begin(), list.end(), item) != list.end();
}

// Gives each test a cleared seat table, scripted replies of the link service and an installed
// recording panel. A window under test is a local of the test body, so it is gone before TearDown
// checks that no engine is left.
class LinkChannels : public CoHostTest
{
      protected:
	void SetUp() override
	{
		CoHostTest::SetUp();
		// The environment belongs to the whole process, so a failure mode set by one test would
		// also hit the next. It is removed here and again in TearDown.
		unsetenv("TAVI_RTC_FAIL");
		ASSERT_EQ(LinkSeatTable::Init(), 0);
		// The seats are reached through static calls and not through the fixture, so they have to
		// be emptied between tests for the first member to get card 0.
		LinkSeatTable::Clear();
		script("/m/zubpage/connSuccess", "{\"ec\":0,\"data\":{}}");
		script("/m/zubpage/close", "{\"ec\":0,\"data\":{}}");
		// Installed before a test builds its window, because the window calls the panel even
		// before the first start.
		LiveToolsSeamSlot::Install(&panel);
	}
	void TearDown() override
	{
		// The panel is a member of this fixture and dies with it, so the slot must stop pointing
		// to it first.
		LiveToolsSeamSlot::Install(nullptr);
		EXPECT_TRUE(rtc_test::wait_no_engines());
		unsetenv("TAVI_RTC_FAIL");
	}
	RecordingPanel panel;
	TestMainWindow window;
};

/* Signals listed in the order they were emitted (direct connections). */
struct SignalList {
	// Slots connected directly run on whichever thread emits, which may be an engine callback
	// thread, while the test reads the list on its own.
	std::mutex mutex;
	std::vector<std::string> names;
	void add(const std::string &name)
	{
		std::lock_guard<std::mutex> lock(mutex);
		names.push_back(name);
	}
	std::vector<std::string> get()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return names;
	}
	// Returns as soon as at least n signals are there, so it does not notice extra ones. The tests
	// compare the whole list or its size afterwards for that.
	bool wait_count(size_t n)
	{
		return process_events_until([&] { return get().size() >= n; }, 10000);
	}
};

// One window goes through start, three joins, an error, three leaves and a restart. The signal
// list is not emptied in between, so the counts waited for add up: 1 after the error, 5 after the
// leaves (three members and the final signal), 6 after the restart.
TEST_F(LinkChannels, CoHostMembersTakeSeatsRegionsAndLeaveWithSignals)
{
	QWidget parent;
	QVBoxLayout box(&parent);
	NormalLinkWnd link(&parent, &box);
	link.SetMainWindowServices(&window);
	link.SetLayoutClock(FixedClock);
	EXPECT_TRUE(panel.has("InitLayout(21)"));
	EXPECT_EQ(link.GetPushBitrate(), 0);
	SignalList signals_;
	QObject::connect(&link, &NormalLinkWnd::send_MemberLeaveChannel,
			 [&](uint32_t uid, int reason) {
				 signals_.add("send_MemberLeaveChannel(" + std::to_string(uid) +
					      "," + std::to_string(reason) + ")");
			 });
	QObject::connect(&link, &NormalLinkWnd::send_AllMemberLeave,
			 [&] { signals_.add("send_AllMemberLeave"); });
	QObject::connect(&link, &NormalLinkWnd::send_PusherError,
			 [&](int err, std::string text) {
				 signals_.add("send_PusherError(" + std::to_string(err) + "," +
					      text + ")");
			 });

	PusherParams params = LinkParams("b11-link", "1001");
	ASSERT_EQ(link.StartPush_Agora(params), 0);
	ASSERT_NE(link.m_pAgoraPusher, nullptr);
	agora::rtc::IRtcEngine *engine = link.m_pAgoraPusher->Engine();
	/* The main window's volumes, record then playout, after the start. */
	const auto volumes = rtc_test::parameter_calls(engine);
	EXPECT_EQ(volumes, (std::vector<std::string>{"setInt che.audio.record.signal.volume 120",
						     "setInt che.audio.playout.signal.volume 240"}));
	ASSERT_TRUE(process_events_until(
	    [&] { return link.Layout().relayRegions.size() == 1; }, 10000));
	TranscodeLayout layout = link.Layout();
	// The searched text includes the tab after the colon, so a change in how the JSON is printed
	// breaks this check even when the values stay the same.
	EXPECT_NE(layout.extraInfo.find("\"w\":\t1280"), std::string::npos) << layout.extraInfo;
	EXPECT_NE(layout.extraInfo.find("\"has\":\t[]"), std::string::npos) << layout.extraInfo;

	// The order of joining decides the cards: 2001 gets card 0, 2002 gets card 1, and 2003 comes
	// too late for a seat of its own.
	rtc_test::add_remote_user("b11-link", 2001);
	rtc_test::add_remote_user("b11-link", 2002);
	rtc_test::add_remote_user("b11-link", 2003);
	ASSERT_TRUE(process_events_until([&] { return link.MemberCount() == 3; }, 10000));
	// A member count of 3 does not prove that the later callbacks, such as the first video, have
	// run, so the engine's events are drained before the panel is looked at.
	ASSERT_TRUE(rtc_test::drain_events(engine));
	/* Each member's first video: the third finds no free seat and uses card 0. */
	ASSERT_TRUE(process_events_until([&] { return panel.has("GetCardWinId(0,2003)"); }));
	EXPECT_TRUE(panel.has("GetCardWinId(0,2001)"));
	EXPECT_TRUE(panel.has("GetCardWinId(1,2002)"));
	layout = link.Layout();
	// The channel's own region plus one for each of the three members: the one without a free seat
	// is still in the layout. The own region comes first at full width, and entry 1 has the larger
	// y, so list order is not order by height.
	ASSERT_EQ(layout.relayRegions.size(), 4u);
	EXPECT_EQ(layout.relayRegions[0].uid, "1001");
	EXPECT_EQ(layout.relayRegions[0].width, 1.0f);
	EXPECT_FLOAT_EQ(layout.relayRegions[1].y, 0.5f);
	EXPECT_FLOAT_EQ(layout.relayRegions[2].y, 0.0f);
	const rtc_test::TranscodingRecord t = rtc_test::live_transcoding(engine);
	ASSERT_EQ(t.users.size(), 4u);
	// The layout holds fractions, the engine's transcoding pixels: on the 1280 wide canvas, x 920
	// leaves 360 pixels to the right edge.
	EXPECT_EQ(t.users[1].x, 920);

	/* The pusher drops 1008 itself; the window only logs it when it comes. */
	link.onError(1008, "device");
	rtc_test::emit_error(engine, 17, "refused");
	ASSERT_TRUE(signals_.wait_count(1));
	// Being first in the list also shows that 1008 emitted nothing, as its signal would have come
	// earlier. The engine's text "refused" is not passed on: the part after the comma is empty.
	EXPECT_EQ(signals_.get()[0], "send_PusherError(17,)");
	// The logged text reads "error initialising the playback device".
	EXPECT_FALSE(LinesWith("初始化播放设备出错").empty());

	rtc_test::remove_remote_user("b11-link", 2001, 0);
	rtc_test::remove_remote_user("b11-link", 2002, 0);
	ASSERT_TRUE(process_events_until([&] { return link.MemberCount() == 1; }, 10000));
	ASSERT_TRUE(process_events_until([&] { return panel.has("updateLinkCard(2002)"); }));
	/* The last member leaving ends the co-hosting. */
	rtc_test::remove_remote_user("b11-link", 2003, 1);
	ASSERT_TRUE(signals_.wait_count(5));
	EXPECT_EQ(signals_.get(),
		  (std::vector<std::string>{"send_PusherError(17,)", "send_MemberLeaveChannel(2001,0)",
					    "send_MemberLeaveChannel(2002,0)",
					    "send_MemberLeaveChannel(2003,1)", "send_AllMemberLeave"}));

	/* A member still counted across a restart: the next leave is not the last. */
	rtc_test::add_remote_user("b11-link", 2004);
	// The count must reach 1 before the stop. 2004 then leaves while the window is out of the
	// channel and is never subtracted, so the count goes 1, 2 with 2005, and back to 1 when 2005
	// leaves. It does not reach 0, and send_AllMemberLeave stays out.
	ASSERT_TRUE(process_events_until([&] { return link.MemberCount() == 1; }, 10000));
	link.StopPush_Agora();
	rtc_test::remove_remote_user("b11-link", 2004, 0);
	ASSERT_EQ(link.StartPush_Agora(params), 0);
	EXPECT_EQ(link.MemberCount(), 1);
	rtc_test::add_remote_user("b11-link", 2005);
	ASSERT_TRUE(process_events_until([&] { return link.MemberCount() == 2; }, 10000));
	rtc_test::remove_remote_user("b11-link", 2005, 0);
	ASSERT_TRUE(signals_.wait_count(6));
	// Lets a late send_AllMemberLeave arrive before the list is checked; without this the size of
	// 6 could be read too early.
	ASSERT_TRUE(rtc_test::drain_events(link.m_pAgoraPusher->Engine()));
	QCoreApplication::processEvents();
	EXPECT_EQ(signals_.get().size(), 6u);
	EXPECT_EQ(signals_.get().back(), "send_MemberLeaveChannel(2005,0)");
	link.StopPush_Agora();
	ASSERT_NE(panel.created, nullptr);
	EXPECT_TRUE(process_events_until([&] { return panel.created->isHidden(); }));
}

// Three threads take part: an engine callback blocked in a slot, a stop that waits for that
// callback, and the test thread, which calls the pusher meanwhile.
TEST_F(LinkChannels, AVolumeOrMuteWhileTheStopReleasesTheEngineNeitherWaitsNorReachesIt)
{
	QWidget parent;
	NormalLinkWnd link(&parent, nullptr);
	link.SetMainWindowServices(&window);
	PusherParams params = LinkParams("b11-held", "1001");
	ASSERT_EQ(link.StartPush_Agora(params), 0);
	agora::rtc::IRtcEngine *engine = link.m_pAgoraPusher->Engine();
	ASSERT_NE(engine, nullptr);
	// Counts how often the mute got as far as the engine. It reads the engine itself, so it may
	// only be used while the held callback keeps the engine from being released.
	const auto muteCalls = [engine] {
		const std::vector<std::string> calls = rtc_test::parameter_calls(engine);
		return std::count_if(calls.begin(), calls.end(), [](const std::string &call) {
			return call.find("rtc.audio.mute_me") != std::string::npos;
		});
	};
	const auto mute = [](AgoraPusher &pusher) { return pusher.MuteMe(true); };
	EXPECT_EQ(link.ApplyToPusher(mute), 0);
	EXPECT_EQ(muteCalls(), 1);

	/* An engine callback held: the stop's release of the engine waits for it. */
	std::promise<void> go;
	std::shared_future<void> goSeen = go.get_future().share();
	std::atomic<bool> held{false};
	// The connection has to be direct. The window lives on the test thread, so an automatic
	// connection would queue the slot there, and the wait would block the test itself instead of
	// the engine's callback.
	QObject::connect(
	    &link, &NormalLinkWnd::send_PusherError, &link,
	    [&held, goSeen](int, std::string) {
		    held = true;
		    goSeen.wait();
	    },
	    Qt::DirectConnection);
	rtc_test::emit_error(engine, 17, "held");
	ASSERT_TRUE(process_events_until([&] { return held.load(); }, 10000));
	// Launched as async so that it really runs on another thread; a deferred task would not start
	// before get().
	std::future<int> stop =
	    std::async(std::launch::async, [&link] { return link.StopPush_Agora(); });
	/* Until the stop holds the pusher the mute still reaches the engine; from then on it
	 * answers at once without touching it. */
	const bool busy =
	    process_events_until([&] { return link.ApplyToPusher(mute) == -2; }, 10000);
	// How many mutes got through before the stop took the pusher depends on timing, so the count
	// is taken here and only has to stay the same from now on.
	const long reached = muteCalls();
	// This must not become an ASSERT: returning before go.set_value() would destroy the future of
	// the stop, whose destructor waits for the stop, which waits for the held callback.
	EXPECT_TRUE(busy);
	EXPECT_EQ(link.ApplyToPusher(mute), -2);
	EXPECT_EQ(muteCalls(), reached);
	EXPECT_EQ(stop.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
	    << "the stop waits for the held callback";
	go.set_value();
	EXPECT_EQ(stop.get(), 0);
	/* Released: the pusher stays until the next start and has no engine to reach. */
	EXPECT_NE(link.ApplyToPusher(mute), 0);
	EXPECT_TRUE(rtc_test::wait_no_engines());
}

TEST_F(LinkChannels, FailedStartIsReturnedAndVolumesStillApplied)
{
	// Has to be set before the start, which then fails at joining while the pusher and its engine
	// remain.
	setenv("TAVI_RTC_FAIL", "join", 1);
	QWidget parent;
	NormalLinkWnd link(&parent, nullptr);
	link.SetMainWindowServices(&window);
	PusherParams params = LinkParams("b11-fail", "1001");
	EXPECT_EQ(link.StartPush_Agora(params), -1);
	EXPECT_EQ(LinesWith("StartPush_Agora EnterRoom Error， -1").size(), 1u);
	ASSERT_NE(link.m_pAgoraPusher, nullptr);
	// The same two volume calls as after a good start, one for recording and one for playout.
	EXPECT_EQ(rtc_test::parameter_calls(link.m_pAgoraPusher->Engine()).size(), 2u);
	link.StopPush_Agora();
}

TEST_F(LinkChannels, RecordedFramesPassUnmixedWithoutBufferedStudioSound)
{
	QWidget parent;
	NormalLinkWnd link(&parent, nullptr);
	// 480 samples in 2 channels make 960 values, the size the call is told of. The window was
	// never started, and the frame must come back unchanged with a true result.
	std::vector<int16_t> frame(960, 7);
	int samples = 480, bytes = 2, channels = 2, rate = 48000;
	EXPECT_TRUE(link.onAudioFrame(&samples, &bytes, &channels, &rate, frame.data()));
	EXPECT_EQ(frame, std::vector<int16_t>(960, 7));
}

/* A PK timeline on a clock of the test's own: every wait jumps to its end, and the
 * loop parks at the timeline's end until the stop. */
struct Timeline {
	// Guards now, calls and done, which the heartbeat loop and the test thread share.
	std::mutex mutex;
	uint32_t now = 0;
	uint32_t end = 0;
	// 0 means that no join happens.
	uint32_t join_at = 0;
	// Set after construction, since the window needs the hooks before it exists.
	PKWnd *pk = nullptr;
	std::vector<std::pair<uint32_t, std::string>> calls;
	bool done = false;

	// The hooks keep a pointer to this object, so a Timeline must outlive the window it is given
	// to; the tests declare it first.
	PkHeartbeatHooks hooks()
	{
		PkHeartbeatHooks h;
		h.heartbeat = [this](int type) { note("heartbeat(" + std::to_string(type) + ")"); };
		h.quit = [this](int r, int e, int t) {
			note("quit(" + std::to_string(r) + "," + std::to_string(e) + "," +
			     std::to_string(t) + ")");
		};
		h.createDynamicKey = [this] { note("createDynamicKey"); };
		h.ticks = [this] {
			std::lock_guard<std::mutex> lock(mutex);
			return now;
		};
		// Called with the loop's own lock held. A wait that ends before the timeline does returns
		// at once and just moves the clock: at 1000 with until 6000, now becomes 6000 and no real
		// time passes.
		h.wait = [this](std::unique_lock<std::mutex> &lock, std::condition_variable &cond,
				uint32_t until, const std::function<bool()> &wake) {
			bool park = false;
			{
				std::lock_guard<std::mutex> clock(mutex);
				// Fires when the wait would pass join_at, and once only, as now is no longer below
				// it afterwards. The call runs with the clock's mutex held, so the join handler
				// must not call ticks, heartbeat or another hook that locks it.
				if (join_at && now < join_at && until >= join_at && pk)
					pk->onLocalJoinChannel("pk", 1, 1);
				// The clock stays where it is and the loop is only marked as parked. The real wait
				// comes after this block, so that finished() can take the mutex while the loop
				// sleeps.
				if (until >= end) {
					park = done = true;
				} else {
					now = until;
				}
			}
			if (park)
				cond.wait(lock, wake);
		};
		return h;
	}
	void note(const std::string &call)
	{
		std::lock_guard<std::mutex> lock(mutex);
		calls.emplace_back(now, call);
	}
	bool finished()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return done;
	}
};

// The engine cannot be created here, yet the start returns 0 and the heartbeat runs. The first
// round never joins, the second joins 10000 after the start.
TEST_F(LinkChannels, PkHeartbeatGoesOnAndGivesUpOnceWithoutAJoin)
{
	setenv("TAVI_RTC_FAIL", "create", 1);
	for (uint32_t join_at : {0u, 10000u}) {
		Timeline timeline;
		timeline.now = 1000;
		timeline.end = 1000 + 60000;
		timeline.join_at = join_at ? 1000 + join_at : 0;
		PKWnd pk(nullptr, timeline.hooks());
		timeline.pk = &pk;
		EXPECT_EQ(pk.StartPK(LinkParams("pk", "1")), 0);
		ASSERT_TRUE(process_events_until([&] { return timeline.finished(); }, 10000));
		EXPECT_EQ(pk.StopPK(), 0);
		std::vector<uint32_t> beats;
		std::vector<std::pair<uint32_t, std::string>> quits;
		// Read without the mutex, which relies on StopPK having ended the loop. Whatever is not a
		// heartbeat of type 10 lands in quits, so an unexpected call fails the checks below too.
		for (const auto &c : timeline.calls)
			if (c.second == "heartbeat(10)")
				beats.push_back(c.first - 1000);
			else
				quits.push_back(c);
		ASSERT_FALSE(beats.empty());
		EXPECT_EQ(beats[0], 0u);
		for (size_t i = 1; i < beats.size(); i++)
			EXPECT_EQ(beats[i] - beats[i - 1], 5000u) << i;
		// Eleven beats 5000 apart reach 50000, well past the time of giving up, so the heartbeat
		// goes on after the quit.
		EXPECT_GE(beats.size(), 11u);
		if (join_at) {
			EXPECT_TRUE(quits.empty());
		} else {
			ASSERT_EQ(quits.size(), 1u);
			EXPECT_EQ(quits[0].second, "quit(0,2,10)");
			// The limit must be exceeded, not just reached: 30000 is too early, 30001 is the
			// latest allowed.
			EXPECT_GT(quits[0].first - 1000, 30000u);
			EXPECT_LE(quits[0].first - 1000, 30001u);
		}
	}
}

// Runs on the real clock: only the heartbeat and quit hooks are replaced, the ticks and waits are
// the system's.
TEST_F(LinkChannels, PkHeartbeatSleepsBetweenBeats)
{
	setenv("TAVI_RTC_FAIL", "create", 1);
	PkHeartbeatHooks hooks = PkHeartbeatHooks::System();
	std::atomic<int> beats{0};
	hooks.heartbeat = [&](int) { beats++; };
	hooks.quit = [](int, int, int) {};
	PKWnd pk(nullptr, hooks);
	rusage before{}, after{};
	getrusage(RUSAGE_SELF, &before);
	pk.StartPK(LinkParams("pk", "1"));
	std::this_thread::sleep_for(std::chrono::seconds(10));
	getrusage(RUSAGE_SELF, &after);
	pk.StopPK();
	// User and system time of the whole process in seconds. A loop that spins instead of sleeping
	// would use up to about 10 of them, far above the 0.1 allowed.
	const double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
			   (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
			   ((after.ru_utime.tv_usec - before.ru_utime.tv_usec) +
			    (after.ru_stime.tv_usec - before.ru_stime.tv_usec)) /
			       1e6;
	EXPECT_LT(cpu, 0.1);
	// Beats fall at about 0 and 5 seconds, and the one at 10 may or may not come before the stop.
	EXPECT_GE(beats.load(), 2);
	EXPECT_LE(beats.load(), 3);
}

TEST_F(LinkChannels, PkHeartbeatsReachThePkService)
{
	setenv("TAVI_RTC_FAIL", "create", 1);
	// Scripted before the start, because the first beat goes out right away.
	script("/zub/arena/updateHeartbeat", "{\"ec\":0,\"data\":{}}");
	PKWnd pk(nullptr);
	pk.StartPK(LinkParams("pk", "1"));
	auto beats = [&] {
		int n = 0;
		for (const StandInRequest &r : journal())
			n += path_of(r.target) == "/zub/arena/updateHeartbeat";
		return n;
	};
	EXPECT_TRUE(process_events_until([&] { return beats() >= 1; }, 10000));
	pk.StopPK();
}

TEST_F(LinkChannels, PkPublishFeedsOnceAndBindsTheOpponentWhenBothAreKnown)
{
	Timeline timeline;
	// The clock starts at 0, so the loop's first wait already reaches the end and parks; the
	// heartbeat then leaves the rest of the test alone.
	timeline.end = 1;
	PKWnd pk(&window, timeline.hooks());
	pk.SetLayoutClock(FixedClock);
	SignalList signals_;
	QObject::connect(&pk, &PKWnd::signal_StreamPublished,
			 [&] { signals_.add("signal_StreamPublished"); });
	QObject::connect(&pk, &PKWnd::send_MemberLeaveChannel, [&](uint32_t uid, int reason) {
		signals_.add("send_MemberLeaveChannel(" + std::to_string(uid) + "," +
			     std::to_string(reason) + ")");
	});
	QObject::connect(&pk, &PKWnd::send_AllMemberLeave,
			 [&] { signals_.add("send_AllMemberLeave"); });
	PusherParams params = LinkParams("b11-pk", "1001");
	params.outputWidth = 1280;
	params.outputHeight = 720;
	ASSERT_EQ(pk.StartPK(params), 0);
	ASSERT_TRUE(process_events_until([&] { return pk.Layout().relayRegions.size() == 1; }));
	agora::rtc::IRtcEngine *engine = pk.m_pAgoraPusher->Engine();
	// The own picture takes half the width from the start, before an opponent is there.
	EXPECT_EQ(pk.Layout().relayRegions[0].width, 0.5f);

	// The opponent's video is known before the publish, so nothing may be bound yet; the publish
	// that follows has to make up for it.
	pk.onFirstRemoteVideoDecoded(3003, 640, 360, 1);
	EXPECT_FALSE(Contains(rtc_test::engine_calls(engine), "setupRemoteVideo 3003 2 none"));
	pk.onStreamPublished("rtmp://127.0.0.1/live/key", 0);
	// The repeated report must have no effect: one log line here, and one signal_StreamPublished
	// in the full list below.
	pk.onStreamPublished("rtmp://127.0.0.1/live/key", 0);
	EXPECT_TRUE(Contains(rtc_test::engine_calls(engine), "setupRemoteVideo 3003 2 none"));
	EXPECT_EQ(LinesWith("PKWnd::onStreamPublished:").size(), 1u);

	rtc_test::add_remote_user("b11-pk", 3003);
	ASSERT_TRUE(process_events_until([&] { return pk.Layout().relayRegions.size() == 2; }));
	const std::string json = pk.Layout().extraInfo;
	EXPECT_NE(json.find("\"cuids\""), std::string::npos);
	EXPECT_NE(json.find("\"bgrgb\":\t[false, false, false]"), std::string::npos) << json;
	rtc_test::emit_token_will_expire(engine, "old");
	rtc_test::remove_remote_user("b11-pk", 3003, 2);
	ASSERT_TRUE(signals_.wait_count(3));
	EXPECT_EQ(signals_.get(),
		  (std::vector<std::string>{"signal_StreamPublished",
					    "send_MemberLeaveChannel(3003,2)",
					    "send_AllMemberLeave"}));
	// The token callback may still be running, so the engine is drained before the recorded calls
	// are read.
	ASSERT_TRUE(rtc_test::drain_events(engine));
	bool asked = false;
	for (const auto &c : timeline.calls)
		asked |= c.second == "createDynamicKey";
	EXPECT_TRUE(asked);

	EXPECT_EQ(pk.StopPK(), 0);
	EXPECT_EQ(pk.m_pAgoraPusher, nullptr);
	EXPECT_EQ(LinesWith("PKWnd::RemoveRawVideo").size(), 1u);
	// A second stop is allowed: it returns 0 and logs StopPK again but has no raw video left to
	// remove.
	EXPECT_EQ(pk.StopPK(), 0);
	EXPECT_EQ(LinesWith("PKWnd::RemoveRawVideo").size(), 1u);
	EXPECT_EQ(LinesWith("PKWnd::StopPK").size(), 2u);
	EXPECT_EQ(pk.GetPushBitrate(), 0);
}

/* A stop while the channel's publish waits for the interface thread (as the controller's
 * hand-over does) and that thread asks the channel for its bitrate and renews its key
 * without running events: the stop ends without the interface thread, and the publish
 * that ends after it feeds no frame to the stopped channel. */
TEST_F(LinkChannels, PkStopEndsWhileItsPublishWaitsForTheInterfaceThread)
{
	Timeline timeline;
	timeline.end = 1;
	PKWnd pk(&window, timeline.hooks());
	// Lives on the test thread, so the blocking call below returns only when this thread runs its
	// events.
	QObject gui;
	std::atomic<bool> waiting{false};
	QObject::connect(&pk, &PKWnd::signal_StreamPublished, [&] {
		waiting = true;
		QMetaObject::invokeMethod(&gui, [] {}, Qt::BlockingQueuedConnection);
	});
	ASSERT_EQ(pk.StartPK(LinkParams("b13-pk", "1001")), 0);

	std::atomic<bool> published{false};
	std::thread publisher([&] {
		pk.onStreamPublished("rtmp://127.0.0.1/live/key", 0);
		published = true;
	});
	// Yields instead of processing events, as running them here would let the publish go on before
	// the stop begins.
	while (!waiting && !published)
		std::this_thread::yield();
	ASSERT_TRUE(waiting.load());

	std::atomic<bool> stopped{false};
	std::thread stopper([&] {
		pk.StopPK();
		stopped = true;
	});
	// No events run in this loop either, so the stop has to end by itself. The bound of 20000
	// rounds of at least 1 ms turns a stop that hangs into a failed check.
	for (int i = 0; !stopped && i < 20000; i++) {
		EXPECT_EQ(pk.GetPushBitrate(), 0);
		pk.RenewToken("renewed");
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_TRUE(stopped.load()) << "the stop waited for the interface thread";
	// The first events since the publish began: they answer the blocked call. Joining the
	// publisher before this would wait for ever.
	EXPECT_TRUE(process_events_until([&] { return published.load(); }, 20000));
	publisher.join();
	stopper.join();
	EXPECT_EQ(pk.m_pAgoraPusher, nullptr);
	EXPECT_TRUE(LinesWith("PKWnd::onStreamPublished:").empty());
	// No frame was fed, so the stop had no raw video to remove either.
	EXPECT_TRUE(LinesWith("PKWnd::RemoveRawVideo").empty());
}

} // namespace
