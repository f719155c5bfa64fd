/* Reading and safe writing of a card output dialog's settings files, and the feeds'
 * starts from them. */
#include "card-output-props.h"
#include "card-output-feed.h"

#include "util/platform.h"
#include "zub-module.h"

// Loads and saves settings as JSON files in the module's configuration folder, and starts or stops
// a card's program or preview feed from them. Both feed functions read the file anew through
// load_props, so a change counts once save_props has written it. They own the reference they load
// and release it after the start call.
zub_data_t *load_props(const char *file)
{
	char *path = zub_module_get_config_path(zub_current_module(), file);
	char *json = os_quick_read_utf8_file(path);
	zub_data_t *data = json ? zub_data_create_from_json(json) : nullptr;
	bfree(json);
	bfree(path);
	return data;
}

void save_props(zub_data_t *settings, const char *file)
{
	if (!settings)
		return;
	// An empty file name gives the path of the folder itself, which has to exist before the file
	// can be written.
	char *folder = zub_module_get_config_path(zub_current_module(), "");
	os_mkdirs(folder);
	bfree(folder);
	char *path = zub_module_get_config_path(zub_current_module(), file);
	zub_data_save_json_safe(settings, path, "tmp", "bak");
	bfree(path);
}

static void start_from(CardOutputFeed &feed, zub_data_t *settings, bool preview)
{
	if (preview)
		feed.StartPreview(settings);
	else
		feed.StartProgram(settings);
}

void ToggleFrom(CardOutputFeed &feed, const char *file, bool preview)
{
	if (preview ? feed.PreviewActive() : feed.ProgramActive()) {
		if (preview)
			feed.StopPreview();
		else
			feed.StopProgram();
		return;
	}
	// The file is read only on the starting path; a stop returns before touching it.
	zub_data_t *settings = load_props(file);
	start_from(feed, settings, preview);
	zub_data_release(settings);
}

void AutoStartFrom(CardOutputFeed &feed, const char *file, const char *auto_start_key, bool preview)
{
	zub_data_t *settings = load_props(file);
	if (settings && zub_data_get_bool(settings, auto_start_key))
		start_from(feed, settings, preview);
	zub_data_release(settings);
}
