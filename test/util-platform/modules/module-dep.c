/* A module whose dependency lies in its own folder. */
#define TEST_EXPORT __attribute__((visibility("default")))

extern int tavi_base_value(void);

TEST_EXPORT int tavi_test_value(void)
{
	return tavi_base_value() * 2;
}
