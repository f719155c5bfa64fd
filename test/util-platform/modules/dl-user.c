/* A library linked without a run path whose dependencies sit in its own folder. */
#define TEST_EXPORT __attribute__((visibility("default")))

extern int tavi_dep_value(void);

TEST_EXPORT int tavi_test_value(void)
{
	return tavi_dep_value() * 3;
}
