/* The in-battle display over a real main window on the program's Xvfb: the window in its
 * battle placement publishes the opponent's half of the preview (m_pkRemoteRect), and the
 * round results that reach the display as room messages, through the live-service
 * stand-in's IM WebSocket and the IM client, put the two stamps centred in the halves of
 * that rectangle, ours on the left.  The battle button's display and remote area, the
 * battle canvas and back, the orientation switch and the co-host levels of the sliders. */
#include "mainframe-test.h"

#include "basic-preview.h"
#include "audio-slider.h"
#include "battle-room-messages.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "pk-main-wgt.h"
#include "wnd-remind.h"

#include "util/tls-ca.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

using namespace mainframetest;

namespace
{

// The stamp test signs in to this room and names the same room in its link message, so both uses
// share one value.
constexpr const char *kOwnRoom = "8002";

/* Where a stamp of size sits centred in half, in whole pixels. */
QPoint CentredIn(const QRect &half, const QSize &size)
{
	// The division drops a half pixel: a half 101 wide starting at x = 400 puts a stamp 40 wide at
	// 400 + 61 / 2 = 430.
	return QPoint(half.x() + (half.width() - size.width()) / 2,
		      half.y() + (half.height() - size.height()) / 2);
}

} // namespace

class MainFrameBattle : public MainFrameTest
{
};

TEST_F(MainFrameBattle, RoundStampsSitCentredInTheHalvesOfTheRemoteRectangle)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_TRUE(service.start());
	service.export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service.ca_path().c_str());

	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	window->setGeometry(20, 20, 1200, 860);
	window->show();
	ASSERT_TRUE(WaitFor([&] { return window->m_preview->isVisible(); }));

	QRect published;
	// Declared after the rectangle that the lambda writes to, so it is destroyed first and takes
	// the connection with it before that rectangle goes.
	QObject listener;
	QObject::connect(window, &CMainFrame::signal_PreviewPkResized, &listener,
			 [&published](QRect rect) { published = rect; });
	// The mode is set by hand and the layout recomputed directly, which gives the battle placement
	// without PreviewToPk's change of the core's canvas.
	window->m_previewMode = 1;
	window->OnPreviewResized();
	const QRect remote = window->m_pkRemoteRect;
	ASSERT_EQ(published, remote);
	// A tiny or empty rectangle would make the centring checks below say little.
	ASSERT_GT(remote.width(), 100);

	/* The display lies over the preview, as the window places it for a battle. */
	PKMainWgt display(window);
	// The display is placed in screen coordinates exactly over the preview, so stamp positions
	// inside it compare directly with m_pkRemoteRect, which is relative to the preview.
	display.setGeometry(QRect(window->m_preview->mapToGlobal(QPoint()),
				  window->m_preview->size()));
	display.show();

	battletest::RoomMessages room;
	ASSERT_TRUE(room.SignIn(service, "7001", kOwnRoom, "battle-token"));
	ASSERT_TRUE(room.Send("9001", battletest::RoomMessages::LinkSuccess("9002", kOwnRoom, "Bea")));
	ASSERT_TRUE(WaitFor([&] { return display.Phase() == 1; }, 15000));

	auto *own = display.findChild<QLabel *>("own_result_stamp");
	auto *oppo = display.findChild<QLabel *>("opponent_result_stamp");
	ASSERT_TRUE(own && oppo);
	// Our half is the same rectangle moved left by its own width: a remote half at x = 400, 400
	// wide, gives ours from x = 0.
	const QRect ours(remote.x() - remote.width(), remote.y(), remote.width(), remote.height());
	for (int ret : {1, 2, 3}) {
		SCOPED_TRACE(ret);
		ASSERT_TRUE(room.Send("1", battletest::RoomMessages::Round(1, 1, 300, ret)));
		// From the second pass on, the display still stands at phase 3 from the round before.
		// Waiting for phase 2 first keeps the next wait from being met by that old result.
		ASSERT_TRUE(WaitFor([&] { return display.Phase() == 2; }, 15000));
		ASSERT_TRUE(room.Send("1", battletest::RoomMessages::Round(1, 2, 30, ret, ret)));
		ASSERT_TRUE(WaitFor([&] { return display.Phase() == 3 && own->isVisible(); }, 15000));
		ASSERT_FALSE(own->pixmap(Qt::ReturnByValue).isNull());
		EXPECT_EQ(own->pos(), CentredIn(ours, own->size()));
		EXPECT_EQ(oppo->pos(), CentredIn(remote, oppo->size()));
		// Centring alone would also hold for a stamp larger than its half, so containment is
		// checked as well.
		EXPECT_TRUE(ours.contains(own->geometry()));
		EXPECT_TRUE(remote.contains(oppo->geometry()));
	}
	window->m_previewMode = 0;
}

namespace
{

/* Closes the first CWndRemind box that shows while trigger runs; its texts, empty when
 * none showed. */
QString AnswerRemind(const std::function<void()> &trigger)
{
	// The timer can only fire while trigger runs an event loop, as a modal box does while it
	// waits. Closing the box ends that wait and lets trigger return. A trigger that never
	// processes events leaves the text empty.
	QString seen;
	QTimer poll;
	QObject::connect(&poll, &QTimer::timeout, [&seen] {
		for (QWidget *widget : QApplication::topLevelWidgets()) {
			auto *box = qobject_cast<CWndRemind *>(widget);
			// Once some text has been collected, later boxes are left open and their texts are not
			// mixed in.
			if (!box || !box->isVisible() || !seen.isEmpty())
				continue;
			for (QLabel *label : box->findChildren<QLabel *>())
				seen += label->text();
			box->close();
		}
	});
	poll.start(20);
	trigger();
	return seen;
}

zub_video_info VideoInfo()
{
	zub_video_info info = {};
	zub_get_video_info(&info);
	return info;
}

} // namespace

class MainFrameBattleCanvas : public MainFrameTest
{
      protected:
	void TearDown() override
	{
		// The tests raise the live flag by hand with no stream behind it. It is cleared here too,
		// so that a test that stopped early does not tear down a window that still counts as live.
		// The window is null if Build was never reached.
		if (window)
			window->m_bStreaming = false;
		MainFrameTest::TearDown();
	}

	void Show()
	{
		ASSERT_TRUE(StartCore());
		Build();
		ASSERT_EQ(Init(), "");
		window->setGeometry(20, 20, 1200, 860);
		window->show();
		ASSERT_TRUE(WaitFor([&] { return window->m_preview->isVisible(); }));
	}

	void SetBase(int width, int height)
	{
		config_t *profile = window->ProfileConfig();
		// Base and output get the same size, and ResetVideo then applies the profile to the core.
		config_set_uint(profile, "Video", "BaseCX", width);
		config_set_uint(profile, "Video", "BaseCY", height);
		config_set_uint(profile, "Video", "OutputCX", width);
		config_set_uint(profile, "Video", "OutputCY", height);
		ASSERT_EQ(window->ResetVideo(0), ZUB_VIDEO_SUCCESS);
	}
};

TEST_F(MainFrameBattleCanvas, TheBattleButtonBuildsOneDisplayWhileLiveAndAsksForTheConfiguration)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_TRUE(service.start());
	service.export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service.ca_path().c_str());
	Show();

	window->on_interactive_pk_clicked(QPoint(300, 700));
	EXPECT_EQ(window->m_pkArenaDlg, nullptr) << "not live: only the toast";
	EXPECT_EQ(window->findChild<QWidget *>("pk_main_wgt"), nullptr);

	window->m_bStreaming = true;
	window->on_interactive_pk_clicked(QPoint(300, 700));
	ASSERT_NE(window->m_pkArenaDlg, nullptr);
	auto *display = window->findChild<PKMainWgt *>("pk_main_wgt");
	ASSERT_NE(display, nullptr);
	EXPECT_EQ(display->size(), window->m_preview->size());
	EXPECT_FALSE(display->isVisible()) << "an idle display is hidden";
	QWidget *remote = window->findChild<QWidget *>("pk_remote_wgt");
	ASSERT_NE(remote, nullptr);
	EXPECT_TRUE(remote->isHidden());
	EXPECT_TRUE(remote->testAttribute(Qt::WA_TranslucentBackground));
	EXPECT_EQ(remote->width(), window->m_preview->width() / 2);
	EXPECT_EQ(window->GetPkVideoWinId(), (unsigned long long)remote->winId());
	// The dialog's left edge is 105 left of the click, here x = 195, and its bottom edge ends 20
	// above it.
	EXPECT_EQ(window->m_pkArenaDlg->pos(),
		  QPoint(300 - 105, 700 - window->m_pkArenaDlg->height() - 20));
	ASSERT_TRUE(WaitFor([&] {
		// The request goes out on its own time, so the journal is polled; matching only the start
		// of the target allows for a query string.
		for (const StandInRequest &r : service.journal())
			if (r.target.rfind("/zub/arena/config", 0) == 0)
				return true;
		return false;
	}, 15000));

	// A second click at another point must reuse the display and the remote area.
	window->on_interactive_pk_clicked(QPoint(310, 700));
	EXPECT_EQ(window->findChildren<PKMainWgt *>().size(), 1);
	EXPECT_EQ(window->findChildren<QWidget *>("pk_remote_wgt").size(), 1);

	/* The battle canvas: 704 x 1280 in the core, the remote area where the layout puts
	 * the opponent's half; back to the saved size with the width rounded up. */
	SetBase(1366, 768);
	QRect published;
	QObject listener;
	QObject::connect(window, &CMainFrame::signal_PreviewPkResized, &listener,
			 [&published](QRect rect) { published = rect; });
	window->PreviewToPk();
	EXPECT_EQ(window->m_previewMode, 1);
	EXPECT_EQ(VideoInfo().base_width, 704u);
	EXPECT_EQ(VideoInfo().base_height, 1280u);
	EXPECT_EQ(window->m_savedBaseCX, 1366);
	ASSERT_TRUE(WaitFor([&] { return remote->isVisible() && !published.isEmpty(); }));
	// Laying out once more brings the rectangle and the remote area up to date together before
	// they are compared. The rectangle is relative to the preview and the widget's geometry to the
	// window, hence the added preview offset.
	window->OnPreviewResized();
	EXPECT_EQ(remote->geometry(),
		  QRect(window->m_pkRemoteRect.topLeft() + window->m_preview->mapTo(window, QPoint()),
			window->m_pkRemoteRect.size()));

	window->PreviewToNormal();
	EXPECT_EQ(window->m_previewMode, 0);
	// 1366 is no multiple of 32 and goes up to 43 x 32 = 1376; 768 is 24 x 32 already and stays.
	// The profile's output width takes the rounded value too.
	EXPECT_EQ(VideoInfo().base_width, 1376u);
	EXPECT_EQ(VideoInfo().base_height, 768u);
	EXPECT_EQ(config_get_uint(window->ProfileConfig(), "Video", "OutputCX"), 1376u);

	/* The battle link's messages switch the link panel off while they last. */
	window->onPKStart(PK::IM_MSG::StarPkLinkSuccess::MainStruct());
	// The handlers are called directly with empty messages, so only the flag's change is tested,
	// without a room.
	EXPECT_TRUE(window->m_inBattle);
	window->onPKStop(PK::IM_MSG::StarPkLink_Stop::MainStruct());
	EXPECT_FALSE(window->m_inBattle);
}

TEST_F(MainFrameBattleCanvas, TheOrientationSwitchTurnsTheCanvasAndIsRefusedWhileLive)
{
	Show();
	SetBase(1280, 720);
	window->SwapOrientation();
	// The turned width is 704 = 22 x 32 rather than 720, which is no multiple of 32. Turning back
	// still has to give 720, so the second switch cannot be a plain swap of the two current
	// numbers.
	EXPECT_EQ(VideoInfo().base_width, 704u);
	EXPECT_EQ(VideoInfo().base_height, 1280u);
	EXPECT_EQ(config_get_uint(window->ProfileConfig(), "Video", "OutputCY"), 1280u);
	window->m_orientationButton->click();
	EXPECT_EQ(VideoInfo().base_width, 1280u);
	EXPECT_EQ(VideoInfo().base_height, 720u);

	window->m_bStreaming = true;
	// The click does not return until the refusal box is closed, so it has to run inside
	// AnswerRemind.
	const QString text = AnswerRemind([this] { window->m_orientationButton->click(); });
	EXPECT_TRUE(text.contains(QString::fromUtf8("直播中不可以切换横竖屏，请关播后设置")))
	    << text.toStdString();
	// Called directly, outside AnswerRemind, where nothing would close a box.
	window->SwapOrientation();
	EXPECT_EQ(VideoInfo().base_width, 1280u) << "nothing changes while live";
	window->m_bStreaming = false;
}

TEST_F(MainFrameBattleCanvas, TheSlidersSetTheCoHostLevelsAndTheMuteSwitchesSilenceThem)
{
	Show();
	// The expected levels fit value * 100 / 4096 in whole numbers: 2048 gives 50, 1024 gives 25,
	// and the top position 4095 gives 99, not 100.
	window->m_micAudioSlider->Slider()->setValue(2048);
	EXPECT_EQ(window->m_micVolume.load(), 50);
	window->m_micAudioSlider->Slider()->setValue(4095);
	EXPECT_EQ(window->GetMicVolume(), 99);
	window->m_desktopAudioSlider->Slider()->setValue(1024);
	EXPECT_EQ(window->GetPlaybackVolume(), 25);

	window->m_micAudioSlider->MuteSwitch()->click();
	// Compared with the switch's own state, so the check holds whichever way the click turned it.
	EXPECT_EQ(window->m_micMuted.load(), window->m_micAudioSlider->MuteSwitch()->isChecked());
	EXPECT_EQ(window->GetMicVolume(), window->m_micMuted ? 0 : 99);
	window->onPlaybackMute(true);
	EXPECT_EQ(window->GetPlaybackVolume(), 0);
	window->onPlaybackMute(false);
	// The level is kept apart from the mute: unmuting brings back 25 without the slider being
	// moved.
	EXPECT_EQ(window->GetPlaybackVolume(), 25);
}
