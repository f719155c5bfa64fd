// Where the core looks for its data files: its own data folder first, then the folders
// the host added.
#include "zub-internal.h"
#include "util/platform.h"

#include <string>
#include <vector>

/* Not locked: the host sets the list up before other threads look files up. */
static std::vector<std::string> &data_paths()
{
	static std::vector<std::string> paths;
	return paths;
}

void zub_add_data_path(const char *path)
{
	if (path)
		data_paths().emplace_back(path);
}

bool zub_remove_data_path(const char *path)
{
	if (!path)
		return false;
	std::vector<std::string> &paths = data_paths();
	for (auto it = paths.begin(); it != paths.end(); ++it) {
		if (*it == path) {
			paths.erase(it);
			return true;
		}
	}
	return false;
}

char *zub_find_data_file(const char *file)
{
	char *found = find_libzub_data_file(file);
	if (found)
		return found;

	for (const std::string &prefix : data_paths()) {
		std::string path = prefix + (file ? file : "");
		if (os_file_exists(path.c_str()))
			return bstrdup(path.c_str());
	}
	return nullptr;
}
