/* The main window's part of a sign-out (the account card invokes "on_user_logout" by name
 * after the title bar and the left tool bar took their signed-out looks): the room panels
 * lose the account's messages, lists and gifts, and the beauty panel, built for that
 * account, goes.  The message queues are left as they are. */
#include "mainframe.h"

#include "seams/room-panels-seam.h"

void CMainFrame::on_user_logout()
{
	RoomPanelsSeam &panels = RoomPanelsSeamSlot::Get();
	if (m_chatWgt) {
		panels.ChatClearMessages(m_chatWgt);
		panels.ChatCleanInputText(m_chatWgt);
	}
	if (m_floatChat) {
		panels.FloatClearMessages(m_floatChat);
		panels.FloatCleanInputText(m_floatChat);
		panels.FloatClearOnlines(m_floatChat);
		panels.FloatClearContribution(m_floatChat);
		panels.FloatClearGifts(m_floatChat);
		panels.FloatSetStarNum(m_floatChat, QStringLiteral("0"));
	}
	if (m_usersInfos) {
		panels.UsersClearOnlines(m_usersInfos);
		panels.UsersClearContribution(m_usersInfos);
		panels.UsersClearGifts(m_usersInfos);
	}
	CloseBeautyPanel();
}
