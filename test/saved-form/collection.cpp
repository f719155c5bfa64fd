// Test source types of the saved-form tests and collection loading and saving.
#include "collection.h"
#include "zub-data.h"
#include "zub-missing-files.h"
#include "util/platform.h"
#include "../scenes/scenes-test.h"

#include <algorithm>
#include <cstring>

namespace
{

// Defines small source types whose callbacks leave visible traces, and turns collections of
// sources into JSON and back. Collection::load parses a document and takes a reference to each
// source through the hold callback; clear gives those references back. Saving goes the other way:
// save_collection fetches the saved objects and collection_json sorts them by name before
// printing. register_saved_form_types has to run before a collection that uses these types is
// loaded.
const char *type_name(void *)
{
	return "Saved-form test type";
}

// The source serves as its own instance data, so the callbacks below can cast their data pointer
// straight back to a source.
void *make_instance(zub_data_t *, zub_source_t *source)
{
	return source;
}

// Nothing to free, since make_instance allocates nothing.
void drop_instance(void *) {}

zub_audio_data *pass_audio(void *, zub_audio_data *audio)
{
	return audio;
}

bool no_audio(void *, uint64_t *, zub_source_audio_mix *, uint32_t, size_t, size_t)
{
	return false;
}

// Writes a value derived from another setting, so the saved text shows that the callback ran: a
// "text" of "abc" saves "chars" as 3.
void note_save(void *, zub_data_t *settings)
{
	const char *text = zub_data_get_string(settings, "text");
	zub_data_set_int(settings, "chars", text ? (long long)strlen(text) : 0);
}

/* Reports the "file" setting when it names nothing on disk. */
zub_missing_files_t *note_missing_files(void *data)
{
	auto *source = static_cast<zub_source_t *>(data);
	zub_missing_files_t *files = zub_missing_files_create();
	zub_data_t *settings = zub_source_get_settings(source);
	const char *path = zub_data_get_string(settings, "file");
	// An unset or empty path means no file was chosen and is not reported.
	if (path && *path && !os_file_exists(path))
		zub_missing_files_add_file(files, zub_missing_file_create(path, nullptr,
									  ZUB_MISSING_FILE_SOURCE,
									  source, nullptr));
	zub_data_release(settings);
	return files;
}

void note_load(void *data, zub_data_t *settings)
{
	auto *source = static_cast<zub_source_t *>(data);
	// Looks the other source up by name during the load callback, so the recorded sign depends on
	// the order in which sources are created and loaded.
	zub_source_t *needed = zub_get_source_by_name(zub_data_get_string(settings, "needs"));
	note_loads().push_back(std::string(zub_source_get_name(source)) + (needed ? "+" : "-"));
	zub_source_release(needed);
}

// Zero-initialising the struct leaves the callbacks a type does not set at null; callers add their
// own before registering.
zub_source_info base_info(const char *id, enum zub_source_type type, uint32_t flags)
{
	zub_source_info info = {};
	info.id = id;
	info.type = type;
	info.output_flags = flags;
	info.get_name = type_name;
	info.create = make_instance;
	info.destroy = drop_instance;
	return info;
}

// Takes a reference of its own for each source, which Collection::clear later releases.
void hold(void *param, zub_source_t *source)
{
	static_cast<std::vector<zub_source_t *> *>(param)->push_back(zub_source_get_ref(source));
}

const char *name_of(zub_data_t *saved)
{
	return zub_data_get_string(saved, "name");
}

} // namespace

// The list is shared by the whole program and grows with each load until a caller empties it.
std::vector<std::string> &note_loads()
{
	static std::vector<std::string> loads;
	return loads;
}

void register_saved_form_types()
{
	register_scene_test_types();

	zub_source_info monitored = base_info(T_MONITORED, ZUB_SOURCE_TYPE_INPUT,
					      ZUB_SOURCE_AUDIO | ZUB_SOURCE_MONITOR_BY_DEFAULT);
	zub_register_source(&monitored);

	zub_source_info gain = base_info(T_GAIN, ZUB_SOURCE_TYPE_FILTER, ZUB_SOURCE_AUDIO);
	gain.filter_audio = pass_audio;
	zub_register_source(&gain);

	zub_source_info wipe = base_info(T_WIPE, ZUB_SOURCE_TYPE_TRANSITION, ZUB_SOURCE_VIDEO);
	wipe.audio_render = no_audio;
	zub_register_source(&wipe);

	zub_source_info note = base_info(T_NOTE, ZUB_SOURCE_TYPE_INPUT, 0);
	note.version = 2;
	note.save = note_save;
	note.load = note_load;
	note.missing_files = note_missing_files;
	zub_register_source(&note);
}

// Sources are appended, so a second load without clear() keeps the earlier ones as well. A
// document that parses returns true whatever its "sources" array holds.
bool Collection::load(const char *json)
{
	zub_data_t *document = zub_data_create_from_json(json);
	if (!document)
		return false;
	zub_data_array_t *array = zub_data_get_array(document, "sources");
	zub_load_sources(array, hold, &sources_);
	zub_data_array_release(array);
	zub_data_release(document);
	return true;
}

void Collection::clear()
{
	for (zub_source_t *source : sources_)
		zub_source_release(source);
	// Emptying the list keeps the destructor from releasing the same references again after an
	// explicit clear.
	sources_.clear();
}

std::string save_collection()
{
	zub_data_array_t *saved = zub_save_sources();
	std::string json = collection_json(saved);
	zub_data_array_release(saved);
	return json;
}

// Leaves the caller's array as it is and sorts a separate list of references to its items.
std::string collection_json(zub_data_array_t *sources)
{
	std::vector<zub_data_t *> objects;
	for (size_t i = 0; i < zub_data_array_count(sources); i++)
		objects.push_back(zub_data_array_item(sources, i));
	// Names are compared byte by byte, and the stable sort keeps objects with equal names in the
	// order they were given.
	std::stable_sort(objects.begin(), objects.end(), [](zub_data_t *a, zub_data_t *b) {
		return strcmp(name_of(a), name_of(b)) < 0;
	});

	zub_data_array_t *sorted = zub_data_array_create();
	for (zub_data_t *object : objects) {
		zub_data_array_push_back(sorted, object);
		// The sorted array now holds the object, so the reference taken by zub_data_array_item is
		// given back.
		zub_data_release(object);
	}
	zub_data_t *document = zub_data_create();
	zub_data_set_array(document, "sources", sorted);
	// The text belongs to the document, so it is copied into a string before the document is
	// released.
	std::string json = zub_data_get_json(document);

	zub_data_release(document);
	zub_data_array_release(sorted);
	return json;
}

// Parsing and printing again removes differences in layout, so two texts with the same content
// compare equal.
std::string canonical_json(const char *json)
{
	zub_data_t *data = zub_data_create_from_json(json);
	if (!data)
		return std::string();
	std::string text = zub_data_get_json(data);
	zub_data_release(data);
	return text;
}
