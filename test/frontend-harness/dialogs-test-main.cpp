/* Entry of the card dialogs' tests: an Xvfb server of the program's own and the widget
 * application on it (the plug-ins' dialogs are real windows of the recording main window). */
#include "x11-test-server.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <memory>
#include <stdlib.h>

int main(int argc, char **argv)
{
	testing::InitGoogleTest(&argc, argv);
	if (testing::GTEST_FLAG(list_tests))
		return RUN_ALL_TESTS();
	x11test::xvfb_server server;
	if (!server.start("1024x768x24")) {
		fprintf(stderr, "dialogs test: Xvfb did not start\n");
		return 1;
	}
	setenv("DISPLAY", server.display.c_str(), 1);
	setenv("QT_QPA_PLATFORM", "xcb", 1);
	auto app = std::make_unique<QApplication>(argc, argv);
	int result = RUN_ALL_TESTS();
	app.reset();
	return result;
}
