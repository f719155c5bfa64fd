/* Entry of the stream-outputs module: registers the output types and serves the module's
 * texts.
 *
 * Sockets need no process-wide start here, and the TLS library is built with its own
 * POSIX threading, so its shared state is already safe for outputs that connect at once;
 * there are no threading hooks to install or free. */
#include "stream-outputs.h"
#include "zub-module.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *zub_module_description(void)
{
	return "ZUB core RTMP/FLV/null/FTL outputs";
}

bool zub_module_load(void)
{
	/* Registration order is the order hosts list the types in. */
	zub_register_output(&rtmp_output_info);
	zub_register_output(&null_output_info);
	zub_register_output(&flv_output_info);
	zub_register_output(&ftl_output_info);
	return true;
}
