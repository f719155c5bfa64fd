/* The room panels installed into the main window's seam. */
#include "room-panels.h"

#include "chat-tools.h"
#include "chat-wgt.h"
#include "gift-catalogue.h"
#include "gift-tools.h"
#include "gift-tray-manager.h"
#include "main-window-left-tools-bar.h"
#include "user-card-dlg.h"
#include "user-operation-requests.h"
#include "users-infos-wgt.h"

namespace
{

Chat::ChatWgt *AsChat(QWidget *chat)
{
	return qobject_cast<Chat::ChatWgt *>(chat);
}

UsersInfosWgt *AsUsers(QWidget *panel)
{
	return qobject_cast<UsersInfosWgt *>(panel);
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

QWidget *RoomPanels::CreateUsersInfosWgt(QWidget *parent)
{
	return new UsersInfosWgt(parent);
}

void RoomPanels::UsersAddGift(QWidget *panel, const UsersInfosWgtChild::GiftData &gift)
{
	if (UsersInfosWgt *wgt = AsUsers(panel))
		wgt->AddGift(gift);
}

void RoomPanels::UsersScrollGiftsToBottom(QWidget *panel)
{
	if (UsersInfosWgt *wgt = AsUsers(panel))
		wgt->ScrollGiftsToBottom();
}

void RoomPanels::UsersClearOnlines(QWidget *panel)
{
	if (UsersInfosWgt *wgt = AsUsers(panel))
		wgt->ClearOnlines();
}

void RoomPanels::UsersClearContribution(QWidget *panel)
{
	if (UsersInfosWgt *wgt = AsUsers(panel))
		wgt->ClearContribution();
}

void RoomPanels::UsersClearGifts(QWidget *panel)
{
	if (UsersInfosWgt *wgt = AsUsers(panel))
		wgt->ClearGifts();
}

void RoomPanels::UserCardInit(QWidget *parent, QObject *receiver, const char *atSlot)
{
	UserCardDlgIns &cards = UserCardDlgIns::get_instance();
	cards.Init(parent);
	if (receiver && atSlot)
		QObject::connect(&cards, SIGNAL(signal_at_ta(QString)), receiver, atSlot,
				 Qt::UniqueConnection);
}

void RoomPanels::ShowUserCard(const PK_CardV2 &card)
{
	UserCardDlgIns::get_instance().ShowCard(card);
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

QObject *RoomPanels::CreateGiftTrayManager(QWidget *parent)
{
	return new GiftTrayManager(parent);
}

void RoomPanels::OnNewGiftTray(QObject *manager, std::shared_ptr<GiftTray> tray)
{
	if (auto *banners = qobject_cast<GiftTrayManager *>(manager))
		banners->onNewGiftTray(std::move(tray));
}

QWidget *RoomPanels::GiftBannerWindow(QObject *manager)
{
	return qobject_cast<GiftTrayManager *>(manager);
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
