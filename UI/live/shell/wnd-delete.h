/* CWndDelete: the "提示" confirmation with two exclusive options ("退出程序" and
 * "退出程序，并退出登录") and "确定"/"取消".  Interface thread. */
#pragma once

#include <QDialog>

class CTitleBar;
class QCheckBox;

class CWndDelete : public QDialog
{
	Q_OBJECT

      public:
	explicit CWndDelete(QWidget *parent);

	/* Whether each option's box is checked (both may be unchecked). */
	bool FirstChecked() const;
	bool SecondChecked() const;

      public slots:
	void onCancel();
	void onOk();
	void on_button_clicked();
	void on_button2_clicked();
	void on_checkRoll_stateChanged(int state);
	void on_checkRoll2_stateChanged(int state);

      private:
	CTitleBar *title_bar_;
	QCheckBox *check_roll_;
	QCheckBox *check_roll2_;
};
