/* The room panels installed into the main window's seam. */
#include "room-panels.h"

#include "chat-tools.h"
#include "chat-wgt.h"
#include "gift-catalogue.h"
#include "gift-tools.h"
#include "main-window-left-tools-bar.h"
#include "user-operation-requests.h"

namespace
{

Chat::ChatWgt *AsChat(QWidget *chat)
{
	return qobject_cast<Chat::ChatWgt *>(chat);
}

} // namespace

void RoomPanels::BuildMessageHtml(int target, Chat::IMMessage &message, int width, int fontSize)
{
	Chat::ChatTools::get_instance().BuildMessageHtml(target, message, width, fontSize);
}

QWidget *RoomPanels::CreateChatWgt(QWidget *parent)
{
	return new Chat::ChatWgt(parent);
}

void RoomPanels::ChatSetAtTA(QWidget *chat, const QString &nick)
{
	if (Chat::ChatWgt *wgt = AsChat(chat))
		wgt->SetAtTA(nick);
}

void RoomPanels::ChatAppendMessage(QWidget *chat, const Chat::IMMessage &message)
{
	if (Chat::ChatWgt *wgt = AsChat(chat))
		wgt->AppendMessage(message);
}

void RoomPanels::ChatClearMessages(QWidget *chat)
{
	if (Chat::ChatWgt *wgt = AsChat(chat))
		wgt->ClearMessages();
}

void RoomPanels::ChatCleanInputText(QWidget *chat)
{
	if (Chat::ChatWgt *wgt = AsChat(chat))
		wgt->CleanInputText();
}

void RoomPanels::ChatScrollToBottom(QWidget *chat)
{
	if (Chat::ChatWgt *wgt = AsChat(chat))
		wgt->ScrollToBottom();
}

void RoomPanels::BuildGiftHtml(UsersInfosWgtChild::GiftData &gift, int fontSize)
{
	UsersInfosWgtChild::GiftTools::get_instance().BuildGiftHtml(gift, fontSize);
}

void RoomPanels::LoadGiftList()
{
	GlobalGiftData::GiftData::get_instance().LoadGiftList();
}

RoomPanelsSeam::GiftInfo RoomPanels::FindGift(const std::string &productId)
{
	const GlobalGiftData::GiftInfo entry =
	    GlobalGiftData::GiftData::get_instance().FindGift(productId);
	GiftInfo info;
	info.name = entry.name;
	info.image = entry.image;
	info.price = entry.price;
	return info;
}

QWidget *RoomPanels::CreateLeftToolsBar(QWidget *parent)
{
	return new MainWindowLeftToolsBar(parent);
}

void RoomPanels::LeftToolsBarHeadClicked(QWidget *bar)
{
	if (auto *tools = qobject_cast<MainWindowLeftToolsBar *>(bar))
		tools->on_user_head_clicked();
}

int RoomPanels::SendRoomMsg(const std::string &sessionId, const std::string &roomId,
			    const std::string &text, std::string &error)
{
	return ::SendRoomMsg(sessionId, roomId, text, error);
}

void InstallRoomPanels()
{
	static RoomPanels panels;
	RoomPanelsSeamSlot::Install(&panels);
}
