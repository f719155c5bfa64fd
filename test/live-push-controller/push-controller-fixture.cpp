/* The push controller tests' main window, core, ingest and waits. */
#include "push-controller-fixture.h"

#include "process-events-until.h"
#include "rtc-test-control.h"

#include <zub.h>

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace
{

// One scene serves all tests of the suite. It is set only between SetUpTestSuite and
// TearDownTestSuite.
zub_scene_t *show_scene = nullptr;

} // namespace

// May run on any thread, hence the lock. A call from outside the interface thread is recorded like
// the others and counted besides.
void RecordingMainFrame::add(const std::string &call)
{
	std::lock_guard<std::mutex> lock(mutex_);
	calls_.push_back(call);
	if (QThread::currentThread() != qApp->thread())
		offThread_++;
}

// Returns a copy, so callers can walk the list while other threads go on recording.
std::vector<std::string> RecordingMainFrame::calls() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return calls_;
}

// Takes no lock itself: calls() does, and the mutex is not recursive.
int RecordingMainFrame::count(const std::string &call) const
{
	const auto list = calls();
	return (int)std::count(list.begin(), list.end(), call);
}

int RecordingMainFrame::off_thread() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return offThread_;
}

// Forgets the calls only; the off-thread count goes on for the frame's whole life.
void RecordingMainFrame::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	calls_.clear();
}

void PushControllerTest::SetUpTestSuite()
{
	std::string error;
	ASSERT_TRUE(StartPushCore(error, 640, 360)) << error;
	show_scene = BuildShowScene();
	ASSERT_TRUE(show_scene);
	zub_set_output_source(0, zub_scene_get_source(show_scene));
}

void PushControllerTest::TearDownTestSuite()
{
	// Set-up is undone backwards: the output lets go of the scene, then the scene is released, and
	// the core stops last.
	zub_set_output_source(0, nullptr);
	zub_scene_release(show_scene);
	show_scene = nullptr;
	StopPushCore();
}

void PushControllerTest::SetUp()
{
	CoHostTest::SetUp();
	unsetenv("TAVI_RTC_FAIL");
	rtc_test::set_fail("");
	ASSERT_TRUE(nginx.start());
	// The port is passed on only once nginx runs, so that the push addresses lead to this test's
	// ingest.
	ASSERT_TRUE(service().set_ingest_port(nginx.port()));
	script("/zub/live/streamUp", "{\"ec\":0,\"em\":\"\",\"data\":{}}");
	StandInScript quality;
	quality.method = "POST";
	quality.path = "/zub/media/setQuality";
	quality.body = "{\"ec\":0,\"data\":{}}";
	ASSERT_TRUE(service().script(quality));
	StandInScript dot = quality;
	dot.path = "/zub/log/dot";
	ASSERT_TRUE(service().script(dot));
	config_set_uint(profile.config(), "SimpleOutput", "VBitrate", 800);
	frame = std::make_unique<RecordingMainFrame>(profile.config());
	box = new QVBoxLayout(frame.get());
}

void PushControllerTest::TearDown()
{
	// The controller goes first, because it was given plain pointers to the frame and its layout.
	mode.reset();
	/* The deferred deletions of the channel windows. */
	process_events_until([] { return false; }, 200);
	frame.reset();
	EXPECT_TRUE(rtc_test::wait_no_engines());
	rtc_test::set_fail("");
	nginx.stop();
	CoHostTest::TearDown();
}

// The fixture keeps ownership, so the pointer is good until the next Make() or mode.reset().
// SetPauses takes the two pauses in the opposite order.
NormalVideoMode *PushControllerTest::Make(int switchMs, int startMs)
{
	mode = std::make_unique<NormalVideoMode>(frame.get(), box);
	mode->SetPauses(std::chrono::milliseconds(startMs), std::chrono::milliseconds(switchMs));
	return mode.get();
}

PusherParams PushControllerTest::Params()
{
	PusherParams p;
	p.accountId = "7001";
	p.encrypId = "12345";
	p.roomid = "9001";
	p.reserved1 = p.reserved2 = 1;
	p.videoEnabled = true;
	// A recognizable old address: a relay to ".../previous/previous-key" shows that the show's
	// earlier server and key were used.
	p.pushServer = "rtmp://127.0.0.1:1/previous";
	p.pushKey = "previous-key";
	p.encodeParam.EncodeWidth = 1280;
	p.encodeParam.EncodeHeight = 720;
	p.encodeParam.FPS = 25;
	p.encodeParam.VideoBitRate = 1500;
	p.encodeParam.ClarityLevel = 2;
	return p;
}

LiveSettings PushControllerTest::Settings(int linkMode, bool groupNode)
{
	LiveSettings s;
	s.RoomTitle = "show";
	s.TagType = "music";
	s.LinkMode = linkMode;
	s.EnableLink = true;
	s.GroupNode = groupNode;
	return s;
}

std::string PushControllerTest::StartShow(NormalVideoMode *controller, const LiveSettings &settings)
{
	PusherParams params = Params();
	LiveSettings copy = settings;
	// stream_name() treats this key as no name yet, so the wait below ends only when another key
	// has been stored.
	chatRoomManager::get_instance().SetPushKey("abc?x=1");
	// Counted beforehand, so a second show in one test waits for its own query: with one already
	// seen, it waits for two.
	const size_t queries = targets_of("/zub/live/querypub").size();
	EXPECT_EQ(controller->StartPush(params, &copy), 0);
	EXPECT_TRUE(wait_targets("/zub/live/querypub", queries + 1));
	EXPECT_TRUE(process_events_until([&] { return !stream_name().empty(); }, 10000));
	const std::string name = stream_name();
	EXPECT_TRUE(wait_published(name)) << name;
	/* nginx logs the publish before any media: the first show of a slow (sanitizer)
	 * run sends its first bytes seconds later, and a stream stopped before then leaves
	 * no readable recording. */
	EXPECT_TRUE(process_events_until([&] { return controller->GetPushBitrate() > 0; }, 20000))
	    << name;
	return name;
}

std::vector<std::string> PushControllerTest::targets_of(const std::string &path)
{
	std::vector<std::string> out;
	for (const std::string &t : targets())
		if (path_of(t) == path)
			out.push_back(t);
	return out;
}

bool PushControllerTest::wait_targets(const std::string &path, size_t n, int timeout_ms)
{
	return process_events_until([&] { return targets_of(path).size() >= n; }, timeout_ms);
}

std::string PushControllerTest::stream_name()
{
	const std::string key = chatRoomManager::get_instance().GetPushKey();
	if (key == "abc?x=1")
		return std::string();
	// "live1?x=2" gives "live1"; a key without '?' is returned whole.
	return key.substr(0, key.find('?'));
}

bool PushControllerTest::wait_published(const std::string &name, int timeout_ms)
{
	// The closing quote keeps "live1" from matching a publish of "live12".
	const std::string text = "publish: name='" + name + "'";
	return process_events_until([&] { return nginx.log_count(text) > 0; }, timeout_ms);
}

bool PushControllerTest::wait_call(const std::string &call, int n, int timeout_ms)
{
	// Events must run meanwhile, as slots queued to the interface thread would otherwise never be
	// recorded.
	return process_events_until([&] { return frame->count(call) >= n; }, timeout_ms);
}
