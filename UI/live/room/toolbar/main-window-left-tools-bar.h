/* MainWindowLeftToolsBar: the narrow column at the main window's left edge.  It shows the
 * host's round head and nickname, or "点击登录" with the default head while signed out; a
 * click on either opens the account card (signed in) or the login, and every feature of
 * the window that needs an account starts the login here.  It also holds the
 * private-message button with its unread badge and owns the private-message window.
 * Interface thread; the head download runs on the download pool and comes back queued. */
#pragma once

#include <QString>
#include <QWidget>

class MyInfoDlg;
class PersonalMessage;
class PersonalMessageDlg;
class QLabel;
class QPushButton;

class MainWindowLeftToolsBar : public QWidget
{
	Q_OBJECT

      public:
	explicit MainWindowLeftToolsBar(QWidget *parent);
	~MainWindowLeftToolsBar() override;

	PersonalMessage *PersonalMessageButton() const { return personal_msg_; }
	PersonalMessageDlg *PersonalMessageWindow() const { return personal_msg_dlg_; }
	/* The account card, null before the first signed-in head click. */
	MyInfoDlg *AccountCard() const { return my_info_; }

	/* The head file of an account: the head-image folder, the account id reduced to a
	 * safe file name, ".jpg"; empty when there is no such folder. */
	static QString HeadFilePath(const QString &taviid);

      signals:
	/* After a login that this bar started has finished. */
	void signal_login();

      public slots:
	/* Signed in: the account card beside the head.  Signed out: the login, then the new
	 * look, the page reloaded, the room IM client made again and signal_login. */
	void on_user_head_clicked();
	/* The card's logout: the signed-out look, the login flag cleared, badge 0. */
	void on_flush_login();
	/* Signed in: the private-message window shown and raised; else "请先登录". */
	void on_personal_msg_btn_clicked();
	void on_personal_msg_unread_msg_count(int count);
	/* btn_user_head's icon: the 40-pixel circle of the picture file. */
	void updateUsrHead(QString path);

      private:
	void BuildForm();
	void ShowSignedIn();
	void ShowSignedOut();

	QWidget *wgt_main_ = nullptr;
	QPushButton *btn_user_head_ = nullptr;
	QPushButton *btn_name_ = nullptr;
	QLabel *lb_btn_personal_msg_ = nullptr;
	QPushButton *btn_watch_live_ = nullptr;
	QLabel *lb_watch_live_ = nullptr;
	PersonalMessage *personal_msg_ = nullptr;
	PersonalMessageDlg *personal_msg_dlg_ = nullptr;
	MyInfoDlg *my_info_ = nullptr;
};
