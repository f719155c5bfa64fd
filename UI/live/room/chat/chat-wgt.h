/* Chat::ChatWgt: the room chat docked at the right of the main window: a title row with the
 * button to the floating chat, the list of chat lines (at most 201 rows) and the input line
 * with its send button, and a context menu to copy a line, its nickname or reply to it.
 * Interface thread only. */
#pragma once

#include "chat-send-rules.h"
#include "im-message.h"

#include <QWidget>

#include <functional>

class Menu;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItemModel;

namespace Chat
{

class ChatDelegate;
class ChatListMenu;

class ChatWgt : public QWidget
{
	Q_OBJECT

      public:
	explicit ChatWgt(QWidget *parent = nullptr);
	~ChatWgt() override;

	/* Appends item as the last row; with more than 200 rows the oldest goes first. */
	void AppendMessage(const IMMessage &item);
	void ClearMessages();
	/* Makes the last row current: the view scrolls to it and selects it. */
	void ScrollToBottom();
	/* Replaces the input with "@nick ". */
	void SetAtTA(const QString &nick);

	/* The clock of the repeat rule (tests); null restores ChatTickCount. */
	void SetTickSource(std::function<uint32_t()> tick);

	QListView *ListView() const { return list_view; }
	QLineEdit *InputLine() const { return input_le; }
	QStandardItemModel *Model() const { return model; }
	/* The context menu, null before its first opening. */
	Menu *ContextMenu() const;

      signals:
	/* The host sends msg, as typed; this widget always sets is_clean. */
	void signal_send_msg(bool is_clean, QString msg);
	void signal_show_suspension_interactive_dlg();

      public slots:
	void CleanInputText();
	void on_input_send_btn_clicked();
	void onListViewCustomContextMenuRequested(QPoint pos);

      private:
	void BuildForm();

	QWidget *title_wgt;
	QLabel *title_lb;
	QPushButton *suspension_interactive_btn;
	QFrame *line;
	QWidget *msgs_wgt;
	QListView *list_view;
	QWidget *input_wgt;
	QWidget *input_wgt_content;
	QLineEdit *input_le;
	QPushButton *input_send_btn;

	QStandardItemModel *model;
	ChatDelegate *delegate;
	ChatListMenu *rowMenu;

	std::function<uint32_t()> tickSource;
	SendThrottle throttle;
};

} // namespace Chat
