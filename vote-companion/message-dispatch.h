/* vote_message_dispatch: the companion's handler of every text from the studio's local
 * server ("sauth_ret", forwarded room "group" messages and the host's "plug_" commands).
 * It reads the JSON (member names in any letter case, type values exactly) and invokes the
 * vote window's slots by name with typed arguments; "plug_stop" closes the window through
 * on_cancel_clicked, which ends the program normally.  Interface thread. */
#pragma once

class QWidget;

namespace taviplug
{

/* Does nothing when either argument is null. */
void vote_message_dispatch(const char *text, QWidget *widget);

} // namespace taviplug
