/* Folders under the configuration root and the start-up set. */
#include "config-dirs.h"

#include <util/base.h>
#include <util/platform.h>

// Builds paths under the program-data root and creates folders there. GetConfigPathAndMakeDir
// takes its path from GetProgramDataPath and creates it; the image cache getters and the start-up
// set go through it with fixed relative names. Failure travels as an empty string, which callers
// must test before appending a file name. Nothing is remembered between calls: each one builds the
// path and checks the folder again.
std::string GetProgramDataPath(const std::string &relative)
{
	char path[512];
	if (os_get_program_data_path(path, sizeof(path), relative.c_str()) <= 0)
		return std::string();
	return path;
}

std::string GetConfigPathAndMakeDir(const std::string &relative)
{
	std::string path = GetProgramDataPath(relative);
	if (path.empty()) {
		blog(LOG_ERROR, "GetConfigPathAndMakeDir Error: %s", relative.c_str());
		return std::string();
	}
	// os_mkdirs has a separate result for a folder that already exists, so only a real failure
	// equals -1 and repeated calls succeed.
	if (os_mkdirs(path.c_str()) == -1)
		return std::string();
	return path;
}

std::string GetGiftImageDir()
{
	return GetConfigPathAndMakeDir("tavi/temp/gift/");
}

std::string GetHeadImageDir()
{
	return GetConfigPathAndMakeDir("tavi/head/");
}

std::string GetIconImageDir()
{
	return GetConfigPathAndMakeDir("tavi/temp/icons/");
}

bool CreateUserConfigDirs()
{
	// The order carries no meaning: os_mkdirs also creates missing parents, so
	// "tavi/basic/profiles" would work without "tavi/basic" before it.
	static const char *const folders[] = {
	    "tavi/basic",   "tavi/logs",           "tavi/profiler_data",
	    "tavi/crashes", "tavi/updates",        "tavi/plugin_config",
	    "tavi/temp",    "tavi/basic/profiles", "tavi/basic/scenes",
	};
	for (const char *folder : folders)
		GetConfigPathAndMakeDir(folder);
	return true;
}
