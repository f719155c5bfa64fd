/* A test module that lacks the required version export. */
#include "zub.h"

static zub_module_t *pointer;

bool zub_module_load(void)
{
	return true;
}

void zub_module_set_pointer(zub_module_t *module)
{
	pointer = module;
}
