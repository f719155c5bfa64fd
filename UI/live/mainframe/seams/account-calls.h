/* Two calls of the title bar, each through one replaceable hook (tests script them): the
 * exit dialog of a signed-in account (ExitTipDlg, run modally) and the feedback request
 * (CUserVoiceCall::SendFeedback); and the feedback dialog's run that sends through the
 * second.  Interface thread unless said otherwise. */
#pragma once

#include "service-answer.h"

#include <string>

class QWidget;

/* What the exit dialog answered: accepted (confirmed) and, when accepted, whether its
 * exit-only choice was selected (else the host chose to exit and log out). */
struct ExitChoice {
	bool accepted = false;
	bool exitOnly = true;
};
using ExitTipCall = ExitChoice (*)(QWidget *parent);
/* Null restores the default, the session's ExitTipDlg. */
void SetExitTipCall(ExitTipCall call);
ExitChoice RunExitTip(QWidget *parent);

/* The feedback request: how the service took the text.  Blocks (never the interface
 * thread).  Null restores the default, the live web API's request. */
using SendFeedbackCall = ServiceAnswer (*)(const std::string &text);
void SetSendFeedbackCall(SendFeedbackCall call);
ServiceAnswer SendFeedback(const std::string &text);

/* The feedback of the more menu: runs the feedback dialog modally; it sends the text
 * itself, off the interface thread, and stays open with the text until the service
 * accepts it (a failure is told in a box over it); then "反馈成功" is shown.  Interface
 * thread. */
void RunFeedbackDialog(QWidget *parent);
