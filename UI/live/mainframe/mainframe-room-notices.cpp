/* The room's notices to the host in the main window: the kick (which stops a running
 * show), warning pages, suspend tips, the thumbs count, the profile version with its
 * duplicate-live check, and the audience-interaction settings kept in the profile.  Pages
 * load only from the service's own https web origin; the service's texts stay plain. */
#include "mainframe.h"
#include "seams/live-tools-seam.h"
#include "seams/room-panels-seam.h"

#include "chat-room-manager.h"
#include "service-web-url.h"
#include "tavi-message-box.h"
#include "user-voice-call.h"
#include "window-kit-hooks.h"

#include <util/base.h>
#include <util/config-file.h>

#include <QLabel>

namespace
{

// Answers the room's notices on the main window. A notice is first checked for its addressee, its
// texts or the origin of its page; one that fails is dropped, except that a kick without a usable
// page falls back to its text. The boxes are modal, so their slots wait until the host closes
// them. The version check queries the phone status on the work pool and comes back through a
// queued call, and the audience settings are copied into the profile after their dialog.
const int kHostRole = 4;

/* A modal box over parent with the one default button "确定". */
struct NoticeBox {
	explicit NoticeBox(QWidget *parent) : box(parent, true)
	{
		box.AddButton(QString::fromUtf8("确定"), true);
	}
	/* The service's title and text as they are, never as markup. */
	void ShowPlain(const QString &title, const QString &text)
	{
		// The format has to be set before Exec, which returns only when the box is closed. A label
		// not found under its object name is skipped.
		for (const char *name : {"title_lb", "content_lb"})
			if (QLabel *label = box.findChild<QLabel *>(name))
				label->setTextFormat(Qt::PlainText);
		box.Exec(title, text);
	}
	TAVIMessageBox box;
};

bool IsServicePage(const std::string &address)
{
	return !address.empty() &&
	       IsServiceWebUrl(QUrl(QString::fromStdString(address)), LiveWebOrigin());
}

} // namespace

void CMainFrame::on_kick(Ws_Kick ws_kick)
{
	chatRoomManager &session = chatRoomManager::get_instance();
	// Role, id and room must all match this session, so a kick meant for someone else does not
	// stop the show.
	if (ws_kick.role != kHostRole || ws_kick.taviid != session.GetTaviid() ||
	    ws_kick.roomid != session.GetRoomId())
		return;
	// Done before the box opens, since the show would otherwise run on until the host closes it.
	if (m_bStreaming)
		StopLive();

	NoticeBox notice(this);
	if (IsServicePage(ws_kick.kickUrl)) {
		// The height follows from the width of 300: a ratio of 1.5 gives 450.
		notice.box.Exec(QString(), QUrl(QString::fromStdString(ws_kick.kickUrl)), 300,
				(int)(ws_kick.ratio * 300), 0.4f);
		return;
	}
	if (!ws_kick.kickUrl.empty())
		blog(LOG_WARNING, "on_kick: the kick page is not on the service's origin");
	if (!ws_kick.kickText.empty())
		notice.ShowPlain(QString::fromStdString(ws_kick.title),
				 QString::fromStdString(ws_kick.kickText));
}

void CMainFrame::on_warning_notice(WarningWindow warningWindow)
{
	const std::string &address = warningWindow.action.url;
	if (address.empty())
		return;
	if (!IsServicePage(address)) {
		blog(LOG_WARNING, "on_warning_notice: the page is not on the service's origin");
		return;
	}
	NoticeBox notice(this);
	notice.box.Exec(QString::fromStdString(warningWindow.action.t),
			QUrl(QString::fromStdString(address)), 300, 350, 0.35f);
}

void CMainFrame::on_suspendTips(SuspendTips suspendTips)
{
	if (suspendTips.items.empty())
		return;
	// Only the first tip is shown, and it needs both a title and a description.
	const SuspendTipItem &first = suspendTips.items.front();
	if (first.title.empty() || first.desc.empty())
		return;
	NoticeBox notice(this);
	notice.ShowPlain(QString::fromStdString(first.title), QString::fromStdString(first.desc));
}

void CMainFrame::on_thumbs_update(QString thumbs)
{
	if (m_floatChat)
		RoomPanelsSeamSlot::Get().FloatSetStarNum(m_floatChat, thumbs);
}

void CMainFrame::on_onlines_update(int, QVariant array)
{
	// A variant of the right type can still hold a null array, hence the second test.
	if (m_floatChat && array.canConvert<zub_data_array_t *>())
		if (zub_data_array_t *onlines = array.value<zub_data_array_t *>())
			RoomPanelsSeamSlot::Get().FloatSetOnlineNum(m_floatChat, onlines);
}

void CMainFrame::on_version_update(int nVersion)
{
	// The first version received only sets the baseline: 7 is stored without a check, a repeated 7
	// is ignored, and 8 starts one.
	if (m_profileVersion <= 0) {
		m_profileVersion = nVersion;
		return;
	}
	if (nVersion <= m_profileVersion)
		return;
	// Stored before the task is queued, so the same version arriving during the check does not
	// start a second one.
	m_profileVersion = nVersion;
	m_pWorkThreadPtr->enqueue([this]() {
		int status = -1;
		// A failed query, or a status other than 1, does nothing. The slot is looked up by this
		// string at run time, so it must be spelled exactly as declared.
		if (CUserVoiceCall::GetInstance()->GetPhoneInfo(status) >= 0 && status == 1)
			QMetaObject::invokeMethod(this, "on_waring_stop_streaming",
						  Qt::QueuedConnection);
	});
}

void CMainFrame::on_interactive_administrator_clicked()
{
	LiveToolsSeamSlot::Get().ExecInteractiveAdministrator(m_roomPromptSettings, this);
	if (!m_roomPromptSettings)
		return;
	config_t *profile = ProfileConfig();
	// A group missing from the settings leaves its values in the profile as they were.
	if (zub_data_t *audience = zub_data_get_obj(m_roomPromptSettings, "audience")) {
		for (const char *key : {"welcomeClicked", "levelClicked", "followClicked"})
			config_set_bool(profile, "audience", key, zub_data_get_bool(audience, key));
		zub_data_release(audience);
	}
	if (zub_data_t *gift = zub_data_get_obj(m_roomPromptSettings, "gift")) {
		// The gift keys share the "audience" section with the other switches.
		config_set_bool(profile, "audience", "giftClicked",
				zub_data_get_bool(gift, "giftClicked"));
		config_set_int(profile, "audience", "giftValue", zub_data_get_int(gift, "giftValue"));
		zub_data_release(gift);
	}
	if (zub_data_t *guide = zub_data_get_obj(m_roomPromptSettings, "guide")) {
		const bool on = zub_data_get_bool(guide, "guideClicked");
		config_set_bool(profile, "audience", "guideClicked", on);
		blog(400, "-------------%d\n", (int)on);
		for (const char *key : {"GuideText1", "GuideText2"})
			if (zub_data_has_user_value(guide, key))
				config_set_string(profile, "audience", key,
						  zub_data_get_string(guide, key));
		zub_data_release(guide);
	}
}
