/* The stop signals (SIGTERM, SIGINT, SIGHUP) of the main program.  The first one takes
 * the way the host's closing of the window takes (the push stopped, the service told, the
 * scene collection and the settings saved); the run then has a bounded time to end, after
 * which the process ends on its own.  A second signal ends the process at once.
 *
 * The handler only writes the signal's number into a pipe; a watcher thread of this unit
 * reads it and hands the stop to the request set with SetStopSignalRequest, so nothing
 * but async-signal-safe calls runs in signal context.  Ending without the request (no
 * request set, the bound passed, a second signal) is _exit with 128 + the signal's
 * number, as the signal itself would end the process. */
#pragma once

#include <functional>

/* The time a stop may take, in ms: the environment's TAVI_STOP_SIGNAL_BOUND_MS when it
 * is a positive number, else 15000. */
int StopSignalBoundMs();

/* Installs the three handlers and starts the watcher.  bound_ms: the time from the first
 * signal to the forced end.  False when the pipe or the thread could not be made (the
 * signals then keep their default action).  Main thread, before other threads start. */
bool InstallStopSignals(int bound_ms);

/* Stops the watcher and gives the three signals their default action back.  Main thread,
 * after the run; the process ends soon after. */
void UninstallStopSignals();

/* What the first signal asks for, called on the watcher thread; it must only post the
 * stop (for instance to the interface thread) and return.  An empty function clears it;
 * a signal without a request ends the process at once.  Any thread. */
void SetStopSignalRequest(std::function<void()> request);

/* Sets the request for its own life time. */
class StopSignalRequest
{
      public:
	explicit StopSignalRequest(std::function<void()> request)
	{
		SetStopSignalRequest(std::move(request));
	}
	~StopSignalRequest() { SetStopSignalRequest(nullptr); }
	StopSignalRequest(const StopSignalRequest &) = delete;
	StopSignalRequest &operator=(const StopSignalRequest &) = delete;
};
