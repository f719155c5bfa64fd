/* The settings dialog's rule button in a real browser engine under Xvfb. */
#include "games-setting.h"
#include "games-web-fixture.h"

// Opens the rule page from the setting's own address, then from no setting, then from two
// addresses on other hosts. The last two open nothing, so exactly two pages are recorded.
TEST_F(GamesWebTest, TheSettingsRuleButtonOpensTheServicesPages)
{
	BrowserHandler browser;
	zub_data_t *setting = zub_data_create();
	zub_data_set_string(setting, "rule", Web("/fep/tavi/games/rule.html").c_str());
	{
		CDlgGamesSetting dialog(setting);
		// Invokes the slot by name, so the dialog needs neither to be shown nor clicked.
		QMetaObject::invokeMethod(&dialog, "on_rule_clicked");
	}
	{
		// Without a setting the button falls back to the default page, checked as urls[1] below.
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
	// Released only after the last dialog built on it has gone out of scope.
	zub_data_release(setting);
	ASSERT_EQ(browser.urls.size(), 2);
	EXPECT_EQ(browser.titles,
		  QStringList({QString::fromUtf8("开黑规则 · 直播间"),
			       QString::fromUtf8("开黑规则 · 默认")}));
	EXPECT_EQ(browser.urls[1].toString().toStdString(),
		  "https://127.0.0.1:" + std::to_string(service->port()) +
		      "/fep/tavi/fe-live-projects/live-report/rule.html");
}
