/* Entry of Tavicast64.  The program starts in its own folder (as the design's programs
 * do), so data and marker paths relative to the working folder resolve in the run tree;
 * it then creates the configuration folders. */
#include "live-log.h"
#include "config-dirs.h"

#include <util/base.h>
#include <util/bmem.h>
#include <util/platform.h>

static void forward_live_log(int level, const char *format, va_list args)
{
	blogva(level, format, args);
}

int main(int, char **)
{
	char *folder = os_get_executable_path_ptr("");
	if (folder)
		os_chdir(folder);
	bfree(folder);

	SetLiveLogHandler(forward_live_log);
	CreateUserConfigDirs();
	return 0;
}
