/* Two calls of the title bar, each through one replaceable hook (tests script them): the
 * exit dialog of a signed-in account (ExitTipDlg, run modally) and the feedback request
 * (CUserVoiceCall::SendFeedback).  Interface thread. */
#pragma once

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

/* The service's result code for the feedback text (0 accepted, -1 when its answer cannot
 * be read) with its message.  Null restores the default, the live web API's request. */
using SendFeedbackCall = int (*)(const std::string &text, std::string &message);
void SetSendFeedbackCall(SendFeedbackCall call);
int SendFeedback(const std::string &text, std::string &message);
