/* Entry of the decklink module: exports, the text table, the driver check with its
 * version lines, the device discovery and the registration of the two types. */
#include "decklink-strings.h"
#include "decklink-types.h"

#include "util/base.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *zub_module_description(void)
{
	return "Blackmagic DeckLink source";
}

bool zub_module_load(void)
{
	// Creating an iterator is the test for an installed driver. It serves only this check and the
	// version lines; devices are found by the discovery below.
	IDeckLinkIterator *iterator = nullptr;
	if (decklink_create_instance(CLSID_CDeckLinkIterator, IID_IDeckLinkIterator,
				     (void **)&iterator) != S_OK) {
		blog(LOG_WARNING, "A DeckLink iterator could not be created.  The DeckLink drivers "
				  "may not be installed");
		return false;
	}

	IDeckLinkAPIInformation *info = nullptr;
	// The version is purely informative, so a driver that does not offer this interface does not
	// stop the load.
	if (iterator->QueryInterface(IID_IDeckLinkAPIInformation, (void **)&info) == S_OK) {
		blog(LOG_INFO, "Decklink API Compiled version %s", "11.6");
		wchar_t *version = nullptr;
		if (info->GetString(kInfoAPIVersion, &version) == S_OK) {
			blog(LOG_INFO, "Decklink API Installed version %s",
			     wide_to_utf8(version).c_str());
			// GetString allocates the text, and the caller has to free it.
			decklink_free_string(version);
		}
		info->Release();
	}
	iterator->Release();

	// The discovery must exist before the types are registered, because their callbacks use
	// deviceEnum without a null check.
	deviceEnum = new DeckLinkDeviceDiscovery();
	if (!deviceEnum->StartSearch()) {
		// A failed search leaves the pointer null, so an unload afterwards has nothing to release.
		deviceEnum->Release();
		deviceEnum = nullptr;
		return false;
	}

	zub_register_source_s(&decklink_input_info, sizeof(decklink_input_info));
	zub_register_output_s(&decklink_output_info, sizeof(decklink_output_info));
	return true;
}

void zub_module_unload(void)
{
	// Null when the load failed or stopped early.
	if (deviceEnum) {
		deviceEnum->Release();
		deviceEnum = nullptr;
	}
}
