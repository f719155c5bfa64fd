/* A battle driven through the live main window with real peers: the show pushed to
 * nginx-rtmp on the normal route, the battle's "StarPkLink_Success" and "StarPkLink_Stop"
 * arriving as room messages through the live-service stand-in's IM WebSocket and the
 * window's own IM client, the battle channel over the RTC stand-in relaying to nginx, the
 * canvas in the battle size while the battle stream is up (a screenshot of the window in
 * that layout, kept beside the test program as "ui-mainframe-battle.png"), and the show's
 * RTMP push back under a fresh stream name afterwards. */
#include "mainframe-live-test.h"

#include "battle-room-messages.h"

#include "agora-pusher.h"
#include "basic-preview.h"
#include "im-settings.h"
#include "im-tavi.h"
#include "normal-video-mode.h"
#include "pk-main-wgt.h"
#include "peer-process.h"
#include "pk-wnd.h"

#include <QImage>

#include <cstdlib>

using namespace mainframetest;

namespace
{

constexpr uint32_t kOpponent = 9002;

zub_video_info VideoInfo()
{
	zub_video_info info = {};
	zub_get_video_info(&info);
	return info;
}

class MainFrameBattleLive : public MainFrameLiveIngest
{
      protected:
	void TearDown() override
	{
		room.SignOut();
		MainFrameLiveIngest::TearDown();
		SetImSettings(ImSettings());
	}

	/* The window's IM client signed in to the host's room at the stand-in, as after a
	 * sign-in with the room's IM token. */
	void SignInRoom(LiveServiceRunner &service)
	{
		StandInAccount account = ShowAccount();
		account.token = "TK-1";
		ASSERT_TRUE(service.add_account(account));
		chatRoomManager::get_instance().SetToken(account.token);
		ImSettings settings;
		settings.host = "127.0.0.1:" + std::to_string(service.port());
		settings.ca_bundle = service.ca_path();
		settings.plug_port = 0;
		SetImSettings(settings);
		CIMtavi::CreateInstance(window);
		ASSERT_TRUE(room.Attach(service, account.room_id));
	}

	/* The canvas the preview last drew follows the current fit. */
	bool CanvasFitted()
	{
		const zub_video_info info = VideoInfo();
		const CanvasPlacement pl = window->GetCanvasPlacement();
		return window->DrawnCanvasSize() == QSize((int)(info.base_width * pl.canvasScale),
							  (int)(info.base_height * pl.canvasScale));
	}

	battletest::RoomMessages room;
};

} // namespace

TEST_F(MainFrameBattleLive, TheRoomsBattleMessagesTakeTheShowThroughTheBattleChannelAndBack)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartWithIngest(service));
	ASSERT_NO_FATAL_FAILURE(SignInRoom(service));
	/* The battle display over the preview is a see-through window: a compositor blends
	 * it with what lies under it, as the desktop does. */
	const char *screen = getenv("DISPLAY");
	ASSERT_NE(screen, nullptr);
	peer::Process compositor;
	ASSERT_TRUE(compositor.start({"xcompmgr", "-d", screen}));
	window->setGeometry(20, 20, 1200, 860);
	window->show();
	ASSERT_TRUE(WaitFor([&] { return window->m_preview->isVisible(); }));
	ASSERT_NO_FATAL_FAILURE(FillScene());

	SaveLinkMode(1);
	config_t *profile = window->ProfileConfig();
	config_set_uint(profile, "Video", "BaseCX", 1280);
	config_set_uint(profile, "Video", "BaseCY", 720);
	ASSERT_EQ(window->ResetVideo(0), ZUB_VIDEO_SUCCESS);
	window->StartFromCommandLine();
	const std::string show = WaitPublished();
	ASSERT_FALSE(show.empty());
	std::shared_ptr<NormalVideoMode> mode = window->PushMode();
	ASSERT_NE(mode, nullptr);
	ASSERT_TRUE(WaitFor([&] { return mode->PushState() == PUSH_RTMP; }));

	/* The host opens the battle: the display and the remote area exist before a link. */
	window->on_interactive_pk_clicked(QPoint(300, 700));
	QWidget *remote = window->findChild<QWidget *>("pk_remote_wgt");
	auto *display = window->findChild<PKMainWgt *>("pk_main_wgt");
	ASSERT_TRUE(remote && display);

	/* At the battle canvas the show's RTMP push has already gone. */
	bool rtmpAtBattleCanvas = true;
	QObject listener;
	QObject::connect(window, &CMainFrame::signal_PreviewPkResized, &listener, [&](QRect) {
		if (window->m_previewMode == 1)
			rtmpAtBattleCanvas = mode->HasRtmpPusher();
	});

	StandInScript battle;
	battle.method = "POST";
	battle.path = "/zub/o/querypub";
	battle.body = BattlePushReply(1, "rtmp://127.0.0.1:" + std::to_string(nginx.port()) +
					     "/live/pk-relay");
	ASSERT_TRUE(service.script(battle));
	ASSERT_TRUE(room.Send("9001", battletest::RoomMessages::LinkSuccess(
					  "9002", ShowAccount().room_id, "Bea")));
	ASSERT_TRUE(WaitFor([&] { return window->m_inBattle; }, 15000));

	/* The relay publishes at nginx; the show's push hands over and the canvas turns. */
	ASSERT_TRUE(WaitFor([&] { return nginx.log_count("publish: name='pk-relay'") > 0; },
			    30000));
	ASSERT_TRUE(WaitFor([&] { return window->m_previewMode == 1 && !mode->HasRtmpPusher(); },
			    20000));
	EXPECT_FALSE(rtmpAtBattleCanvas) << "the canvas turned before the RTMP push ended";
	EXPECT_EQ(mode->PushState(), PUSH_PK);
	EXPECT_EQ(VideoInfo().base_width, 704u);
	EXPECT_EQ(VideoInfo().base_height, 1280u);
	EXPECT_EQ(window->m_savedBaseCX, 1280);
	ASSERT_TRUE(nginx.wait_sessions_ended(1, 15000)) << "the show's session at nginx ended";
	ASSERT_TRUE(WaitFor([&] { return remote->isVisible(); }));
	const QPoint previewAt = window->m_preview->mapTo(window, QPoint());
	EXPECT_EQ(remote->geometry(), window->m_pkRemoteRect.translated(previewAt));

	/* The opponent's video goes to the remote area's window. */
	PKWnd *pk = mode->PkChannel();
	ASSERT_NE(pk, nullptr);
	ASSERT_NE(pk->m_pAgoraPusher, nullptr);
	agora::rtc::IRtcEngine *engine = pk->m_pAgoraPusher->Engine();
	ASSERT_NE(engine, nullptr);
	rtc_test::add_remote_user("pk-9001", kOpponent);
	EXPECT_TRUE(WaitFor([&] {
		for (const std::string &call : rtc_test::engine_calls(engine))
			if (call == "setupRemoteVideo " + std::to_string(kOpponent) + " 2 view")
				return true;
		return false;
	}, 15000));

	/* The window in the battle layout, as the screen shows it with the battle display's
	 * see-through parts blended by the compositor: our picture in the canvas left of the
	 * opponent's area, which holds none of it. */
	ASSERT_TRUE(WaitFor([&] { return CanvasFitted(); }));
	const CanvasPlacement pl = window->GetCanvasPlacement();
	const QSize canvas = window->DrawnCanvasSize();
	const QRect drawn(previewAt + QPoint(pl.canvasOriginX, pl.canvasOriginY), canvas);
	const QRect opponent = window->m_pkRemoteRect.translated(previewAt);
	EXPECT_LT(canvas.width(), canvas.height()) << "a portrait canvas";
	EXPECT_LE(drawn.right(), opponent.left() + 1);
	QImage image;
	const bool shown = WaitFor(
	    [&] {
		    image = ScreenPart(QRect(window->mapToGlobal(QPoint()), window->size()));
		    return image.size() == window->size() &&
			   IsSceneColour(image.pixel(drawn.center()));
	    },
	    20000);
	ASSERT_FALSE(image.isNull());
	const fs::path artifact = fs::current_path() / "ui-mainframe-battle.png";
	EXPECT_TRUE(image.save(QString::fromStdString(artifact.string())));
	printf("battle window screenshot: %s\n", artifact.c_str());
	EXPECT_TRUE(shown) << "the canvas does not show the scene: " << std::hex
			   << image.pixel(drawn.center());
	/* The opponent's window is the RTC engine's to draw into; the stand-in draws nothing
	 * there, so it keeps what the screen held when it was mapped (the last frame before
	 * the battle).  What the preview itself draws in that half shows with it moved
	 * aside, once the preview has drawn again: none of our picture. */
	remote->hide();
	const uint32_t hiddenAt = zub_get_total_frames();
	QRgb under = 0;
	const bool cleared = WaitFor(
	    [&] {
		    if (zub_get_total_frames() - hiddenAt < 3)
			    return false;
		    const QImage part = ScreenPart(opponent.translated(window->mapToGlobal(QPoint())));
		    if (part.size() != opponent.size())
			    return false;
		    under = part.pixel(part.rect().center());
		    return !IsSceneColour(under);
	    },
	    20000);
	EXPECT_TRUE(cleared) << "the preview draws our picture in the opponent's half: "
			     << std::hex << under;
	remote->show();

	/* The battle ends: the canvas comes back, then the show pushes again under a fresh
	 * stream name. */
	const size_t queries = Requests(service, "/zub/live/querypub").size();
	ASSERT_TRUE(room.Send("9001", battletest::RoomMessages::LinkStop()));
	ASSERT_TRUE(WaitFor([&] { return !window->m_inBattle; }, 15000));
	ASSERT_TRUE(WaitFor([&] { return window->m_previewMode == 0 && mode->PkChannel() == nullptr; },
			    20000));
	EXPECT_EQ(VideoInfo().base_width, 1280u);
	EXPECT_EQ(VideoInfo().base_height, 720u);
	std::string resumed;
	ASSERT_TRUE(WaitFor([&] {
		resumed = StreamName();
		return resumed != show && resumed != "pk-relay" &&
		       nginx.log_count("publish: name='" + resumed + "'") > 0;
	}, 20000)) << "the show's push resumes at nginx under a fresh name";
	/* The state turns to RTMP once the push's start returns, which can be after nginx
	 * logged the publish. */
	EXPECT_TRUE(WaitFor([&] { return mode->PushState() == PUSH_RTMP; }))
	    << "push state " << mode->PushState();
	EXPECT_TRUE(mode->HasRtmpPusher());
	EXPECT_EQ(Requests(service, "/zub/live/querypub").size(), queries + 1);
	EXPECT_TRUE(WaitFor([&] { return remote->isHidden(); }));

	EndLive();
}
