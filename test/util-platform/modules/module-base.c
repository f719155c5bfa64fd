/* A dependency that module-dep finds beside itself. */
#define TEST_EXPORT __attribute__((visibility("default")))

TEST_EXPORT int tavi_base_value(void)
{
	return 5;
}
