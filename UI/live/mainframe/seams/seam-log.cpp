/* Once-per-operation logging of the null seams. */
#include "seam-log.h"

#include <util/base.h>

#include <mutex>
#include <set>
#include <string>

// Writes one info line per distinct operation text for the life of the process; area is not part
// of the key.
void LogSeamWait(const char *operation, const char *area)
{
	static std::mutex mutex;
	static std::set<std::string> logged;
	{
		// Guards only the set; the scope ends before blog, so the log handler runs without the
		// lock held.
		std::lock_guard<std::mutex> lock(mutex);
		if (!logged.insert(operation).second)
			return;
	}
	blog(LOG_INFO, "CMainFrame: %s waits for the %s", operation, area);
}
