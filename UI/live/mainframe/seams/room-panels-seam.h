/* RoomPanelsSeam: what the main window, the push and the battle windows use of the room
 * panels: the chat, the floating chat, the audience panel, the gift
 * catalogue and banners, the left tool bar, the user card and the room chat request.
 * Widgets are created through the seam and handed back to it by pointer; the null
 * implementation (the default bodies) creates none, so every such pointer stays null and
 * the widget operations are never reached through a real widget.  Interface thread
 * unless an operation says otherwise. */
#pragma once

#include "gift-data.h"
#include "seam-slot.h"

#include <QString>

#include <memory>
#include <string>

class QObject;
class QWidget;
struct GiftTray;
typedef struct zub_data_array zub_data_array_t;
namespace Chat
{
struct IMMessage;
}
/* The battle API's card record (UI/live/pk/api/pk-api-records.h). */
struct PK_CardV2;

class RoomPanelsSeam
{
      public:
	virtual ~RoomPanelsSeam() = default;

	/* A catalogue entry; empty texts and price -1 for an unknown product. */
	struct GiftInfo {
		std::string name;
		std::string image;
		int price = -1;
	};

	/* Chat::ChatTools::BuildMessageHtml: the message's rich text and item size for a
	 * list of that width (the rich text stays empty when it cannot be shown); target is
	 * 1 for the docked chat, 2 for the floating chat.  The chat pump's thread. */
	virtual void BuildMessageHtml(int target, Chat::IMMessage &message, int width,
				      int fontSize);

	/* Chat::ChatWgt and its operations. */
	virtual QWidget *CreateChatWgt(QWidget *parent);
	virtual void ChatSetAtTA(QWidget *chat, const QString &nick);
	virtual void ChatAppendMessage(QWidget *chat, const Chat::IMMessage &message);
	virtual void ChatClearMessages(QWidget *chat);
	virtual void ChatCleanInputText(QWidget *chat);
	virtual void ChatScrollToBottom(QWidget *chat);

	/* SuspensionInteractiveDlg (the floating chat) and its operations. */
	virtual QWidget *CreateSuspensionInteractiveDlg(QWidget *parent);
	virtual void FloatAppendMessage(QWidget *dlg, const Chat::IMMessage &message);
	virtual void FloatAddGift(QWidget *dlg, const UsersInfosWgtChild::GiftData &gift);
	virtual void FloatScrollToBottom(QWidget *dlg);
	/* The chat view's width (at least 300) and font size (15 at construction). */
	virtual int FloatChatViewWidth(QWidget *dlg);
	virtual int FloatFontSize(QWidget *dlg);
	virtual void FloatSetStarNum(QWidget *dlg, const QString &text);
	/* The online count from the settings array's entries; the caller keeps the array. */
	virtual void FloatSetOnlineNum(QWidget *dlg, zub_data_array_t *array);
	/* An at sign, the nick and a blank into the floating chat's input. */
	virtual void FloatSetAtTA(QWidget *dlg, const QString &nick);
	virtual void FloatClearMessages(QWidget *dlg);
	virtual void FloatCleanInputText(QWidget *dlg);
	virtual void FloatClearOnlines(QWidget *dlg);
	virtual void FloatClearContribution(QWidget *dlg);
	virtual void FloatClearGifts(QWidget *dlg);

	/* UsersInfosWgt (the audience panel) and its operations. */
	virtual QWidget *CreateUsersInfosWgt(QWidget *parent);
	virtual void UsersAddGift(QWidget *panel, const UsersInfosWgtChild::GiftData &gift);
	virtual void UsersScrollGiftsToBottom(QWidget *panel);
	virtual void UsersClearOnlines(QWidget *panel);
	virtual void UsersClearContribution(QWidget *panel);
	virtual void UsersClearGifts(QWidget *panel);

	/* UsersInfosWgtChild::GiftTools::BuildGiftHtml: the record's line and picture. */
	virtual void BuildGiftHtml(UsersInfosWgtChild::GiftData &gift, int fontSize);
	/* GlobalGiftData::GiftData: the catalogue's load ("/zub/pay/lists"; any thread) and
	 * lookup (the gift-name pair). */
	virtual void LoadGiftList();
	virtual GiftInfo FindGift(const std::string &productId);

	/* GiftTrayManager: the banner manager; OnNewGiftTray is safe from any thread. */
	virtual QObject *CreateGiftTrayManager(QWidget *parent);
	virtual void OnNewGiftTray(QObject *manager, std::shared_ptr<GiftTray> tray);
	/* The manager's banner window, placed by the main window beside the canvas; null
	 * when there is none. */
	virtual QWidget *GiftBannerWindow(QObject *manager);

	/* MainWindowLeftToolsBar and its head button's action. */
	virtual QWidget *CreateLeftToolsBar(QWidget *parent);
	virtual void LeftToolsBarHeadClicked(QWidget *bar);

	/* UserCardDlgIns: Init with its parent (its signal_at_ta reaches the receiver's
	 * slot named atSlot) and ShowCard. */
	virtual void UserCardInit(QWidget *parent, QObject *receiver, const char *atSlot);
	virtual void ShowUserCard(const PK_CardV2 &card);

	/* SendRoomMsg ("/zub/user/sendMsg"): 0 on success, non-zero with error otherwise.
	 * Any thread. */
	virtual int SendRoomMsg(const std::string &sessionId, const std::string &roomId,
				const std::string &text, std::string &error);
};

using RoomPanelsSeamSlot = SeamSlot<RoomPanelsSeam>;
