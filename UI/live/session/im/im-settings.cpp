/* The room IM settings, from the environment over the defaults. */
#include "im-settings.h"

#include <cstdlib>
#include <mutex>

namespace
{

std::mutex settings_mutex;

ImSettings &Stored()
{
	// Runs once, on first use: later changes of the environment are not seen, and an empty
	// variable keeps the default.
	static ImSettings settings = [] {
		ImSettings s;
		if (const char *host = getenv("TAVI_LIVE_IM_HOST"); host && *host)
			s.host = host;
		if (const char *ca = getenv("TAVI_CA_BUNDLE"); ca && *ca)
			s.ca_bundle = ca;
		return s;
	}();
	return settings;
}

} // namespace

ImSettings GetImSettings()
{
	std::lock_guard<std::mutex> lock(settings_mutex);
	// The copy is made while the lock is held, so no caller gets a half-replaced value.
	return Stored();
}

void SetImSettings(const ImSettings &settings)
{
	std::lock_guard<std::mutex> lock(settings_mutex);
	Stored() = settings;
}
