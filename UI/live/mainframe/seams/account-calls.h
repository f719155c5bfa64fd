/* Two calls of the title bar into pieces that are not in this tree yet: the exit dialog
 * of a signed-in account (ExitTipDlg) and the feedback request (CUserVoiceCall::
 * SendFeedback).  Each goes through one replaceable hook; until its piece installs one
 * (or a test does), the default logs once "CMainFrame: <call> waits for subsystem <n>
 * (<name>)" and answers as stated below.  Interface thread. */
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
/* Null restores the default, which answers accepted with exit only: the window closes
 * and the account stays signed in, as an exit dialog's first choice would. */
void SetExitTipCall(ExitTipCall call);
ExitChoice RunExitTip(QWidget *parent);

/* The service's result code for the feedback text (0 accepted) with its message.  Null
 * restores the default, which sends nothing and answers -1 with an empty message. */
using SendFeedbackCall = int (*)(const std::string &text, std::string &message);
void SetSendFeedbackCall(SendFeedbackCall call);
int SendFeedback(const std::string &text, std::string &message);
