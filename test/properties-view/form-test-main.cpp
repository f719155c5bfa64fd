/* Main of the settings form tests: the application object on the offscreen platform with
 * a temporary configuration root and the run tree's interface texts (so texts with %1
 * and %2 are real), then every test.  The core and the test module are started by the
 * tests' environment (properties-view-test.cpp). */
#include "font-substitutes.h"
#include "leak-check-pause.h"
#include "temp-tree.h"
#include "zub-app.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char **argv)
{
	testing::InitGoogleTest(&argc, argv);
	if (testing::GTEST_FLAG(list_tests))
		return RUN_ALL_TESTS();

	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	TempTree tree;
	ScopedEnv root("TAVI_CONFIG_ROOT", (tree / "config").string());
	/* Data files are found relative to the program folder of the run tree. */
	if (chdir(TAVI_BIN_DIR) != 0)
		return 1;

	std::unique_ptr<ZUBApp> app;
	{
		/* The platform plug-ins never free the screen objects they make here. */
		LeakCheckPause platform_setup;
		app = std::make_unique<ZUBApp>(argc, argv, nullptr);
	}
	try {
		app->AppInit();
	} catch (const char *message) {
		fprintf(stderr, "form test: %s\n", message);
		return 1;
	}
	InstallFontSubstitutes();
	const int result = RUN_ALL_TESTS();
	app.reset();
	return result;
}
