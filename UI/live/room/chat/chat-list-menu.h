/* The widget pieces that the docked and the floating chat share: the row menu of a chat
 * list ("复制", "复制昵称" and, for a viewer's message, "@TA"), made on first use and kept,
 * the append that keeps at most 201 rows, and the over-40 notice at an input's top edge.
 * Interface thread only. */
#pragma once

#include "im-message.h"

#include <QObject>
#include <QString>

#include <functional>

class Menu;
class QAction;
class QListView;
class QStandardItemModel;
class QWidget;

namespace Chat
{

class ChatListMenu : public QObject
{
	Q_OBJECT

      public:
	/* view: the chat list whose current row the menu acts on; owner: the menu's parent
	 * and this object's; atTA: what "@TA" does with the row's nickname. */
	ChatListMenu(QListView *view, QWidget *owner, std::function<void(const QString &)> atTA);

	/* Runs the menu at the cursor for the current row; nothing without a selection. */
	void Open();
	/* The menu, null before its first opening. */
	Menu *ContextMenu() const { return menu; }

      private:
	/* The current row's item; false without one. */
	bool CurrentItem(IMMessage &item) const;
	void MakeMenu();

	QListView *view;
	QWidget *owner;
	std::function<void(const QString &)> atTA;
	Menu *menu = nullptr;
	QAction *copyAction = nullptr;
	QAction *copyNickAction = nullptr;
	QAction *atAction = nullptr;
};

/* Appends item as the model's last row (empty text, the item under role 257); with more
 * than 200 rows the oldest goes first. */
void AppendChatRow(QStandardItemModel *model, const IMMessage &item);

/* Sets every row's line to fontSize points (ChatTools::ResizedLine), so a new size shows on
 * the lines already listed too. */
void ResizeChatRows(QStandardItemModel *model, int fontSize);

/* The notice "不能超过40个字符" through Toast's "Show", centred above anchor's top edge. */
void ShowTooLongNotice(QWidget *anchor);

} // namespace Chat
