/* The exit dialog's and the feedback request's hooks (the defaults are the session's
 * ExitTipDlg and the live web API's request) and the feedback dialog's run. */
#include "account-calls.h"

#include "exit-tip-dlg.h"
#include "tavi-message-box.h"
#include "user-voice-call.h"
#include "wnd-feedback.h"

namespace
{
ExitTipCall exitTipCall = nullptr;
SendFeedbackCall sendFeedbackCall = nullptr;
} // namespace

void SetExitTipCall(ExitTipCall call)
{
	exitTipCall = call;
}

ExitChoice RunExitTip(QWidget *parent)
{
	if (exitTipCall)
		return exitTipCall(parent);
	ExitTipDlg dialog(parent);
	ExitChoice choice;
	choice.accepted = dialog.exec() == 1;
	choice.exitOnly = dialog.IsOnlyExitChecked();
	return choice;
}

void SetSendFeedbackCall(SendFeedbackCall call)
{
	sendFeedbackCall = call;
}

ServiceAnswer SendFeedback(const std::string &text)
{
	if (sendFeedbackCall)
		return sendFeedbackCall(text);
	return CUserVoiceCall::GetInstance()->SendFeedback(text);
}

void RunFeedbackDialog(QWidget *parent)
{
	CWndFeedBack feedback(parent);
	feedback.SetSender([](const std::string &text) { return SendFeedback(text); });
	if (feedback.exec() != QDialog::Accepted)
		return;
	TAVIMessageBox box(parent, true);
	box.AddButton(QString::fromUtf8("确定"), true);
	box.Exec(QString::fromUtf8("反馈成功"),
		 QString::fromUtf8("已发送给客服，后续有进展将会通过TaviAPP和您联系。"));
}
