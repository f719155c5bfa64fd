/* LoginDlg: the verification-code login.  The host types an account ("Tavi号"), asks for a
 * code (the service sends it to the phone app; the button waits 60 s before it can ask
 * again), types the code and logs in.  The dialog makes both requests itself, off the
 * interface thread (each at most the HTTP layer's 3 s; both buttons wait meanwhile), shows
 * every failure in its tip line and logs nothing.  One dialog serves one modal run; the login
 * module reads its result code, account, login reply body and auto-login box afterwards
 * (RegisterLoginDialog installs that run as the login module's dialog).
 * Interface thread. */
#pragma once

#include "base-wnd.h"
#include "login-replies.h"

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class LoginDlg : public BaseWnd
{
	Q_OBJECT

      public:
	explicit LoginDlg(QWidget *parent);
	/* Stops a running count-down. */
	~LoginDlg() override;

	/* The account reported until a code is requested or a login succeeds, and the MAC
	 * text the login sends as "mac_addr". */
	void SetAccountAndMac(const std::string &account, const std::string &mac);
	/* Whether "自动登录" is ticked. */
	bool IsAutoLogin() const;

	/* 2 at first and after the close button; 1 after a failed login or an unreadable
	 * code reply; 0 after a successful login (the dialog has closed then). */
	int ResultCode() const { return result_code_; }
	/* The account of the last code request, or the one of the successful login. */
	const std::string &Account() const { return account_; }
	/* The successful login's reply body; empty before. */
	const std::string &LoginBody() const { return login_body_; }
	/* True while a request of the dialog is on its way. */
	bool IsAsking() const { return asking_; }

      private slots:
	void OnGetVerificationCode();
	void OnCountdownTick();
	void OnLogin();

      private:
	void OnCodeReply(const DialogReply &reply);
	void OnLoginReply(const std::string &account, const DialogReply &reply,
			  const std::string &body);
	void BuildForm();
	void InitDialog();
	void ShowTip(const QString &text);
	/* Clears the tip and reads the account field; false after asking for it when empty. */
	bool ReadAccount(std::string &account);
	/* Sends the GET of url off the interface thread and hands its reply to then, on the
	 * interface thread, unless the dialog is gone by then.  Both buttons wait meanwhile. */
	void Ask(const std::string &url,
		 std::function<void(const DialogReply &reply, const std::string &body)> then);

	QWidget *title_wgt_;
	QPushButton *close_btn_;
	QLineEdit *taviid_le_;
	QLineEdit *verification_code_le_;
	QPushButton *get_verification_code_btn_;
	QLabel *verification_code_countdown_lb_;
	QCheckBox *auto_login_cb_;
	QLabel *tip_lb_;
	QPushButton *login_btn_;

	int result_code_ = 2;
	std::string account_;
	std::string mac_;
	std::string login_body_;
	QTimer *countdown_timer_;
	int remaining_seconds_ = 0;
	bool asking_ = false;
};

/* Makes LoginDlg the login module's dialog: each showing creates one with the parent, hands
 * it the account and MAC text, runs it modally, reads it and deletes it. */
void RegisterLoginDialog();
