/* The games settings dialog offscreen: the price kept in range, the upgrade label, the
 * multiple's entry, the price type, closing without saving, the regions, the titles,
 * the rule page and the load and save log texts (golden files). */
#include "games-fixture.h"
#include "games-setting-rules.h"
#include "games-setting.h"

#include <util/base.h>

#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <fstream>
#include <sstream>

namespace
{

// Builds the dialog on a setting object parsed from this JSON, drives its widgets by object name
// and checks both what is shown and what is written back. The dialog loads in its constructor and
// saves when games_ok is clicked, so a test must change the setting before building the dialog and
// read it after the click. The price and multiple rules also get table tests that need no dialog.
// Log checks search lines gathered since the last clear, load lines included.
const char *const kSettingJson =
    R"({"taviid":"10086","nick":"老王","game_name":"王者荣耀","region":"微信区",)"
    R"("price":30,"price_type":1,"vip_multiple":2,"desc":"一起上分","game_enable":1,)"
    R"("can_checkin":1,"tickets":500,"rule":"","gameCfg":[)"
    R"({"game_name":"王者荣耀","regions":[{"region":"QQ区"},{"region":"微信区"}]},)"
    R"({"game_name":"和平精英","regions":[{"region":"安卓"}]}]})";

// Searches the whole widget tree. The class has to fit as well as the name: a widget of that name
// but another class also gives null and a failure naming it.
template <class W> W *Find(QWidget *dialog, const char *name)
{
	W *w = dialog->findChild<W *>(name);
	EXPECT_NE(w, nullptr) << name;
	return w;
}

/* The visible texts of the dialog's labels. */
bool HasLabel(QWidget *dialog, const QString &text)
{
	// Compares the full text, and does not ask whether the label is currently shown.
	for (QLabel *label : dialog->findChildren<QLabel *>())
		if (label->text() == text)
			return true;
	return false;
}

std::string Golden(const char *name)
{
	// A file that cannot be opened yields an empty string here, with no failure of its own.
	std::ifstream in(std::string(TAVI_GAMES_GOLDEN) + "/" + name);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

/* Records the URLs the system's "open" action gets. */
class UrlRecorder : public QObject
{
	Q_OBJECT
      public:
	UrlRecorder()
	{
		// Qt keeps these handlers for the whole process and finds the slot by its name, so "open"
		// must match the slot below. While they are set, opened web links land in the list instead
		// of a browser.
		QDesktopServices::setUrlHandler("https", this, "open");
		QDesktopServices::setUrlHandler("http", this, "open");
	}
	// The handlers point at this object, so they have to be removed before it goes away.
	~UrlRecorder() override
	{
		QDesktopServices::unsetUrlHandler("https");
		QDesktopServices::unsetUrlHandler("http");
	}
	QList<QUrl> urls;
      public slots:
	void open(const QUrl &url) { urls.append(url); }
};

/* Counts a signal's emissions. */
class Counter : public QObject
{
	Q_OBJECT
      public:
	int hits = 0;
      public slots:
	// Takes no argument, which Qt allows for a slot connected to a signal that has one.
	void hit() { hits++; }
};

} // namespace

class GamesSettingTest : public GamesTest
{
      protected:
	void SetUp() override
	{
		GamesTest::SetUp();
		// Parsed afresh for each test, so edits made by one test or its dialog do not reach the
		// next.
		setting = std::make_unique<Data>(zub_data_create_from_json(kSettingJson));
	}
	std::unique_ptr<Data> setting;
};

TEST_F(GamesSettingTest, ThePriceStaysBetweenOneAndThreeHundred)
{
	CDlgGamesSetting dialog(setting->d);
	QLineEdit *price = Find<QLineEdit>(&dialog, "games_price");
	QLabel *upgrade = Find<QLabel>(&dialog, "games_upgrade");
	// The tickets are price times multiple: 30 x 2 = 60.
	EXPECT_EQ(upgrade->text(), QString::fromUtf8("倍（再加60张车票可升级VIP专区）"));
	struct Case {
		const char *typed;
		const char *text;
	};
	// Keys arrive one at a time, so the limit applies while typing: 5 and 50 stand, and 500
	// becomes 300. The field is cleared first, otherwise the digits would join the old price.
	for (const Case &c : {Case{"500", "300"}, Case{"0", "1"}, Case{"45", "45"}}) {
		price->clear();
		QTest::keyClicks(price, c.typed);
		EXPECT_EQ(price->text(), c.text) << c.typed;
	}
	EXPECT_EQ(upgrade->text(), QString::fromUtf8("倍（再加90张车票可升级VIP专区）"));
	price->clear();
	EXPECT_EQ(price->text(), "");
	// An empty price leaves the label at its last value, 45 x 2 = 90, rather than recomputing it.
	EXPECT_EQ(upgrade->text(), QString::fromUtf8("倍（再加90张车票可升级VIP专区）"));
	// Too large for 64 bits, and set from code rather than typed, yet still brought down to 300.
	price->setText("99999999999999999999");
	EXPECT_EQ(price->text(), "300");
	QTest::keyClicks(price, "x");
	EXPECT_EQ(price->text(), "300");
}

TEST(GamesSettingRules, PriceAndMultipleTables)
{
	struct Price {
		const char *in, *out;
	};
	// Empty stays empty, so the field can be cleared before a new price is typed. The long inputs
	// go past 32 and 64 bits and must end at 300 instead of wrapping.
	for (const Price &p : {Price{"", ""}, Price{"0", "1"}, Price{"1", "1"}, Price{"300", "300"},
			       Price{"301", "300"}, Price{"2147483648", "300"},
			       Price{"99999999999999999999999", "300"}})
		EXPECT_EQ(games::ClampPriceText(p.in), p.out) << p.in;
	struct Multiple {
		long long stored;
		int index;
	};
	// The entries run from 2 to 10, so the index is the stored value minus 2: 10 gives 8 and 5
	// gives 3. Values outside that range fall back to index 0, the entry "2".
	for (const Multiple &m : {Multiple{10, 8}, Multiple{2, 0}, Multiple{5, 3}, Multiple{0, 0},
				  Multiple{1, 0}, Multiple{11, 0}, Multiple{-4, 0}})
		EXPECT_EQ(games::MultipleIndex(m.stored), m.index) << m.stored;
	EXPECT_EQ(games::UpgradeTickets("30", "2"), 60);
	// A price that is not a number counts as 0 tickets.
	EXPECT_EQ(games::UpgradeTickets("abc", "2"), 0);
}

TEST_F(GamesSettingTest, TheStoredMultipleSelectsItsEntry)
{
	struct Case {
		int stored;
		QString shown;
	};
	for (const Case &c : {Case{10, "10"}, Case{0, "2"}, Case{1, "2"}, Case{11, "2"}, Case{4, "4"}}) {
		zub_data_set_int(setting->d, "vip_multiple", c.stored);
		CDlgGamesSetting dialog(setting->d);
		QComboBox *multiple = Find<QComboBox>(&dialog, "games_multiple");
		EXPECT_EQ(multiple->currentText(), c.shown) << c.stored;
		EXPECT_EQ(multiple->count(), 9);
	}
	// A stored 1 has no entry and shows as 2, and saving without touching the box writes that 2
	// back.
	zub_data_set_int(setting->d, "vip_multiple", 1);
	CDlgGamesSetting dialog(setting->d);
	Find<QToolButton>(&dialog, "games_ok")->click();
	EXPECT_EQ(zub_data_get_int(setting->d, "vip_multiple"), 2);
}

TEST_F(GamesSettingTest, PriceTypeTwoChecksPerGameAndSavesTwo)
{
	zub_data_set_int(setting->d, "price_type", 2);
	zub_data_set_int(setting->d, "price", 40);
	zub_data_set_int(setting->d, "vip_multiple", 3);
	CDlgGamesSetting dialog(setting->d);
	QRadioButton *perGame = Find<QRadioButton>(&dialog, "games_per_game");
	EXPECT_TRUE(perGame->isChecked());
	EXPECT_EQ(perGame->text(), QString::fromUtf8("每局游戏"));
	Find<QLineEdit>(&dialog, "games_nick")->setText("新昵称");
	// Text that looks like markup has to come back exactly as typed, not as the editor's HTML.
	Find<QTextEdit>(&dialog, "games_desc")->setPlainText("<b>hi</b>");
	// Choosing another game refills the regions. This one offers only 安卓, so that is the region
	// saved even though the setting held 微信区.
	Find<QComboBox>(&dialog, "games_game")->setCurrentText(QString::fromUtf8("和平精英"));
	Find<QRadioButton>(&dialog, "games_close")->click();
	Counter thrown;
	QObject::connect(&dialog, SIGNAL(onThrowInfo(zub_data_t *)), &thrown, SLOT(hit()));
	// Drops the lines logged while loading, so the golden text can be matched only by the save.
	log.clear();
	Find<QToolButton>(&dialog, "games_ok")->click();
	EXPECT_EQ(dialog.result(), QDialog::Accepted);
	EXPECT_EQ(thrown.hits, 1);
	EXPECT_EQ(zub_data_get_int(setting->d, "price_type"), 2);
	EXPECT_STREQ(zub_data_get_string(setting->d, "nick"), "新昵称");
	EXPECT_STREQ(zub_data_get_string(setting->d, "game_name"), "和平精英");
	EXPECT_STREQ(zub_data_get_string(setting->d, "region"), "安卓");
	EXPECT_STREQ(zub_data_get_string(setting->d, "desc"), "<b>hi</b>");
	EXPECT_EQ(zub_data_get_int(setting->d, "game_enable"), 0);
	EXPECT_TRUE(log.has(LOG_INFO, Golden("save-settings.txt")));
}

TEST_F(GamesSettingTest, LoadingLogsTheObjectAndClosingKeepsIt)
{
	// Taken before the dialog exists, so the final comparison would also catch a change made by
	// loading.
	const std::string before = setting->json();
	CDlgGamesSetting dialog(setting->d);
	EXPECT_TRUE(log.has(LOG_INFO, Golden("load-settings.txt")));
	Find<QLineEdit>(&dialog, "games_nick")->setText("changed");
	Find<QLineEdit>(&dialog, "games_price")->setText("200");
	QToolButton *close = nullptr;
	// The close button is found by elimination: visible, without text and not one of the two named
	// buttons. If several fit, the last one wins. The dialog is never shown, so isVisibleTo asks
	// whether the button would appear along with it.
	for (QToolButton *b : dialog.findChildren<QToolButton *>())
		if (b->objectName() != "games_ok" && b->objectName() != "title_rule" && b->isVisibleTo(&dialog) &&
		    b->text().isEmpty())
			close = b;
	ASSERT_NE(close, nullptr);
	close->click();
	EXPECT_EQ(dialog.result(), QDialog::Rejected);
	EXPECT_EQ(setting->json(), before);
}

TEST_F(GamesSettingTest, AnUnknownGameKeepsTheRegionsShown)
{
	CDlgGamesSetting dialog(setting->d);
	QComboBox *regions = Find<QComboBox>(&dialog, "games_region");
	EXPECT_EQ(regions->count(), 2);
	EXPECT_EQ(regions->currentText(), QString::fromUtf8("微信区"));
	// An unknown game leaves the two regions in place, while the known one below replaces them, so
	// the count drops to 1 instead of growing to 3.
	dialog.renewRegion(setting->d, QString::fromUtf8("不存在"));
	EXPECT_EQ(regions->count(), 2);
	dialog.renewRegion(setting->d, QString::fromUtf8("和平精英"));
	EXPECT_EQ(regions->count(), 1);
	EXPECT_TRUE(log.has(LOG_DEBUG, "renewRegion:和平精英 count:1"));
}

TEST_F(GamesSettingTest, TheTitleFollowsTheModeRadios)
{
	zub_data_set_int(setting->d, "game_enable", 0);
	CDlgGamesSetting dialog(setting->d);
	EXPECT_TRUE(HasLabel(&dialog, QString::fromUtf8("开黑模式(已关闭)")));
	EXPECT_TRUE(HasLabel(&dialog, QString::fromUtf8("当期: 500张车票")));
	// The title changes on the click itself, before anything is saved.
	Find<QRadioButton>(&dialog, "games_open")->click();
	EXPECT_TRUE(HasLabel(&dialog, QString::fromUtf8("开黑模式(开启中)")));
	Find<QRadioButton>(&dialog, "games_close")->click();
	EXPECT_TRUE(HasLabel(&dialog, QString::fromUtf8("开黑模式(已关闭)")));

	// A null setting is accepted: the dialog logs it and starts from defaults, with the mode open
	// and the price at 30.
	CDlgGamesSetting empty(nullptr);
	EXPECT_TRUE(log.has(LOG_INFO, "games config empty"));
	EXPECT_TRUE(HasLabel(&empty, QString::fromUtf8("开黑模式(开启中)")));
	EXPECT_EQ(Find<QLineEdit>(&empty, "games_price")->text(), "30");
}

TEST_F(GamesSettingTest, TheRuleOpensOnlyOnTheServicesOrigins)
{
	UrlRecorder recorder;
	const std::string api = "https://" + ls().api_host();
	struct Case {
		std::string rule;
		bool opened;
	};
	// Each refused row differs from the accepted one in a single respect or has no rule at all:
	// plain http, a foreign host, or a user name in front of the right host.
	const Case cases[] = {
	    {api + "/fep/tavi/games/rule.html", true},
	    {"", false},
	    {"http://" + ls().api_host() + "/fep/tavi/games/rule.html", false},
	    {"https://evil.example/rule.html", false},
	    {"https://user@" + ls().api_host() + "/rule.html", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.rule);
		recorder.urls.clear();
		zub_data_set_string(setting->d, "rule", c.rule.c_str());
		CDlgGamesSetting dialog(setting->d);
		// Calls the slot by name. Dialog and test share a thread, so it has finished, and any URL
		// is recorded, when this returns.
		QMetaObject::invokeMethod(&dialog, "on_rule_clicked");
		// Has to be fatal, because the code below reads the first entry.
		ASSERT_EQ(recorder.urls.size(), c.opened ? 1 : 0);
		if (c.opened) {
			EXPECT_EQ(recorder.urls[0].toString().toStdString(), c.rule);
		}
	}
	recorder.urls.clear();
	// Without a setting the service's own default rule page opens, unlike a setting whose rule is
	// empty, which opens nothing.
	CDlgGamesSetting empty(nullptr);
	QMetaObject::invokeMethod(&empty, "on_rule_clicked");
	ASSERT_EQ(recorder.urls.size(), 1);
	EXPECT_EQ(recorder.urls[0].toString().toStdString(),
		  api + "/fep/tavi/fe-live-projects/live-report/rule.html");
}

#include "test-games-setting.moc"
