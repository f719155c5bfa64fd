/* The seams of the start-up sequence that other subsystems fill: the live session's
 * splash, sign-in, update check and the identifiers a crash upload carries, and the
 * registries of the main window's factory and of accessibility interfaces.
 *
 * Every hook is optional.  A hook left empty behaves as the program does before that
 * subsystem exists and logs once, at debug level, that it was not filled:
 *   splash        nothing is shown
 *   sign-in       nothing happens (the account stays signed out)
 *   update check  answers 1 (start-up goes on); the about box's asks nothing and
 *                 finds no update
 *   ids           empty texts (as before sign-in)
 * Hooks are set on the interface thread before RunApplication reaches them; the id hooks
 * are also read by the crash report, on the crashed thread, so they must not block. */
#pragma once

#include <string>

class QWidget;

struct StartupHooks {
	/* Creates the splash window (Singleton<PreMainFrame> owns it). */
	void (*create_splash)() = nullptr;
	/* Shows the splash created above. */
	void (*show_splash)() = nullptr;
	/* Ends the splash on the main window; the splash deletes itself later. */
	void (*finish_splash)(QWidget *main_window) = nullptr;
	/* Signs the account in with the saved code (empty when none).  Blocks on the
	 * interface thread while the request runs; the result is not examined. */
	void (*login_at_startup)(const std::string &tavi_code) = nullptr;
	/* The service's update check with the start-up flag: 0 ends the process at once
	 * with exit code 0, anything else lets start-up go on. */
	int (*check_update)(bool at_startup) = nullptr;
	/* The about box's update check in two halves, so that the request leaves the
	 * interface thread: ask_update asks the service (a worker thread; it blocks for the
	 * request) and answers 0 with its reply, else -1; answer_update (interface thread)
	 * reads that reply and answers as check_update does. */
	int (*ask_update)(std::string &reply) = nullptr;
	int (*answer_update)(const std::string &reply) = nullptr;
	/* The signed-in session's id and account id; empty before sign-in.  The crashed
	 * thread calls them: they must copy what they have into the buffer (at most size
	 * bytes with the terminator) without allocating or locking. */
	void (*session_id)(char *buf, size_t size) = nullptr;
	void (*tavi_id)(char *buf, size_t size) = nullptr;
};

/* Replaces the table (copied). */
void SetStartupHooks(const StartupHooks &hooks);

/* Calls the hooks, or their empty behaviour. */
void StartupCreateSplash();
void StartupShowSplash();
void StartupFinishSplash(QWidget *main_window);
void StartupLogin(const std::string &tavi_code);
int StartupCheckUpdate(bool at_startup);
int StartupAskUpdate(std::string &reply);
int StartupAnswerUpdate(const std::string &reply);
/* Fill buf (size > 0) with the id, or "" without a hook.  Logs nothing: the crashed
 * thread calls them. */
void StartupSessionId(char *buf, size_t size);
void StartupTaviId(char *buf, size_t size);
