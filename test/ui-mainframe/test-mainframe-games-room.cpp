/* The games set-up of CMainFrame against the live-service stand-in's games room, with the
 * live tools installed as the program installs them: the service's offer shows the games
 * button, the first press fetches the configuration once, the settings dialog (answered
 * like a host) saves, the update reaches the room, and a fresh window's first press
 * reads the same values back into the dialog. */
#include "mainframe-signed-in-test.h"

#include "live-tools.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

using namespace mainframetest;

namespace
{

int CountPath(const std::vector<StandInRequest> &requests, const std::string &path)
{
	int n = 0;
	for (const StandInRequest &r : requests)
		n += r.target.compare(0, path.size() + 1, path + "?") == 0;
	return n;
}

/* Runs trigger and hands the first modal dialog that shows to answer (from inside the
 * dialog's own loop); false when none showed. */
bool AnswerModal(const std::function<void()> &trigger, const std::function<void(QDialog *)> &answer)
{
	bool seen = false;
	QTimer poll;
	QObject::connect(&poll, &QTimer::timeout, [&]() {
		auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
		if (seen || !dialog || !dialog->isVisible())
			return;
		seen = true;
		answer(dialog);
	});
	poll.start(20);
	trigger();
	poll.stop();
	return seen;
}

} // namespace

/* A games offer (gangupEnable) for the account and the room's game list. */
static bool OfferGames(LiveServiceRunner &service, int enable)
{
	const std::string power =
	    R"({"taviid":"123456","gangupEnable":)" + std::to_string(enable) + "}";
	return service.control("POST", "/games/power", power, service.token()) == 200 &&
	       service.control("POST", "/games/config",
			       R"({"roomid":"R-1","tickets":500,"gameCfg":[{"gameName":"王者荣耀",)"
			       R"("regions":["QQ区","微信区"]},{"gameName":"和平精英",)"
			       R"("regions":["安卓"]}]})",
			       service.token()) == 200;
}

class MainFrameGamesRoom : public SignedInTest
{
      protected:
	void SetUp() override
	{
		SignedInTest::SetUp();
		InstallLiveTools();
	}
	void TearDown() override
	{
		SignedInTest::TearDown();
		LiveToolsSeamSlot::Install(nullptr);
	}
};

TEST_F(MainFrameGamesRoom, TheOfferShowsTheButtonAndTheSetUpReachesTheRoom)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_TRUE(SignIn(service, [](LiveServiceRunner &s) { return OfferGames(s, 1); }));

	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	QWidget *button = window->m_gamesButton;
	ASSERT_NE(button, nullptr);
	EXPECT_TRUE(WaitFor([button] { return !button->isHidden(); }, 10000));

	/* The first press: the configuration, the dialog answered like a host, the update. */
	EXPECT_TRUE(
	    AnswerModal([button] { static_cast<QToolButton *>(button)->click(); },
			[](QDialog *dialog) {
				dialog->findChild<QLineEdit *>("games_nick")
				    ->setText(QString::fromUtf8("主播昵称"));
				dialog->findChild<QComboBox *>("games_game")
				    ->setCurrentText(QString::fromUtf8("和平精英"));
				dialog->findChild<QLineEdit *>("games_price")->setText("120");
				dialog->findChild<QToolButton *>("games_ok")->click();
			}));
	EXPECT_EQ(CountPath(service.journal(), "/zub/gangup/getGameCfg"), 1);
	EXPECT_EQ(CountPath(service.journal(), "/zub/gangup/updateGameCfg"), 1);

	/* The second press fetches nothing. */
	EXPECT_TRUE(AnswerModal([button] { static_cast<QToolButton *>(button)->click(); },
				[](QDialog *dialog) { dialog->reject(); }));
	EXPECT_EQ(CountPath(service.journal(), "/zub/gangup/getGameCfg"), 1);
	EXPECT_EQ(CountPath(service.journal(), "/zub/gangup/updateGameCfg"), 2);

	/* A fresh window reads the stored values back. */
	Destroy();
	/* The first window's request threads end before the second one counts its own. */
	WaitFor([] { return false; }, 1000);
	Build();
	ASSERT_EQ(Init(), "");
	button = window->m_gamesButton;
	ASSERT_NE(button, nullptr);
	ASSERT_TRUE(WaitFor([button] { return !button->isHidden(); }, 10000));
	QString nick, game, price;
	EXPECT_TRUE(
	    AnswerModal([button] { static_cast<QToolButton *>(button)->click(); },
			[&](QDialog *dialog) {
				nick = dialog->findChild<QLineEdit *>("games_nick")->text();
				game = dialog->findChild<QComboBox *>("games_game")->currentText();
				price = dialog->findChild<QLineEdit *>("games_price")->text();
				dialog->reject();
			}));
	EXPECT_EQ(nick, QString::fromUtf8("主播昵称"));
	EXPECT_EQ(game, QString::fromUtf8("和平精英"));
	EXPECT_EQ(price, "120");
	EXPECT_EQ(CountPath(service.journal(), "/zub/gangup/getGameCfg"), 2);
}

TEST_F(MainFrameGamesRoom, WithoutTheOfferTheButtonStaysHidden)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_TRUE(SignIn(service, [](LiveServiceRunner &s) { return OfferGames(s, 0); }));
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	ASSERT_NE(window->m_gamesButton, nullptr);
	EXPECT_TRUE(service.wait_journal(1));
	EXPECT_TRUE(WaitFor(
	    [&service] { return CountPath(service.journal(), "/zub/login/judgePower") == 1; },
	    10000));
	WaitFor([] { return false; }, 300);
	EXPECT_TRUE(window->m_gamesButton->isHidden());
}
