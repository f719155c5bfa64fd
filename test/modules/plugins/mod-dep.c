/* A test module built without a run path that needs a library from its own folder. */
#include "zub.h"

ZUB_DECLARE_MODULE()

int test_dep_value(void);

bool zub_module_load(void)
{
	return test_dep_value() == 42;
}

/* The value from the library beside the module. */
__attribute__((visibility("default"))) int test_module_dep_value(void)
{
	return test_dep_value();
}
