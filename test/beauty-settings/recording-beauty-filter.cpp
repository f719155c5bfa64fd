/* The recording beauty filter of the model's tests. */
#include "recording-beauty-filter.h"

#include <util/bmem.h>
#include <zub-data.h>

#include <cstring>
#include <mutex>

namespace
{

// Guards passes and updates, which the filter's callbacks write and the tests read from another
// thread.
std::mutex record_mutex;
std::vector<CommandPass> passes;
int updates = 0;

// One row of the table: the flag to look for and lower, and the key whose value is recorded with
// it.
struct Command {
	const char *flag;
	const char *payload; /* null: none; else a key of the object */
};

/* The reading order of the filter (the payload named for the commands that carry one
 * key; the commands that read several top-level keys name the first). */
const Command kOrder[] = {
    {"set_EnableBeauty", "enableBeauty"},
    {"set_initEngine", "initEngine"},
    {"set_beautyList", "beautyList"},
    {"set_makeupList", "makeupList"},
    {"remove_makeupList", nullptr},
    {"set_removeLUTFilter", "removeLUTFilter"},
    {"set_addLUTFilter", "addLUTFilter"},
    {"set_updateLUTFilter", "updateLUTFilter"},
    {"set_removeSticker", "removeSticker"},
    {"set_addSticker", "addSticker"},
    {"set_setBeauty", "setBeauty"},
    {"set_removeMakeupWithType", "removeMakeupWithType"},
    {"set_MakeupStyle", "path"},
    {"set_addMakeup", "path"},
    {"set_setMakeupIntensity", "setMakeupIntensity"},
};

/* Copies the value of every item of src (user, else default) into dst; objects and
 * arrays by reference. */
void CopyValues(zub_data_t *dst, zub_data_t *src, const char *only = nullptr)
{
	for (zub_data_item_t *item = zub_data_first(src); item; zub_data_item_next(&item)) {
		const char *name = zub_data_item_get_name(item);
		// The restriction holds for the top level alone; the recursive call below passes no name,
		// so nested objects are copied whole.
		if (only && strcmp(name, only) != 0)
			continue;
		switch (zub_data_item_gettype(item)) {
		case ZUB_DATA_VALUE_STRING:
			zub_data_set_string(dst, name, zub_data_get_string(src, name));
			break;
		// The getter falls back to the default and the setter stores a user value, so a default
		// such as the intensity -1 also shows up in the recorded JSON.
		case ZUB_DATA_VALUE_NUMBER:
			zub_data_set_double(dst, name, zub_data_get_double(src, name));
			break;
		case ZUB_DATA_VALUE_BOOL:
			zub_data_set_bool(dst, name, zub_data_get_bool(src, name));
			break;
		case ZUB_DATA_VALUE_OBJECT: {
			zub_data_t *obj = zub_data_get_obj(src, name);
			zub_data_t *values = zub_data_create();
			CopyValues(values, obj);
			zub_data_set_obj(dst, name, values);
			// dst holds its own reference after the set, so both local ones are dropped.
			zub_data_release(values);
			zub_data_release(obj);
			break;
		}
		case ZUB_DATA_VALUE_ARRAY: {
			zub_data_array_t *array = zub_data_get_array(src, name);
			zub_data_set_array(dst, name, array);
			zub_data_array_release(array);
			break;
		}
		default:
			break;
		}
	}
}

/* The payload read for flag as compact JSON; the make-up commands also carry the
 * top-level "path", "key" and values. */
std::string PayloadJson(zub_data_t *beauty, const char *flag, const char *key)
{
	// The case of remove_makeupList, which has no payload.
	if (!key)
		return std::string();
	zub_data_t *copy = zub_data_create();
	CopyValues(copy, beauty, key);
	const std::string name = flag;
	// These commands read several top-level keys. For the first two "path" is copied twice, which
	// merely writes the same value again.
	if (name == "set_MakeupStyle" || name == "set_addMakeup" ||
	    name == "set_setMakeupIntensity")
		for (const char *extra :
		     {"path", "key", "intensity", "filter_value", "makeup_value"})
			CopyValues(copy, beauty, extra);
	// The text belongs to copy, so it is moved into a std::string before copy is released.
	std::string json = zub_data_get_json(copy);
	zub_data_release(copy);
	return json;
}

void Apply(zub_data_t *settings)
{
	// The settings carry no "beauty" object until the model has handed one over, as when the
	// fixture creates the filter; then no flag is raised and the call just counts.
	zub_data_t *beauty = zub_data_get_obj(settings, "beauty");
	CommandPass pass;
	for (const Command &command : kOrder) {
		if (!zub_data_get_bool(beauty, command.flag))
			continue;
		// Lowered in the object itself and not in a copy, so the next update does not apply the
		// command again. A flag raised while the model finds no filter stays up until an update
		// gets here.
		zub_data_set_bool(beauty, command.flag, false);
		pass.push_back({command.flag, PayloadJson(beauty, command.flag, command.payload)});
	}
	zub_data_release(beauty);
	std::lock_guard<std::mutex> lock(record_mutex);
	updates++;
	// Updates without a raised flag are counted but not stored, so recorded_updates() can exceed
	// the number of passes.
	if (!pass.empty())
		passes.push_back(std::move(pass));
}

const char *GetName(void *)
{
	return "recording beauty";
}
void *Create(zub_data_t *settings, zub_source_t *source)
{
	Apply(settings);
	// The source itself serves as the filter's data, which is what Render needs; nothing is
	// allocated, so Destroy has nothing to free.
	return source;
}
void Destroy(void *) {}
void Update(void *, zub_data_t *settings)
{
	Apply(settings);
}
void Render(void *data, gs_effect_t *)
{
	zub_source_skip_video_filter(static_cast<zub_source_t *>(data));
}

} // namespace

void register_recording_beauty_filter(bool immediate)
{
	struct zub_source_info info = {};
	info.id = "beauty_effect_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = immediate ? 0 : ZUB_SOURCE_VIDEO;
	info.get_name = GetName;
	info.create = Create;
	info.destroy = Destroy;
	info.update = Update;
	info.video_render = Render;
	zub_register_source(&info);
}

std::vector<CommandPass> recorded_passes()
{
	// The copy is made under the lock, so callers can walk it while the filter goes on recording.
	std::lock_guard<std::mutex> lock(record_mutex);
	return passes;
}

int recorded_updates()
{
	std::lock_guard<std::mutex> lock(record_mutex);
	return updates;
}

void clear_recorded_passes()
{
	std::lock_guard<std::mutex> lock(record_mutex);
	passes.clear();
	updates = 0;
}
