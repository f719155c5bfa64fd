/* The start-live dialog's behaviour: loading from the room preparation, the mode rules,
 * the refusal prompt and the confirmation. */
#include "start-live-dlg.h"

#include "chat-room-manager.h"
#include "room-permission-flags.h"
#include "start-live-settings.h"
#include "tavi-message-box.h"
#include "user-voice-call.h"
#include "web-api-common.h"
#include "window-kit-hooks.h"

#include "util/base.h"
#include "util/config-file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// The order matters: the form has to exist before InitWindow connects its widgets, and the
// connections have to exist before LoadLiveInfo, which picks the saved mode by clicking a radio
// button and relies on the slot to do the rest.
StartLiveDlg::StartLiveDlg(QWidget *parent) : BaseWnd(parent)
{
	setObjectName("StartLiveDlg");
	BuildStartLiveForm(this, form_);
	mode_ = 2;
	InitWindow();
	LoadLiveInfo();
}

StartLiveDlg::~StartLiveDlg() = default;

bool StartLiveDlg::ReadLiveSettings(LiveSettings &settings)
{
	return ReadStartLiveSettings(LiveGlobalConfig(), settings);
}

void StartLiveDlg::InitWindow()
{
	// Adds Tool to the flags already set. Changing window flags hides a visible widget, so this
	// belongs before the dialog is shown.
	setWindowFlags(windowFlags() | Qt::Tool);
	BaseWnd::SetShadow(this, 10, 10);
	BaseWnd::SetMoveArea(this, QRect(0, 0, 400, 30));
	form_.title_le->setPlaceholderText(QString::fromUtf8("写个有趣的标题吧"));
	// The limit also holds for setText, so a stored title longer than 10 characters is cut when
	// LoadLiveInfo fills the field.
	form_.title_le->setMaxLength(10);
	connect(form_.close_btn, &QPushButton::clicked, this, &QDialog::reject);
	// The mode buttons use clicked, which a user's press or click() emits but setChecked does not.
	// The check boxes further down use stateChanged, which setChecked does emit when the state
	// changes.
	connect(form_.video_normal_rb, &QRadioButton::clicked, this,
		&StartLiveDlg::on_video_normal_rb__clicked);
	connect(form_.video_mutil_rb, &QRadioButton::clicked, this,
		&StartLiveDlg::on_video_mutil_rb__clicked);
	connect(form_.radio_normal_rb, &QRadioButton::clicked, this,
		&StartLiveDlg::on_radio_normal_rb__clicked);
	connect(form_.radio_mutil_rb, &QRadioButton::clicked, this,
		&StartLiveDlg::on_radio_mutil_rb__clicked);
	connect(form_.kai_qi_tuan_bo_cb, &QCheckBox::stateChanged, this,
		&StartLiveDlg::on_kai_qi_tuan_bo_cb__state_changed);
	connect(form_.kai_bo_hou_tong_zhi_fen_si_cb, &QCheckBox::stateChanged, this,
		&StartLiveDlg::on_kai_bo_hou_tong_zhi_fen_si_cb__state_changed);
	connect(form_.start_live_btn, &QPushButton::clicked, this,
		&StartLiveDlg::on_start_live_btn__clicked);
}

void StartLiveDlg::LoadLiveInfo()
{
	// Without the preparation the form stays as built: no mode selected, no channels, and mode_
	// still 2.
	if (CUserVoiceCall::GetInstance()->GetLivePrepare(StoreLivePrepareInfo,
							  StoreLivePermissions) != 0)
		return;
	// A missing configuration is allowed: no saved channel, link mode 0 and co-hosting off.
	config_t *config = LiveGlobalConfig();
	const char *tag = config ? config_get_string(config, "General", "TagType") : nullptr;
	const int link_mode = config ? (int)config_get_int(config, "General", "LinkMode") : 0;
	const bool enable_link = config && config_get_int(config, "General", "EnableLink") != 0;

	// The title from the room preparation wins; the locally saved one is the fallback when it is
	// empty.
	chatRoomManager &store = chatRoomManager::get_instance();
	const std::string title = store.GetRoomTitle();
	if (!title.empty())
		form_.title_le->setText(QString::fromStdString(title));
	else if (const char *saved = config ? config_get_string(config, "General", "RoomTitle")
					    : nullptr)
		form_.title_le->setText(QString::fromUtf8(saved));

	// Group live starts locked. The normal video slot is the one place that unlocks it, so this
	// has to come before the click below.
	MakeUncheckable(form_.kai_qi_tuan_bo_cb);
	// click() acts like the host's own press and runs the mode's slot with its permission check,
	// so a saved mode that is no longer granted brings up the refusal prompt here.
	switch (ModeForSavedLinkMode(link_mode)) {
	case StartLiveMode::VideoMulti:
		form_.video_mutil_rb->click();
		break;
	case StartLiveMode::RadioMulti:
		form_.radio_mutil_rb->click();
		break;
	case StartLiveMode::RadioNormal:
		form_.radio_normal_rb->click();
		break;
	default:
		form_.video_normal_rb->click();
		break;
	}
	// A refused multi-person video slot returns before filling the list, so it is filled here
	// whatever the slot did, and before the saved channel is looked up.
	FillChannelList();
	if (tag) {
		// findText gives -1 when the saved channel is no longer offered; the first entry then
		// stays selected.
		const int index = form_.channel_cb->findText(QString::fromUtf8(tag),
							     Qt::MatchExactly | Qt::MatchCaseSensitive);
		if (index >= 0)
			form_.channel_cb->setCurrentIndex(index);
	}
	// Co-hosting is preselected when the room grants it and the host had it on last time.
	form_.kai_qi_lian_xian_cb->setChecked(RoomPermissionFlags::Instance()->linkEnable &&
					      enable_link);
	const bool share = mode_ != 0 ? store.GetFollowerShareAllow()
				      : store.GetFollowerShareAudioAllow();
	if (share)
		form_.kai_bo_hou_tong_zhi_fen_si_cb->click();
}

// Clearing loses the current selection, and the first added entry becomes current, so a refill
// discards the channel the host had picked.
void StartLiveDlg::FillChannelList()
{
	form_.channel_cb->clear();
	for (const auto &tag : chatRoomManager::get_instance().GetVideoTags())
		form_.channel_cb->addItem(QString::fromStdString(tag.second));
}

// A button that is not checkable still emits clicked, so pressing a refused mode again runs its
// slot and shows the prompt again.
void StartLiveDlg::Refuse(QRadioButton *button)
{
	button->setChecked(false);
	button->setCheckable(false);
}

void StartLiveDlg::MakeUncheckable(QCheckBox *box)
{
	// Unchecking comes first because setChecked is ignored on a box that is not checkable. If the
	// box was checked, this emits stateChanged with state 0.
	box->setChecked(false);
	box->setCheckable(false);
}

void StartLiveDlg::on_video_normal_rb__clicked()
{
	mode_ = 1;
	FillChannelList();
	config_t *config = LiveGlobalConfig();
	// MakeUncheckable may have locked the box, and setChecked has no effect until it is checkable
	// again. Restoring a saved group live then runs the state slot, which refuses it if
	// linkMode33Enable is off.
	form_.kai_qi_tuan_bo_cb->setCheckable(true);
	form_.kai_qi_tuan_bo_cb->setChecked(config &&
					    config_get_int(config, "General", "GroupNode") != 0);
	form_.kai_bo_hou_tong_zhi_fen_si_cb->setChecked(
	    chatRoomManager::get_instance().GetFollowerShareAllow());
	form_.kai_bo_hou_tong_zhi_fen_si_cb->click();
}

void StartLiveDlg::on_video_mutil_rb__clicked()
{
	// Checked before anything changes, so a refusal leaves mode_ and the channel list as they
	// were.
	if (!RoomPermissionFlags::Instance()->linkMode6Enable) {
		Refuse(form_.video_mutil_rb);
		RefuseMode();
		return;
	}
	MakeUncheckable(form_.kai_qi_tuan_bo_cb);
	mode_ = 1;
	FillChannelList();
	SetNotifyFans(chatRoomManager::get_instance().GetFollowerShareAllow());
}

void StartLiveDlg::on_radio_normal_rb__clicked()
{
	// Moving between the two radio modes skips the refill and so keeps the chosen channel; coming
	// from video (1) or from the initial 2 refills it.
	if (mode_ != 0) {
		mode_ = 0;
		FillChannelList();
	}
	MakeUncheckable(form_.kai_qi_tuan_bo_cb);
	SetNotifyFans(chatRoomManager::get_instance().GetFollowerShareAudioAllow());
}

void StartLiveDlg::on_radio_mutil_rb__clicked()
{
	// Runs before the permission check, so mode_ is 0 after a refusal too.
	if (mode_ != 0) {
		mode_ = 0;
		FillChannelList();
	}
	if (!RoomPermissionFlags::Instance()->linkMode11Enable) {
		Refuse(form_.radio_mutil_rb);
		RefuseMode();
		return;
	}
	MakeUncheckable(form_.kai_qi_tuan_bo_cb);
	SetNotifyFans(chatRoomManager::get_instance().GetFollowerShareAudioAllow());
}

void StartLiveDlg::SetNotifyFans(bool checked)
{
	// setChecked emits nothing when the state does not change, so the rule is called by hand: it
	// must be judged again for the new mode even if the box was already checked.
	form_.kai_bo_hou_tong_zhi_fen_si_cb->setChecked(checked);
	on_kai_bo_hou_tong_zhi_fen_si_cb__state_changed(
	    form_.kai_bo_hou_tong_zhi_fen_si_cb->checkState());
}

void StartLiveDlg::on_kai_qi_tuan_bo_cb__state_changed(int state)
{
	// State 0 is unchecked. A refused tick arrives with 2, MakeUncheckable then re-enters this
	// slot with 0, which returns here, and the prompt appears once.
	if (state == 0 || RoomPermissionFlags::Instance()->linkMode33Enable)
		return;
	MakeUncheckable(form_.kai_qi_tuan_bo_cb);
	RefuseMode();
}

void StartLiveDlg::on_kai_bo_hou_tong_zhi_fen_si_cb__state_changed(int state)
{
	// An unchecked box needs no permission. This also ends the nested call that setChecked(false)
	// below triggers.
	if (!form_.kai_bo_hou_tong_zhi_fen_si_cb->isChecked())
		return;
	chatRoomManager &store = chatRoomManager::get_instance();
	const bool video = mode_ != 0;
	const bool allowed = video ? store.GetFollowerShareAllow() : store.GetFollowerShareAudioAllow();
	if (allowed) {
		// Removes the limit text and unlocks a box that the other mode's refusal had disabled.
		form_.fanstip_lb->clear();
		form_.kai_bo_hou_tong_zhi_fen_si_cb->setEnabled(true);
		return;
	}
	const std::string limit =
	    video ? store.GetFollowerShareLimitText() : store.GetFollowerShareAudioLimitText();
	form_.fanstip_lb->setText(QString::fromStdString(limit));
	form_.kai_bo_hou_tong_zhi_fen_si_cb->setChecked(false);
	form_.kai_bo_hou_tong_zhi_fen_si_cb->setEnabled(false);
}

void StartLiveDlg::RefuseMode()
{
	// Exec's 0 leads on to the application form; any other result leaves the dialog open so that
	// another mode can be picked.
	TAVIMessageBox box(this, true);
	box.AddButton(QString::fromUtf8("跳转"), true);
	box.AddButton(QString::fromUtf8("取消"), false);
	if (box.Exec(QString::fromUtf8("提示"),
		     QString::fromUtf8("您暂时不可使用该模式直播，请先提交申请")) != 0)
		return;
	/* Only the service's own https pages are opened; the refusal stands either way. */
	const QUrl form = LiveApplyFormUrl();
	if (IsServiceOriginUrl(form, LiveWebOrigin()))
		QDesktopServices::openUrl(form);
	else
		blog(LOG_WARNING, "[StartLiveDlg] the application form is not a page of the "
				  "service; not opened");
	reject();
}

void StartLiveDlg::on_start_live_btn__clicked()
{
	if (form_.title_le->text().isEmpty()) {
		TAVIMessageBox box(this, true);
		box.AddButton(QString::fromUtf8("确定"), true);
		box.Exec(QString::fromUtf8("提示"), QString::fromUtf8("请填写开播标题"));
		return;
	}
	// Saved before accept() ends the dialog, so the choices are in place when the caller reads
	// them back.
	SaveLiveSettings();
	accept();
}

void StartLiveDlg::SaveLiveSettings()
{
	StartLiveChoices choices;
	choices.title = form_.title_le->text().toStdString();
	choices.channel = form_.channel_cb->currentText().toStdString();
	// None remains when no mode button is checked, as after a refused mode whose prompt was
	// cancelled.
	StartLiveMode mode = StartLiveMode::None;
	if (form_.video_normal_rb->isChecked())
		mode = StartLiveMode::VideoNormal;
	else if (form_.video_mutil_rb->isChecked())
		mode = StartLiveMode::VideoMulti;
	else if (form_.radio_normal_rb->isChecked())
		mode = StartLiveMode::RadioNormal;
	else if (form_.radio_mutil_rb->isChecked())
		mode = StartLiveMode::RadioMulti;
	choices.enable_link = form_.kai_qi_lian_xian_cb->isChecked();
	// The link mode depends on both the mode and the co-hosting box, so enable_link has to be read
	// first.
	choices.link_mode = LinkModeForChoice(mode, choices.enable_link);
	choices.group_node = form_.kai_qi_tuan_bo_cb->isChecked();
	SaveStartLiveChoices(LiveGlobalConfig(), choices);
	// The notify-fans choice goes out with this call and is not among the choices saved above.
	CUserVoiceCall::GetInstance()->UpdateStartShowInfo(
	    choices.title, form_.kai_bo_hou_tong_zhi_fen_si_cb->isChecked(), choices.channel);
}
