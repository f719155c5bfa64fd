/* Calls the load function without defining it: the name is in its symbol table as an
 * import only, and loading it fails on the missing symbol. */
#define TEST_EXPORT __attribute__((visibility("default")))

extern int zub_module_load(void);

TEST_EXPORT int tavi_test_call(void)
{
	return zub_module_load();
}
