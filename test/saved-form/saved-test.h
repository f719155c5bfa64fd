/* The fixture of the saved-form tests: a fresh core with the collection's test types,
 * restartable inside a test so that what was saved is loaded by a core that never saw
 * the sources, and the fixture files of this folder. */
#pragma once

#include "collection.h"
#include "scenes-test.h"
#include "zub-scene-internal.h"
#include "log-capture.h"
#include "util/platform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

class SavedFormTest : public ::testing::Test
{
      protected:
	void SetUp() override { start(); }
	void TearDown() override { stop(); }

	void start()
	{
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		register_saved_form_types();
		zub->video.base_width = 64;
		zub->video.base_height = 64;
		note_loads().clear();
	}
	/* Without a graphics thread shutdown does not wait for the destruction queue, so
	 * released sources finish destroying first. */
	void stop()
	{
		collection.clear();
		if (!zub_initialized())
			return;
		os_task_queue_wait(zub->destruction_task_thread);
		zub_shutdown();
	}
	void restart()
	{
		stop();
		start();
	}

	/* A file of this folder as text; empty when it cannot be read. */
	static std::string fixture(const char *name)
	{
		std::ifstream in(std::string(TAVI_SAVED_FORM_DIR) + "/" + name, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	/* The fixture's own sources as a comparable document. */
	static std::string fixture_sources(const std::string &json)
	{
		zub_data_t *document = zub_data_create_from_json(json.c_str());
		zub_data_array_t *sources = zub_data_get_array(document, "sources");
		std::string text = collection_json(sources);
		zub_data_array_release(sources);
		zub_data_release(document);
		return text;
	}

	/* A public source by name, without a reference (the collection holds one). */
	static zub_source_t *named(const char *name)
	{
		zub_source_t *source = zub_get_source_by_name(name);
		zub_source_release(source);
		return source;
	}
	static zub_scene_t *scene_named(const char *name)
	{
		return zub_scene_from_source(named(name));
	}

	/* The names of the scene's items, bottom first. */
	static std::vector<std::string> item_names(zub_scene_t *scene)
	{
		std::vector<std::string> out;
		for (zub_sceneitem_t *i = scene ? scene->first_item : nullptr; i; i = i->next)
			out.push_back(zub_source_get_name(i->source));
		return out;
	}

	Collection collection;
	LogCapture log;
};
