/* The beauty commands applied in their fixed order. */
#include "beauty-commands.h"

#include "beauty-effect-filter.h"
#include "effect-handle.h"

#include <util/base.h>

#include <string>

namespace
{

/* Lowers flag when it is raised; true when it was. */
bool Take(zub_data_t *obj, const char *flag)
{
	if (!zub_data_get_bool(obj, flag))
		return false;
	zub_data_set_bool(obj, flag, false);
	return true;
}

float Number(zub_data_t *obj, const char *key)
{
	return (float)zub_data_get_double(obj, key);
}

void ApplyList(EffectHandle &engine, zub_data_t *obj, const char *key)
{
	zub_data_array_t *list = zub_data_get_array(obj, key);
	const size_t count = zub_data_array_count(list);
	for (size_t i = 0; i < count; i++) {
		// The item is a reference of its own, released after the engine call because the path and
		// key strings are read from it.
		zub_data_t *element = zub_data_array_item(list, i);
		engine.UpdateComposerNode(zub_data_get_string(element, "path"),
					  zub_data_get_string(element, "key"),
					  Number(element, "intensity"));
		zub_data_release(element);
	}
	zub_data_array_release(list);
}

/* Commands 3 to 15, applied only with the engine initialised. */
void ApplyEngineCommands(EffectHandle &engine, zub_data_t *obj)
{
	if (Take(obj, "set_beautyList"))
		ApplyList(engine, obj, "beautyList");
	if (Take(obj, "set_makeupList"))
		ApplyList(engine, obj, "makeupList");
	if (Take(obj, "remove_makeupList"))
		engine.RemoveAllMakeup();
	// Take comes first in the condition, so the flag is lowered even when the removeLUTFilter
	// value is false and nothing is removed.
	if (Take(obj, "set_removeLUTFilter") && zub_data_get_bool(obj, "removeLUTFilter")) {
		engine.SetColorFilter("");
		blog(LOG_INFO, "===== removeLUTFilter");
	}
	if (Take(obj, "set_addLUTFilter")) {
		if (zub_data_t *lut = zub_data_get_obj(obj, "addLUTFilter")) {
			const std::string path = zub_data_get_string(lut, "lutFilePath");
			const float intensity = Number(lut, "intensity");
			// The filter is chosen before its intensity is set, so the intensity follows the new
			// filter. The path is a copy because the log line uses it again after the engine
			// calls.
			engine.SetColorFilter(path);
			engine.SetIntensity(BEF_INTENSITY_TYPE_GLOBAL_FILTER_V2, intensity);
			blog(LOG_INFO, "===== addLUTFilter: %s, %f", path.c_str(), intensity);
			zub_data_release(lut);
		}
	}
	if (Take(obj, "set_updateLUTFilter")) {
		const float value = Number(obj, "updateLUTFilter");
		// Accepts 0 to 1 inclusive. A value outside, such as 1.5, is dropped for good, since its
		// flag is already lowered.
		if (value >= 0.0f && value <= 1.0f) {
			engine.SetIntensity(BEF_INTENSITY_TYPE_GLOBAL_FILTER_V2, value);
			blog(LOG_INFO, "===== updateLUTFilter: %f", value);
		}
	}
	// The string serves just as a switch: non-empty clears the sticker, whatever it names.
	if (Take(obj, "set_removeSticker") && *zub_data_get_string(obj, "removeSticker"))
		engine.SetSticker("");
	if (Take(obj, "set_addSticker")) {
		if (zub_data_t *sticker = zub_data_get_obj(obj, "addSticker")) {
			engine.SetSticker(zub_data_get_string(sticker, "resoucePath"));
			zub_data_release(sticker);
		}
	}
	if (Take(obj, "set_setBeauty")) {
		if (zub_data_t *beauty = zub_data_get_obj(obj, "setBeauty")) {
			engine.UpdateComposerNode(zub_data_get_string(beauty, "beauty_path"),
						  zub_data_get_string(beauty, "key"),
						  Number(beauty, "intensity"));
			zub_data_release(beauty);
		}
	}
	if (Take(obj, "set_removeMakeupWithType"))
		engine.RemoveComposerNode(zub_data_get_string(obj, "removeMakeupWithType"));
	if (Take(obj, "set_MakeupStyle")) {
		// This command has no nested object: its path and both values lie directly in the command
		// object, and the one path is used for two nodes.
		const std::string path = zub_data_get_string(obj, "path");
		engine.UpdateComposerNode(path, "Filter_ALL", Number(obj, "filter_value"));
		engine.UpdateComposerNode(path, "Makeup_ALL", Number(obj, "makeup_value"));
	}
	if (Take(obj, "set_addMakeup")) {
		const std::string path = zub_data_get_string(obj, "path");
		if (!path.empty())
			engine.UpdateComposerNode(path, zub_data_get_string(obj, "key"),
						  Number(obj, "intensity"));
	}
	// The path and key come from the command object itself and the intensity from the nested one.
	// set_addMakeup reads the same path and key, so when both flags are raised in one pass, this
	// later intensity is applied to the same node.
	if (Take(obj, "set_setMakeupIntensity")) {
		if (zub_data_t *intensity = zub_data_get_obj(obj, "setMakeupIntensity")) {
			engine.UpdateComposerNode(zub_data_get_string(obj, "path"),
						  zub_data_get_string(obj, "key"),
						  Number(intensity, "intensity"));
			zub_data_release(intensity);
		}
	}
}

} // namespace

bool BeautyEffect::UpdateBeautyConfig(beauty_effect_filter_data *filter, zub_data_t *settings)
{
	blog(LOG_DEBUG, "=============== BeautyEffect::UpdateBeautyConfig:%s",
	     zub_data_get_json(settings));
	zub_data_t *obj = zub_data_get_obj(settings, "beauty");
	if (!obj)
		return false;

	bool applied = false;
	if (Take(obj, "set_EnableBeauty")) {
		filter->enabled = zub_data_get_bool(obj, "enableBeauty");
		applied = true;
	}
	if (Take(obj, "set_initEngine")) {
		if (zub_data_t *init = zub_data_get_obj(obj, "initEngine")) {
			// The content of initEngine is not read; its presence is enough. During create the
			// filter's size is still 0, so this call returns without starting, and a later render
			// starts the engine instead.
			beauty_effect_filter_init_engine(filter, true);
			zub_data_release(init);
		}
		applied = true;
	}
	EffectHandle &engine = BeautyEngine();
	// Tested after the start command, so a start that succeeds above lets the remaining commands
	// run in this same pass. Otherwise their flags stay raised for a later one.
	if (engine.isInitialized()) {
		ApplyEngineCommands(engine, obj);
		// Set even when no flag was raised: it records that a pass ran with the engine ready,
		// which ends the catch-up pass in beauty_effect_filter_render.
		filter->applied = true;
		applied = true;
	}
	zub_data_release(obj);
	return applied;
}
