/* Going live from CMainFrame against the live-service stand-in: the master route's
 * push-address query with its reports, the failure prompt with its count-down and retry,
 * the stop's stream-down report, the publish-failure guard;
 * and the one-second refresh with an injected clock. */
#include "mainframe-live-test.h"

#include "chat-room-manager.h"

#include <QToolButton>
#include <QLabel>
#include <QRegularExpression>

#include <atomic>

using namespace mainframetest;

namespace
{
// The tick count that TestTick hands to the window. The test sets it by assignment, so the shown
// live time depends on no real clock.
std::atomic<uint32_t> g_now{0};
uint32_t TestTick()
{
	return g_now.load();
}
} // namespace

// UpdateDuration is called by hand, once for each clock value, so each expectation below belongs
// to exactly one refresh.
TEST_F(MainFrameLive, TheRefreshShowsTheLiveTimeZeroKbpsWithoutAPushAndAGuideTextAtTheFirstTick)
{
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	CMainFrame::SetTickCall(TestTick);

	zub_data_t *guide = zub_data_create();
	zub_data_set_bool(guide, "guideClicked", true);
	zub_data_set_string(guide, "GuideText1", "欢迎");
	zub_data_set_string(guide, "GuideText2", "关注");
	// The window's present settings object gives up its reference before the pointer is
	// overwritten. The new object takes guide, after which the test drops its own reference to it.
	zub_data_release(window->m_roomPromptSettings);
	window->m_roomPromptSettings = zub_data_create();
	zub_data_set_obj(window->m_roomPromptSettings, "guide", guide);
	zub_data_release(guide);

	window->m_bStreaming = true;
	window->m_liveClockShown = true;
	// The start tick is above 2147483647, so it fits an unsigned 32-bit count but not a signed
	// one. With g_now equal to it the elapsed time is 0.
	window->m_liveStartTick = 4000000000u;
	g_now = window->m_liveStartTick;
	window->UpdateDuration();
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "00:00:00");
	EXPECT_EQ(
	    window->m_statusLabel->text().toStdString().rfind("网络:流畅  码率:0kbps 帧率:", 0), 0u)
	    << window->m_statusLabel->text().toStdString();
	/* The show keeps the memory load the idle line carries. */
	EXPECT_TRUE(QRegularExpression("  CPU:\\d+\\.\\d\\d%  内存:\\d+\\.\\d\\d%$")
			.match(window->m_statusLabel->text())
			.hasMatch())
	    << window->m_statusLabel->text().toStdString();
	// The prefix stops before the digit, so either GuideText1 or GuideText2 passes. An elapsed
	// time of 0 s already counts as a multiple of 300 s.
	EXPECT_TRUE(log.has_prefix(300, "CMainFrame::UpdateDuration: guide text GuideText"));

	/* The tick count wraps past 2^32 during the show. */
	log.clear();
	// 25 x 3600000 = 90000000 ms, that is 90000 s or 300 x 300 s, so a guide text is due. The
	// hours run on past 24 instead of rolling over into days.
	g_now = window->m_liveStartTick + 25u * 3600000u;
	window->UpdateDuration();
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "25:00:00");
	EXPECT_TRUE(log.has_prefix(300, "CMainFrame::UpdateDuration: guide text"))
	    << "25 h is a multiple of 300 s";

	log.clear();
	// 90001 s is no multiple of 300. The log was cleared just before, so the previous guide line
	// cannot be mistaken for a new one.
	g_now = window->m_liveStartTick + 25u * 3600000u + 1000u;
	window->UpdateDuration();
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "25:00:01");
	EXPECT_FALSE(log.has_prefix(300, "CMainFrame::UpdateDuration: guide text"));

	/* Off the air the button keeps its text. */
	window->m_bStreaming = false;
	// Five seconds later a running show would read 25:00:06; the expected text is still the one
	// from the last refresh on the air.
	g_now = g_now + 5000u;
	window->UpdateDuration();
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "25:00:01");
}

TEST_F(MainFrameLive, TheMasterRouteQueriesReportsTheSizeAndARefusalPromptsAndMarksTheNextQuery)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	StartSignedIn(service);
	// The choice has to be stored before StartFromCommandLine, which reads it into
	// m_startLiveInfo.
	SaveLinkMode(6);

	/* "--startstreaming" reads the saved choices first. */
	window->StartFromCommandLine();
	EXPECT_TRUE(window->m_bStreaming.load());
	EXPECT_EQ(window->m_startLiveInfo.LinkMode, 6);
	EXPECT_TRUE(log.has(300, "StartStreaming"));
	EXPECT_TRUE(log.has(300, "StartStreaming, m_bStreaming = true"));
	ASSERT_TRUE(WaitForRequests(service, "/zub/live/querypub", 1));
	const StandInRequest first = Requests(service, "/zub/live/querypub")[0];
	EXPECT_EQ(QueryValue(first, "pushMode"), "0");
	EXPECT_EQ(QueryValue(first, "pushError"), "0");
	EXPECT_EQ(QueryValue(first, "businessType"), "112");
	EXPECT_TRUE(WaitFor([&] {
		for (const StandInRequest &r : Requests(service, "/zub/log/dot"))
			if (r.body.find("live_zub_show_attr") != std::string::npos ||
			    r.target.find("live_zub_show_attr") != std::string::npos)
				return true;
		return false;
	}));
	EXPECT_TRUE(WaitFor([&] { return window->m_masterUsed == 1; }));

	/* A refused query prompts with the service's text; closing the box ends the show. */
	StandInScript refuse;
	refuse.path = "/zub/live/querypub";
	refuse.body = "{\"ec\":7,\"em\":\"房间已关闭\",\"data\":{}}";
	// One refusal only: the StartPush(1) below uses it up, so the query after it gets the ordinary
	// answer again.
	refuse.count = 1;
	ASSERT_TRUE(service.script(refuse));
	const AnsweredBox box = AnswerNextBox([this] { window->StartPush(1); });
	ASSERT_TRUE(box.seen);
	EXPECT_NE(box.text.toStdString().find("房间已关闭"), std::string::npos)
	    << box.text.toStdString();
	EXPECT_TRUE(log.has(100, "StartPush: Error:房间已关闭"));
	EXPECT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }));
	EXPECT_EQ(window->m_pushErrorFlag.load(), 1);
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "开始直播");
	ASSERT_TRUE(WaitForRequests(service, "/zub/live/streamDown", 1));
	EXPECT_EQ(Requests(service, "/zub/live/streamDown")[0].body.find('?'), std::string::npos);

	/* The next query carries the failure; its success clears it. */
	const size_t before = Requests(service, "/zub/live/querypub").size();
	// The refusal cleared m_bStreaming, so it is set by hand before StartPush is called directly.
	// The earlier request count then proves that this call makes exactly one query.
	window->m_bStreaming = true;
	EXPECT_EQ(window->StartPush(1), 0);
	const std::vector<StandInRequest> all = Requests(service, "/zub/live/querypub");
	ASSERT_EQ(all.size(), before + 1);
	// The query still carries the flag from the refusal as pushError=1; the flag goes back to 0
	// once that query has succeeded.
	EXPECT_EQ(QueryValue(all.back(), "pushError"), "1");
	EXPECT_EQ(window->m_pushErrorFlag.load(), 0);
	EndLive();
}

TEST_F(MainFrameLive, AnUnansweredPromptRetriesByItselfAndAPublishFailureDuringItIsDropped)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	StartSignedIn(service);
	SaveLinkMode(6);
	window->StartFromCommandLine();
	ASSERT_TRUE(WaitForRequests(service, "/zub/live/querypub", 1));
	log.clear();

	// One second keeps the test short yet is longer than the 100 ms of the timer below, so
	// OnPublishFailed runs while the box is still open.
	CMainFrame::SetPromptSeconds(1);
	bool secondPrompt = false;
	// Fires inside the event loop of popUpPrompt. The log is read right there, because a look
	// after popUpPrompt has returned could not tell when a line was written.
	QTimer::singleShot(100, [&] {
		window->OnPublishFailed();
		secondPrompt = log.has(300, "publiserFaild");
	});
	window->popUpPrompt(QString());
	EXPECT_TRUE(log.has(100, "==== ERROR: popUpPrompt 当前网络状况不佳，是否继续直播？"));
	EXPECT_FALSE(secondPrompt) << "no second box while one is open";
	// The guard is open again once the box has gone, which is what lets the OnPublishFailed at the
	// end of the test prompt.
	EXPECT_EQ(window->m_promptAllowed.load(), 1);
	EXPECT_EQ(window->m_stopReason, 14);
	EXPECT_TRUE(window->m_bStreaming.load()) << "the count-down retries";
	ASSERT_TRUE(WaitForRequests(service, "/zub/live/querypub", 2));
	// Index 0 is the query of the start and index 1 the retry made by the count-down. No
	// stream-down report goes out, because the show was never stopped.
	EXPECT_EQ(QueryValue(Requests(service, "/zub/live/querypub")[1], "pushError"), "1");
	EXPECT_TRUE(Requests(service, "/zub/live/streamDown").empty());

	/* Outside a prompt the failure prompts ("推流失败"). */
	const AnsweredBox box = AnswerNextBox([this] { window->OnPublishFailed(); });
	EXPECT_TRUE(log.has(300, "publiserFaild"));
	ASSERT_TRUE(box.seen);
	EXPECT_NE(box.text.toStdString().find("推流失败"), std::string::npos);
	EndLive();
}
