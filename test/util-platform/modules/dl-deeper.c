/* The last library of the chain user.so -> libdep.so -> libdeeper.so. */
#define TEST_EXPORT __attribute__((visibility("default")))

TEST_EXPORT int tavi_deeper_value(void)
{
	return 7;
}
