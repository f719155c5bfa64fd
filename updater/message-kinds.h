/* The three kinds of error message the update's steps send to the window
 * (signal_msg_box_exec(int type, QString msg)) and what follows each answer: the box and
 * the decisions are in message-kind-box.h; carrying a decision out is the updater's. */
#pragma once

#include "message-kind-box.h"

/* Carries out the decision: restarts (false when the start failed and the window is to
 * stay open), or opens the page in the default browser (only an https page) and ends.
 * Interface thread. */
bool ApplyMessageKind(int kind, int clicked);
