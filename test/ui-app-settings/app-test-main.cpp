/* Main of the application-object tests: the ZUBApp on the offscreen platform, then every
 * test. */
#include "zub-app.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	::testing::InitGoogleTest(&argc, argv);
	ZUBApp app(argc, argv, nullptr);
	return RUN_ALL_TESTS();
}
