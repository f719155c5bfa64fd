/* A small module for the loading benchmark: registers nothing and loads. */
#include "zub.h"

ZUB_DECLARE_MODULE()

bool zub_module_load(void)
{
	return true;
}
