// Trust checks of module folders and loading a module with the libraries beside it.
#include "zub-module-folders.h"
#include "util/base.h"
#include "util/platform.h"
#include "util/platform-elf-internal.h"
#include "util/bmem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

/* Anyone who may write to a module folder may run code in the studio. */
bool module_folder_trusted(const char *folder)
{
	struct stat st;
	if (!folder || stat(folder, &st) != 0)
		return false;

	bool owner_ok = st.st_uid == 0 || st.st_uid == geteuid();
	if (owner_ok && !(st.st_mode & (S_IWGRP | S_IWOTH)))
		return true;

	blog(LOG_WARNING,
	     "Module folder '%s' is writable by other users, its modules are not loaded", folder);
	return false;
}

static std::string folder_of(const std::string &path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr(0, slash);
}

bool module_file_folder_trusted(const char *path)
{
	return path && module_folder_trusted(folder_of(path).c_str());
}

static bool complete_library(const std::string &file)
{
	if (os_elf_segments_complete(file.c_str()))
		return true;
	blog(LOG_WARNING, "Library '%s' is damaged or cut short, it is not loaded", file.c_str());
	return false;
}

/* Loads, deepest first, the libraries that file needs which sit in folder.  visited keeps
 * a dependency cycle from recursing for ever. */
static void load_local_deps(const std::string &file, const std::string &folder,
			    std::set<std::string> &visited)
{
	std::vector<std::string> needed;
	if (!os_elf_needed_libraries(file.c_str(), &needed))
		return;

	for (const std::string &name : needed) {
		if (name.find('/') != std::string::npos)
			continue;
		std::string dep = folder + "/" + name;
		if (!visited.insert(dep).second || access(dep.c_str(), F_OK) != 0)
			continue;
		load_local_deps(dep, folder, visited);
		/* Kept loaded: the loader then takes it for the module's entry of that name. */
		if (complete_library(dep))
			os_dlopen(dep.c_str());
	}
}

void *module_dlopen(const char *path)
{
	if (!path)
		return nullptr;

	char *file = os_module_file_name(path);
	std::string module_file = file;
	bfree(file);

	if (!complete_library(module_file))
		return nullptr;

	std::set<std::string> visited = {module_file};
	load_local_deps(module_file, folder_of(module_file), visited);
	return os_dlopen(path);
}
