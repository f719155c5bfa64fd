/* A main window for the tools' tests: real scenes of the core with a program scene, a
 * Tools-menu action per tool, event and save callbacks the test fires, and counts of the
 * output calls, and the streaming output a test sets.  Everything not needed records like
 * the recording object. */
#pragma once

#include "../process-events-until.h"
#include "../shell-api/recording-callbacks.h"
#include "zub-output.h"
#include "zub-scene.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

struct FakeMainWindow : RecordingCallbacks {
	QWidget window;
	/* The last menu entry of each name; a module loaded again adds its entries again. */
	std::map<std::string, QAction *> actions;
	std::vector<QAction *> replaced_actions;
	std::vector<std::pair<zub_frontend_event_callback_fn, void *>> events;
	std::vector<std::pair<zub_frontend_save_callback_fn, void *>> saves;
	std::mutex scene_mutex;
	zub_source_t *program = nullptr;
	/* Called on the switcher thread before the program scene changes. */
	std::function<void(zub_source_t *)> on_switch;
	std::atomic<int> switches{0};
	bool streaming = false, recording = false, paused = false;
	/* The output handed out (referenced) as the streaming output; none by default. */
	std::atomic<zub_output_t *> streaming_output{nullptr};
	int streaming_stops = 0, recording_stops = 0, streaming_starts = 0, recording_starts = 0,
	    saves_asked = 0;

	~FakeMainWindow() override
	{
		for (auto &a : actions)
			delete a.second;
		for (QAction *a : replaced_actions)
			delete a;
		zub_source_release(program);
	}

	void *zub_frontend_get_main_window() override { return &window; }
	void *zub_frontend_add_tools_menu_qaction(const char *name) override
	{
		auto *action = new QAction(QString::fromUtf8(name));
		QAction *&entry = actions[name];
		if (entry)
			replaced_actions.push_back(entry);
		entry = action;
		return action;
	}
	void zub_frontend_add_event_callback(zub_frontend_event_callback_fn fn, void *data) override
	{
		events.push_back({fn, data});
	}
	void zub_frontend_add_save_callback(zub_frontend_save_callback_fn fn, void *data) override
	{
		saves.push_back({fn, data});
	}
	void zub_frontend_push_ui_translation(zub_frontend_translate_fn) override {}
	void zub_frontend_pop_ui_translation() override {}

	zub_source_t *zub_frontend_get_current_scene() override
	{
		std::lock_guard<std::mutex> lock(scene_mutex);
		return zub_source_get_ref(program);
	}
	void zub_frontend_set_current_scene(zub_source_t *scene) override
	{
		if (on_switch)
			on_switch(scene);
		set_program(scene);
		switches++;
	}
	void set_program(zub_source_t *scene)
	{
		std::lock_guard<std::mutex> lock(scene_mutex);
		zub_source_release(program);
		program = zub_source_get_ref(scene);
	}
	std::string program_name()
	{
		std::lock_guard<std::mutex> lock(scene_mutex);
		return program ? zub_source_get_name(program) : "";
	}
	void zub_frontend_get_scenes(struct zub_frontend_source_list *list) override
	{
		for (zub_source_t *scene : scenes) {
			list->array = static_cast<zub_source_t **>(
			    brealloc(list->array, (list->count + 1) * sizeof(zub_source_t *)));
			list->array[list->count++] = zub_source_get_ref(scene);
			list->capacity = list->count;
		}
	}

	bool zub_frontend_streaming_active() override { return streaming; }
	zub_output_t *zub_frontend_get_streaming_output() override
	{
		return zub_output_get_ref(streaming_output);
	}
	void zub_frontend_streaming_start() override { streaming_starts++; }
	void zub_frontend_streaming_stop() override { streaming_stops++; }
	bool zub_frontend_recording_active() override { return recording; }
	void zub_frontend_recording_start() override { recording_starts++; }
	void zub_frontend_recording_stop() override { recording_stops++; }
	bool zub_frontend_recording_paused() override { return paused; }
	void zub_frontend_save() override { saves_asked++; }

	void fire(zub_frontend_event event)
	{
		for (auto &e : events)
			e.first(event, e.second);
	}
	void save_or_load(zub_data_t *settings, bool saving)
	{
		for (auto &s : saves)
			s.first(settings, saving, s.second);
	}
};
