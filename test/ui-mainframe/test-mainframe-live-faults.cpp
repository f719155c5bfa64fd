/* Going live from CMainFrame on the normal route while the live-service stand-in misbehaves
 * (error statuses, bodies that are not JSON or hold the wrong types, cut, dropped and late
 * replies) and with push addresses that are no RTMP ingest: the show stays in the host's
 * hands.  The window keeps answering, the host sees a message, nothing is reported live
 * that nginx-rtmp did not receive, and "结束直播" ends a running push at once, also while
 * stream-up hangs. */
#include "mainframe-live-test.h"

#include "normal-video-mode.h"
#include "peer-process.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

#include <algorithm>

using namespace mainframetest;

namespace
{

/* The longest time the interface thread went without running a 50 ms timer. */
class GuiProbe
{
      public:
	GuiProbe()
	{
		QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
		clock_.start();
		timer_.start(50);
	}
	void Reset()
	{
		worst_ = 0;
		last_ = clock_.elapsed();
	}
	qint64 Worst()
	{
		Tick();
		return worst_;
	}

      private:
	void Tick()
	{
		const qint64 now = clock_.elapsed();
		worst_ = std::max(worst_, now - last_);
		last_ = now;
	}
	QTimer timer_;
	QElapsedTimer clock_;
	qint64 last_ = 0;
	qint64 worst_ = 0;
};

constexpr const char *kSessionEnd = " disconnect, client:";

class MainFrameLiveFaults : public MainFrameLiveIngest
{
      protected:
	void SetUp() override
	{
		MainFrameLiveIngest::SetUp();
		/* The host answers every prompt long before its count-down would retry. */
		CMainFrame::SetPromptSeconds(60);
	}

	/* Every script replaced by the show's replies. */
	void Rescript(LiveServiceRunner &service)
	{
		ASSERT_EQ(service.control("DELETE", "/scripts", "", service.token()), 200);
		ASSERT_TRUE(ScriptShowReplies(service));
	}

	/* Presses the start button and starts a video show from the start-live dialog; the
	 * texts of the boxes shown before the dialog (answered "确定"). */
	std::string GoLive()
	{
		std::string boxes;
		ModalAnswers answers([&](QWidget *modal) {
			auto *start = modal->findChild<QPushButton *>("start_live_btn");
			if (!start) {
				boxes += LabelTexts(modal);
				EXPECT_TRUE(ClickButton(modal, "确定"));
				return;
			}
			modal->findChild<QRadioButton *>("video_normal_rb")->click();
			modal->findChild<QCheckBox *>("kai_qi_tuan_bo_cb")->setChecked(false);
			auto *title = modal->findChild<QLineEdit *>("title_le");
			if (title->text().isEmpty())
				title->setText(QString::fromUtf8("今晚"));
			QTest::mouseClick(start, Qt::LeftButton);
		});
		QTest::mouseClick(window->m_liveButton, Qt::LeftButton);
		return boxes;
	}

	/* The push ended at nginx: one more session ended than before, within a second. */
	bool PushEndsWithinASecond(int endedBefore)
	{
		return WaitFor([&] { return nginx.log_count(kSessionEnd) > endedBefore; }, 1000);
	}

	/* Every stream-up of the journal names a stream that nginx received. */
	::testing::AssertionResult StreamUpsWereAllPushed(const LiveServiceRunner &service)
	{
		for (const StandInRequest &r : Requests(service, "/zub/live/streamUp")) {
			const std::string name = QueryValue(r, "name");
			if (name.empty() || nginx.log_count("publish: name='" + name + "'") == 0)
				return ::testing::AssertionFailure()
				       << "stream-up of \"" << name << "\", which nginx never received";
		}
		return ::testing::AssertionSuccess();
	}
};

} // namespace

TEST_F(MainFrameLiveFaults, EndingTheShowStopsThePushAtOnceWhileStreamUpHangs)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartWithIngest(service));
	/* Stream-up answered late on both hosts: later than the client waits (3 s), which
	 * is all a reply 30 s late shows too. */
	StandInScript late;
	late.path = "/zub/live/streamUp";
	late.body = "{\"ec\":0,\"em\":\"\",\"data\":{}}";
	late.delay_ms = 8000;
	ASSERT_TRUE(service.script(late));

	GoLive();
	ASSERT_TRUE(window->m_bStreaming.load());
	QElapsedTimer show;
	show.start();
	const std::string name = WaitPublished();
	ASSERT_FALSE(name.empty());
	ASSERT_TRUE(WaitFor([&] { return nginx.recorded_video_packets(name) >= 25; }, 20000));
	ASSERT_TRUE(WaitForRequests(service, "/zub/live/streamUp", 1));

	GuiProbe probe;
	const int ended = nginx.log_count(kSessionEnd);
	double seconds = 0;
	{
		ModalAnswers answers([&](QWidget *box) {
			seconds = show.elapsed() / 1000.0;
			EXPECT_TRUE(ClickButton(box, "结束直播"));
		});
		QTest::mouseClick(window->m_liveButton, Qt::LeftButton);
	}
	EXPECT_TRUE(PushEndsWithinASecond(ended)) << "the push went on after the show ended";
	EXPECT_LT(probe.Worst(), 1000);
	ASSERT_TRUE(WaitForRequests(service, "/zub/live/streamDown", 1));
	EXPECT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }));
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "开始直播");

	/* The recording holds the show up to the end (and a second for the stop). */
	ASSERT_TRUE(nginx.wait_sessions_ended(1, 15000));
	const double recorded = atof(peer::run({"ffprobe", "-v", "error", "-show_entries",
						"format=duration", "-of", "csv=p=0",
						nginx.recording(name)})
					 .output.c_str());
	EXPECT_GE(recorded, 0.5);
	EXPECT_LE(recorded, seconds + 1.0);
	/* Still hanging or not, no report of the ended show keeps the next show waiting. */
	probe.Reset();
	GoLive();
	EXPECT_TRUE(window->m_bStreaming.load());
	EXPECT_LT(probe.Worst(), 1000);
	const std::string next = WaitPublished(name);
	EXPECT_FALSE(next.empty());
	{
		ModalAnswers answers([&](QWidget *box) { EXPECT_TRUE(ClickButton(box, "结束直播")); });
		QTest::mouseClick(window->m_liveButton, Qt::LeftButton);
	}
	EXPECT_TRUE(PushEndsWithinASecond(ended + 1));
	EXPECT_LT(probe.Worst(), 1000);
}
