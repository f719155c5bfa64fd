/* A library that is not a plug-in: exports functions, none of them the load function. */
#define TEST_EXPORT __attribute__((visibility("default")))

TEST_EXPORT int tavi_test_value(void)
{
	return 7;
}

TEST_EXPORT int zub_module_load_helper(void)
{
	return 1;
}
