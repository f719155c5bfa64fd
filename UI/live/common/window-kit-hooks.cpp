/* The live window kit's hooks, time scale and images. */
#include "window-kit-hooks.h"

#include <QtGlobal>

#include <cmath>

// Keeps the two hooks and the time scale that the window kit reads, with plain defaults until a
// program sets them: no owner window, an empty origin and a scale of 1.
static LiveOwnerHook owner_hook = nullptr;
static LiveWebOriginHook web_origin_hook = nullptr;
static double time_scale = 1.0;

void SetLiveOwnerHook(LiveOwnerHook hook)
{
	owner_hook = hook;
}

QWidget *LiveOwnerWindow()
{
	return owner_hook ? owner_hook() : nullptr;
}

void SetLiveWebOriginHook(LiveWebOriginHook hook)
{
	web_origin_hook = hook;
}

QString LiveWebOrigin()
{
	return web_origin_hook ? web_origin_hook() : QString();
}

void SetWindowKitTimeScale(double scale)
{
	time_scale = scale > 0 ? scale : 1.0;
}

int WindowKitInterval(int ms)
{
	if (ms <= 0)
		return ms;
	int scaled = (int)std::lround(ms * time_scale);
	// At scale 0.001, 300 ms rounds to 0 and is raised to 1, so a positive interval never becomes
	// zero.
	return scaled < 1 ? 1 : scaled;
}

void InitWindowKitResources()
{
	static bool done = false;
	if (!done) {
		Q_INIT_RESOURCE(window_kit);
		done = true;
	}
}
