// The stream-services module entry: the two service types, the lookups' state and the
// Twitch refresh procedure.
#include "services-records.h"
#include "lookups.h"
#include "services-options.h"

#include "zub.h"

#include <curl/curl.h>

// Brings the plug-in up and down. Load starts curl, restores the default options and prepares the
// lookups before the refresh procedure and the service types become reachable; unload frees the
// lookups while curl is still up.
ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

static void refresh_twitch_ingests(void *, calldata_t *params)
{
	long long seconds = calldata_int(params, "seconds");
	// Bounds the wait: 0 becomes 3, 60 becomes 10 and 7 stays 7, so the cast to int below loses
	// nothing.
	if (seconds <= 0)
		seconds = 3;
	if (seconds > 10)
		seconds = 10;
	twitch_ingests_refresh((int)seconds);
}

bool zub_module_load(void)
{
	curl_global_init(CURL_GLOBAL_DEFAULT);
	services_options_reset();
	lookups_init();
	proc_handler_add(zub_get_proc_handler(), "void twitch_ingests_refresh(int seconds)",
			 refresh_twitch_ingests, nullptr);
	zub_register_service(&rtmp_common_service);
	zub_register_service(&rtmp_custom_service);
	return true;
}

void zub_module_unload(void)
{
	lookups_free();
	curl_global_cleanup();
}

const char *zub_module_description(void)
{
	return "ZUB core RTMP services";
}
