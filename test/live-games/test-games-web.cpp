/* The rule pages in a real browser engine under Xvfb: a URL handler loads each https URL
 * the system's "open" action gets into a QWebEngineView and reads the page's title back.
 * The stand-in's API host is 127.0.0.1 and its web origin 127.0.0.2 (both in its
 * certificate), trusted through an NSS database in the test's HOME. */
#include "games-setting.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "x11-test-server.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QWebEngineView>
#include <QtTest/QTest>

#include <cstdlib>
#include <memory>

namespace
{

std::unique_ptr<LiveServiceRunner> service;

/* Loads every URL it is handed into a browser view and keeps the titles. */
class BrowserHandler : public QObject
{
	Q_OBJECT
      public:
	BrowserHandler() { QDesktopServices::setUrlHandler("https", this, "open"); }
	~BrowserHandler() override { QDesktopServices::unsetUrlHandler("https"); }
	QStringList titles;
	QList<QUrl> urls;
      public slots:
	void open(const QUrl &url)
	{
		urls.append(url);
		QWebEngineView view;
		view.resize(400, 300);
		view.show();
		view.load(url);
		QTest::qWaitFor([&]() { return view.title().contains(QString::fromUtf8("规则")); },
				60000);
		titles.append(view.title());
	}
};

class GamesWebTest : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		service = std::make_unique<LiveServiceRunner>();
		ASSERT_TRUE(service->start());
		const std::string home = service->dir() + "/home";
		const std::string db = "sql:" + home + "/.pki/nssdb";
		ASSERT_EQ(x11test::run({"mkdir", "-p", home + "/.pki/nssdb"}), 0);
		ASSERT_EQ(x11test::run({"certutil", "-d", db, "-N", "--empty-password"}), 0);
		ASSERT_EQ(x11test::run({"certutil", "-d", db, "-A", "-t", "C,,", "-n",
					"tavi-live-service-test-ca", "-i", service->ca_path()}),
			  0);
		setenv("HOME", home.c_str(), 1);
		LiveEndpoints endpoints = LiveEndpointsFromEnvironment();
		endpoints.api_host = "127.0.0.1:" + std::to_string(service->port());
		endpoints.web_origin = "https://127.0.0.2:" + std::to_string(service->port());
		SetLiveEndpoints(endpoints);
	}
	static void TearDownTestSuite() { service.reset(); }

	static std::string Web(const std::string &path)
	{
		return "https://127.0.0.2:" + std::to_string(service->port()) + path;
	}
};

} // namespace

TEST_F(GamesWebTest, TheSettingsRuleButtonOpensTheServicesPages)
{
	BrowserHandler browser;
	zub_data_t *setting = zub_data_create();
	zub_data_set_string(setting, "rule", Web("/fep/tavi/games/rule.html").c_str());
	{
		CDlgGamesSetting dialog(setting);
		QMetaObject::invokeMethod(&dialog, "on_rule_clicked");
	}
	{
		CDlgGamesSetting dialog(nullptr);
		QMetaObject::invokeMethod(&dialog, "on_rule_clicked");
	}
	for (const std::string rule :
	     {"http://127.0.0.2:" + std::to_string(service->port()) + "/fep/tavi/games/rule.html",
	      "https://127.0.0.3:" + std::to_string(service->port()) + "/fep/tavi/games/rule.html"}) {
		zub_data_set_string(setting, "rule", rule.c_str());
		CDlgGamesSetting dialog(setting);
		QMetaObject::invokeMethod(&dialog, "on_rule_clicked");
	}
	zub_data_release(setting);
	ASSERT_EQ(browser.urls.size(), 2);
	EXPECT_EQ(browser.titles,
		  QStringList({QString::fromUtf8("开黑规则 · 直播间"),
			       QString::fromUtf8("开黑规则 · 默认")}));
	EXPECT_EQ(browser.urls[1].toString().toStdString(),
		  "https://127.0.0.1:" + std::to_string(service->port()) +
		      "/fep/tavi/fe-live-projects/live-report/rule.html");
}

#include "test-games-web.moc"
