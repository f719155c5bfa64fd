// Module search locations and the search for modules in them, and loading every module
// found.
#include "zub-internal.h"
#include "zub-module-folders.h"
#include "util/base.h"
#include "util/platform.h"
#include "util/crash-handler.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <set>
#include <string>

static void add_module_path(const char *bin, const char *data)
{
	struct zub_module_path path = {bstrdup(bin), bstrdup(data)};
	da_push_back(zub->module_paths, &path);
}

void zub_add_default_module_paths(void)
{
	add_module_path("../../zub-plugins/64bit", "../../data/zub-plugins/%module%");
}

void zub_add_module_path(const char *bin, const char *data)
{
	if (!zub || !bin || !data)
		return;

	/* Modules run with the studio's rights: besides the install location only one
	 * location that the host names explicitly is searched. */
	if (zub->module_paths.num >= 2) {
		blog(LOG_WARNING,
		     "Module location '%s' refused: only one user module location is allowed", bin);
		return;
	}
	add_module_path(bin, data);
}

void zub_free_module_paths(void)
{
	for (size_t i = 0; i < zub->module_paths.num; i++) {
		bfree(zub->module_paths.array[i].bin);
		bfree(zub->module_paths.array[i].data);
	}
	da_free(zub->module_paths);
}

static std::string replace_module_token(const char *pattern, const std::string &name)
{
	static const char token[] = "%module%";
	std::string out = pattern;
	size_t pos = 0;
	while ((pos = out.find(token, pos)) != std::string::npos) {
		out.replace(pos, sizeof(token) - 1, name);
		pos += name.size();
	}
	return out;
}

static bool ends_with(const std::string &text, char c)
{
	return !text.empty() && text.back() == c;
}

/* The data folder of a module: the pattern filled with its name, one trailing "/" cut.
 * Empty when that leaves nothing usable. */
static std::string data_folder(const char *pattern, const std::string &name)
{
	std::string out = replace_module_token(pattern, name);
	if (ends_with(out, '/'))
		out.pop_back();
	return out;
}

/* The file a path names, links and "." and ".." resolved; the path itself when that fails. */
static std::string real_file(const std::string &path)
{
	char resolved[PATH_MAX];
	return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

/* Reports each module of one location; a module file that an earlier location already
 * reported (the same folder named twice, e.g. the install location relative to the
 * current folder and absolute, or through a link) is skipped, so it is not loaded twice. */
static void find_in_location(const struct zub_module_path &location,
			     zub_find_module_callback_t callback, void *param,
			     std::set<std::string> &reported)
{
	std::string base = location.bin;
	size_t token = base.find("%module%");
	const bool search_dirs = token != std::string::npos;
	if (search_dirs)
		base.erase(token);

	/* The folder listed is the one whose trust decides (the current one for ""). */
	std::string folder = base;
	if (ends_with(folder, '/') && folder.size() > 1)
		folder.pop_back();
	if (!module_folder_trusted(folder.empty() ? "." : folder.c_str()))
		return;

	std::string pattern = base;
	if (!pattern.empty() && !ends_with(pattern, '/'))
		pattern += '/';
	pattern += '*';
	if (!search_dirs)
		pattern += ZUB_MODULE_EXTENSION;

	os_glob_t *glob;
	if (os_glob(pattern.c_str(), 0, &glob) != 0)
		return;

	for (size_t i = 0; i < glob->gl_pathc; i++) {
		const struct os_glob_entry &entry = glob->gl_pathv[i];
		if (entry.directory != search_dirs)
			continue;

		const char *slash = strrchr(entry.path, '/');
		std::string file = slash ? slash + 1 : entry.path;
		if (file == "." || file == "..")
			continue;
		size_t dot = file.rfind('.');
		std::string name = dot == std::string::npos ? file : file.substr(0, dot);

		std::string bin_path;
		if (search_dirs) {
			std::string dir = replace_module_token(location.bin, name);
			if (!ends_with(dir, '/'))
				dir += '/';
			std::string plain = dir + name + ZUB_MODULE_EXTENSION;
			std::string prefixed = dir + "lib" + name + ZUB_MODULE_EXTENSION;
			if (os_file_exists(plain.c_str()))
				bin_path = plain;
			else if (os_file_exists(prefixed.c_str()))
				bin_path = prefixed;
			else
				continue;
		} else {
			bin_path = entry.path;
		}

		std::string data_path = data_folder(location.data, name);
		if (name.size() >= 3 && strncasecmp(name.c_str(), "lib", 3) == 0 &&
		    !os_file_exists(data_path.c_str()))
			data_path = data_folder(location.data, name.substr(3));
		if (data_path.empty())
			continue;
		if (!reported.insert(real_file(bin_path)).second)
			continue;

		struct zub_module_location info = {bin_path.c_str(), data_path.c_str()};
		callback(param, &info);
	}
	os_globfree(glob);
}

void zub_find_modules(zub_find_module_callback_t callback, void *param)
{
	if (!zub || !callback)
		return;
	std::set<std::string> reported;
	for (size_t i = 0; i < zub->module_paths.num; i++)
		find_in_location(zub->module_paths.array[i], callback, param, reported);
}

static void load_all_callback(void *param, const struct zub_module_location *info)
{
	UNUSED_PARAMETER(param);

	if (!os_is_zub_plugin(info->bin_path)) {
		blog(LOG_WARNING, "Skipping module '%s', not an ZUB plugin", info->bin_path);
		return;
	}

	zub_module_t *module;
	int code = zub_open_module(&module, info->bin_path, info->data_path);
	if (code != 0) {
		blog(LOG_DEBUG, "Failed to load module file '%s': %d", info->bin_path, code);
		return;
	}

	if (!zub_init_module(module))
		free_module(module);
}

void zub_load_all_modules(void)
{
	profile_start("zub_load_all_modules");
	zub_find_modules(load_all_callback, nullptr);

	profile_start("reset_win32_symbol_paths");
	reset_win32_symbol_paths();
	profile_end("reset_win32_symbol_paths");

	profile_end("zub_load_all_modules");
}
