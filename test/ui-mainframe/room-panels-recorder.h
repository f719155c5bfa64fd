/* A room-panels seam for the main window's room-message tests: plain widgets stand for the
 * chats and the audience panel, and every rendering, delivery and send is recorded.  The
 * rich text of a message is "html:" + its text ("<nohtml>" renders empty); the message
 * text `gate` holds the pump inside its rendering until Open(). */
#pragma once

#include "seams/room-panels-seam.h"

#include "gift-data.h"
#include "im-message.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CMainFrame;

class RoomPanelsRecorder : public RoomPanelsSeam
{
      public:
	struct Render {
		int target;
		QString text;
		int width, fontSize;
	};

	RoomPanelsRecorder();
	~RoomPanelsRecorder() override;

	void BuildMessageHtml(int target, Chat::IMMessage &message, int width,
			      int fontSize) override;
	void BuildGiftHtml(UsersInfosWgtChild::GiftData &gift, int fontSize) override;
	QWidget *CreateChatWgt(QWidget *parent) override;
	QWidget *CreateSuspensionInteractiveDlg(QWidget *parent) override;
	QWidget *CreateUsersInfosWgt(QWidget *parent) override;
	QWidget *CreateLeftToolsBar(QWidget *parent) override;
	void LeftToolsBarHeadClicked(QWidget *bar) override;
	void ChatAppendMessage(QWidget *chat, const Chat::IMMessage &message) override;
	void ChatCleanInputText(QWidget *chat) override;
	void FloatAppendMessage(QWidget *dlg, const Chat::IMMessage &message) override;
	void FloatAddGift(QWidget *dlg, const UsersInfosWgtChild::GiftData &gift) override;
	void FloatCleanInputText(QWidget *dlg) override;
	void FloatSetStarNum(QWidget *dlg, const QString &text) override;
	int FloatChatViewWidth(QWidget *dlg) override;
	int FloatFontSize(QWidget *dlg) override;
	void UsersAddGift(QWidget *panel, const UsersInfosWgtChild::GiftData &gift) override;
	GiftInfo FindGift(const std::string &productId) override;
	int SendRoomMsg(const std::string &sessionId, const std::string &roomId,
			const std::string &text, std::string &error) override;

	/* The gate: Close() before the gated message arrives, Open() to let it through;
	 * GateReached() once the pump waits in it. */
	void Close(const QString &gate);
	bool GateReached();
	void Open();

	/* Copies of the records (any thread writes them). */
	std::vector<Render> Renders();
	/* Texts rendered for the docked chat and records rendered at font size 10, in the
	 * pump's order ("gift:" + product id). */
	QStringList PanelOrder();
	QStringList Sent();
	/* The next sends fail with error (empty: no error text); ok again after Succeed. */
	void Fail(const std::string &error);
	void Succeed();
	void Clear();

	/* Interface thread only. */
	QStringList chatRows, floatRows;
	std::vector<UsersInfosWgtChild::GiftData> panelGifts, floatGifts;
	int chatCleans = 0, floatCleans = 0, headClicks = 0;
	QString starNum;

      private:
	std::mutex mutex_;
	std::condition_variable gateWake_;
	QString gate_;
	bool gateReached_ = false;
	std::vector<Render> renders_;
	QStringList panelOrder_;
	QStringList sent_;
	bool fail_ = false;
	std::string failText_;
};

/* Delivers window's rendered lines without waiting for the next tick until text is in
 * the docked chat; false after 15 s.  Interface thread. */
bool DeliveredToChat(CMainFrame *window, RoomPanelsRecorder &panels, const QString &text);
