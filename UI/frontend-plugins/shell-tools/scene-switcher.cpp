/* The scene switcher tool: its Tools-menu entry, its saved settings in the scene collection
 * and its life from module load to the main window's exit. */
#include "scene-switcher-dialog.h"
#include "switcher-state.h"

#include <QAction>
#include <QMainWindow>

#include <algorithm>

/* Saved intervals outside the dialog's range would make the thread spin (0 or less) or
 * sleep for ages; they are brought back inside it. */
static int clamp_interval(long long ms)
{
	// Clamped as long long before the cast, so a huge value cannot wrap: 0 gives 50, 300 stays 300
	// and 60000 gives 20000.
	return (int)std::clamp<long long>(ms, 50, 20000);
}

// The caller holds the mutex, as prune() and the walk over the rules need. Each object created
// here is released again before the return.
static void save_settings(zub_data_t *settings)
{
	zub_data_t *obj = zub_data_create();
	zub_data_array_t *array = zub_data_array_create();
	switcher->prune();
	for (const SwitchRule &rule : switcher->rules) {
		zub_source_t *scene = rule.scene.get();
		// A scene can still go away between prune() and this point; its rule is then left out.
		if (!scene)
			continue;
		zub_data_t *item = zub_data_create();
		zub_data_set_string(item, "scene", zub_source_get_name(scene));
		zub_data_set_string(item, "window_title", rule.window.c_str());
		zub_data_array_push_back(array, item);
		zub_data_release(item);
		zub_source_release(scene);
	}
	zub_data_set_int(obj, "interval", switcher->interval);
	zub_data_set_string(obj, "non_matching_scene", switcher->non_matching_scene.name().c_str());
	zub_data_set_bool(obj, "switch_if_not_matching", switcher->switch_if_not_matching);
	// Saves whether the thread runs now, which load_settings hands back so that the same
	// collection starts or stops it.
	zub_data_set_bool(obj, "active", switcher->running());
	zub_data_set_array(obj, "switches", array);
	zub_data_set_obj(settings, "auto-scene-switcher", obj);
	zub_data_array_release(array);
	zub_data_release(obj);
}

/* Returns whether the thread should run. */
static bool load_settings(zub_data_t *settings)
{
	zub_data_t *obj = zub_data_get_obj(settings, "auto-scene-switcher");
	// A collection without this object goes through the same reads with an empty one, so the rules
	// of the collection before it are still cleared.
	if (!obj)
		obj = zub_data_create();
	zub_data_set_default_int(obj, "interval", 300);

	switcher->interval = clamp_interval(zub_data_get_int(obj, "interval"));
	switcher->switch_if_not_matching = zub_data_get_bool(obj, "switch_if_not_matching");
	switcher->non_matching_scene =
	    WeakSource::by_name(zub_data_get_string(obj, "non_matching_scene"));

	switcher->rules.clear();
	zub_data_array_t *array = zub_data_get_array(obj, "switches");
	size_t count = zub_data_array_count(array);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *item = zub_data_array_item(array, i);
		SwitchRule rule;
		const char *window = zub_data_get_string(item, "window_title");
		// make_rule fills in the rule even when it returns false, so the rule is kept either way.
		// One whose scene was not found holds an empty reference, which the next prune() drops.
		if (!SwitcherState::make_rule(
			rule, WeakSource::by_name(zub_data_get_string(item, "scene")), window))
			blog(LOG_WARNING,
			     "Scene switcher: saved window text '%s' is not a valid expression; "
			     "it matches only as plain text",
			     window);
		switcher->rules.push_back(std::move(rule));
		zub_data_release(item);
	}
	zub_data_array_release(array);
	bool active = zub_data_get_bool(obj, "active");
	zub_data_release(obj);
	return active;
}

// Serves both directions. Loading replaces the whole state and then starts or stops the thread; if
// it already runs and should go on, start() leaves it alone and it works with the new rules.
void save_scene_switcher(zub_data_t *settings, bool saving, void *)
{
	if (!switcher)
		return;
	bool active;
	{
		// The lock ends with this block because stop() below takes the mutex itself and joins a
		// thread that needs it.
		std::lock_guard<std::mutex> lock(switcher->mutex);
		if (saving) {
			save_settings(settings);
			return;
		}
		active = load_settings(settings);
	}
	if (active)
		switcher->start();
	else
		switcher->stop();
}

void scene_switcher_event(enum zub_frontend_event event, void *)
{
	if (event == ZUB_FRONTEND_EVENT_EXIT)
		free_scene_switcher();
}

void init_scene_switcher()
{
	auto *action = static_cast<QAction *>(
	    zub_frontend_add_tools_menu_qaction(module_text("SceneSwitcher")));
	// Created before the callbacks are registered and even without a menu entry, so settings are
	// loaded and saved in either case.
	switcher = new SwitcherState;
	zub_frontend_add_save_callback(save_scene_switcher, nullptr);
	zub_frontend_add_event_callback(scene_switcher_event, nullptr);
	if (!action)
		return;
	QObject::connect(action, &QAction::triggered, [] {
		// The translation must be in place before the dialog is constructed, since build() fetches
		// its texts with tr().
		zub_frontend_push_ui_translation(zub_module_get_string);
		auto *parent = static_cast<QWidget *>(zub_frontend_get_main_window());
		SceneSwitcher dialog(parent);
		dialog.exec();
		zub_frontend_pop_ui_translation();
	});
}

void free_scene_switcher()
{
	// The destructor stops and joins the thread, so the caller must not hold the mutex. Both the
	// exit event and the module's unload come here; the second finds null, which delete ignores.
	delete switcher;
	switcher = nullptr;
}
