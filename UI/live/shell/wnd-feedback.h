/* CWndFeedBack: the feedback dialog of the live main window, a text box held to 200
 * characters and a submit button.  With a sender, the dialog sends the text itself, off
 * the interface thread, and is accepted only once the service took it: a failure is told
 * in a box over the dialog, which keeps the text for another try.  Interface thread. */
#pragma once

#include "base-wnd.h"
#include "service-answer.h"

#include <functional>
#include <string>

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

	/* The request that sends a text (runs on a worker thread).  Without one, a text that
	 * is not empty is accepted at once and the caller sends it. */
	using Sender = std::function<ServiceAnswer(const std::string &text)>;
	void SetSender(Sender sender);
	/* True while a text is on its way to the service. */
	bool IsSending() const { return sending_; }

      public slots:
	void on_cancel_clicked();
	/* A text that is not empty is sent (or, without a sender, accepted); an empty one
	 * shows "请输入反馈内容".  Nothing while a text is being sent. */
	void on_ok_clicked();
	/* Clears the hint and cuts what goes past 200 characters. */
	void on_text_changed();

      private:
	void OnSent(const ServiceAnswer &answer);

	CTitleBar *title_bar_;
	QTextEdit *text_edit_;
	QToolButton *submit_button_;
	QLabel *hint_label_;
	Sender sender_;
	bool sending_ = false;
};
