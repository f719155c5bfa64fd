/* Migrations of older settings layouts and the lookups of profiles and scene collections
 * by name. */
#include "settings-migrations.h"
#include "damaged-files.h"
#include "ui-locale.h"
#include "zub-wrappers.h"

#include <util/bmem.h>
#include <util/dstr.h>
#include <util/platform.h>
#include <zub-data.h>

#include <cstring>
#include <functional>

// Rewrites settings kept in older layouts and searches profiles and scene collections by their
// stored names. Paths come from program_data_path, whose empty result makes the callers give up
// before touching the disk. Profile work goes through for_each_profile, which opens each
// "basic.ini" and hands it to a callback; the callback's result decides whether the walk goes on.
// The migrations look for the old form before they write, so settings already moved are left
// alone. The config migrations change only the open config, and their caller saves it.
static std::string program_data_path(const char *relative)
{
	BmemPtr path(os_get_program_data_path_ptr(relative));
	return path.get() ? path.as<char>() : "";
}

std::string UntitledText()
{
	return LookupUiText("Untitled");
}

bool MigrateFfmpegOutputKeys(config_t *config)
{
	// This key is written at the end of the migration, so its presence means the work is done or
	// the user has already chosen.
	if (config_has_user_value(config, "AdvOut", "FFOutputToFile"))
		return false;
	const char *url_value = config_get_string(config, "AdvOut", "FFURL");
	if (!url_value || strstr(url_value, "://"))
		return false;

	std::string url = url_value;
	std::string path = url;
	std::string extension;
	// Walks back from the end to the last slash, so dots in folder names are not seen. Each
	// further dot replaces the extension with a longer one: "/home/u/out.tar.gz" gives the path
	// "/home/u" and the extension "tar.gz".
	for (size_t i = url.size(); i-- > 0;) {
		if (url[i] == '.') {
			extension = url.substr(i + 1);
		} else if (url[i] == '\\' || url[i] == '/') {
			path = url.substr(0, i);
			break;
		}
	}
	// Nothing has been written yet, so a value without an extension, or one such as "/out.mp4"
	// whose folder part is empty, stays as it was.
	if (path.empty() || extension.empty())
		return false;

	config_remove_value(config, "AdvOut", "FFURL");
	config_set_string(config, "AdvOut", "FFFilePath", path.c_str());
	config_set_string(config, "AdvOut", "FFExtension", extension.c_str());
	config_set_bool(config, "AdvOut", "FFOutputToFile", true);
	return true;
}

bool MigrateReconnectKeys(config_t *config)
{
	// Without a mode set by the user there is no telling which section's values were in use.
	if (!config_has_user_value(config, "Output", "Mode"))
		return false;
	const char *mode = config_get_string(config, "Output", "Mode");
	const char *section = mode && strcmp(mode, "Advanced") == 0 ? "AdvOut" : "SimpleOutput";

	bool copied = false;
	// Only values the user set are copied; a default copied here would become a fixed user value
	// in [Output].
	if (config_has_user_value(config, section, "Reconnect")) {
		config_set_bool(config, "Output", "Reconnect",
				config_get_bool(config, section, "Reconnect"));
		copied = true;
	}
	for (const char *key : {"RetryDelay", "MaxRetries"}) {
		if (config_has_user_value(config, section, key)) {
			config_set_uint(config, "Output", key,
					config_get_uint(config, section, key));
			copied = true;
		}
	}
	// With nothing copied the old sections stay untouched, even if the section of the other mode
	// holds such keys.
	if (!copied)
		return false;

	// Both sections are cleared, so the values of the mode not in use are dropped.
	for (const char *old_section : {"SimpleOutput", "AdvOut"})
		for (const char *key : {"Reconnect", "RetryDelay", "MaxRetries"})
			config_remove_value(config, old_section, key);
	return true;
}

static bool has_item(zub_data_t *data, const char *name)
{
	// Tells a missing item from one that is false or empty, which the plain getters cannot do. The
	// lookup hands out a reference that has to be released.
	zub_data_item_t *item = zub_data_item_byname(data, name);
	bool found = item != nullptr;
	zub_data_item_release(&item);
	return found;
}

void MigrateX264RateControl(const char *encoder_id, const std::string &path)
{
	zub_data_t *data = zub_data_create_from_json_file_safe(path.c_str(), "bak");
	if (!data)
		return;

	// Both tests must come before the writes below, which add "rate_control" and remove "cbr".
	bool had_rate_control = has_item(data, "rate_control");
	bool has_cbr = has_item(data, "cbr");
	bool cbr = has_cbr && zub_data_get_bool(data, "cbr");
	bool changed = false;

	if (has_cbr) {
		zub_data_unset_user_value(data, "cbr");
		// An existing "cbr" wins over a "rate_control" already in the file.
		zub_data_set_string(data, "rate_control", cbr ? "CBR" : "VBR");
		changed = true;
	}
	// Only an x264 file that had no "rate_control" gets here. Without "cbr" it becomes "CBR". With
	// "cbr" false, "use_bufsize" true and "buffer_size" 0, the "VBR" set above turns into "CRF";
	// with a "buffer_size" of 2500 it stays "VBR".
	if (!had_rate_control && encoder_id && astrcmpi(encoder_id, "zub_x264") == 0) {
		if (!has_cbr) {
			zub_data_set_string(data, "rate_control", "CBR");
			changed = true;
		} else if (!cbr && zub_data_get_bool(data, "use_bufsize") &&
			   zub_data_get_int(data, "buffer_size") == 0) {
			zub_data_set_string(data, "rate_control", "CRF");
			changed = true;
		}
	}
	if (changed)
		zub_data_save_json_safe(data, path.c_str(), "tmp", "bak");
	zub_data_release(data);
}

/* Calls visit with each profile folder's path and its open "basic.ini" (folders whose
 * file cannot be opened are skipped) until visit returns false. */
static void for_each_profile(const std::function<bool(const std::string &, config_t *)> &visit)
{
	std::string profiles = program_data_path("tavi/basic/profiles");
	os_dir_t *dir = profiles.empty() ? nullptr : os_opendir(profiles.c_str());
	if (!dir)
		return;

	while (struct os_dir_entry *entry = os_readdir(dir)) {
		// The "." and ".." entries are directories too and would lead back to this folder or its
		// parent.
		if (!entry->directory || strcmp(entry->d_name, ".") == 0 ||
		    strcmp(entry->d_name, "..") == 0)
			continue;
		std::string folder = profiles + "/" + entry->d_name;
		config_t *opened = nullptr;
		if (config_open(&opened, (folder + "/basic.ini").c_str(), CONFIG_OPEN_EXISTING) !=
		    CONFIG_OK)
			continue;
		ConfigHandle config(opened);
		if (!visit(folder, config))
			break;
	}
	os_closedir(dir);
}

void UpgradeProfileSettings()
{
	for_each_profile([](const std::string &folder, config_t *config) {
		if (MigrateFfmpegOutputKeys(config) || MigrateReconnectKeys(config))
			config_save_safe(config, "tmp", nullptr);

		const char *stream_encoder = config_get_string(config, "AdvOut", "Encoder");
		const char *record_encoder = config_get_string(config, "AdvOut", "RecEncoder");
		// The encoder files are checked for every opened profile, whether or not its "basic.ini"
		// changed.
		MigrateX264RateControl(record_encoder, folder + "/recordEncoder.json");
		MigrateX264RateControl(stream_encoder, folder + "/streamEncoder.json");
		return true;
	});
}

void MoveFlatProfileIntoFolder()
{
	std::string basic = program_data_path("tavi/basic");
	std::string profiles = program_data_path("tavi/basic/profiles");
	// An existing profiles folder means the layout is already the new one.
	if (basic.empty() || profiles.empty() || !os_file_exists(basic.c_str()) ||
	    os_file_exists(profiles.c_str()))
		return;

	std::string target = profiles + "/" + UntitledText();
	if (os_mkdir(profiles.c_str()) < 0 || os_mkdir(target.c_str()) < 0)
		return;

	os_dir_t *dir = os_opendir(basic.c_str());
	if (!dir)
		return;
	while (struct os_dir_entry *entry = os_readdir(dir)) {
		// Skipping directories also skips the profiles folder just made inside this one.
		// "scenes.json" is left for MoveSceneFileIntoFolder.
		if (entry->directory || astrcmpi(entry->d_name, "scenes.json") == 0)
			continue;
		std::string from = basic + "/" + entry->d_name;
		std::string to = target + "/" + entry->d_name;
		if (os_rename(from.c_str(), to.c_str()) != 0)
			break;
	}
	os_closedir(dir);
}

void MoveSceneFileIntoFolder()
{
	std::string basic = program_data_path("tavi/basic");
	std::string scenes = program_data_path("tavi/basic/scenes");
	if (basic.empty() || scenes.empty() || !os_file_exists(basic.c_str()) ||
	    os_file_exists(scenes.c_str()))
		return;
	if (os_mkdir(scenes.c_str()) < 0)
		return;
	std::string from = basic + "/scenes.json";
	std::string to = scenes + "/" + UntitledText() + ".json";
	// Without a "scenes.json" the rename fails and only the empty scenes folder remains.
	os_rename(from.c_str(), to.c_str());
}

/* The text after the last slash, backslashes counting as slashes. */
static std::string last_component(std::string path)
{
	for (char &c : path)
		if (c == '\\')
			c = '/';
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FindProfileDirByName(const std::string &name)
{
	std::string found;
	for_each_profile([&](const std::string &folder, config_t *config) {
		const char *profile_name = config_get_string(config, "General", "Name");
		// Returning true moves on to the next profile; false ends the walk at the first match.
		if (!profile_name || astrcmpi(profile_name, name.c_str()) != 0)
			return true;
		found = last_component(folder);
		return false;
	});
	return found;
}

std::string FindSceneCollectionFileByName(const std::string &name)
{
	std::string scenes = program_data_path("tavi/basic/scenes");
	os_dir_t *dir = scenes.empty() ? nullptr : os_opendir(scenes.c_str());
	if (!dir)
		return "";

	std::string found;
	while (struct os_dir_entry *entry = os_readdir(dir)) {
		size_t len = strlen(entry->d_name);
		// The length test keeps the pointer from landing before the start of a short name. Backups
		// ending in ".bak" fail the comparison.
		if (entry->directory || len < 5 || strcmp(entry->d_name + len - 5, ".json") != 0)
			continue;
		std::string file = scenes + "/" + entry->d_name;
		zub_data_t *data = zub_data_create_from_json_file(file.c_str());
		if (!data) {
			/* The safe read puts a good backup over a damaged file: its bytes are
			 * kept first. */
			if (os_file_exists(file.c_str()) && os_file_exists((file + ".bak").c_str()))
				KeepDamagedFile(file.c_str());
			data = zub_data_create_from_json_file_safe(file.c_str(), "bak");
		}
		const char *collection = data ? zub_data_get_string(data, "name") : nullptr;
		// The comparison comes before the release because the name's text belongs to the data.
		bool match = collection && astrcmpi(collection, name.c_str()) == 0;
		zub_data_release(data);
		if (match) {
			// The result is the file's name, not the stored one: "My_Scenes.json" holding the name
			// "My Scenes" gives "My_Scenes".
			found = last_component(file.substr(0, file.size() - 5));
			break;
		}
	}
	os_closedir(dir);
	return found;
}
