/* Main of the application-object tests: the ZUBApp on the offscreen platform, then every
 * test. */
#include "leak-check-pause.h"
#include "zub-app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char **argv)
{
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	::testing::InitGoogleTest(&argc, argv);
	std::unique_ptr<ZUBApp> app;
	{
		/* The platform plug-ins never free the screen objects they make here. */
		LeakCheckPause platform_setup;
		app = std::make_unique<ZUBApp>(argc, argv, nullptr);
	}
	const int result = RUN_ALL_TESTS();
	app.reset();
	return result;
}
