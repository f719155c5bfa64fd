/* Each test runs inside a fresh core with a fake main window installed and the module's
 * tools set up, as the module's load does; scenes are made by name. */
#pragma once

#include "../frontend-harness/fake-main-window.h"
#include "log-capture.h"
#include "shell-tools.h"
#include "switcher-state.h"

#include <gtest/gtest.h>

class ToolsTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		main = new FakeMainWindow;
		zub_frontend_set_callbacks_internal(main);
		ASSERT_TRUE(zub_module_load());
	}
	void TearDown() override
	{
		zub_module_unload();
		for (zub_scene_t *s : owned)
			zub_scene_release(s);
		zub_frontend_set_callbacks_internal(nullptr);
		zub_shutdown();
	}

	/* A scene named name, listed by the main window. */
	zub_source_t *scene(const char *name)
	{
		zub_scene_t *s = zub_scene_create(name);
		owned.push_back(s);
		main->scenes.push_back(zub_scene_get_source(s));
		return zub_scene_get_source(s);
	}
	/* Ends the scene named name (the core no longer knows it). */
	void delete_scene(zub_source_t *source)
	{
		for (size_t i = 0; i < owned.size(); i++) {
			if (zub_scene_get_source(owned[i]) != source)
				continue;
			zub_source_remove(source);
			main->scenes.erase(main->scenes.begin() + i);
			zub_scene_release(owned[i]);
			owned.erase(owned.begin() + i);
			return;
		}
	}
	/* Runs the event loop until done() holds or timeout_ms passed; done()'s last value. */
	static bool wait_for(const std::function<bool()> &done, int timeout_ms = 5000)
	{
		return process_events_until(done, timeout_ms);
	}

	FakeMainWindow *main = nullptr;
	std::vector<zub_scene_t *> owned;
};
