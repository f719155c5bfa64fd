/* The star battle window with real pages of the stand-in's web origin under Xvfb: room
 * messages through the IM client show, reload and hide it; the session goes along as
 * cookies and parameter; a navigation inside the origin gets the session, one outside is
 * not followed; the match toast; a screenshot of the window; the page's background clear
 * only while a compositor (xcompmgr) runs. */
#include "dialogs-fixture.h"

#include "battle-room-messages.h"

#include "chat-room-manager.h"
#include "compositor-watch.h"
#include "peer-process.h"
#include "pk-star-dlg.h"
#include "web-engine-trust.h"
#include "widget-test.h"
#include "window-kit-hooks.h"
#include "x11-test-server.h"

#include <QDir>
#include <QElapsedTimer>

#include <cstdlib>
#include <QImage>

#include <algorithm>
#include <cstdlib>

using namespace dialogtest;

namespace
{

constexpr const char *kToken = "star-token";
constexpr const char *kActivity = "/fep/tavi/fe-live-projects/star-pk/activity.html";
constexpr const char *kNext = "/fep/tavi/fe-live-projects/star-pk/next.html";

std::string g_web_origin;

class StarPageTest : public DialogTest
{
      protected:
	static void SetUpTestSuite()
	{
		DialogTest::SetUpTestSuite();
		/* The browser engine trusts the stand-in's authority through an NSS database in
		 * the test's HOME. */
		ASSERT_TRUE(TrustCaForWebEngine(ls().ca_path()));
		g_web_origin = "https://127.0.0.2:" + std::to_string(ls().port());
		SetLiveWebOriginHook([] { return QString::fromStdString(g_web_origin); });
	}

	void SetUp() override
	{
		DialogTest::SetUp();
		ASSERT_TRUE(room.SignIn(ls(), battletest::kOwnId, battletest::kOwnRoom, kToken));
		dialog = std::make_unique<StarPKDlg>(nullptr);
	}
	void TearDown() override
	{
		dialog.reset();
		room.SignOut();
		DialogTest::TearDown();
	}

	static std::string Web(const std::string &path) { return g_web_origin + path; }

	/* One room message of the given unit, through the IM WebSocket. */
	void Inject(const std::string &unit) { ASSERT_TRUE(room.Send("1", unit)); }
	void Activity(const std::string &action, const std::string &url)
	{
		Inject("{\"type\":\"PkActivity\",\"Set.PkActivity.data\":{\"action\":\"" + action +
		       "\",\"url\":\"" + url + "\",\"pkType\":\"2\"}}");
	}
	/* The GETs of the web origin for path, oldest first. */
	std::vector<StandInRequest> Gets(const std::string &path, const std::string &listener = "fallback")
	{
		std::vector<StandInRequest> out;
		for (const StandInRequest &r : ls().journal())
			if (r.method == "GET" && r.listener == listener &&
			    r.target.compare(0, path.size(), path) == 0)
				out.push_back(r);
		return out;
	}
	QString Url() const { return dialog->View() ? dialog->View()->url().toString() : QString(); }

	battletest::RoomMessages room;
	std::unique_ptr<StarPKDlg> dialog;
};

} // namespace

TEST_F(StarPageTest, ShowLoadsThePageWithTheSessionAndShowsAfterASecond)
{
	EXPECT_FALSE(dialog->isVisible());
	EXPECT_EQ(dialog->geometry().size(), QSize(220, 140));
	QElapsedTimer clock;
	clock.start();
	Activity("SHOW", Web(kActivity) + "?actid=5");
	ASSERT_TRUE(WaitFor([&] { return dialog->isVisible(); }, 60000));
	EXPECT_GE(clock.elapsed(), 900);
	const std::string expected = Web(kActivity) + "?actid=5&zub=1&sessionid=battle-session";
	ASSERT_TRUE(WaitFor([&] { return dialog->View()->title() == QString::fromUtf8("星光PK"); }, 60000));
	EXPECT_EQ(Url().toStdString(), expected);
	const std::vector<StandInRequest> gets = Gets(kActivity);
	ASSERT_EQ(gets.size(), 1u);
	EXPECT_EQ(gets[0].target, expected.substr(g_web_origin.size()));
	std::vector<std::string> names = gets[0].cookie_names;
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"tavi_csrf_token", "tavi_session"}));
	bool cookieLogged = false;
	for (const auto &line : log.lines())
		cookieLogged |= line.second.rfind("onCookieAdded: ", 0) == 0 &&
				line.second.find(", tavi_session") != std::string::npos;
	EXPECT_TRUE(cookieLogged);
	for (const auto &line : log.lines())
		EXPECT_EQ(line.second.find("battle-session"), std::string::npos) << line.second;

	/* The page paints when the web engine gets to it, later on a busy machine: the
	 * window is taken again until its background shows, for at most five seconds. */
	x11test::xwd_image shot;
	for (int waited = 0; waited <= 5000; waited += 250) {
		Spin(250);
		ASSERT_TRUE(x11test::screenshot_pixels(widgettest::xvfb_display(),
						       dialog->winId(), shot));
		ASSERT_EQ(QSize(shot.width, shot.height), QSize(220, 140));
		if ((shot.pixels[120 * shot.width + 200] & 0xffffffu) == 0x342d3du)
			break;
	}
	QImage picture(shot.width, shot.height, QImage::Format_RGB32);
	for (uint32_t y = 0; y < shot.height; y++)
		for (uint32_t x = 0; x < shot.width; x++)
			picture.setPixel(x, y, 0xff000000u | shot.pixels[y * shot.width + x]);
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	EXPECT_TRUE(picture.save(TAVI_ARTIFACT_DIR "/pk-star-page.png"));
	/* The page's own background fills the window. */
	EXPECT_EQ(QColor(picture.pixel(200, 120)), QColor(0x34, 0x2d, 0x3d));
}

/* Xvfb runs no compositor: the page's clear parts would show black, so the page lies on
 * the dark face until one comes, and again once it went. */
TEST_F(StarPageTest, ThePageIsClearOnlyUnderACompositor)
{
	ASSERT_TRUE(WaitFor([] { return !CompositorWatch::Composited(); }, 15000));
	Activity("SHOW", Web(kActivity) + "?actid=4");
	ASSERT_TRUE(WaitFor([&] { return dialog->isVisible(); }, 60000));
	auto background = [&] { return dialog->View()->page()->backgroundColor(); };
	EXPECT_EQ(background(), QColor(0x34, 0x2d, 0x3d));
	{
		peer::Process compositor;
		ASSERT_TRUE(compositor.start({"xcompmgr", "-d", widgettest::xvfb_display()}));
		ASSERT_TRUE(WaitFor([] { return CompositorWatch::Composited(); }, 15000));
		EXPECT_EQ(background().alpha(), 0);
	}
	ASSERT_TRUE(WaitFor([] { return !CompositorWatch::Composited(); }, 15000));
	EXPECT_EQ(background(), QColor(0x34, 0x2d, 0x3d));
}

TEST_F(StarPageTest, ShowReloadsHideHidesAndOtherActionsAreIgnored)
{
	Activity("SHOW", Web(kActivity) + "?actid=1");
	ASSERT_TRUE(WaitFor([&] { return dialog->isVisible(); }, 60000));
	ASSERT_TRUE(WaitFor([&] { return Gets(kActivity).size() == 1; }, 60000));
	Activity("SHOW", Web(kActivity) + "?actid=2");
	ASSERT_TRUE(WaitFor([&] { return Gets(kActivity).size() == 2; }, 60000));
	EXPECT_TRUE(dialog->isVisible());
	EXPECT_NE(Gets(kActivity).back().target.find("actid=2&zub=1&sessionid="), std::string::npos);

	for (const char *ignored : {"hide", "Hide", "SHOWN"})
		Activity(ignored, Web(kActivity));
	Activity("HIDE", Web(kActivity) + "?live_pkgrade=1");
	Spin(1500);
	EXPECT_TRUE(dialog->isVisible());
	EXPECT_EQ(Gets(kActivity).size(), 2u);

	Activity("HIDE", Web(kActivity));
	ASSERT_TRUE(WaitFor([&] { return !dialog->isVisible(); }));
	Activity("show", Web(kActivity));
	Activity("SHOW", Web(kActivity) + "?live_pkgrade=1");
	Spin(1500);
	EXPECT_FALSE(dialog->isVisible());
}

TEST_F(StarPageTest, NavigationKeepsTheSessionAndStaysOnTheOrigin)
{
	Activity("SHOW", Web(kActivity) + "?actid=3");
	ASSERT_TRUE(WaitFor([&] { return dialog->View() && dialog->View()->title() == QString::fromUtf8("星光PK"); }, 60000));
	dialog->View()->page()->runJavaScript("document.getElementById('next').click();");
	const std::string withSession =
	    std::string(kNext) + "?from=activity&zub=1&sessionid=battle-session";
	ASSERT_TRUE(WaitFor(
	    [&] {
		    const auto gets = Gets(kNext);
		    return !gets.empty() && gets.back().target == withSession;
	    },
	    60000));
	ASSERT_TRUE(WaitFor([&] { return Url().toStdString() == g_web_origin + withSession; }, 60000));
	/* Loaded again once, not for ever. */
	Spin(1500);
	EXPECT_EQ(Gets(kNext).size(), 2u);

	dialog->View()->page()->runJavaScript("document.getElementById('away').click();");
	Spin(2000);
	EXPECT_TRUE(Gets("/fep/away.html", "api").empty());
	EXPECT_EQ(Url().toStdString(), g_web_origin + withSession);

	/* A page of another origin in a message is not loaded either. */
	const size_t before = ls().journal().size();
	Activity("SHOW", "https://127.0.0.1:" + std::to_string(ls().port()) + kActivity + "?x=1");
	Spin(1500);
	EXPECT_EQ(Url().toStdString(), g_web_origin + withSession);
	EXPECT_TRUE(Gets(kActivity, "api").empty());
	(void)before;
}

TEST_F(StarPageTest, ARedirectGetsTheEncodedSuffixAndAMatchToasts)
{
	Activity("SHOW", Web(kActivity) + "?redirect_uri=x");
	ASSERT_TRUE(WaitFor([&] { return !Gets(kActivity).empty(); }, 60000));
	EXPECT_EQ(Gets(kActivity).front().target,
		  std::string(kActivity) + "?redirect_uri=x%26zub%3D1%26sessionid%3Dbattle-session");

	Inject(R"({"type":"StarPkMatchSuccess","StarPkMatchSuccess.data":{"ownName":"me"}})");
	EXPECT_TRUE(WaitFor([&] { return ToastCount("星光PK匹配成功") == 1; }, 60000));
}
