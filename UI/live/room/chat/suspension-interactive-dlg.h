/* SuspensionInteractiveDlg, "悬浮聊聊": the room chat in a frameless tool window of its own,
 * with the input line, the star-light count and, on demand, the audience panel; its font
 * size and transparency can be set, and the lock button makes the whole window let the
 * mouse through and stay on top.  The list, the send rules and the row menu are those of
 * the docked chat, except that the over-40 notice sits over input_wgt_content.
 *
 * Interface thread only, but ChatViewWidth and FontSize, which the main window's chat pump
 * reads while it builds an item for this window, answer from atomics on any thread. */
#pragma once

#include "chat-send-rules.h"
#include "gift-data.h"
#include "im-message.h"
#include "suspension-interactive-lock-btn.h"

#include <zub-data.h>

#include "base-wnd.h"

#include <QPointer>

#include <atomic>
#include <functional>

class Menu;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QSlider;
class QStandardItemModel;
class QVBoxLayout;
class UsersInfosWgt;

namespace Chat
{
class ChatDelegate;
class ChatListMenu;
} // namespace Chat

class SuspensionInteractiveDlg : public BaseWnd
{
	Q_OBJECT

      public:
	/* Made once by the main window, without a parent, and kept hidden until shown. */
	explicit SuspensionInteractiveDlg(QWidget *parent = nullptr);
	~SuspensionInteractiveDlg() override;

	/* Appends item as the last row; with more than 200 rows the oldest goes first. */
	void AppendMessage(const Chat::IMMessage &item);
	/* The last chat row becomes current, and the audience panel's gift records scroll to
	 * their end. */
	void ScrollToBottom();
	void ClearMessages();
	/* Replaces the input with "@nick ". */
	void SetAtTA(const QString &nick);
	/* The width the chat's rich text is built for: chat_listview's last width, at least
	 * 300.  Any thread. */
	int ChatViewWidth() const;
	/* The font size in points for the next items (15 at start).  Any thread. */
	int FontSize() const;
	/* The record (its text built by the caller at FontSize) to the gift page. */
	void AddGift(const UsersInfosWgtChild::GiftData &gift);
	void ClearContribution();
	void ClearGifts();
	void ClearOnlines();
	/* The online count: the array's number of entries.  The caller keeps the array. */
	void SetOnlineNum(zub_data_array_t *array);
	/* "星光: " and the text. */
	void SetStarNum(const QString &text);

	/* The clock of the repeat rule (tests); null restores ChatTickCount. */
	void SetTickSource(std::function<uint32_t()> tick);

	QStandardItemModel *Model() const { return model; }
	QListView *ListView() const { return chat_listview; }
	QLineEdit *InputLine() const { return input_le; }
	UsersInfosWgt *Audience() const { return users_infos; }
	/* The lock button's window; null once it has closed. */
	SuspensionInteractiveDlgChild::LockBtn *LockButton() const { return lock_wnd; }
	/* The context menu, null before its first opening. */
	Menu *ContextMenu() const;

      signals:
	/* The host sends msg, as typed; this window always sets is_clean. */
	void signal_send_msg(bool is_clean, QString msg);
	/* hide_btn hid the window: the docked chat comes back. */
	void signal_hide_btn_clicked();

      public slots:
	void CleanInputText();
	void on_input_send_btn_clicked();
	void onListViewCustomContextMenuRequested(QPoint pos);

      protected:
	bool event(QEvent *e) override;
	bool eventFilter(QObject *watched, QEvent *e) override;

      private:
	void BuildForm();
	void BuildTitle();
	void BuildSettings();
	void BuildMain();
	void BuildChatTools(QVBoxLayout *chatLayout);
	void BuildChatContent(QVBoxLayout *chatLayout);
	void ConnectControls();
	void ToggleAudience();
	void ApplyTransparency(int value);
	void SetLocked(bool locked);
	void SetFontSize(int points);
	void PlaceLockButton();

	QGridLayout *gridLayout;
	QWidget *content_wgt;
	QVBoxLayout *verticalLayout;
	QWidget *title_wgt;
	QLabel *title_lb;
	QPushButton *lock_btn;
	QPushButton *set_btn;
	QPushButton *hide_btn;
	QWidget *set_wgt;
	QRadioButton *radioButton_normal;
	QRadioButton *radioButton_big;
	QRadioButton *radioButton_very_big;
	QSlider *tou_ming_du_slider;
	QPushButton *hide_setwgt_btn;
	QWidget *main_wgt;
	QWidget *chat_wgt;
	QWidget *chat_tools_wgt;
	QPushButton *online_fans_num_show_btn;
	QPushButton *star_num_show_btn;
	QPushButton *show_hide_online_list_btn;
	QWidget *chat_content_wgt;
	QListView *chat_listview;
	QWidget *input_wgt_content;
	QLineEdit *input_le;
	QPushButton *input_send_btn;
	QWidget *online_list_wgt;
	QVBoxLayout *v_layout_online_list;

	QStandardItemModel *model;
	Chat::ChatDelegate *delegate;
	Chat::ChatListMenu *rowMenu;
	UsersInfosWgt *users_infos;
	QPointer<SuspensionInteractiveDlgChild::LockBtn> lock_wnd;

	std::atomic<int> fontSize;
	std::atomic<int> viewWidth;
	std::function<uint32_t()> tickSource;
	Chat::SendThrottle throttle;
};
