/* The user agent and the Windows details in it. */
#include "user-agent.h"

#include "util/base.h"
#include "util/platform.h"
#include "win-compat.h"

#include <mutex>

// Builds the user agent text that HTTP transfers send. BuildUserAgent wraps the details from
// GetWindowsDetails, which asks for the system version on each call but keeps the processor name
// read from the registry in a cache shared by all threads under a mutex.
static const char processor_key[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

std::string GetProcessorName()
{
	if (win_compat_reg_open(OS_HKEY_LOCAL_MACHINE, processor_key) != WIN_COMPAT_ERROR_SUCCESS)
		return std::string();
	char name[2048] = "";
	// The status is kept for the return, because the speed query that follows serves only the log
	// line and its failure does not matter.
	int32_t status = win_compat_reg_query_string(OS_HKEY_LOCAL_MACHINE, processor_key,
						     "ProcessorNameString", name, sizeof(name));
	uint32_t mhz = 0;
	if (win_compat_reg_query_dword(OS_HKEY_LOCAL_MACHINE, processor_key, "~MHz", &mhz) ==
	    WIN_COMPAT_ERROR_SUCCESS)
		blog(LOG_INFO, "CPU Speed: %ldMHz", (long)mhz);
	return status == WIN_COMPAT_ERROR_SUCCESS ? std::string(name) : std::string();
}

std::string GetWindowsDetails()
{
	/* Never destroyed: a request on a worker thread may still build its agent while the
	 * program exits. */
	static std::mutex *cache_mutex = new std::mutex;
	static std::string *processor_name = new std::string;
	std::string name;
	{
		std::lock_guard<std::mutex> lock(*cache_mutex);
		// A failed read leaves the cache empty, so the next call tries the registry again.
		if (processor_name->empty())
			*processor_name = GetProcessorName();
		name = *processor_name;
	}
	struct win_version_info ver = {};
	get_win_ver(&ver);
	char details[2200];
	// Version 10.0 on 64 bits with the name "X" gives "Windows 10.0;64-bit;X;".
	snprintf(details, sizeof(details), "Windows %d.%d;%s-bit;%s;", ver.major, ver.minor,
		 is_64_bit_windows() ? "64" : "32", name.c_str());
	return details;
}

std::string BuildUserAgent()
{
	return std::string("TaviChat/5.4.7.3") + " " + "Windows" + "/" + "153" + "(" +
	       GetWindowsDetails() + ")";
}
