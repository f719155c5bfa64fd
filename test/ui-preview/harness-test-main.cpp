/* Main of the preview tests against the studio harness: an Xvfb of the program's own, the
 * application object on a temporary configuration root and the harness started on the
 * run tree, then every test.  TAVI_TEST_SCALE_FACTOR gives the screen another device
 * pixel ratio; with TAVI_TEST_HARNESS_PER_TEST the tests start and stop the harness (and
 * with it the core) themselves; TAVI_TEST_HARNESS_FILTERS loads the filters module too. */
#include "harness-test.h"

#include "temp-tree.h"
#include "zub-app.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace harnesstest
{

static std::unique_ptr<StudioHarness> harness;
static std::string display;
static std::string profileDir;

StudioHarness &Harness()
{
	return *harness;
}

const std::string &Display()
{
	return display;
}

bool StartHarness()
{
	harness = std::make_unique<StudioHarness>();
	StudioHarnessOptions options;
	options.runRoot = TAVI_RUNDIR;
	options.profileDir = profileDir;
#ifdef TAVI_TEST_HARNESS_FILTERS
	options.loadFilters = true;
#endif
	std::string error;
	if (!harness->Start(options, error)) {
		ADD_FAILURE() << "the harness did not start: " << error;
		harness.reset();
		return false;
	}
	return WaitFor([] { return harness->FramesDrawn() > 2; }, 10000);
}

void StopHarness()
{
	harness.reset();
}

} // namespace harnesstest

int main(int argc, char **argv)
{
	testing::InitGoogleTest(&argc, argv);
	if (testing::GTEST_FLAG(list_tests))
		return RUN_ALL_TESTS();

	x11test::xvfb_server server;
	if (!server.start("1024x768x24")) {
		fprintf(stderr, "preview test: Xvfb did not start\n");
		return 1;
	}
	harnesstest::display = server.display;
	setenv("DISPLAY", server.display.c_str(), 1);
	setenv("QT_QPA_PLATFORM", "xcb", 1);
#ifdef TAVI_TEST_SCALE_FACTOR
	setenv("QT_SCALE_FACTOR", TAVI_TEST_SCALE_FACTOR, 1);
#endif

	TempTree tree;
	ScopedEnv root("TAVI_CONFIG_ROOT", (tree / "config").string());
	/* Data files are found relative to the program folder of the run tree. */
	if (chdir(TAVI_BIN_DIR) != 0)
		return 1;

	int result = 1;
	{
		ZUBApp app(argc, argv, nullptr);
		try {
			app.AppInit();
		} catch (const char *message) {
			fprintf(stderr, "preview test: %s\n", message);
			return 1;
		}
		harnesstest::profileDir = (tree / "config").string();
#ifndef TAVI_TEST_HARNESS_PER_TEST
		if (!harnesstest::StartHarness())
			return 1;
#endif
		result = RUN_ALL_TESTS();
		harnesstest::StopHarness();
	}
	return result;
}
