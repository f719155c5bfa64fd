/* The private-message windows with the real web engine and the stand-in's pages: the
 * bridge's values (the session id, not the IM token), the unread count reaching the bar's
 * badge while the window is hidden, the show and hide scripts in order, the profile window
 * and the conversation it opens (digits as numbers, anything else as one string), pages of
 * other origins refused before they load, the window system's close turned into a hide
 * with the page kept, maximise, and a screenshot of the window showing the page. */
#include "toolbar-fixture.h"

#include "main-window-left-tools-bar.h"
#include "personal-message-dlg.h"
#include "personal-message-user-info-dlg.h"
#include "personal-message.h"

#include <QDir>
#include <QLayout>
#include <QPushButton>
#include <QWebEngineView>
#include <QWindow>

class PersonalMessagePageTest : public ToolbarTest
{
      protected:
	void SetUp() override
	{
		ToolbarTest::SetUp();
		chatRoomManager &store = chatRoomManager::get_instance();
		store.SetTaviid("1001");
		store.SetSessionId("S-im-9");
		store.SetToken("IM-TOKEN-9");
		store.SetRoomId("R-5");
		store.SetNickName("主播");
		store.SetLoginStatus(true);
	}

	static QWebEnginePage *ImPage(MainWindowLeftToolsBar &bar)
	{
		return bar.PersonalMessageWindow()->View()->page();
	}
	static QWebEnginePage *ProfilePage(MainWindowLeftToolsBar &bar)
	{
		return bar.PersonalMessageWindow()->UserInfoDlg()->View()->page();
	}
	static std::string Json(const QJsonArray &array)
	{
		return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
	}
	/* The journal's GETs of a page name from either listener. */
	static int PageLoads(const std::string &name, const std::string &listener)
	{
		int n = 0;
		for (const StandInRequest &r : ls().journal())
			n += r.listener == listener &&
			     r.target.find("/live-web-im/" + name) != std::string::npos;
		return n;
	}
};

TEST_F(PersonalMessagePageTest, BridgeValuesBadgeAndShowHideScripts)
{
	MainWindowLeftToolsBar bar(nullptr);
	ASSERT_TRUE(WaitReports("bridge", 1)) << AllLog();
	/* GetToken, GetTaviId, GetRoomId, then the three published properties. */
	EXPECT_EQ(Json(ReportsOf("bridge")[0].args),
		  R"(["S-im-9","1001","R-5","S-im-9","1001","R-5"])");

	/* The page's count while the window is hidden reaches the bar's badge. */
	ASSERT_TRUE(bar.PersonalMessageWindow()->isHidden());
	Js(ImPage(bar), "zub.UpdateMsgCount(5)");
	EXPECT_TRUE(QTest::qWaitFor([&] { return bar.PersonalMessageButton()->UnreadCount() == 5; },
				    5000));
	EXPECT_EQ(bar.PersonalMessageButton()->width(), 40);

	/* The bar's button shows the window; minimise hides it. */
	bar.PersonalMessageButton()->click();
	PersonalMessageDlg *window = bar.PersonalMessageWindow();
	EXPECT_TRUE(window->isVisible());
	EXPECT_EQ(window->windowTitle(), QString::fromUtf8("私信"));
	ASSERT_TRUE(WaitReports("hideIMWindow", 1));
	window->findChild<QPushButton *>("btn_min")->click();
	EXPECT_TRUE(window->isHidden());
	ASSERT_TRUE(WaitReports("hideIMWindow", 2));
	const std::vector<PageReport> shown = ReportsOf("hideIMWindow");
	EXPECT_EQ(Json(shown[0].args), "[0]");
	EXPECT_EQ(Json(shown[1].args), "[1]");
	EXPECT_EQ(shown[1].page, 1);
}

TEST_F(PersonalMessagePageTest, ProfileOpensAndItsChatGoesBackAsValues)
{
	MainWindowLeftToolsBar bar(nullptr);
	ASSERT_TRUE(WaitChannel(ImPage(bar)));
	PersonalMessageUserInfoDlg *profile = bar.PersonalMessageWindow()->UserInfoDlg();
	ASSERT_TRUE(profile->isHidden());
	Js(ImPage(bar), QString("zub.OpenProfile('%1')")
			    .arg(QString::fromStdString(Pages("profile.html?u=42"))));
	EXPECT_TRUE(QTest::qWaitFor([&] { return profile->isVisible(); }, 5000));
	ASSERT_TRUE(WaitReports("profile", 1));
	EXPECT_EQ(Json(ReportsOf("profile")[0].args), R"(["S-im-9","S-im-9"])");
	ASSERT_TRUE(WaitChannel(ProfilePage(bar)));

	Js(ProfilePage(bar), R"(zub.OpenChat("123", "a'b);x("))");
	EXPECT_TRUE(QTest::qWaitFor([&] { return profile->isHidden(); }, 5000));
	ASSERT_TRUE(WaitReports("startChatTo", 1));
	EXPECT_EQ(Json(ReportsOf("startChatTo")[0].args), R"([123,"a'b);x("])");

	/* Showing the message window hides a profile left open. */
	Js(ImPage(bar), QString("zub.OpenProfile('%1')")
			    .arg(QString::fromStdString(Pages("profile.html?u=43"))));
	EXPECT_TRUE(QTest::qWaitFor([&] { return profile->isVisible(); }, 5000));
	bar.PersonalMessageButton()->click();
	EXPECT_TRUE(profile->isHidden());
}

TEST_F(PersonalMessagePageTest, PagesOfOtherOriginsNeverLoad)
{
	MainWindowLeftToolsBar bar(nullptr);
	ASSERT_TRUE(WaitChannel(ImPage(bar)));
	PersonalMessageUserInfoDlg *profile = bar.PersonalMessageWindow()->UserInfoDlg();
	/* The same stand-in on 127.0.0.1 is another origin. */
	const QString other = QString("https://127.0.0.1:%1/fep/tavi/fe-live-projects/live-web-im/"
				      "profile.html?sessionid=S-im-9")
				  .arg(ls().port());
	Js(ImPage(bar), QString("zub.OpenProfile('%1')").arg(other));
	EXPECT_TRUE(QTest::qWaitFor([] { return Logged("PersonalMessageUserInfoDlg: refused page"); },
				    5000));
	/* A page of the origin that navigates away is stopped as well. */
	Js(ImPage(bar), QString("zub.OpenProfile('%1')")
			    .arg(QString::fromStdString(Pages("profile.html"))));
	ASSERT_TRUE(WaitChannel(ProfilePage(bar)));
	Js(ProfilePage(bar), QString("location.href = '%1'").arg(other));
	Js(ImPage(bar), QString("location.href = 'http://127.0.0.2:%1/x'").arg(ls().port()));
	QTest::qWait(1500);
	EXPECT_EQ(PageLoads("profile.html", "api"), 0);
	EXPECT_TRUE(Logged("PersonalMessageDlg: refused page http://127.0.0.2")) << AllLog();
	EXPECT_EQ(AllLog().find("S-im-9"), std::string::npos) << AllLog();
	EXPECT_EQ(ReportsOf("profile").size(), 1u);
	EXPECT_EQ(Js(ImPage(bar), "typeof window.zub").toString(), "object");
	EXPECT_TRUE(profile->isVisible());
}

TEST_F(PersonalMessagePageTest, CloseHidesKeepsThePageAndMaximiseSwapsTheMargins)
{
	MainWindowLeftToolsBar bar(nullptr);
	PersonalMessageDlg *window = bar.PersonalMessageWindow();
	ASSERT_TRUE(WaitChannel(ImPage(bar)));
	bar.PersonalMessageButton()->click();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
	EXPECT_EQ(Js(ImPage(bar), "bump()").toInt(), 1);

	/* The window system's close. */
	window->windowHandle()->close();
	EXPECT_TRUE(window->isHidden());
	bar.PersonalMessageButton()->click();
	EXPECT_TRUE(window->isVisible());
	EXPECT_EQ(Js(ImPage(bar), "bump()").toInt(), 2);
	EXPECT_EQ(PageLoads("im.html", "fallback"), 1);

	QLayout *margins = window->layout();
	EXPECT_EQ(margins->contentsMargins(), QMargins(10, 10, 10, 10));
	window->findChild<QPushButton *>("btn_max")->click();
	EXPECT_TRUE(window->isMaximized());
	EXPECT_EQ(margins->contentsMargins(), QMargins(0, 0, 0, 0));
	window->findChild<QPushButton *>("btn_max")->click();
	EXPECT_FALSE(window->isMaximized());
	EXPECT_EQ(margins->contentsMargins(), QMargins(10, 10, 10, 10));

	/* The window with the page on screen, kept. */
	window->move(20, 20);
	QTest::qWait(1000);
	const QImage shot = Screenshot(window);
	ASSERT_FALSE(shot.isNull());
	QDir().mkpath("artifacts/personal-messages");
	EXPECT_TRUE(shot.save("artifacts/personal-messages/im-window.png"));
	/* The page's pink heading inside the view. */
	const QPoint view = window->View()->mapTo(window, QPoint(30, 20));
	EXPECT_EQ(shot.pixelColor(view), QColor(243, 42, 121));
	/* Below the list the page shows the studio's dark face. */
	const QPoint below =
	    window->View()->mapTo(window, QPoint(30, window->View()->height() - 20));
	EXPECT_LT(shot.pixelColor(below).lightness(), 100);
}
