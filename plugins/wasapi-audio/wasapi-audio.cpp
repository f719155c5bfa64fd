/* Entry of the wasapi-audio module: exports, the text table and the registration of the
 * input and output capture types. */
#include "wasapi-records.h"
#include "wasapi-source.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *zub_module_description(void)
{
	return "Windows WASAPI audio input/output sources";
}

bool zub_module_load(void)
{
	zub_register_source_s(&wasapi_input_capture, sizeof(wasapi_input_capture));
	zub_register_source_s(&wasapi_output_capture, sizeof(wasapi_output_capture));
	return true;
}

/* Test hook: the wait between reopen attempts after a failure, in ms. */
extern "C" EXPORT void wasapi_audio_set_retry_interval(uint32_t ms)
{
	WASAPISource::retry_ms = ms;
}
