/* The one record of the start-up options. */
#include "startup-options.h"

StartupOptions &GetStartupOptions()
{
	static StartupOptions options;
	return options;
}
