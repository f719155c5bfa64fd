/* A well-behaved test module: registers a source type, has texts, and records every call
 * the core makes into it. */
#include "zub.h"
#include "journal.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

static const char *probe_get_name(void *type_data)
{
	(void)type_data;
	return module_text("ProbeSource");
}

static struct zub_source_info probe_source = {
    .id = "probe_source",
    .type = ZUB_SOURCE_TYPE_INPUT,
    .output_flags = ZUB_SOURCE_AUDIO,
    .get_name = probe_get_name,
};

bool zub_module_load(void)
{
	/* The core hands over the module record before it loads the module. */
	note(zub_current_module() ? "load" : "load-without-pointer");
	zub_register_source(&probe_source);
	return true;
}

void zub_module_unload(void)
{
	note("unload");
}

void zub_module_post_load(void)
{
	note("post_load");
}

const char *zub_module_description(void)
{
	return "Records what the core calls";
}

/* The module's text for key, through the module's own table. */
__attribute__((visibility("default"))) const char *test_text(const char *key)
{
	return module_text(key);
}
