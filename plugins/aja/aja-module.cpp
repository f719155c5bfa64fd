/* Entry of the aja module: the card scan that decides whether the module loads, the
 * registration of the capture source and playout output, the "aja_loaded" signal that
 * hands the card manager to the output dialog, and the release of every card at unload. */
#include "aja-card-manager.h"
#include "aja-props.h"
#include "aja-records.h"

#include "callback/calldata.h"
#include "callback/signal.h"
#include "util/base.h"
#include "zub-module.h"
#include "zub.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *aja::LookupModuleText(const char *key)
{
	return module_text(key);
}

const char *zub_module_description(void)
{
	return "aja";
}

bool zub_module_load(void)
{
	CNTV2DeviceScanner scanner(true);
	if (scanner.GetNumDevices() == 0) {
		blog(LOG_WARNING, "No AJA devices found, skipping loading AJA plugin");
		return false;
	}
	aja::CardManager::Instance().EnumerateCards();
	zub_register_source_s(&aja::source_info, sizeof(aja::source_info));
	zub_register_output_s(&aja::output_info, sizeof(aja::output_info));
	return true;
}

/* The output dialog declares "void aja_loaded(ptr card_manager)" in its own load and the
 * core runs every load before any post-load, so the signal has its receiver by now. */
void zub_module_post_load(void)
{
	aja::CardManager *manager = &aja::CardManager::Instance();
	calldata_t params;
	calldata_init(&params);
	calldata_set_data(&params, "card_manager", &manager, sizeof(manager));
	signal_handler_signal(zub_get_signal_handler(), "aja_loaded", &params);
	calldata_free(&params);
}

void zub_module_unload(void)
{
	aja::CardManager::Instance().ClearCardEntries();
}
