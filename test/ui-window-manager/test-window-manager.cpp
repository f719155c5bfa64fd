/* The live windows under a window manager (openbox) in the studio's dark look: notices
 * (the update check's and the vote counter's toasts), the saved-file bubble and tooltips
 * carry no system frame and stay where the program puts them over their anchor; tooltips,
 * the camera dialog's combo boxes (an empty device list says so) and the bubble are dark;
 * the camera dialog opens over the middle of the main window; the private-message window
 * is dark and closes with its visible close button and with Esc, its profile window has no
 * system frame either.  Screenshots are kept as wm-*.png among the artifacts. */
#include "wm-fixture.h"

#include "dark-look.h"
#include "live-endpoints.h"
#include "personal-message-dlg.h"
#include "personal-message-user-info-dlg.h"
#include "source-camera-setting-dlg.h"
#include "toast.h"
#include "window-kit-hooks.h"
#include "wnd-tooltips.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QWebEngineView>

using namespace wmtest;

namespace
{

/* openbox for the whole run, over the studio's dark look. */
class WindowManagerRun : public testing::Environment
{
      public:
	void SetUp() override
	{
		InstallDarkLook(qApp);
		ASSERT_TRUE(wm.start({"openbox", "--sm-disable"}));
		ASSERT_TRUE(process_events_until(WindowManagerRunning, 20000))
		    << "openbox did not take the display";
		/* It announces itself before it frames windows. */
		QWidget probe;
		probe.resize(50, 50);
		probe.show();
		ASSERT_NE(FrameOnceDecided(&probe), "") << "openbox frames no window";
	}
	void TearDown() override { wm.stop(); }

      private:
	peer::Process wm;
};
testing::Environment *const wm_run = testing::AddGlobalTestEnvironment(new WindowManagerRun);

QWidget *main_window = nullptr;

/* The visible tooltip window, or null. */
QWidget *ShownTip()
{
	for (QWidget *w : QApplication::topLevelWidgets())
		if (w->inherits("QTipLabel") && w->isVisible())
			return w;
	return nullptr;
}

} // namespace

/* A decorated main window the window manager has taken, registered as the live windows'
 * owner. */
class WindowManagerTest : public testing::Test
{
      protected:
	void SetUp() override
	{
		main.setWindowTitle("Tavicast");
		/* A palette, not a style sheet: tips shown for a widget take its style sheet. */
		QPalette palette = main.palette();
		palette.setColor(QPalette::Window, QColor(0x1e, 0x1b, 0x22));
		main.setPalette(palette);
		main.setAutoFillBackground(true);
		main.resize(800, 560);
		main.move(60, 40);
		main.show();
		const std::string frame = FrameOnceDecided(&main);
		ASSERT_NE(frame, "");
		ASSERT_NE(frame, "frame 0, 0, 0, 0") << "the main window stand-in is decorated";
		ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
		main_window = &main;
		SetLiveOwnerHook([]() -> QWidget * { return main_window; });
	}
	void TearDown() override
	{
		SetLiveOwnerHook(nullptr);
		main_window = nullptr;
	}
	/* Waits until w sits at place on the screen. */
	static bool SettlesAt(const QWidget *w, const QPoint &place)
	{
		return process_events_until([&] { return ScreenPosition(w) == place; }, 5000);
	}

	QWidget main;
};

TEST_F(WindowManagerTest, NoticesAndTheSavedBubbleCarryNoFrameAndStayOverTheirAnchor)
{
	std::string found;
	Toast &toast = Toast::get_instance();
	toast.UpdateParent(&main);

	/* The update check's notice, centred over the main window. */
	QMetaObject::invokeMethod(&toast, "Show", Q_ARG(QString, QString::fromUtf8("无需更新！")),
				  Q_ARG(int, 20000));
	ToastDlg *notice = toast.Dialog();
	ASSERT_NE(notice, nullptr);
	EXPECT_TRUE(Undecorated(notice, &found)) << found;
	ASSERT_TRUE(QTest::qWaitForWindowExposed(notice));
	const QPoint centred =
	    ToastPosition(QRect(main.pos(), main.size()), notice->size(), {-1, -1});
	EXPECT_TRUE(SettlesAt(notice, centred))
	    << ScreenPosition(notice).x() << "," << ScreenPosition(notice).y();
	process_events_until([&] { return notice->windowOpacity() > 0.99; }, 5000);
	Shot(main.frameGeometry().united(QRect(centred, notice->size())), "toast");

	/* The vote counter's notice, just above a point. */
	const QPoint point = main.mapToGlobal(QPoint(400, 300));
	QMetaObject::invokeMethod(&toast, "Show",
				  Q_ARG(QString, QString::fromUtf8("端口 8080 已被占用")),
				  Q_ARG(QPoint, point), Q_ARG(int, 20000));
	const QPoint above(point.x() - notice->width() / 2, point.y() - notice->height());
	EXPECT_TRUE(SettlesAt(notice, above));
	EXPECT_TRUE(Undecorated(notice, &found)) << found;
	notice->hide();

	/* The recording's saved-file bubble: no frame, where the window put it, dark. */
	auto *bubble = new CWndToolTips(&main);
	bubble->setFixedSize(172, 50);
	bubble->SetArrow(3, 76, 10, 10);
	const QPoint place = main.mapToGlobal(QPoint(500, 380));
	bubble->move(place);
	bubble->show();
	EXPECT_TRUE(Undecorated(bubble, &found)) << found;
	ASSERT_TRUE(QTest::qWaitForWindowExposed(bubble));
	EXPECT_TRUE(SettlesAt(bubble, place));
	QTest::qWait(200);
	const QImage image = Shot(QRect(place, bubble->size()), "saved-bubble");
	EXPECT_GT(LightnessOf(image, QRect(6, 6, 12, 26)).dark_share, 0.9) << "the bubble's face";
	EXPECT_GT(LightnessOf(image).light_pixels, 0) << "its light text";
	delete bubble;
}

TEST_F(WindowManagerTest, TooltipsAndTheCameraDialogAreDarkAndTheDialogOpensOverTheMainWindow)
{
	std::string found;
	QToolTip::showText(main.mapToGlobal(QPoint(100, 100)), QString::fromUtf8("点击开始录制"),
			   &main);
	QPointer<QWidget> tip;
	ASSERT_TRUE(process_events_until([&] { return (tip = ShownTip()) != nullptr; }));
	ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
	/* The toolkit's tip window: one no window manager takes. */
	EXPECT_EQ(tip->windowType(), Qt::ToolTip);
	const QImage tip_image = Shot(tip->frameGeometry(), "tooltip");
	EXPECT_GT(LightnessOf(tip_image).dark_share, 0.6) << "not the system's light yellow";
	EXPECT_GT(LightnessOf(tip_image).light_pixels, 0) << "its light text";
	QToolTip::hideText();

	/* Without a camera (no core here) and without a parent, as the main window opens it. */
	SourceCameraSettingDlg dialog(0, nullptr);
	dialog.show();
	EXPECT_TRUE(Undecorated(&dialog, &found)) << found;
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
	const QPoint placed = main.frameGeometry().center() - dialog.rect().center();
	EXPECT_TRUE(SettlesAt(&dialog, placed))
	    << ScreenPosition(&dialog).x() << "," << ScreenPosition(&dialog).y();
	auto *cameras = dialog.findChild<QComboBox *>("cb_she_xiang_tou");
	auto *resolutions = dialog.findChild<QComboBox *>("cb_fen_bian_lv");
	ASSERT_TRUE(cameras && resolutions);
	EXPECT_EQ(cameras->count(), 0);
	EXPECT_EQ(cameras->placeholderText(), QString::fromUtf8("未检测到摄像头"));
	QTest::qWait(200);
	const QImage image = Shot(QRect(ScreenPosition(&dialog), dialog.size()), "camera-dialog");
	for (QComboBox *combo : {cameras, resolutions}) {
		const QRect rect(combo->mapTo(&dialog, QPoint()), combo->size());
		EXPECT_GT(LightnessOf(image, rect).dark_share, 0.6)
		    << combo->objectName().toStdString();
	}
	EXPECT_GT(LightnessOf(image, QRect(cameras->mapTo(&dialog, QPoint()), cameras->size()))
		      .light_pixels,
		  0)
	    << "the empty list's words";
}

TEST_F(WindowManagerTest, PrivateMessagesAreDarkAndCloseWithAVisibleButtonAndWithEsc)
{
	/* A page origin where nothing answers: the page cannot load. */
	LiveEndpoints endpoints = GetLiveEndpoints();
	endpoints.web_origin = "https://127.0.0.1:" + std::to_string(peer::free_port());
	SetLiveEndpoints(endpoints);

	std::string found;
	PersonalMessageDlg window;
	window.move(120, 60);
	window.show();
	EXPECT_TRUE(Undecorated(&window, &found)) << found;
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
	auto *close = window.findChild<QPushButton *>("btn_close");
	ASSERT_NE(close, nullptr);
	EXPECT_TRUE(close->isVisible());
	QTest::qWait(1000);
	const QImage image =
	    Shot(QRect(ScreenPosition(&window), window.size()), "personal-messages");
	const QRect button(close->mapTo(&window, QPoint()), close->size());
	EXPECT_TRUE(window.rect().contains(button));
	EXPECT_GT(LightnessOf(image, button).light_pixels, 5) << "the close button shows";
	const QRect page(window.View()->mapTo(&window, QPoint()), window.View()->size());
	EXPECT_GT(LightnessOf(image, page).dark_share, 0.9) << "no light page";

	QTest::mouseClick(close, Qt::LeftButton);
	EXPECT_TRUE(window.isHidden()) << "the close button";

	/* Esc, with the focus on the window and with it in the page. */
	for (bool in_page : {false, true}) {
		window.show();
		window.activateWindow();
		ASSERT_TRUE(process_events_until(
		    [&] {
			    if (window.isActiveWindow())
				    return true;
			    Nudge();
			    return false;
		    },
		    10000));
		QWidget *target = &window;
		if (in_page) {
			window.View()->setFocus();
			target = window.focusWidget() ? window.focusWidget() : window.View();
		}
		QTest::keyClick(target, Qt::Key_Escape);
		EXPECT_TRUE(window.isHidden()) << "Esc, focus in the page: " << in_page;
	}

	PersonalMessageUserInfoDlg *profile = window.UserInfoDlg();
	profile->show();
	EXPECT_TRUE(Undecorated(profile, &found)) << "the profile window: " << found;
	ASSERT_TRUE(QTest::qWaitForWindowExposed(profile));
	profile->hide();
}
