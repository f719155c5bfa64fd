/* Entry of the directshow-capture module: registers the camera source and an encoder type
 * per supported capture card found, serves the module's texts, and tells the core that no
 * virtual camera output exists. */
#include "dshow-encoder.h"
#include "dshow-input.h"

#include "zub-module.h"
#include "zub.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *zub_module_text(const char *key)
{
	return module_text(key);
}

const char *zub_module_description(void)
{
	return "Windows DirectShow source/encoder";
}

bool zub_module_load(void)
{
	RegisterCaptureSource();
	RegisterCaptureCardEncoders();

	zub_data_t *settings = zub_data_create();
	zub_data_set_bool(settings, "vcamEnabled", false);
	zub_apply_private_data(settings);
	zub_data_release(settings);
	return true;
}
