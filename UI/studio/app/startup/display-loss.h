/* The program's end when its X display goes away (the server killed, the connection cut).
 *
 * The toolkit ends the process at once (exit) when its own connection breaks, and Xlib's
 * default handler does the same on whichever thread next meets a broken connection; two
 * such ends at a time tear the process down under its running threads.  Instead, the
 * interface thread that notices closes the main window as when the host closes it (the
 * host's files saved first, then the show's end and its report within the close's own
 * bound) and then ends the process with status 1, without the teardown that would need
 * the display; a close that does not end within the stop signals' bound (a thread stuck
 * in a library on the lost connection) is ended there.  A thread of another X connection that meets
 * the loss first waits for that end (bounded).  The graphics backend's own connection keeps its own
 * handling: drawing on it simply stops. */
#pragma once

/* Installs the handling once: the toolkit's message that its connection broke, and Xlib's
 * I/O error handler (chained under the toolkit's, which it replaces).  Interface thread,
 * once the application object exists and before the graphics are made. */
void InstallDisplayLossEnd();
