/* PersonalMessageDlg: the private-message window, the service's IM page in an embedded web
 * view with the "zub" bridge on its web channel.  It is made once, without a parent, by
 * the left tool bar and lives until exit: minimise, its close button, Esc and the window
 * system's close only hide it, and its page keeps running.  It tells the page when it is
 * shown or hidden and owns the profile window the page opens.  Interface thread. */
#pragma once

#include "base-wnd.h"

#include <QString>

class QPushButton;
class QVBoxLayout;
class QWebChannel;
class QWebEngineView;
class PersonalMessageUserInfoDlg;

class PersonalMessageDlg : public BaseWnd
{
	Q_OBJECT

      public:
	explicit PersonalMessageDlg(QWidget *parent = nullptr);

	/* What the page asks through the bridge: the login session id (not the IM token), the
	 * signed-in account id and the host's room id, as text. */
	Q_INVOKABLE QString GetToken() const;
	Q_INVOKABLE QString GetTaviId() const;
	Q_INVOKABLE QString GetRoomId() const;
	/* Emits signal_unread_msg_count with the count. */
	Q_INVOKABLE void UpdateMsgCount(int count);
	/* The profile window loads url (service origin only) and is shown if hidden. */
	Q_INVOKABLE void OpenProfile(QString url);

	/* Loads the IM page again (after a sign-in). */
	void Reload();

	QWebEngineView *View() const { return view_; }
	PersonalMessageUserInfoDlg *UserInfoDlg() const { return user_info_; }

      signals:
	void signal_unread_msg_count(int count);

      public slots:
	/* Hides the window. */
	void on_btn_min_clicked();
	/* Maximised: normal, rounded, margins 10; else maximised, square, margins 0. */
	void on_btn_max_clicked();
	/* "startChatTo(taviid,gid)" in the IM page. */
	void on_open_chat(QString taviid, QString gid);

      protected:
	bool event(QEvent *e) override;
	/* The window system's close hides the window instead. */
	void closeEvent(QCloseEvent *e) override;

      private:
	void BuildForm();
	void RunScript(const QString &script);

	QVBoxLayout *v_layout_ = nullptr;
	QWidget *widget_main_ = nullptr;
	QPushButton *btn_min_ = nullptr;
	QPushButton *btn_max_ = nullptr;
	QPushButton *btn_close_ = nullptr;
	QWebEngineView *view_ = nullptr;
	QWebChannel *channel_ = nullptr;
	PersonalMessageUserInfoDlg *user_info_ = nullptr;
};
