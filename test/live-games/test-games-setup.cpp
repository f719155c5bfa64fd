/* The set-up through the main window's live-tools seam as Tavicast64 installs it: the
 * power check, the configuration, the settings dialog answered like a host, the update
 * reaching the games room and a fresh object reading the same values back into the
 * dialog; the player actions by name. */
#include "games-fixture.h"
#include "live-tools-seam.h"
#include "widget-test.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

namespace
{

// The compare covers path and the "?" after it, so "/a/b?x=1" counts for "/a/b", while "/a/bc?x=1"
// and a bare "/a/b" without a query do not.
int CountPath(const std::vector<StandInRequest> &requests, const std::string &path)
{
	int n = 0;
	for (const StandInRequest &r : requests)
		n += r.target.compare(0, path.size() + 1, path + "?") == 0;
	return n;
}

} // namespace

TEST_F(GamesTest, TheSetUpThroughTheSeamReachesTheRoomAndComesBack)
{
	// Fills the slot before the reference is taken from it; the calls below then go through the
	// installed tools.
	InstallLiveTools();
	LiveToolsSeam &seam = LiveToolsSeamSlot::Get();
	ASSERT_EQ(Control("POST", "/games/power", R"({"taviid":"10086","gangupEnable":1})"), 200);
	ASSERT_EQ(Control("POST", "/games/config",
			  std::string(R"({"roomid":")") + kRoom +
			      R"(","tickets":500,"gameCfg":[{"gameName":"王者荣耀",)"
			      R"("regions":["QQ区","微信区"]},{"gameName":"和平精英","regions":["安卓"]}]})"),
		  200);
	// Starts false, so the check below passes only if the call itself writes the answer.
	bool offered = false;
	std::string error;
	EXPECT_EQ(seam.RequestJudgePower(kSession, kHost, offered, error), 0);
	EXPECT_TRUE(offered);

	Data setting;
	ASSERT_EQ(seam.RequestGameConfig(kSession, kRoom, setting.d, error), 0);
	// The answer is set before the dialog runs, because ExecGamesSetting returns only once the
	// dialog is closed. No region is picked here: the chosen game has a single configured one,
	// "安卓", which the second dialog is expected to show.
	widgettest::answer_next_modal([](QWidget *dialog) {
		dialog->findChild<QLineEdit *>("games_nick")->setText("主播昵称");
		dialog->findChild<QComboBox *>("games_game")
		    ->setCurrentText(QString::fromUtf8("和平精英"));
		dialog->findChild<QLineEdit *>("games_price")->setText("120");
		dialog->findChild<QRadioButton *>("games_per_game")->click();
		dialog->findChild<QComboBox *>("games_multiple")->setCurrentText("5");
		dialog->findChild<QToolButton *>("games_ok")->click();
	});
	EXPECT_TRUE(seam.ExecGamesSetting(setting.d, nullptr));
	ASSERT_EQ(seam.RequestUpdateGameConfig(kSession, kRoom, setting.d, error), 0);
	// Counted before the second read below, so each path has been asked for exactly once.
	EXPECT_EQ(CountPath(Requests(), "/zub/gangup/getGameCfg"), 1);
	EXPECT_EQ(CountPath(Requests(), "/zub/gangup/updateGameCfg"), 1);

	// A new object shares nothing with the edited one, so the values its dialog shows must have
	// come back from the service.
	Data fresh;
	ASSERT_EQ(seam.RequestGameConfig(kSession, kRoom, fresh.d, error), 0);
	widgettest::answer_next_modal([](QWidget *dialog) {
		EXPECT_EQ(dialog->findChild<QLineEdit *>("games_nick")->text(),
			  QString::fromUtf8("主播昵称"));
		EXPECT_EQ(dialog->findChild<QComboBox *>("games_game")->currentText(),
			  QString::fromUtf8("和平精英"));
		EXPECT_EQ(dialog->findChild<QComboBox *>("games_region")->currentText(),
			  QString::fromUtf8("安卓"));
		EXPECT_EQ(dialog->findChild<QLineEdit *>("games_price")->text(), "120");
		EXPECT_TRUE(dialog->findChild<QRadioButton *>("games_per_game")->isChecked());
		EXPECT_EQ(dialog->findChild<QComboBox *>("games_multiple")->currentText(), "5");
		// Closes without accepting, which the seam reports as false, where the click on "games_ok"
		// above gave true.
		static_cast<QDialog *>(dialog)->reject();
	});
	EXPECT_FALSE(seam.ExecGamesSetting(fresh.d, nullptr));

	// Drops the configuration requests from the journal, so that the single request expected below
	// belongs to the player actions alone.
	ASSERT_TRUE(ls().clear_journal());
	Reply("/zub/gangup/refuseUserGame", R"({"ec":0})");
	EXPECT_EQ(seam.RequestPlayer("games::RequestRefuseUser", kSession, kRoom, "p-9", "段位不匹配",
				     error),
		  0);
	// An unknown action name gives a nonzero result and sends nothing, as the journal still holds
	// just the refusal.
	EXPECT_NE(seam.RequestPlayer("games::RequestNothing", kSession, kRoom, "p-9", "", error), 0);
	const auto requests = Requests();
	ASSERT_EQ(requests.size(), 1u);
	// The reason is the last query parameter, and its Chinese text must survive the encoding.
	EXPECT_EQ(DecodeQuery(requests[0].target).back(),
		  std::make_pair(std::string("reason"), std::string("段位不匹配")));
	LiveToolsSeamSlot::Install(nullptr);
}
