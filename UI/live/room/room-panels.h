/* The room panels' side of the main window's RoomPanelsSeam: chat, audience, gifts, the
 * left tool bar and the user card.  The floating chat's operations keep the seam's null
 * behaviour here; FloatingChatPanels, derived from this class, is what the program
 * installs and answers them. */
#pragma once

#include "room-panels-seam.h"

class RoomPanels : public RoomPanelsSeam
{
      public:
	/* Chat::ChatTools::BuildMessageHtml of the process's ChatTools. */
	void BuildMessageHtml(int target, Chat::IMMessage &message, int width,
			      int fontSize) override;
	/* Chat::ChatWgt; the operations do nothing on a widget that is not one. */
	QWidget *CreateChatWgt(QWidget *parent) override;
	void ChatSetAtTA(QWidget *chat, const QString &nick) override;
	void ChatAppendMessage(QWidget *chat, const Chat::IMMessage &message) override;
	void ChatClearMessages(QWidget *chat) override;
	void ChatCleanInputText(QWidget *chat) override;
	void ChatScrollToBottom(QWidget *chat) override;

	/* UsersInfosWgt; the operations do nothing on a widget that is not one. */
	QWidget *CreateUsersInfosWgt(QWidget *parent) override;
	void UsersAddGift(QWidget *panel, const UsersInfosWgtChild::GiftData &gift) override;
	void UsersScrollGiftsToBottom(QWidget *panel) override;
	void UsersClearOnlines(QWidget *panel) override;
	void UsersClearContribution(QWidget *panel) override;
	void UsersClearGifts(QWidget *panel) override;

	/* UserCardDlgIns::Init (its signal_at_ta to the receiver's slot) and ShowCard. */
	void UserCardInit(QWidget *parent, QObject *receiver, const char *atSlot) override;
	void ShowUserCard(const PK_CardV2 &card) override;

	/* UsersInfosWgtChild::GiftTools::BuildGiftHtml. */
	void BuildGiftHtml(UsersInfosWgtChild::GiftData &gift, int fontSize) override;
	/* GlobalGiftData::GiftData of the process: LoadGiftList and FindGift. */
	void LoadGiftList() override;
	GiftInfo FindGift(const std::string &productId) override;

	/* GiftTrayManager: the banner window with its queue and rows; OnNewGiftTray queues
	 * on a manager from any thread, and the window is the manager itself. */
	QObject *CreateGiftTrayManager(QWidget *parent) override;
	void OnNewGiftTray(QObject *manager, std::shared_ptr<GiftTray> tray) override;
	QWidget *GiftBannerWindow(QObject *manager) override;

	/* MainWindowLeftToolsBar, and its head click (the one place the sign-in starts);
	 * the click does nothing on a widget that is not one. */
	QWidget *CreateLeftToolsBar(QWidget *parent) override;
	void LeftToolsBarHeadClicked(QWidget *bar) override;

	/* SendRoomMsg ("/zub/user/sendMsg"). */
	int SendRoomMsg(const std::string &sessionId, const std::string &roomId,
			const std::string &text, std::string &error) override;
};

/* Installs the process's RoomPanels in RoomPanelsSeamSlot.  Start-up, before the main
 * window is built. */
void InstallRoomPanels();
