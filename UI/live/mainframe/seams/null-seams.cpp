/* The null implementations of the five seams: the default bodies of their operations.
 * Each creates no widget, sends nothing, answers the empty value and logs once per
 * operation which area it waits for. */
#include "beauty-seam.h"
#include "live-tools-seam.h"
#include "room-panels-seam.h"
#include "seam-log.h"
#include "source-dialogs-seam.h"
#include "vote-companion-seam.h"

namespace
{
// Supplies the default bodies of the seam classes, so a caller that goes through a SeamSlot with
// nothing installed gets a neutral answer. Each area has a small helper that passes the operation
// text and the area's name to LogSeamWait, which writes one line per distinct text. Bodies with a
// result then return null, false, 0, -1 or a fixed default; reference arguments stay as they came,
// except that the request operations fill error. An installed class that overrides only some
// operations inherits the rest from here, log line included.
void WaitRoomPanels(const char *op)
{
	LogSeamWait(op, "room panels");
}
// op is the key for once-only logging, so it must be a non-null string and differ from the texts
// of other operations; two operations sharing a text share one log line.
void WaitBeauty(const char *op)
{
	LogSeamWait(op, "beauty settings");
}
void WaitSourceDialogs(const char *op)
{
	LogSeamWait(op, "source editing dialogs");
}
void WaitLiveTools(const char *op)
{
	LogSeamWait(op, "live tools and games");
}
void WaitVoteCompanion(const char *op)
{
	LogSeamWait(op, "vote companion");
}
// Non-zero, because the request operations report success as 0; callers that test for non-zero
// then take their error path and find kNotSentText in error.
constexpr int kNotSent = -1;
const char *const kNotSentText = "not sent: the area is not installed";
} // namespace

/* Beauty settings */

void BeautySeam::LoadEngine()
{
	WaitBeauty("BeautySetting::LoadEngine");
}
void BeautySeam::SaveConfig()
{
	WaitBeauty("BeautySetting::SaveConfig");
}
QWidget *BeautySeam::CreateBeautySetWgt(QWidget *)
{
	WaitBeauty("BeautySetWgt");
	return nullptr;
}
void BeautySeam::SetCurrentScene(zub_scene_t *)
{
	WaitBeauty("BeautySetting::SetCurrentScene");
}
// Unlike the other bodies here it logs nothing: with no engine loaded there is nothing to release,
// so the call is complete as it stands.
void BeautySeam::Release() {}

/* Vote companion */

bool VoteCompanionSeam::StartCompanion(int, int, int, int, int)
{
	WaitVoteCompanion("taviPlugIn start");
	return false;
}
bool VoteCompanionSeam::StartCompanionWithoutSettings()
{
	WaitVoteCompanion("taviPlugIn start without settings");
	return false;
}
void VoteCompanionSeam::SendCommand(const std::string &command)
{
	// The command is part of the key, so each distinct command gets its own line: "plug_stop" sent
	// twice logs "taviPlugIn command plug_stop" once. The temporary string lives until the call
	// returns, which is long enough because LogSeamWait stores its own copy.
	WaitVoteCompanion(("taviPlugIn command " + command).c_str());
}

/* Source editing dialogs */

bool SourceDialogsSeam::ChooseSourceType(QWidget *, int &)
{
	WaitSourceDialogs("ChoseSourceDlg");
	return false;
}
// Null reads as a cancelled dialog, and there is no settings reference for the caller to release.
zub_data_t *SourceDialogsSeam::CameraSourceSettings(int, zub_source_t *, QWidget *)
{
	WaitSourceDialogs("SourceCameraSettingDlg");
	return nullptr;
}
zub_data_t *SourceDialogsSeam::EditSourceData(const char *dialog, zub_data_t *, QWidget *)
{
	// Logs under the caller's dialog class name, so "CWndSourceText" and "CWndSourceGame" give one
	// line each. dialog must not be null, since the log builds a std::string from it.
	WaitSourceDialogs(dialog);
	return nullptr;
}
QWidget *SourceDialogsSeam::CreateCameraEditDialog(zub_source_t *)
{
	// Same text as in CameraSourceSettings, so the two share one log line: whichever is called
	// first writes it and the other stays silent.
	WaitSourceDialogs("SourceCameraSettingDlg");
	return nullptr;
}
// Like the other source creators below, it leaves the record unread and returns null, which means
// no source was made and no reference has passed to the caller.
zub_source_t *SourceDialogsSeam::CreateCameraSource(CameraSourceParam &)
{
	WaitSourceDialogs("CameraSourceParam::CreateSource");
	return nullptr;
}
zub_source_t *SourceDialogsSeam::CreateTextSource(TextSourceParam &)
{
	WaitSourceDialogs("TextSourceParam::CreateSource");
	return nullptr;
}
zub_source_t *SourceDialogsSeam::CreateImageSource(ImageSourceParam &)
{
	WaitSourceDialogs("ImageSourceParam::CreateSource");
	return nullptr;
}
zub_source_t *SourceDialogsSeam::CreateSlideshowSource(SlideshowParam &)
{
	WaitSourceDialogs("SlideshowParam::CreateSource");
	return nullptr;
}
zub_source_t *SourceDialogsSeam::CreateMediaSource(MediaSourceParam &)
{
	WaitSourceDialogs("MediaSourceParam::CreateSource");
	return nullptr;
}
zub_source_t *SourceDialogsSeam::CreateWindowCaptureSource(WindowCaptureParam &)
{
	WaitSourceDialogs("WindowCaptureParam::CreateSource");
	return nullptr;
}
zub_source_t *SourceDialogsSeam::CreateMonitorCaptureSource(MonitorCaptureParam &)
{
	WaitSourceDialogs("MonitorCaptureParam::CreateSource");
	return nullptr;
}
// False promises that param is exactly as the caller passed it, so values set beforehand survive.
// The other Read operations keep the same rule.
bool SourceDialogsSeam::ReadMediaSourceParam(zub_source_t *, MediaSourceParam &)
{
	WaitSourceDialogs("ReadMediaSourceParam");
	return false;
}
// False means the source was not written to; the caller's record has not been applied. The other
// Update operations answer in the same way.
bool SourceDialogsSeam::UpdateMediaSource(zub_source_t *, const MediaSourceParam &)
{
	WaitSourceDialogs("UpdateMediaSource");
	return false;
}
bool SourceDialogsSeam::ReadTextSourceParam(zub_source_t *, TextSourceParam &)
{
	WaitSourceDialogs("ReadTextSourceParam");
	return false;
}
bool SourceDialogsSeam::UpdateTextSource(zub_source_t *, const TextSourceParam &)
{
	WaitSourceDialogs("UpdateTextSource");
	return false;
}
bool SourceDialogsSeam::ReadSlideshowParam(zub_source_t *, SlideshowParam &)
{
	WaitSourceDialogs("ReadSlideshowParam");
	return false;
}
bool SourceDialogsSeam::UpdateSlideshowSource(zub_source_t *, const SlideshowParam &)
{
	WaitSourceDialogs("UpdateSlideshowSource");
	return false;
}
bool SourceDialogsSeam::ReadGameCaptureParam(zub_source_t *, GameCaptureParam &)
{
	WaitSourceDialogs("ReadGameCaptureParam");
	return false;
}
bool SourceDialogsSeam::UpdateGameCaptureSource(zub_source_t *, const GameCaptureParam &)
{
	WaitSourceDialogs("UpdateGameCaptureSource");
	return false;
}
// Answers that the device is not in use, whatever its id; the id does not appear in the log line.
bool SourceDialogsSeam::GetUsedCameraDevices(const char *)
{
	WaitSourceDialogs("GetUsedCameraDevices");
	return false;
}
void SourceDialogsSeam::OpenCameraConfigDialog(zub_source_t *)
{
	WaitSourceDialogs("OpenCameraConfigDialog");
}
// rect keeps the caller's value and holds a picked region only when the result is true.
bool SourceDialogsSeam::PickScreenRegion(QRect &)
{
	WaitSourceDialogs("SnapScreenshot");
	return false;
}

/* Room panels */

void RoomPanelsSeam::BuildMessageHtml(int, Chat::IMMessage &, int, int)
{
	WaitRoomPanels("Chat::ChatTools::BuildMessageHtml");
}
QWidget *RoomPanelsSeam::CreateChatWgt(QWidget *)
{
	WaitRoomPanels("Chat::ChatWgt");
	return nullptr;
}
void RoomPanelsSeam::ChatSetAtTA(QWidget *, const QString &)
{
	WaitRoomPanels("Chat::ChatWgt::SetAtTA");
}
void RoomPanelsSeam::ChatAppendMessage(QWidget *, const Chat::IMMessage &)
{
	WaitRoomPanels("Chat::ChatWgt::AppendMessage");
}
void RoomPanelsSeam::ChatClearMessages(QWidget *)
{
	WaitRoomPanels("Chat::ChatWgt::ClearMessages");
}
void RoomPanelsSeam::ChatCleanInputText(QWidget *)
{
	WaitRoomPanels("Chat::ChatWgt::CleanInputText");
}
void RoomPanelsSeam::ChatScrollToBottom(QWidget *)
{
	WaitRoomPanels("Chat::ChatWgt::ScrollToBottom");
}
QWidget *RoomPanelsSeam::CreateSuspensionInteractiveDlg(QWidget *)
{
	WaitRoomPanels("SuspensionInteractiveDlg");
	return nullptr;
}
void RoomPanelsSeam::FloatAppendMessage(QWidget *, const Chat::IMMessage &)
{
	WaitRoomPanels("SuspensionInteractiveDlg::AppendMessage");
}
void RoomPanelsSeam::FloatAddGift(QWidget *, const UsersInfosWgtChild::GiftData &)
{
	WaitRoomPanels("SuspensionInteractiveDlg::AddGift");
}
void RoomPanelsSeam::FloatScrollToBottom(QWidget *)
{
	WaitRoomPanels("SuspensionInteractiveDlg::ScrollToBottom");
}
int RoomPanelsSeam::FloatChatViewWidth(QWidget *)
{
	WaitRoomPanels("SuspensionInteractiveDlg::ChatViewWidth");
	// The smallest width the interface allows, so a caller that lays out messages for this view
	// gets a value in range even though there is no dialog; 0 would break that rule.
	return 300;
}
int RoomPanelsSeam::FloatFontSize(QWidget *)
{
	WaitRoomPanels("SuspensionInteractiveDlg font size");
	// The font size the floating chat has at construction, so text is measured as for a dialog
	// whose size was never changed.
	return 15;
}
void RoomPanelsSeam::FloatSetStarNum(QWidget *, const QString &)
{
	WaitRoomPanels("SuspensionInteractiveDlg::SetStarNum");
}
void RoomPanelsSeam::FloatSetOnlineNum(QWidget *, zub_data_array_t *)
{
	WaitRoomPanels("SuspensionInteractiveDlg::SetOnlineNum");
}
void RoomPanelsSeam::FloatSetAtTA(QWidget *, const QString &)
{
	WaitRoomPanels("SuspensionInteractiveDlg::SetAtTA");
}
void RoomPanelsSeam::FloatClearMessages(QWidget *)
{
	WaitRoomPanels("SuspensionInteractiveDlg::ClearMessages");
}
void RoomPanelsSeam::FloatCleanInputText(QWidget *)
{
	WaitRoomPanels("SuspensionInteractiveDlg::CleanInputText");
}
void RoomPanelsSeam::FloatClearOnlines(QWidget *)
{
	WaitRoomPanels("SuspensionInteractiveDlg::ClearOnlines");
}
void RoomPanelsSeam::FloatClearContribution(QWidget *)
{
	WaitRoomPanels("SuspensionInteractiveDlg::ClearContribution");
}
void RoomPanelsSeam::FloatClearGifts(QWidget *)
{
	WaitRoomPanels("SuspensionInteractiveDlg::ClearGifts");
}
QWidget *RoomPanelsSeam::CreateUsersInfosWgt(QWidget *)
{
	WaitRoomPanels("UsersInfosWgt");
	return nullptr;
}
void RoomPanelsSeam::UsersAddGift(QWidget *, const UsersInfosWgtChild::GiftData &)
{
	WaitRoomPanels("UsersInfosWgt::AddGift");
}
void RoomPanelsSeam::UsersScrollGiftsToBottom(QWidget *)
{
	WaitRoomPanels("UsersInfosWgt::ScrollGiftsToBottom");
}
void RoomPanelsSeam::UsersClearOnlines(QWidget *)
{
	WaitRoomPanels("UsersInfosWgt::ClearOnlines");
}
void RoomPanelsSeam::UsersClearContribution(QWidget *)
{
	WaitRoomPanels("UsersInfosWgt::ClearContribution");
}
void RoomPanelsSeam::UsersClearGifts(QWidget *)
{
	WaitRoomPanels("UsersInfosWgt::ClearGifts");
}
void RoomPanelsSeam::BuildGiftHtml(UsersInfosWgtChild::GiftData &, int)
{
	WaitRoomPanels("UsersInfosWgtChild::GiftTools::BuildGiftHtml");
}
void RoomPanelsSeam::LoadGiftList()
{
	WaitRoomPanels("GlobalGiftData::GiftData::LoadGiftList");
}
RoomPanelsSeam::GiftInfo RoomPanelsSeam::FindGift(const std::string &)
{
	WaitRoomPanels("GlobalGiftData::GiftData::FindGift");
	// A default GiftInfo has empty name and image and price -1, the same answer as for an unknown
	// product, so callers need no separate case. A price of 0 would look like a real entry.
	return GiftInfo();
}
QObject *RoomPanelsSeam::CreateGiftTrayManager(QWidget *)
{
	WaitRoomPanels("GiftTrayManager");
	return nullptr;
}
// The tray is taken by value and not stored, so this reference is dropped when the call ends; the
// tray is destroyed then if no one else holds it. Touches no widget, so it can be called from any
// thread.
void RoomPanelsSeam::OnNewGiftTray(QObject *, std::shared_ptr<GiftTray>)
{
	WaitRoomPanels("GiftTrayManager::onNewGiftTray");
}
QWidget *RoomPanelsSeam::GiftBannerWindow(QObject *)
{
	WaitRoomPanels("GiftTrayManager banner window");
	return nullptr;
}
QWidget *RoomPanelsSeam::CreateLeftToolsBar(QWidget *)
{
	WaitRoomPanels("MainWindowLeftToolsBar");
	return nullptr;
}
void RoomPanelsSeam::LeftToolsBarHeadClicked(QWidget *)
{
	WaitRoomPanels("MainWindowLeftToolsBar::on_user_head_clicked");
}
// Makes no connection between receiver and the slot named atSlot, so that slot is not called
// through a user card.
void RoomPanelsSeam::UserCardInit(QWidget *, QObject *, const char *)
{
	WaitRoomPanels("UserCardDlgIns::Init");
}
void RoomPanelsSeam::ShowUserCard(const PK_CardV2 &)
{
	WaitRoomPanels("UserCardDlgIns::ShowCard");
}
// The text is not sent or queued for later. error is overwritten with a fixed text, and the -1
// result marks the failure.
int RoomPanelsSeam::SendRoomMsg(const std::string &, const std::string &, const std::string &,
				std::string &error)
{
	WaitRoomPanels("SendRoomMsg");
	error = kNotSentText;
	return kNotSent;
}

/* Live tools and games */

QWidget *LiveToolsSeam::CreateLiveToolGroup(QWidget *)
{
	WaitLiveTools("CWndLiveToolGroup");
	return nullptr;
}
void LiveToolsSeam::ShowLinkItem(QWidget *, const QString &, const QString &)
{
	WaitLiveTools("CWndLiveToolGroup::ShowLinkItem");
}
void LiveToolsSeam::HideLinkItem(QWidget *, const QString &, const QString &, bool)
{
	WaitLiveTools("CWndLiveToolGroup::HideLinkItem");
}
void LiveToolsSeam::SetPkItemVisible(QWidget *, bool)
{
	WaitLiveTools("CWndLiveToolGroup::SetPkItemVisible");
}
void LiveToolsSeam::SetLinkItemText(QWidget *, const QString &)
{
	WaitLiveTools("CWndLiveToolGroup::SetLinkItemText");
}
void LiveToolsSeam::UpdateLinkState(QWidget *, bool)
{
	WaitLiveTools("CWndLiveToolGroup::UpdateLinkState");
}
void LiveToolsSeam::SetItemSelected(QWidget *, int)
{
	WaitLiveTools("CWndLiveToolGroup::SetItemSelected");
}
QWidget *LiveToolsSeam::CreateLiveButtonItem(const QString &, const QString &)
{
	WaitLiveTools("CWndLiveButtonItem");
	return nullptr;
}
void LiveToolsSeam::SetLiveButtonItem(QWidget *, const QString &, const QString &)
{
	WaitLiveTools("CWndLiveButtonItem::SetItem");
}
void LiveToolsSeam::SetLiveButtonActive(QWidget *, bool)
{
	WaitLiveTools("CWndLiveButtonItem::SetActive");
}
QWidget *LiveToolsSeam::CreateMeansManager(QWidget *)
{
	WaitLiveTools("CWndMeansManager");
	return nullptr;
}
QWidget *LiveToolsSeam::CreateLink(QWidget *)
{
	WaitLiveTools("CWndLink");
	return nullptr;
}
void LiveToolsSeam::LinkInitLayout(QWidget *, int)
{
	WaitLiveTools("CWndLink::InitLayout");
}
// 0 is also the answer for an index out of range, so callers must treat it as no window and not
// pass it on as a handle.
unsigned long long LiveToolsSeam::LinkGetCardWinId(QWidget *, int, const std::string &)
{
	WaitLiveTools("CWndLink::GetCardWinId");
	return 0;
}
void LiveToolsSeam::LinkUpdateCard(QWidget *, const std::string &)
{
	WaitLiveTools("CWndLink::updateLinkCard");
}
void LiveToolsSeam::LinkRequestWaitList(QWidget *)
{
	WaitLiveTools("CWndLink::RequestWaitList");
}
QWidget *LiveToolsSeam::CreateLinkUser(QWidget *)
{
	WaitLiveTools("CWndLinkUser");
	return nullptr;
}
void LiveToolsSeam::LinkUserUpdateTree(QWidget *)
{
	WaitLiveTools("CWndLinkUser::updateLinkTree");
}
QWidget *LiveToolsSeam::CreateLianmaiAudience(QWidget *)
{
	WaitLiveTools("lianmai::CDlgLianmaiAudience");
	return nullptr;
}
void LiveToolsSeam::LianmaiUpdateLinkList(QWidget *, const VideoLink &)
{
	WaitLiveTools("lianmai::CDlgLianmaiAudience::UpdateLinkList");
}
void LiveToolsSeam::LianmaiClearList(QWidget *)
{
	WaitLiveTools("lianmai::CDlgLianmaiAudience::ClearList");
}
void LiveToolsSeam::LianmaiSetLinkSwitch(QWidget *, bool)
{
	WaitLiveTools("lianmai::CDlgLianmaiAudience::SetLinkSwitch");
}
// settings is neither read nor changed, and false has the meaning of a dialog that was not
// accepted.
bool LiveToolsSeam::ExecInteractiveAdministrator(zub_data_t *, QWidget *)
{
	WaitLiveTools("CDlgInteractiveAdministrator");
	return false;
}
QWidget *LiveToolsSeam::CreateInteractivePlugInSetting(QWidget *)
{
	WaitLiveTools("DlgInteractivePlugInSetting");
	return nullptr;
}
// row, playlist and selectedId are not written. playlist carries a reference only when the result
// is true, so after false the caller must not release it on this call's account.
bool LiveToolsSeam::ExecTaviMovie(zub_data_array_t *, QWidget *, int &, zub_data_array_t *&,
				  std::string &)
{
	WaitLiveTools("CWndTaviMovie");
	return false;
}
QWidget *LiveToolsSeam::CreateGamesQueue(QWidget *)
{
	WaitLiveTools("CDlgGamesQueue");
	return nullptr;
}
int LiveToolsSeam::GamesQueueUpdateGroups(QWidget *, zub_data_t *)
{
	WaitLiveTools("CDlgGamesQueue::UpdateGamesGroups");
	// Negative marks failure; 0 would be a valid player count and read as an empty queue.
	return -1;
}
void LiveToolsSeam::GamesQueueSetStarted(QWidget *, bool)
{
	WaitLiveTools("CDlgGamesQueue::SetStarted");
}
bool LiveToolsSeam::ExecGamesSetting(zub_data_t *, QWidget *)
{
	WaitLiveTools("CDlgGamesSetting");
	return false;
}
QWidget *LiveToolsSeam::CreateGamesWait(QWidget *)
{
	WaitLiveTools("CDlgGamesWait");
	return nullptr;
}
void LiveToolsSeam::GamesWaitSetCount(QWidget *, int)
{
	WaitLiveTools("CDlgGamesWait::SetCount");
}
bool LiveToolsSeam::ExecGamesRefuse(std::string &, QWidget *)
{
	WaitLiveTools("CDlgGamesRemind::ExecRefuse");
	return false;
}
// choice is left as it came, so it may be read only after true.
bool LiveToolsSeam::ExecGamesTeam(const std::string &, int &, QWidget *)
{
	WaitLiveTools("CDlgGamesRemind::ExecTeam");
	return false;
}
// offered is not written on this path, so the result must be tested before offered is used. The
// other request operations likewise leave config and groups alone and fill only error.
int LiveToolsSeam::RequestJudgePower(const std::string &, const std::string &, bool &,
				     std::string &error)
{
	WaitLiveTools("games::RequestJudgePower");
	error = kNotSentText;
	return kNotSent;
}
int LiveToolsSeam::RequestGameConfig(const std::string &, const std::string &, zub_data_t *,
				     std::string &error)
{
	WaitLiveTools("games::RequestGameConfig");
	error = kNotSentText;
	return kNotSent;
}
int LiveToolsSeam::RequestUpdateGameConfig(const std::string &, const std::string &, zub_data_t *,
					   std::string &error)
{
	WaitLiveTools("games::RequestUpdateGameConfig");
	error = kNotSentText;
	return kNotSent;
}
int LiveToolsSeam::RequestUpdateCheckinStatus(const std::string &, const std::string &, bool,
					      std::string &error)
{
	WaitLiveTools("games::RequestUpdateCheckinStatus");
	error = kNotSentText;
	return kNotSent;
}
int LiveToolsSeam::RequestPlayerList(const std::string &, const std::string &, zub_data_t *,
				     std::string &error)
{
	WaitLiveTools("games::RequestPlayerList");
	error = kNotSentText;
	return kNotSent;
}
int LiveToolsSeam::RequestPlayer(const char *request, const std::string &, const std::string &,
				 const std::string &, const std::string &, std::string &error)
{
	// The request name itself is the key, so "RequestRefuseUser" and "RequestFinishUser" each log
	// once, although both come through this one method. It must not be null.
	WaitLiveTools(request);
	error = kNotSentText;
	return kNotSent;
}
