/* Helpers for widget tests built with tavi_widget_test(): the application exists before
 * the first test (offscreen platform, or the program's own Xvfb with the XVFB option), the
 * interface's font substitutes are installed, and a test can answer the next modal
 * dialog. */
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace widgettest
{

/* The X display of the program's own Xvfb (":N"); empty on the offscreen platform. */
const std::string &xvfb_display();

/* Calls answer with the next modal widget once it shows (checked from the event loop),
 * for example to click one of its buttons.  Fails the running test when none appears
 * within timeout_ms.  Interface thread. */
void answer_next_modal(std::function<void(QWidget *)> answer, int timeout_ms = 10000);

} // namespace widgettest
