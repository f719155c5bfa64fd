/* A plug-in module: exports the load function among others. */
#include <stdbool.h>

#define TEST_EXPORT __attribute__((visibility("default")))

TEST_EXPORT const char *zub_module_name(void)
{
	return "test-plugin";
}

TEST_EXPORT bool zub_module_load(void)
{
	return true;
}

TEST_EXPORT int tavi_test_value(void)
{
	return 42;
}
