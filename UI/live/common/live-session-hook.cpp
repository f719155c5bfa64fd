/* The session hook's table and its signed-out answers. */
#include "live-session-hook.h"

#include "live-log.h"

#include <atomic>
#include <mutex>

namespace
{

// Keeps one process-wide table of session functions and forwards each query to it. Every call
// copies the table under hook_mutex and calls through the copy with the mutex released, so a hook
// function may take its time or call back in here. An unset function yields false or an empty
// string.
std::mutex hook_mutex;
LiveSessionHook session_hook;
std::atomic<bool> empty_logged{false};

LiveSessionHook CurrentHook()
{
	std::lock_guard<std::mutex> lock(hook_mutex);
	return session_hook;
}

void LogEmptyOnce()
{
	// exchange returns the old value, so just one of several racing threads logs.
	if (!empty_logged.exchange(true))
		LiveLog(LIVE_LOG_DEBUG,
			"live session hook not set: the session reads as signed out");
}

std::string Text(std::string (*get)())
{
	if (get)
		return get();
	LogEmptyOnce();
	return std::string();
}

} // namespace

void SetLiveSessionHook(const LiveSessionHook &hook)
{
	std::lock_guard<std::mutex> lock(hook_mutex);
	session_hook = hook;
}

bool LiveSessionLoginStatus()
{
	LiveSessionHook hook = CurrentHook();
	if (hook.get_login_status)
		return hook.get_login_status();
	LogEmptyOnce();
	return false;
}

void LiveSessionSetLoginStatus(bool logged_in)
{
	LiveSessionHook hook = CurrentHook();
	if (hook.set_login_status)
		hook.set_login_status(logged_in);
	else
		LogEmptyOnce();
}

std::string LiveSessionAvatar()
{
	return Text(CurrentHook().get_avatar);
}

std::string LiveSessionTaviId()
{
	return Text(CurrentHook().get_tavi_id);
}

std::string LiveSessionNickName()
{
	return Text(CurrentHook().get_nickname);
}
