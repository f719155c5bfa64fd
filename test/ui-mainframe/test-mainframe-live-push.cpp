/* Going live from CMainFrame on the normal route with real peers: the start button
 * clicked through the start-live dialog, the push-address query, stream-up and the
 * heartbeats at the live-service stand-in, the show recorded by nginx-rtmp and read back
 * by ffprobe, the live time on the button and its live face (kept as
 * "ui-mainframe-live-button.png"), the window's screen while live (kept beside the
 * test program as "ui-mainframe-live.png", the preview showing the scene with nothing
 * black over it), the duplicate-live warning, the stop and the "继续直播" that changes
 * nothing; a cancelled dialog; "--startstreaming" with a saved
 * link mode; a restarted ingest reached again by the failure prompt's retry; and the record
 * button's recordings into the profile's folder (without and beside a show) with the rule
 * of ForceStopStreaming, and a recording that cannot start beside a show. */
#include "mainframe-live-test.h"

#include "basic-preview.h"
#include "peer-process.h"
#include "tavi-message-box.h"
#include "window-kit-hooks.h"
#include "wnd-tooltips.h"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <sys/mount.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>

using namespace mainframetest;

namespace
{

/* The colour of a button's face beside its text, as it draws itself. */
QColor ButtonFace(QWidget *button)
{
	return button->grab().toImage().pixelColor(6, button->height() / 2);
}

class MainFrameLivePush : public MainFrameLiveIngest
{
      protected:
	/* The screen of the window while live, kept as "ui-mainframe-live.png": the canvas
	 * the preview draws shows the scene at every point of a grid over it (a window over
	 * the preview, or one shown black for want of a compositor, would cover some). */
	void ExpectLiveScreenShowsTheScene()
	{
		const QPoint previewAt = window->m_preview->mapTo(window, QPoint());
		const CanvasPlacement pl = window->GetCanvasPlacement();
		const QRect drawn(previewAt + QPoint(pl.canvasOriginX, pl.canvasOriginY),
				  window->DrawnCanvasSize());
		ASSERT_GT(drawn.width(), 100);
		ASSERT_GT(drawn.height(), 100);
		std::vector<QPoint> grid;
		for (int i = 0; i < 7; i++)
			for (int j = 0; j < 7; j++)
				grid.push_back(drawn.topLeft() +
					       QPoint(4 + (drawn.width() - 9) * i / 6,
						      4 + (drawn.height() - 9) * j / 6));
		QImage image;
		QPoint off;
		const bool shown = WaitFor(
		    [&] {
			    image = ScreenPart(QRect(window->mapToGlobal(QPoint()), window->size()));
			    if (image.size() != window->size())
				    return false;
			    for (QPoint p : grid)
				    if (!IsSceneColour(image.pixel(p))) {
					    off = p;
					    return false;
				    }
			    return true;
		    },
		    20000);
		ASSERT_FALSE(image.isNull());
		const fs::path artifact = fs::current_path() / "ui-mainframe-live.png";
		EXPECT_TRUE(image.save(QString::fromStdString(artifact.string())));
		EXPECT_TRUE(shown)
		    << "the preview does not show the scene at " << off.x() << "," << off.y()
		    << ": " << std::hex << (image.valid(off) ? image.pixel(off) : 0u);
	}

	/* The journal's targets without their queries, one a line, for failure messages. */
	static std::string JournalPaths(const LiveServiceRunner &service)
	{
		std::string paths;
		for (const StandInRequest &r : service.journal())
			paths += r.target.substr(0, r.target.find('?')) + " " +
				 std::to_string(r.status) + "\n";
		return paths;
	}

	/* Presses the start button with the box or dialog it opens answered by answer. */
	void PressLiveButton(std::function<void(QWidget *)> answer)
	{
		ModalAnswers answers(std::move(answer));
		QTest::mouseClick(window->m_liveButton, Qt::LeftButton);
		EXPECT_EQ(answers.count(), 1);
	}

	/* The second press answered with button; the box's text. */
	std::string PressToStop(const char *button)
	{
		std::string text;
		PressLiveButton([&](QWidget *box) {
			text = LabelTexts(box);
			EXPECT_TRUE(ClickButton(box, button)) << button;
		});
		return text;
	}

	/* ffprobe's streams of a recording: "codec width height" per stream, and the
	 * duration in seconds. */
	static std::string Streams(const std::string &path)
	{
		return peer::run({"ffprobe", "-v", "error", "-show_entries",
				  "stream=codec_name,width,height", "-of", "csv=p=0", path})
		    .output;
	}
	static double Duration(const std::string &path)
	{
		return atof(peer::run({"ffprobe", "-v", "error", "-show_entries", "format=duration",
				       "-of", "csv=p=0", path})
				.output.c_str());
	}

	/* Waits until nginx's recording of a stream holds frames video frames. */
	bool WaitRecordedFrames(const std::string &name, int frames = 10)
	{
		return WaitFor([&] { return nginx.recorded_video_packets(name) >= frames; }, 20000);
	}

	/* The recording holds H.264 at the profile's output size and AAC. */
	void ExpectRecordedShow(const std::string &path)
	{
		const std::string size =
		    std::to_string(config_get_uint(window->ProfileConfig(), "Video", "OutputCX")) +
		    "," +
		    std::to_string(config_get_uint(window->ProfileConfig(), "Video", "OutputCY"));
		const std::string streams = Streams(path);
		EXPECT_NE(streams.find("h264," + size), std::string::npos) << streams;
		EXPECT_NE(streams.find("aac"), std::string::npos) << streams;
	}
};

} // namespace

TEST_F(MainFrameLivePush, TheStartButtonGoesLiveOnTheNormalRouteAndTheSecondPressEndsTheShow)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartWithIngest(service));
	window->setGeometry(20, 20, 1200, 860);
	window->show();
	ASSERT_TRUE(WaitFor([&] { return window->m_preview->isVisible(); }));
	ASSERT_NO_FATAL_FAILURE(FillScene());

	struct Case {
		const char *name;
		bool coHost, group;
		int linkMode;
		const char *businessType;
		bool secondHeartbeat;
	};
	const Case cases[] = {
	    {"video", false, false, 1, "111", true},
	    {"co-host", true, false, 21, "117", false},
	    {"group live", false, true, 33, "121", false},
	};
	int shows = 0;
	std::string previous;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(service.clear_journal());
		PressLiveButton([&](QWidget *dialog) {
			ASSERT_NE(dialog->findChild<QRadioButton *>("video_normal_rb"), nullptr);
			dialog->findChild<QRadioButton *>("video_normal_rb")->click();
			EXPECT_EQ(dialog->findChild<QLineEdit *>("title_le")->text().toStdString(),
				  "今晚");
			dialog->findChild<QCheckBox *>("kai_qi_lian_xian_cb")->setChecked(c.coHost);
			dialog->findChild<QCheckBox *>("kai_qi_tuan_bo_cb")->setChecked(c.group);
			QTest::mouseClick(dialog->findChild<QPushButton *>("start_live_btn"),
					  Qt::LeftButton);
		});
		QElapsedTimer show;
		show.start();
		ASSERT_TRUE(window->m_bStreaming.load());
		EXPECT_EQ(window->m_startLiveInfo.LinkMode, c.linkMode);
		EXPECT_EQ(Requests(service, "/zub/live/prepare").size(), 1u);
		EXPECT_EQ(Requests(service, "/zub/live/updateStartShowInfo").size(), 1u);

		ASSERT_TRUE(WaitForRequests(service, "/zub/live/querypub", 1));
		EXPECT_EQ(QueryValue(Requests(service, "/zub/live/querypub")[0], "businessType"),
			  c.businessType);
		const std::string name = WaitPublished(previous);
		ASSERT_FALSE(name.empty());
		previous = name;
		/* A second of the show at nginx before anything else. */
		ASSERT_TRUE(WaitRecordedFrames(name, 25));
		EXPECT_TRUE(WaitForRequests(service, "/zub/live/streamUp", 1));
		ASSERT_TRUE(WaitForRequests(service, "/zub/active/liveHeartbeat", 1))
		    << JournalPaths(service);

		/* The clock counts the show on the button (a show of two seconds at least; on a
		 * busy machine the waits above may already have taken ten). */
		const QRegularExpression clock("^\\d\\d:\\d\\d:\\d\\d$");
		EXPECT_TRUE(WaitFor([&] {
			const QString text = window->m_liveButton->text();
			return clock.match(text).hasMatch() && text > "00:00:01";
		})) << window->m_liveButton->text().toStdString();
		EXPECT_EQ(window->m_statusLabel->text().toStdString().rfind("网络:", 0), 0u);
		EXPECT_EQ(ButtonFace(window->m_liveButton), QColor(0xf3, 0x2a, 0x79))
		    << "the button shows that the show is on the air";
		window->m_liveButton->grab().save("ui-mainframe-live-button.png");
		if (shows == 0)
			ExpectLiveScreenShowsTheScene();

		if (c.secondHeartbeat) {
			/* One show long enough for the heartbeat's period; the duplicate-live
			 * warning meanwhile leaves the show running. */
			std::string warning;
			{
				ModalAnswers answers([&](QWidget *box) {
					warning = LabelTexts(box);
					EXPECT_TRUE(ClickButton(box, "确定"));
				});
				window->on_waring_stop_streaming();
			}
			EXPECT_NE(warning.find("重复开播: 该账号在手机端开播，请手机关播后再开播"),
				  std::string::npos)
			    << warning;
			EXPECT_TRUE(window->m_bStreaming.load());
			ASSERT_TRUE(
			    WaitForRequests(service, "/zub/active/liveHeartbeat", 2, 20000));
			const auto beats = Requests(service, "/zub/active/liveHeartbeat");
			const double period = beats[1].time_ms - beats[0].time_ms;
			EXPECT_GE(period, 9500.0);
			EXPECT_LE(period, 13000.0);
		}

		/* "继续直播" changes nothing. */
		EXPECT_NE(PressToStop("继续直播").find("观众正在路上，确定要结束直播吗？"),
			  std::string::npos);
		EXPECT_TRUE(window->m_bStreaming.load());
		EXPECT_NE(window->m_liveButton->text().toStdString(), "开始直播");

		PressToStop("结束直播");
		const double seconds = show.elapsed() / 1000.0;
		EXPECT_EQ(window->m_liveButton->text().toStdString(), "开始直播");
		const QColor idle = ButtonFace(window->m_liveButton);
		EXPECT_TRUE(idle.red() == idle.green() && idle.green() == idle.blue())
		    << "back to the idle grey: " << idle.name().toStdString();
		ASSERT_TRUE(WaitForRequests(service, "/zub/live/streamDown", 1));
		const auto down = Requests(service, "/zub/live/streamDown");
		EXPECT_EQ(down.size(), 1u) << "the first answer stopped nothing";
		EXPECT_EQ(QueryValue(down[0], "name"), name) << "the key cut at \"?\"";
		EXPECT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }));

		/* The recording at nginx ends with the show and holds it. */
		ASSERT_TRUE(nginx.wait_sessions_ended(++shows, 15000));
		ExpectRecordedShow(nginx.recording(name));
		const double recorded = Duration(nginx.recording(name));
		EXPECT_GE(recorded, 0.5);
		EXPECT_LE(recorded, seconds + 1.0);
	}
}

TEST_F(MainFrameLivePush, ACancelledStartLiveDialogBuildsNoPushMode)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartWithIngest(service));
	PressLiveButton([](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });
	EXPECT_EQ(window->PushMode().get(), nullptr);
	EXPECT_FALSE(window->m_bStreaming.load());
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "开始直播");
	EXPECT_TRUE(Requests(service, "/zub/live/querypub").empty());
}

TEST_F(MainFrameLivePush, TheCommandLineStartGoesLiveAndTheRetryReachesTheRestartedIngest)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartWithIngest(service));
	config_set_int(Global(), "General", "LinkMode", 1);
	config_set_int(Global(), "General", "GroupNode", 0);

	/* "--startstreaming": the saved link mode, no dialog. */
	window->StartFromCommandLine();
	EXPECT_TRUE(window->m_bStreaming.load());
	EXPECT_TRUE(Requests(service, "/zub/live/prepare").empty());
	ASSERT_TRUE(WaitForRequests(service, "/zub/live/querypub", 1));
	EXPECT_EQ(QueryValue(Requests(service, "/zub/live/querypub")[0], "businessType"), "111");
	const std::string first = WaitPublished();
	ASSERT_FALSE(first.empty());
	ASSERT_TRUE(WaitRecordedFrames(first));

	/* The ingest goes away mid-show: the prompt offers the retry, which is taken once
	 * the ingest is back. */
	std::string prompt;
	{
		ModalAnswers answers([&](QWidget *box) {
			prompt = LabelTexts(box);
			EXPECT_TRUE(nginx.start());
			EXPECT_TRUE(ClickButton(box, "尝试重连"));
		});
		nginx.stop(500);
		ASSERT_TRUE(WaitFor([&] { return answers.count() == 1; }, 20000));
	}
	EXPECT_NE(prompt.find("当前网络状况不佳，是否继续直播？"), std::string::npos) << prompt;
	EXPECT_EQ(window->m_pushErrorFlag.load(), 1);
	EXPECT_TRUE(window->m_bStreaming.load());
	const std::string second = WaitPublished(first);
	ASSERT_FALSE(second.empty()) << "the retry publishes under a fresh stream name";
	ASSERT_TRUE(WaitRecordedFrames(second));
	EXPECT_TRUE(Requests(service, "/zub/live/streamDown").empty());

	/* The prompt's "结束直播" ends the show. */
	std::string ended;
	{
		ModalAnswers answers([&](QWidget *box) {
			ended = LabelTexts(box);
			EXPECT_TRUE(ClickButton(box, "结束直播"));
		});
		window->popUpPrompt(QString::fromUtf8("推流失败"));
	}
	EXPECT_NE(ended.find("推流失败"), std::string::npos) << ended;
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "开始直播");
	/* The end is told on the work pool. */
	EXPECT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }));
	ASSERT_TRUE(WaitForRequests(service, "/zub/live/streamDown", 1));
	EXPECT_EQ(QueryValue(Requests(service, "/zub/live/streamDown")[0], "name"), second);

	/* nginx holds a recording of each publish. */
	ASSERT_TRUE(nginx.wait_sessions_ended(1, 15000));
	ExpectRecordedShow(nginx.recording(first));
	ExpectRecordedShow(nginx.recording(second));
}

namespace
{

class MainFrameRecord : public MainFrameLivePush
{
      protected:
	/* The signed-in window recording into a folder of the test's own. */
	void StartRecordingWindow(LiveServiceRunner &service)
	{
		ASSERT_NO_FATAL_FAILURE(StartWithIngest(service));
		folder = ConfigRoot() / ("recordings-" + profileDir);
		fs::create_directories(folder);
		config_set_string(window->ProfileConfig(), "SimpleOutput", "FilePath",
				  folder.c_str());
	}

	void PressRecord() { QTest::mouseClick(window->m_recordButton, Qt::LeftButton); }

	int Lines(const char *text) const { return log.count(300, text); }

	/* Waits until the clock on the button, shown from zero when a recording starts, has
	 * counted to text (a clock of the same form: they compare as strings) and the
	 * count-th recording holds encoded media (the encoders may start later than the
	 * clock on a loaded machine). */
	testing::AssertionResult WaitRecorded(const char *text, size_t count)
	{
		if (!WaitFor([&] {
			    return !window->m_recordTimeLabel->isHidden() &&
				   window->m_recordTimeLabel->text().toStdString() >= text;
		    }))
			return testing::AssertionFailure()
			       << "the clock shows "
			       << window->m_recordTimeLabel->text().toStdString();
		std::vector<std::string> files;
		std::uintmax_t size = 0;
		if (!WaitFor(
			[&] {
				files = Recordings();
				std::error_code ec;
				size = files.empty() ? 0 : fs::file_size(files.back(), ec);
				return files.size() == count && size > 64 * 1024 && !ec;
			},
			20000))
			return testing::AssertionFailure()
			       << files.size() << " recordings, the last of " << size << " bytes";
		return testing::AssertionSuccess();
	}

	std::vector<std::string> Recordings() const
	{
		std::vector<std::string> files;
		for (const auto &entry : fs::directory_iterator(folder))
			files.push_back(entry.path().string());
		/* Named by their start time. */
		std::sort(files.begin(), files.end());
		return files;
	}

	static bool HasMediaLogEvent(const LiveServiceRunner &service, const std::string &text)
	{
		for (const StandInMediaLog &entry : service.media_log())
			if (entry.body.find("zub_record") != std::string::npos &&
			    entry.body.find(text) != std::string::npos)
				return true;
		return false;
	}

	/* The window's message boxes on screen, in the order of the top-level list. */
	static std::vector<TAVIMessageBox *> ShownBoxes()
	{
		std::vector<TAVIMessageBox *> boxes;
		for (QWidget *top : QApplication::topLevelWidgets())
			if (auto *box = qobject_cast<TAVIMessageBox *>(top))
				if (box->isVisible())
					boxes.push_back(box);
		return boxes;
	}
	static std::string BoxTitle(QWidget *box)
	{
		return box->findChild<QLabel *>("title_lb")->text().toStdString();
	}
	/* The text as given, without the line breaks of its wrapping. */
	static std::string BoxText(QWidget *box)
	{
		return box->findChild<QLabel *>("content_lb")->text().remove('\n').toStdString();
	}

	fs::path folder;
};

/* A disk that fills, for the life of the object: a tmpfs of the given size mounted over the
 * folder where the system lets this process mount (as root), and otherwise a limit on the
 * size of the files that the programs this process starts may write (the recording's
 * muxer is one), which any user may set.  The limit is this process's too while the
 * object lives: a write of its own past it fails instead of ending the test. */
class SmallDisk
{
      public:
	SmallDisk(const fs::path &folder, rlim_t bytes) : at(folder.string())
	{
		const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
		mounted =
		    mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
		if (mounted || getrlimit(RLIMIT_FSIZE, &before) != 0)
			return;
		struct rlimit small = before;
		small.rlim_cur = std::min(bytes, before.rlim_max);
		limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
		if (limited)
			old_handler = signal(SIGXFSZ, SIG_IGN);
	}
	~SmallDisk()
	{
		if (mounted)
			umount2(at.c_str(), MNT_DETACH);
		if (limited) {
			setrlimit(RLIMIT_FSIZE, &before);
			signal(SIGXFSZ, old_handler);
		}
	}
	bool fills() const { return mounted || limited; }

      private:
	std::string at;
	bool mounted = false;
	bool limited = false;
	struct rlimit before = {};
	sighandler_t old_handler = SIG_DFL;
};

} // namespace

TEST_F(MainFrameRecord, TheRecordButtonRecordsIntoTheFolderWithoutAndBesideAShow)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartRecordingWindow(service));

	/* Without a show: the push mode is made for the recording. */
	PressRecord();
	EXPECT_TRUE(window->m_recording);
	EXPECT_NE(window->PushMode().get(), nullptr);
	EXPECT_FALSE(window->m_bStreaming.load());
	EXPECT_EQ(window->m_recordButton->toolTip().toStdString(), "点击停止录制");
	EXPECT_FALSE(window->m_recordTimeLabel->isHidden());
	ASSERT_TRUE(WaitFor([&] { return Lines("onRecordStarted") >= 1; }));
	EXPECT_TRUE(WaitFor([&] {
		for (const StandInRequest &r : Requests(service, "/zub/log/dot"))
			if (QueryValue(r, "action_name") == "live_zub_video_cassette" ||
			    r.body.find("live_zub_video_cassette") != std::string::npos)
				return true;
		return false;
	}));
	ASSERT_TRUE(WaitRecorded("00:00:02", 1));

	/* The bubble closes itself after 10 s: a slow build's recordings must not outlast it
	 * before the second stop below. */
	SetWindowKitTimeScale(6);
	PressRecord();
	SetWindowKitTimeScale(1);
	EXPECT_FALSE(window->m_recording);
	EXPECT_EQ(window->m_recordButton->text().toStdString(), "录制");
	EXPECT_EQ(window->m_recordButton->toolTip().toStdString(), "点击开始录制");
	EXPECT_TRUE(window->m_recordTimeLabel->isHidden());
	ASSERT_NE(window->m_recordTips.data(), nullptr);
	EXPECT_TRUE(window->m_recordTips->isVisible());
	ASSERT_TRUE(WaitFor([&] { return Lines("onRecordStopped") == 1; }));
	std::vector<std::string> files = Recordings();
	ASSERT_EQ(files.size(), 1u);
	EXPECT_NE(Streams(files[0]).find("h264"), std::string::npos) << Streams(files[0]);
	EXPECT_GE(Duration(files[0]), 0.5);
	EXPECT_TRUE(WaitFor([&] { return HasMediaLogEvent(service, "record:start"); }));
	EXPECT_TRUE(WaitFor([&] { return HasMediaLogEvent(service, "record:stop"); }));

	/* A second recording stopped while the bubble is still open shows no second one. */
	QWidget *bubble = window->m_recordTips;
	PressRecord();
	ASSERT_TRUE(WaitRecorded("00:00:01", 2));
	PressRecord();
	EXPECT_EQ(window->m_recordTips.data(), bubble);
	EXPECT_EQ(window->findChildren<CWndToolTips *>().size(), 1);
	ASSERT_TRUE(WaitFor([&] { return Lines("onRecordStopped") == 2; }));

	/* Beside a show the recording runs through the show's push mode. */
	config_set_int(Global(), "General", "LinkMode", 1);
	config_set_int(Global(), "General", "GroupNode", 0);
	window->StartFromCommandLine();
	const std::string name = WaitPublished();
	ASSERT_FALSE(name.empty());
	PressRecord();
	ASSERT_TRUE(WaitFor([&] { return Lines("onRecordStarted") >= 3; }));
	ASSERT_TRUE(WaitRecorded("00:00:01", 3));
	PressRecord();
	ASSERT_TRUE(WaitFor([&] { return Lines("onRecordStopped") == 3; }));
	EXPECT_TRUE(window->m_bStreaming.load()) << "the show goes on";
	EXPECT_NE(window->m_liveButton->text().toStdString(), "开始直播");
	window->StopLive();
	ASSERT_TRUE(WaitForRequests(service, "/zub/live/streamDown", 1));
	ASSERT_TRUE(nginx.wait_sessions_ended(1, 15000));
	files = Recordings();
	ASSERT_EQ(files.size(), 3u);
	for (const std::string &file : files)
		EXPECT_NE(Streams(file).find("h264"), std::string::npos) << file;
	ExpectRecordedShow(nginx.recording(name));
}

/* The recording folder's disk fills: the recording stops on the failed write, the host is
 * told once in the window's box which folder could not be written, and the record button
 * is idle again, ready for the next recording. */
TEST_F(MainFrameRecord, ARecordingWhoseDiskFillsIsToldOnceAndTheButtonReturns)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartRecordingWindow(service));
	SmallDisk disk(folder, 512 * 1024);
	ASSERT_TRUE(disk.fills()) << strerror(errno);

	PressRecord();
	ASSERT_TRUE(window->m_recording);
	std::vector<TAVIMessageBox *> boxes;
	ASSERT_TRUE(WaitFor([&] { return !(boxes = ShownBoxes()).empty(); }, 30000))
	    << "the recording should have filled the disk";
	EXPECT_EQ(BoxTitle(boxes.front()), "录制已停止");
	EXPECT_EQ(BoxText(boxes.front()),
		  "录制文件无法继续写入文件夹 " + folder.string() +
		      "，录制已停止。请确认该文件夹所在的磁盘空间充足并且可以写入。");
	EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
	EXPECT_TRUE(log.has_prefix(LOG_WARNING, "The recording stopped on an error: "));
	EXPECT_EQ(Lines("onRecordStopped"), 1);

	/* Idle again. */
	EXPECT_FALSE(window->m_recording);
	EXPECT_EQ(window->m_recordButton->text().toStdString(), "录制");
	EXPECT_EQ(window->m_recordButton->toolTip().toStdString(), "点击开始录制");
	EXPECT_TRUE(window->m_recordTimeLabel->isHidden());

	/* Once: nothing further comes while the box is up. */
	QTest::qWait(1500);
	EXPECT_EQ(ShownBoxes().size(), 1u);
	boxes.front()->findChildren<QPushButton *>().front()->click();
	EXPECT_TRUE(WaitFor([] { return ShownBoxes().empty(); }));

	/* The next press starts a recording again (into the room the first one took). */
	for (const auto &entry : fs::directory_iterator(folder))
		fs::remove(entry.path());
	PressRecord();
	EXPECT_TRUE(window->m_recording);
	ASSERT_TRUE(WaitFor([&] { return Lines("onRecordStarted") >= 2; }));
	ASSERT_TRUE(WaitFor([&] { return !ShownBoxes().empty(); }, 30000));
	for (TAVIMessageBox *box : ShownBoxes())
		box->close();
}

/* The recording folder deleted while a recording runs: the stop tells the host, in the
 * window's box naming the folder, that the recording's file cannot be found, instead of
 * the bubble "文件已保存 点击查看" for a file that is not there. */
TEST_F(MainFrameRecord, ARecordingWhoseFolderWasDeletedIsToldMissingAtItsStop)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartRecordingWindow(service));
	PressRecord();
	ASSERT_TRUE(window->m_recording);
	ASSERT_TRUE(WaitRecorded("00:00:01", 1));
	fs::remove_all(folder);

	PressRecord();
	EXPECT_FALSE(window->m_recording);
	EXPECT_EQ(window->m_recordButton->text().toStdString(), "录制");
	EXPECT_EQ(window->m_recordTips.data(), nullptr) << "the bubble tells of a saved file";
	std::vector<TAVIMessageBox *> boxes;
	ASSERT_TRUE(WaitFor([&] { return !(boxes = ShownBoxes()).empty(); }));
	EXPECT_EQ(BoxTitle(boxes.front()), "录制文件未找到");
	EXPECT_NE(BoxText(boxes.front()).find("文件夹 " + folder.string() + " 中找不到"),
		  std::string::npos)
	    << BoxText(boxes.front());
	EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
	ASSERT_TRUE(WaitFor([&] { return Lines("onRecordStopped") == 1; }));
	for (TAVIMessageBox *box : ShownBoxes())
		box->close();
}

TEST_F(MainFrameRecord, ForceStopStreamingStopsTheRecordingOnlyWhenTheSettingsSaySo)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartRecordingWindow(service));
	PressRecord();
	ASSERT_TRUE(WaitFor([&] { return Lines("onRecordStarted") >= 1; }));

	struct Rule {
		bool recordWhenStreaming, keepRecording;
	};
	const Rule keep[] = {{false, false}, {false, true}, {true, true}};
	for (const Rule &rule : keep) {
		config_set_bool(Global(), "BasicWindow", "RecordWhenStreaming",
				rule.recordWhenStreaming);
		config_set_bool(Global(), "BasicWindow", "KeepRecordingWhenStreamStops",
				rule.keepRecording);
		window->ForceStopStreaming();
	}
	ASSERT_TRUE(WaitRecorded("00:00:02", 1));
	EXPECT_EQ(Lines("onRecordStopping"), 0);

	config_set_bool(Global(), "BasicWindow", "RecordWhenStreaming", true);
	config_set_bool(Global(), "BasicWindow", "KeepRecordingWhenStreamStops", false);
	window->ForceStopStreaming();
	ASSERT_TRUE(WaitFor([&] { return Lines("onRecordStopped") == 1; }));
	/* The rule stops the recording only: the window still shows one. */
	EXPECT_TRUE(window->m_recording);
	EXPECT_FALSE(window->m_recordTimeLabel->isHidden());
	PressRecord();
	EXPECT_FALSE(window->m_recording);
	EXPECT_EQ(window->m_recordButton->text().toStdString(), "录制");
	ASSERT_EQ(Recordings().size(), 1u);
	EXPECT_NE(Streams(Recordings()[0]).find("h264"), std::string::npos);
	config_remove_value(Global(), "BasicWindow", "RecordWhenStreaming");
	config_remove_value(Global(), "BasicWindow", "KeepRecordingWhenStreamStops");
}

TEST_F(MainFrameRecord, ARecordingThatCannotStartWhileLiveLeavesTheWindowAnsweringAndTheShowEndable)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartRecordingWindow(service));
	/* A folder under a plain file: nobody, root included, can make it. */
	const fs::path blocker = folder / "a-file";
	std::ofstream(blocker.string()) << "x";
	config_set_string(window->ProfileConfig(), "SimpleOutput", "FilePath",
			  (blocker / "recordings").c_str());
	config_set_int(Global(), "General", "LinkMode", 1);
	config_set_int(Global(), "General", "GroupNode", 0);
	window->StartFromCommandLine();
	const std::string name = WaitPublished();
	ASSERT_FALSE(name.empty());
	ASSERT_TRUE(WaitRecordedFrames(name));

	/* The press returns: the box comes from the event loop and is not modal. */
	const std::string before = window->m_recordButton->toolTip().toStdString();
	PressRecord();
	QPointer<TAVIMessageBox> box;
	ASSERT_TRUE(WaitFor([&] {
		const std::vector<TAVIMessageBox *> shown = ShownBoxes();
		if (!shown.empty())
			box = shown.front();
		return !box.isNull();
	}));
	EXPECT_EQ(BoxTitle(box), "录制启动失败");
	/* In Chinese, naming the folder the file could not be made in. */
	EXPECT_EQ(BoxText(box), "无法在录制文件夹 " + (blocker / "recordings").string() +
				    " 中创建录制文件，录制没有开始。请确认该文件夹存在、可以写入并且"
				    "磁盘空间充足。");
	ASSERT_EQ(box->findChildren<QPushButton *>().size(), 1);
	EXPECT_EQ(box->findChildren<QPushButton *>().front()->text().toStdString(), "确定");
	EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
	EXPECT_FALSE(window->m_recording) << "no recording runs";
	EXPECT_EQ(window->m_recordButton->text().toStdString(), "录制视频");
	EXPECT_EQ(window->m_recordButton->toolTip().toStdString(), before);
	EXPECT_TRUE(window->m_recordTimeLabel->isHidden());

	/* The window goes on answering: the one-second clock reads the push figures while
	 * the box is up. */
	const QString shown = window->m_liveButton->text();
	EXPECT_TRUE(WaitFor([&] { return window->m_liveButton->text() != shown; }, 5000));
	EXPECT_NE(window->m_statusLabel->text().toStdString().find("码率:"), std::string::npos);

	box->findChildren<QPushButton *>().front()->click();
	EXPECT_TRUE(WaitFor([&] { return box.isNull() || !box->isVisible(); }));
	/* The show went on beside the refused recording. */
	const int frames = nginx.recorded_video_packets(name);
	EXPECT_TRUE(WaitRecordedFrames(name, frames + 25)) << frames;

	/* And the show ends. */
	window->StopLive();
	ASSERT_TRUE(WaitForRequests(service, "/zub/live/streamDown", 1));
	ASSERT_TRUE(nginx.wait_sessions_ended(1, 15000));
	EXPECT_TRUE(fs::is_regular_file(blocker));
	ExpectRecordedShow(nginx.recording(name));
}
