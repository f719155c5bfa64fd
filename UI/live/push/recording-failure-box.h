/* The box that tells the host a recording could not start: a critical message box with
 * one OK button over the application's main window, always shown on the interface thread. */
#pragma once

#include <string>

/* Shows the box now when called on the interface thread, else queues it there and
 * returns.  Without an application object nothing is shown.  Any thread. */
void ShowRecordingFailureBox(const std::string &title, const std::string &text);
