/* Folders under the configuration root: paths of relative names ("tavi/..."), their
 * creation, and the folders every start creates.  Any thread. */
#pragma once

#include <string>

/* Full path of `relative` under the configuration root after creating every missing
 * folder of it; empty when the root cannot be determined (logged as
 * "GetConfigPathAndMakeDir Error: %s") or a folder cannot be created (not logged). */
std::string GetConfigPathAndMakeDir(const std::string &relative);

/* Full path of `relative` under the configuration root, creating nothing; empty when the
 * root cannot be determined. */
std::string GetProgramDataPath(const std::string &relative);

/* The image caches, each created on first use and ending with "/". */
std::string GetGiftImageDir();
std::string GetHeadImageDir();
std::string GetIconImageDir();

/* Creates the start-up folders ("tavi/basic", "tavi/logs", "tavi/profiler_data",
 * "tavi/crashes", "tavi/updates", "tavi/plugin_config", "tavi/temp",
 * "tavi/basic/profiles", "tavi/basic/scenes"), going on past one that fails.  Always
 * true. */
bool CreateUserConfigDirs();
