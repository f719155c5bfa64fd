/* Shared pieces of the scene tests: a fixture that runs each test inside a fresh core with
 * the test block and tone types registered, and helpers to build blocks, read an item's
 * mapping and collect signals. */
#pragma once

#include "zub-scene-internal.h"
#include "util/platform.h"
#include "graphics/vec3.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

/* Video input of "width" x "height" pixels whose left half is "left" and right half
 * "right" (RGBA bytes packed as 0xAABBGGRR); drawn only inside a graphics context. */
#define T_BLOCK "test_block"
/* Audio-only input. */
#define T_TONE "test_tone"

void register_scene_test_types();

/* Where point (x, y) of an item's drawn image lands in its parent. */
inline vec3 map_point(const zub_sceneitem_t *item, float x, float y)
{
	struct matrix4 m;
	zub_sceneitem_get_draw_transform(item, &m);
	struct vec3 v;
	vec3_set(&v, x, y, 0.0f);
	vec3_transform(&v, &v, &m);
	return v;
}

/* Counts of one signal of a scene source, with the last "item" it carried.  Scenes may
 * still emit while they are destroyed after the test body, so the fixture keeps them. */
struct SignalCounter {
	int count = 0;
	zub_sceneitem_t *last_item = nullptr;
	zub_scene_t *last_scene = nullptr;

	static void handle(void *param, calldata_t *data)
	{
		auto *self = static_cast<SignalCounter *>(param);
		self->count++;
		self->last_item = static_cast<zub_sceneitem_t *>(calldata_ptr(data, "item"));
		self->last_scene = static_cast<zub_scene_t *>(calldata_ptr(data, "scene"));
	}
	void connect(zub_scene_t *scene, const char *signal)
	{
		signal_handler_connect(zub_scene_get_source(scene)->context.signals, signal, handle,
				       this);
	}
};

class ScenesTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		register_scene_test_types();
		zub->video.base_width = 1920;
		zub->video.base_height = 1080;
	}
	/* Without a graphics thread shutdown does not wait for the destruction queue, so
	 * released scenes finish destroying their items first. */
	void TearDown() override
	{
		if (!zub_initialized())
			return;
		os_task_queue_wait(zub->destruction_task_thread);
		zub_shutdown();
	}

	/* A new public block (the caller releases it). */
	static zub_source_t *block(const char *name, uint32_t width, uint32_t height,
				   uint32_t left = 0xff0000ff, uint32_t right = 0xff00ff00)
	{
		zub_data_t *settings = zub_data_create();
		zub_data_set_int(settings, "width", width);
		zub_data_set_int(settings, "height", height);
		zub_data_set_int(settings, "left", left);
		zub_data_set_int(settings, "right", right);
		zub_source_t *source = zub_source_create(T_BLOCK, name, settings, nullptr);
		zub_data_release(settings);
		return source;
	}

	/* Adds a new block to scene and drops the caller's reference of the source. */
	static zub_sceneitem_t *add_block(zub_scene_t *scene, const char *name, uint32_t width,
					  uint32_t height, uint32_t left = 0xff0000ff,
					  uint32_t right = 0xff00ff00)
	{
		zub_source_t *source = block(name, width, height, left, right);
		zub_sceneitem_t *item = zub_scene_add(scene, source);
		zub_source_release(source);
		return item;
	}

	/* A counter of signal on scene that lives as long as the fixture. */
	SignalCounter &counter(zub_scene_t *scene, const char *signal)
	{
		counters_.emplace_back();
		signal_handler_connect(zub_scene_get_source(scene)->context.signals, signal,
				       SignalCounter::handle, &counters_.back());
		return counters_.back();
	}

	/* The names of the scene's items, bottom first. */
	static std::vector<std::string> names(zub_scene_t *scene)
	{
		std::vector<std::string> out;
		for (zub_sceneitem_t *i = scene->first_item; i; i = i->next)
			out.push_back(zub_source_get_name(i->source));
		return out;
	}

	LogCapture log;
	std::deque<SignalCounter> counters_;
};
