/* PKRefuseInviteMsgBox: asks how to refuse a host's invitation: "拒绝", "今日不接受邀请" or
 * "取消"; it widens with a long nickname.  Interface thread. */
#pragma once

#include "base-wnd.h"

class QLabel;
class QPushButton;

class PKRefuseInviteMsgBox : public BaseWnd
{
	Q_OBJECT

      public:
	enum Choice { kRefuse = 0, kRefuseToday = 1, kCancel = 2 };

	explicit PKRefuseInviteMsgBox(QWidget *parent);

	/* Runs the box modally for nickname; the choice (Choice). */
	int Exec(const QString &nickname);
	/* The question "拒绝<nickname>的连屏PK邀请？" and the widths that follow from it. */
	void SetNickname(const QString &nickname);
	/* Escape and the window's close are a cancel, never a refusal. */
	void reject() override;

      private:
	QWidget *main_wgt;
	QLabel *msg_lb;
	QPushButton *refuse_btn;
	QPushButton *today_refuse_btn;
	QPushButton *cancle_btn;
};
