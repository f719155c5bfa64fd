/* A library that a test module needs and that sits beside it. */
__attribute__((visibility("default"))) int test_dep_value(void)
{
	return 42;
}
