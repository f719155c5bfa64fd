/* ExitTipDlg: the quit choice shown when a signed-in host closes the main window, between
 * "退出程序" (quit, selected at first) and "退出程序，并退出登录" (quit and log out).  Run it
 * modally: exec() gives 1 for "确  定" and 0 for "取  消" or the close button; then
 * IsOnlyExitChecked() tells the choice.  Interface thread. */
#pragma once

#include "base-wnd.h"

class QRadioButton;

class ExitTipDlg : public BaseWnd
{
	Q_OBJECT

      public:
	explicit ExitTipDlg(QWidget *parent);

	/* True while "退出程序" (quit without logging out) is the selected choice. */
	bool IsOnlyExitChecked() const;

      private:
	void InitDialog();

	QWidget *title_wgt_;
	QRadioButton *only_exit_rbtn_;
	QRadioButton *all_exit_rbtn_;
};
