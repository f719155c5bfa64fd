// Finding and reading the catalogue file of the running module.
#include "catalogue-file.h"
#include "catalogue.h"

#include "zub-module.h"
#include "util/bmem.h"
#include "util/platform.h"

// Tries two places in turn for the catalogue, reading and parsing each candidate; a null path,
// unreadable file or rejected text yields null and moves on, and the path is freed here either
// way.
static json_t *open_candidate(char *path)
{
	json_t *services = nullptr;
	char *text = path ? os_quick_read_utf8_file(path) : nullptr;
	if (text)
		services = catalogue_parse(text);
	bfree(text);
	bfree(path);
	return services;
}

json_t *catalogue_open(void)
{
	zub_module_t *module = zub_current_module();
	json_t *services = open_candidate(zub_module_get_config_path(module, "services.json"));
	if (!services)
		services = open_candidate(zub_find_module_file(module, "services.json"));
	return services;
}
