/* The box that tells the host a recording could not start or stopped on its own: the
 * window's message box (TAVIMessageBox, dark) with one "确定" button over the
 * application's main window.  It is not modal and is always shown from the interface
 * thread's event loop, never from inside the caller: the caller may hold the push
 * controller's lock, which that thread takes every second for the status line. */
#pragma once

#include <string>

/* Queues the box to the interface thread and returns at once.  Without an application
 * object nothing is shown.  Any thread. */
void ShowRecordingFailureBox(const std::string &title, const std::string &text);
