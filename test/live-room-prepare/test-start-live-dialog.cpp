/* The start-live dialog offscreen against the stand-in's prepare and start-show replies:
 * the mode a saved link mode clicks, the saved link mode of each choice, group live and
 * the refusal prompt, the title rules, the notify-fans limit, the application form, a
 * failed preparation, and the keys read back. */
#include "start-live-fixture.h"

#include "chat-room-manager.h"
#include "room-permission-flags.h"
#include "start-live-dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace
{

// Works StartLiveDlg through widgets found by object name and clicked as a user would. The
// constructor already requests and reads the prepare reply, so a test scripts that reply and saves
// its config keys first, and queues the answer to a message box before the step that raises it.
// Results are read from the widgets, the dialog's result, the opened URLs and the General section
// of the config. The child helper records a missing name as a failure but still returns the null
// pointer.
template <typename W> W *child(QWidget *dialog, const char *name)
{
	W *w = dialog->findChild<W *>(name);
	EXPECT_NE(w, nullptr) << name;
	return w;
}

const char *checked_mode(QWidget *d)
{
	// Gives the object name of the first checked mode button, or "none", a state the dialog does
	// reach after a refused mode or a failed preparation.
	for (const char *name :
	     {"video_normal_rb", "video_mutil_rb", "radio_normal_rb", "radio_mutil_rb"})
		if (child<QRadioButton>(d, name)->isChecked())
			return name;
	return "none";
}

int saved_int(const char *key)
{
	// config_get_int gives 0 for a key with neither value nor default, so a -1 expected below
	// cannot come from an absent key.
	return (int)config_get_int(StartLiveTest::config(), "General", key);
}

} // namespace

class StartLiveDialog : public StartLiveTest
{
};

TEST_F(StartLiveDialog, SavedLinkModeClicksItsButton)
{
	struct Case {
		int saved;
		const char *button;
	};
	// Only 6, 11 and 20 select another button; the other values, including 33, 0 and -1, end at
	// video_normal_rb.
	const Case cases[] = {{1, "video_normal_rb"},  {21, "video_normal_rb"},
			      {33, "video_normal_rb"}, {0, "video_normal_rb"},
			      {-1, "video_normal_rb"}, {6, "video_mutil_rb"},
			      {11, "radio_mutil_rb"},  {20, "radio_normal_rb"}};
	script_prepare(prepare_reply(true, true, true));
	for (const Case &c : cases) {
		config_set_int(config(), "General", "LinkMode", c.saved);
		StartLiveDlg dialog(nullptr);
		EXPECT_STREQ(checked_mode(&dialog), c.button) << c.saved;
	}
}

TEST_F(StartLiveDialog, ConfirmationSavesTheLinkModeOfTheChoice)
{
	struct Case {
		const char *button;
		bool co_hosting;
		int saved;
	};
	// For one-person video the co-hosting choice changes the saved mode: 21 with it, 1 without.
	const Case cases[] = {{"video_normal_rb", true, 21}, {"video_normal_rb", false, 1},
			      {"video_mutil_rb", true, 6},   {"radio_normal_rb", true, 20},
			      {"radio_mutil_rb", false, 11}};
	script_prepare(prepare_reply(true, true, true));
	script_start_show();
	for (const Case &c : cases) {
		StartLiveDlg dialog(nullptr);
		child<QLineEdit>(&dialog, "title_le")->setText("title");
		child<QRadioButton>(&dialog, c.button)->click();
		// Set after the mode click, so the value of the case is the one in force at confirmation,
		// whatever the click does to the box.
		child<QCheckBox>(&dialog, "kai_qi_lian_xian_cb")->setChecked(c.co_hosting);
		child<QPushButton>(&dialog, "start_live_btn")->click();
		EXPECT_EQ(dialog.result(), QDialog::Accepted);
		EXPECT_EQ(saved_int("LinkMode"), c.saved) << c.button << c.co_hosting;
		EXPECT_EQ(saved_int("EnableLink"), c.co_hosting ? 1 : 0);
	}
}

TEST_F(StartLiveDialog, GroupLiveNeedsModeThirtyThree)
{
	config_set_int(config(), "General", "GroupNode", 1);
	script_prepare(prepare_reply(true, true, true));
	{
		StartLiveDlg dialog(nullptr);
		EXPECT_TRUE(child<QCheckBox>(&dialog, "kai_qi_tuan_bo_cb")->isChecked());
	}
	// Only the third argument differs from the reply above. With it false, the saved GroupNode of
	// 1 makes the constructor itself raise the refusal prompt, so the answer is queued before the
	// dialog is built.
	script_prepare(prepare_reply(true, true, false));
	std::string seen;
	answer_box("取消", &seen);
	StartLiveDlg dialog(nullptr);
	EXPECT_NE(seen.find("您暂时不可使用该模式直播，请先提交申请"), std::string::npos) << seen;
	QCheckBox *group = child<QCheckBox>(&dialog, "kai_qi_tuan_bo_cb");
	EXPECT_FALSE(group->isChecked());
	// Not only unchecked but uncheckable, so a later click cannot switch group live on.
	EXPECT_FALSE(group->isCheckable());
	EXPECT_TRUE(urls_->opened.isEmpty());
}

TEST_F(StartLiveDialog, RefusedMultiPersonModesStayUncheckable)
{
	script_prepare(prepare_reply(false, false, true, true, false));
	script_start_show();
	StartLiveDlg dialog(nullptr);
	ASSERT_STREQ(checked_mode(&dialog), "video_normal_rb");
	// The box opens inside click() and holds it until answered, so the answer has to be queued
	// first.
	answer_box("取消");
	QRadioButton *video_multi = child<QRadioButton>(&dialog, "video_mutil_rb");
	video_multi->click();
	EXPECT_FALSE(video_multi->isChecked());
	EXPECT_FALSE(video_multi->isCheckable());
	// A refusal does not return to the mode checked before: video_normal_rb was on, and now no
	// mode is.
	EXPECT_STREQ(checked_mode(&dialog), "none");

	/* Radio multi-person is refused after the radio mode is set: the notify-fans limit
	 * is then the audio one. */
	answer_box("取消");
	QRadioButton *radio_multi = child<QRadioButton>(&dialog, "radio_mutil_rb");
	radio_multi->click();
	EXPECT_FALSE(radio_multi->isCheckable());
	QCheckBox *notify = child<QCheckBox>(&dialog, "kai_bo_hou_tong_zhi_fen_si_cb");
	// Sharing is not allowed in this reply, which leaves the box disabled, and click() does
	// nothing on a disabled button.
	notify->setEnabled(true);
	notify->click();
	EXPECT_EQ(child<QLabel>(&dialog, "fanstip_lb")->text().toStdString(),
		  "一天最多3次，间隔为1小时");

	child<QLineEdit>(&dialog, "title_le")->setText("t");
	child<QPushButton>(&dialog, "start_live_btn")->click();
	// Confirming with no mode checked saves -1.
	EXPECT_EQ(saved_int("LinkMode"), -1);
}

TEST_F(StartLiveDialog, TitleRules)
{
	script_prepare(prepare_reply(true, true, true));
	StartLiveDlg dialog(nullptr);
	QLineEdit *title = child<QLineEdit>(&dialog, "title_le");
	title->clear();
	std::string seen;
	answer_box("确定", &seen);
	child<QPushButton>(&dialog, "start_live_btn")->click();
	EXPECT_NE(seen.find("请填写开播标题"), std::string::npos) << seen;
	// A null string means the key was never set: the empty title is refused before anything is
	// saved under it.
	EXPECT_EQ(config_get_string(config(), "General", "RoomTitle"), nullptr);
	EXPECT_NE(dialog.result(), QDialog::Accepted);

	QTest::keyClicks(title, " a b c d e f g");
	// The limit is ten characters with spaces counted, so the last four of the fourteen typed are
	// dropped.
	EXPECT_EQ(title->text().toStdString(), " a b c d e");
	// Only an empty title is refused. Three spaces pass and are saved untrimmed.
	title->setText("   ");
	script_start_show();
	child<QPushButton>(&dialog, "start_live_btn")->click();
	EXPECT_EQ(dialog.result(), QDialog::Accepted);
	EXPECT_STREQ(config_get_string(config(), "General", "RoomTitle"), "   ");
}

TEST_F(StartLiveDialog, NotifyFansLimitWhenSharingIsNotAllowed)
{
	script_prepare(prepare_reply(true, true, true, true, false));
	StartLiveDlg dialog(nullptr);
	QCheckBox *notify = child<QCheckBox>(&dialog, "kai_bo_hou_tong_zhi_fen_si_cb");
	EXPECT_FALSE(notify->isChecked());
	EXPECT_FALSE(notify->isEnabled());
	EXPECT_EQ(child<QLabel>(&dialog, "fanstip_lb")->text().toStdString(), "每天一次");

	// The last argument is the only change: with sharing allowed the box is checked and the tip is
	// empty.
	script_prepare(prepare_reply(true, true, true, true, true));
	StartLiveDlg allowed(nullptr);
	EXPECT_TRUE(child<QCheckBox>(&allowed, "kai_bo_hou_tong_zhi_fen_si_cb")->isChecked());
	EXPECT_TRUE(child<QLabel>(&allowed, "fanstip_lb")->text().isEmpty());
}

TEST_F(StartLiveDialog, ApplicationFormOpensOnlyOnTheServiceOrigin)
{
	script_prepare(prepare_reply(false, true, true));
	{
		StartLiveDlg dialog(nullptr);
		answer_box("跳转");
		child<QRadioButton>(&dialog, "video_mutil_rb")->click();
		// Agreeing to the jump opens the form and ends the dialog as rejected, so no show is
		// started.
		EXPECT_EQ(dialog.result(), QDialog::Rejected);
		ASSERT_EQ(urls_->opened.size(), 1);
		EXPECT_EQ(urls_->opened[0].toStdString(),
			  "https://" + service().api_host() + "/zub/live/apply");
	}
	// This variable replaces the form's address. Its host is not the service's, so the click still
	// rejects the dialog but opens nothing, and the count stays at the one URL from the block
	// above.
	setenv("TAVI_LIVE_APPLY_URL", "https://elsewhere.example/apply", 1);
	StartLiveDlg dialog(nullptr);
	answer_box("跳转");
	child<QRadioButton>(&dialog, "video_mutil_rb")->click();
	EXPECT_EQ(dialog.result(), QDialog::Rejected);
	EXPECT_EQ(urls_->opened.size(), 1);
	// The environment belongs to the whole process, so the override would otherwise reach later
	// tests.
	unsetenv("TAVI_LIVE_APPLY_URL");
}

TEST_F(StartLiveDialog, FailedPreparationLeavesAnEmptyDialog)
{
	// A known title in the store shows that the failed reply does not overwrite it.
	chatRoomManager::get_instance().SetRoomTitle("before");
	script_prepare("{\"ec\":500}", 500);
	std::string seen;
	answer_box("确定", &seen);
	StartLiveDlg dialog(nullptr);
	/* A status of 500 is a failed transfer that leaves the status at 0: the empty reply
	 * is read and fails as one. */
	EXPECT_NE(seen.find("获取开播信息失败，请重新开播"), std::string::npos) << seen;
	EXPECT_TRUE(child<QLineEdit>(&dialog, "title_le")->text().isEmpty());
	EXPECT_EQ(child<QComboBox>(&dialog, "channel_cb")->count(), 0);
	EXPECT_STREQ(checked_mode(&dialog), "none");
	EXPECT_EQ(chatRoomManager::get_instance().GetRoomTitle(), "before");

	script_start_show();
	child<QLineEdit>(&dialog, "title_le")->setText("t");
	child<QPushButton>(&dialog, "start_live_btn")->click();
	EXPECT_EQ(saved_int("LinkMode"), -1);
	// The empty channel box saves an empty string, not an unset key, which would read as null.
	EXPECT_STREQ(config_get_string(config(), "General", "TagType"), "");
}

TEST_F(StartLiveDialog, RefusedPrepareWithoutTextFails)
{
	script_prepare("{\"ec\":3}");
	std::string seen;
	answer_box("确定", &seen);
	StartLiveDlg dialog(nullptr);
	EXPECT_NE(seen.find("获取开播信息失败，请重新开播"), std::string::npos) << seen;
	EXPECT_EQ(child<QComboBox>(&dialog, "channel_cb")->count(), 0);
	// Counts both forms of the failure line together: the refusal must be logged once, in either
	// form.
	EXPECT_EQ(LinesWith("http-failed").size() + LinesWith("[http_request failed]").size(), 1u);
}

TEST_F(StartLiveDialog, ConfirmationSendsTheStartShowAndReadsBack)
{
	config_set_string(config(), "General", "TagType", "聊天");
	config_set_int(config(), "General", "EnableLink", 1);
	config_set_int(config(), "General", "EnableNotifyFans", 1);
	script_prepare(prepare_reply(true, true, true, true, true, "晚上 好&"));
	// This refuses the start-show request, yet after the prompt the dialog is still accepted: a
	// failed upload does not stop the start.
	script_start_show("{\"ec\":4}");
	StartLiveDlg dialog(nullptr);
	EXPECT_EQ(child<QLineEdit>(&dialog, "title_le")->text().toStdString(), "晚上 好&");
	EXPECT_EQ(child<QComboBox>(&dialog, "channel_cb")->currentText().toStdString(), "聊天");
	EXPECT_TRUE(child<QCheckBox>(&dialog, "kai_qi_lian_xian_cb")->isChecked());
	std::string seen;
	answer_box("确定", &seen);
	child<QPushButton>(&dialog, "start_live_btn")->click();
	EXPECT_EQ(dialog.result(), QDialog::Accepted);
	EXPECT_NE(seen.find("开播信息上传出错"), std::string::npos) << seen;
	EXPECT_EQ(target_of("/zub/live/updateStartShowInfo"),
		  "/zub/live/updateStartShowInfo?sessionid=sess-1&roomid=9001&title=%E6%99%9A%E4%B8%8A"
		  "+%E5%A5%BD%26&isfollowershare=1&channelids=20");

	LiveSettings settings;
	// The false result does not mean that nothing was read, since the fields checked below are
	// filled.
	EXPECT_FALSE(StartLiveDlg::ReadLiveSettings(settings));
	EXPECT_EQ(settings.RoomTitle, "晚上 好&");
	EXPECT_EQ(settings.TagType, "聊天");
	// 21 is one-person video with co-hosting, which matches the saved EnableLink of 1.
	EXPECT_EQ(settings.LinkMode, 21);
	EXPECT_TRUE(settings.EnableLink);
	EXPECT_TRUE(settings.EnableNotifyFans);
	EXPECT_FALSE(settings.GroupNode);
}
