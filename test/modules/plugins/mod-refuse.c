/* A test module that registers a type and then refuses to load. */
#include "zub.h"
#include "journal.h"

ZUB_DECLARE_MODULE()

static const char *refused_get_name(void *type_data)
{
	(void)type_data;
	return "Refused";
}

static struct zub_source_info refused_source = {
    .id = "refused_source",
    .type = ZUB_SOURCE_TYPE_INPUT,
    .output_flags = ZUB_SOURCE_AUDIO,
    .get_name = refused_get_name,
};

bool zub_module_load(void)
{
	note("load");
	zub_register_source(&refused_source);
	return false;
}

void zub_module_unload(void)
{
	note("unload");
}

void zub_module_free_locale(void)
{
	note("free_locale");
}
