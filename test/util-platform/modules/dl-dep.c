/* The library user.so needs; it needs libdeeper.so in turn. */
#define TEST_EXPORT __attribute__((visibility("default")))

extern int tavi_deeper_value(void);

TEST_EXPORT int tavi_dep_value(void)
{
	return tavi_deeper_value() + 1;
}
