/* MyInfoDlg: the account card beside the head button of the main window's left tool bar:
 * the host's round head image, nickname and account id, and "退出登录".  Its owner creates it
 * once and shows it again for every click; it closes itself when it loses activation and
 * hides itself after a logout.  The logout reaches the main window through the window
 * kit's owner (LiveOwnerWindow): its streaming flag (MainWindowServices), its title bar
 * (the CMainTitleBar child) and its slot "on_user_logout" by name; the saved account is
 * emptied in the login module's global configuration.  Interface thread. */
#pragma once

#include "base-wnd.h"

#include <QString>

#include <string>

class QLabel;
class QPushButton;

class MyInfoDlg : public BaseWnd
{
	Q_OBJECT

      public:
	/* Not modal, not draggable, shadow 12/12, the left arrow at height 40. */
	explicit MyInfoDlg(QWidget *parent);

	/* Shows the nickname and "Tavi号:<account id>" and loads the head image: a file
	 * already in the head-image folder at once, else downloaded in the background (only
	 * from the service's image host). */
	void SetUserInfo(const QString &avatar_url, const QString &nick_name,
			 const QString &account_id);

      signals:
	/* Emitted by the logout, after the title bar shows its logged-out look. */
	void signal_flush_login();

      protected:
	bool event(QEvent *e) override;

      private slots:
	void OnLogout();
	void OnHeadImageDownloaded(std::string url, std::string fileName, bool bRet);

      private:
	void DownloadHeadImage(const QString &avatar_url, const QString &account_id);

	QLabel *head_lb_;
	QLabel *nicl_lb_;
	QLabel *taviid_lb_;
	QPushButton *exit_load_btn_;
	std::string avatar_url_;
};
