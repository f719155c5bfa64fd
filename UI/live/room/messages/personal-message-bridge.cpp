/* The two bridges, forwarding to their windows. */
#include "personal-message-bridge.h"

#include "personal-message-dlg.h"
#include "personal-message-user-info-dlg.h"

// Hands calls from the two pages' web channels to the windows behind them; each bridge is a
// QObject child of its window, which therefore deletes it, and window_ is a plain pointer back.
PersonalMessageBridge::PersonalMessageBridge(PersonalMessageDlg *window)
	: QObject(window), window_(window)
{
}

QString PersonalMessageBridge::GetToken() const
{
	return window_->GetToken();
}

QString PersonalMessageBridge::GetTaviId() const
{
	return window_->GetTaviId();
}

QString PersonalMessageBridge::GetRoomId() const
{
	return window_->GetRoomId();
}

void PersonalMessageBridge::UpdateMsgCount(int count)
{
	// The window emits signal_unread_msg_count with this number.
	window_->UpdateMsgCount(count);
}

void PersonalMessageBridge::OpenProfile(QString url)
{
	window_->OpenProfile(url);
}

PersonalMessageUserInfoBridge::PersonalMessageUserInfoBridge(PersonalMessageUserInfoDlg *window)
	: QObject(window), window_(window)
{
}

void PersonalMessageUserInfoBridge::OpenChat(QString taviid, QString gid)
{
	window_->OpenChat(taviid, gid);
}

QString PersonalMessageUserInfoBridge::GetToken() const
{
	return window_->GetToken();
}

void PersonalMessageUserInfoBridge::OpenProfile(QString url)
{
	window_->OpenProfile(url);
}
