/* PersonalMessageUserInfoDlg: the small profile window that the IM page opens, a service
 * page in a web view with its own "zub" bridge; from it the host opens a conversation,
 * which goes back to the private-message window.  Owned by PersonalMessageDlg, hidden at
 * first; the window system's close only hides it.  Interface thread. */
#pragma once

#include "base-wnd.h"

#include <QString>

class QWebChannel;
class QWebEngineView;
class ServiceWebPage;

class PersonalMessageUserInfoDlg : public BaseWnd
{
	Q_OBJECT

      public:
	explicit PersonalMessageUserInfoDlg(QWidget *parent);

	/* Emits signal_open_chat with both values, then hides the window. */
	Q_INVOKABLE void OpenChat(QString taviid, QString gid);
	/* The login session id as text. */
	Q_INVOKABLE QString GetToken() const;
	/* Loads url in this window's view (service origin only). */
	Q_INVOKABLE void OpenProfile(QString url);
	/* The same, for the private-message window. */
	void LoadUrl(QString url);

	QWebEngineView *View() const { return view_; }

      signals:
	void signal_open_chat(QString taviid, QString gid);

      public slots:
	/* Hides the window. */
	void on_btn_close_clicked();

      protected:
	void closeEvent(QCloseEvent *e) override;

      private:
	QWebEngineView *view_ = nullptr;
	ServiceWebPage *page_ = nullptr;
	QWebChannel *channel_ = nullptr;
};
