/* CWndFeedBack: the feedback dialog of the live main window, a text box held to 200
 * characters and a submit button.  Interface thread. */
#pragma once

#include "base-wnd.h"

class CTitleBar;
class QLabel;
class QTextEdit;
class QToolButton;

class CWndFeedBack : public BaseWnd
{
	Q_OBJECT

      public:
	explicit CWndFeedBack(QWidget *owner);

	/* The plain text of the box. */
	QString GetText() const;

      public slots:
	void on_cancel_clicked();
	/* Accepts a text that is not empty, else shows "请输入反馈内容". */
	void on_ok_clicked();
	/* Clears the hint and cuts what goes past 200 characters. */
	void on_text_changed();

      private:
	CTitleBar *title_bar_;
	QTextEdit *text_edit_;
	QToolButton *submit_button_;
	QLabel *hint_label_;
};
