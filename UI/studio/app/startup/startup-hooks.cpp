/* The start-up hooks table and the empty behaviour of each hook. */
#include "startup-hooks.h"

#include <util/base.h>

#include <atomic>

// Puts fixed start-up calls in front of a table of optional function pointers, so callers need not
// test whether a subsystem is there. Setting the table replaces it whole, and an empty entry leads
// to a fallback, logged once per function except for the two ids. The table has no lock, so it
// must be filled before other threads read it.
static StartupHooks hooks;

void SetStartupHooks(const StartupHooks &table)
{
	hooks = table;
}

/* One debug line the first time an empty hook is reached, so a run shows which
 * subsystems were missing without repeating it. */
static void log_empty_once(std::atomic<bool> &logged, const char *hook)
{
	// The exchange returns the old value, so only one of several racing callers sees false and
	// logs.
	if (!logged.exchange(true))
		blog(LOG_DEBUG, "Start-up hook '%s' not set: using its empty behaviour", hook);
}

void StartupCreateSplash()
{
	static std::atomic<bool> logged{false};
	if (hooks.create_splash)
		hooks.create_splash();
	else
		log_empty_once(logged, "create_splash");
}

void StartupShowSplash()
{
	static std::atomic<bool> logged{false};
	if (hooks.show_splash)
		hooks.show_splash();
	else
		log_empty_once(logged, "show_splash");
}

void StartupFinishSplash(QWidget *main_window)
{
	static std::atomic<bool> logged{false};
	if (hooks.finish_splash)
		hooks.finish_splash(main_window);
	else
		log_empty_once(logged, "finish_splash");
}

void StartupLogin(const std::string &tavi_code)
{
	static std::atomic<bool> logged{false};
	if (hooks.login_at_startup)
		hooks.login_at_startup(tavi_code);
	else
		log_empty_once(logged, "login_at_startup");
}

int StartupCheckUpdate(bool at_startup)
{
	static std::atomic<bool> logged{false};
	if (hooks.check_update)
		return hooks.check_update(at_startup);
	log_empty_once(logged, "check_update");
	return 1;
}

int StartupAskUpdate(std::string &reply)
{
	static std::atomic<bool> logged{false};
	if (hooks.ask_update)
		return hooks.ask_update(reply);
	log_empty_once(logged, "ask_update");
	// 0 counts as an answered request although reply is untouched; StartupAnswerUpdate without its
	// hook then gives 1.
	return 0;
}

int StartupAnswerUpdate(const std::string &reply)
{
	static std::atomic<bool> logged{false};
	if (hooks.answer_update)
		return hooks.answer_update(reply);
	log_empty_once(logged, "answer_update");
	return 1;
}

static void copy_id(void (*hook)(char *, size_t), char *buf, size_t size)
{
	// Terminated first, so a missing hook leaves an empty text.
	buf[0] = 0;
	if (hook) {
		hook(buf, size);
		// Cuts a text that fills the buffer: with size 8, 7 characters remain.
		buf[size - 1] = 0;
	}
}

void StartupSessionId(char *buf, size_t size)
{
	copy_id(hooks.session_id, buf, size);
}

void StartupTaviId(char *buf, size_t size)
{
	copy_id(hooks.tavi_id, buf, size);
}
