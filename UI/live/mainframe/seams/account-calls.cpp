/* The exit dialog's and the feedback request's hooks: the defaults are the session's
 * ExitTipDlg and the live web API's request. */
#include "account-calls.h"

#include "exit-tip-dlg.h"
#include "user-voice-call.h"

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

int SendFeedback(const std::string &text, std::string &message)
{
	if (sendFeedbackCall)
		return sendFeedbackCall(text, message);
	return CUserVoiceCall::GetInstance()->SendFeedback(text, message);
}
