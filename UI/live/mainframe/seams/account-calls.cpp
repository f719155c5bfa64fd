/* The exit dialog's and the feedback request's hooks: the exit dialog's default waits,
 * the feedback's default is the live web API's request. */
#include "account-calls.h"
#include "seam-log.h"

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
	LogSeamWait("ExitTipDlg", 17, "Live session and messaging");
	ExitChoice choice;
	choice.accepted = true;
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
