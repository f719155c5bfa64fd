/* The DeckLink dialogs' fixture: the harness's core with the run tree's "decklink" module
 * (over the simulated cards) and the two dialog plug-ins, a configuration folder of the
 * test's own, and the recording main window installed before the plug-ins' post-load. */
#pragma once

#include "temp-tree.h"
#include "harness-core.h"
#include "studio-main-window.h"

#include "../decklink/sim-modes.h"
#include "decklink-sim.h"
#include "shell-api.h"
#include "zub-module.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLayout>
#include <QPushButton>

/* The recording main window counting the plug-ins' asks for the streaming output. */
struct CountingWindow : StudioMainWindow {
	std::atomic<int> streaming_asked{0};
	zub_output_t *zub_frontend_get_streaming_output() override
	{
		streaming_asked++;
		return StudioMainWindow::zub_frontend_get_streaming_output();
	}
};

class DialogsTest : public ::testing::Test
{
      protected:
	/* Starts the core with modules, installs the window (unless none) and post-loads. */
	void Start(std::vector<std::string> modules, bool install_window = true)
	{
		decklink_sim_enable(true);
		HarnessCoreConfig config;
		config.run_root = TEST_RUN_TREE;
		config.modules = std::move(modules);
		config.fps = fps;
		config.module_config = dir.root.string() + "/plugin_config";
		std::string error;
		ASSERT_TRUE(core.start(config, error)) << error;
		if (install_window) {
			main = new CountingWindow;
			zub_frontend_set_callbacks_internal(main);
		}
		zub_post_load_modules();
	}
	void TearDown() override
	{
		/* The window goes before the core (its dialogs with it); the plug-ins' unload
		 * then stops their outputs without touching them. */
		zub_frontend_set_callbacks_internal(nullptr);
		core.stop();
		decklink_sim_reset();
	}
	std::string config_file(const char *module, const char *file) const
	{
		return dir.root.string() + "/plugin_config/" + module + "/" + file;
	}
	template <class T> T *find(const char *name) const
	{
		return main ? main->window.findChild<T *>(name) : nullptr;
	}

	/* The canvas rate: the test card's small mode runs at 60 fps. */
	uint32_t fps = 60;
	TempTree dir;
	HarnessCore core;
	CountingWindow *main = nullptr;
};
