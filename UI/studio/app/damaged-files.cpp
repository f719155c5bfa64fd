/* Keeping damaged settings and scene files aside before anything is saved over them. */
#include "damaged-files.h"

#include <util/base.h>
#include <util/platform.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

/* The settings files kept aside since the window last asked: the host is told of them
 * once the window is up (global.ini is read before it exists). */
static std::mutex keptSettingsMutex;
static std::vector<std::string> keptSettings;

static void NoteKeptSettings(const std::string &copy)
{
	std::lock_guard<std::mutex> lock(keptSettingsMutex);
	keptSettings.push_back(copy);
}

std::vector<std::string> TakeKeptSettingsFiles()
{
	std::lock_guard<std::mutex> lock(keptSettingsMutex);
	std::vector<std::string> taken;
	taken.swap(keptSettings);
	return taken;
}

/* The copy must be on disk before the caller's save renames a new file over the
 * original. */
static bool SyncFile(const std::string &path)
{
	const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	const bool ok = fsync(fd) == 0;
	close(fd);
	return ok;
}

static void SyncFolderOf(const std::string &path)
{
	const size_t slash = path.rfind('/');
	const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
	const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd >= 0) {
		fsync(fd);
		close(fd);
	}
}

static std::string DamagedName(const char *path)
{
	char stamp[32];
	const time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", &local);
	return std::string(path) + ".damaged-" + stamp;
}

std::string KeepDamagedFile(const char *path)
{
	if (!path || !os_file_exists(path))
		return std::string();
	const std::string base = DamagedName(path);
	for (int n = 1; n < 100; n++) {
		const std::string kept = n == 1 ? base : base + "-" + std::to_string(n);
		if (os_file_exists(kept.c_str()))
			continue;
		if (os_copyfile(path, kept.c_str()) == 0) {
			if (SyncFile(kept)) {
				SyncFolderOf(kept);
				return kept;
			}
			os_unlink(kept.c_str());
		} else if (os_file_exists(kept.c_str())) {
			continue; /* taken meanwhile */
		}
		/* Unreadable, or no room for a copy: the file itself goes aside. */
		if (rename(path, kept.c_str()) == 0) {
			SyncFolderOf(kept);
			return kept;
		}
		break;
	}
	blog(LOG_ERROR, "Could not keep the damaged file %s", path);
	return std::string();
}

int OpenConfigKeepingDamaged(config_t **config, const char *path, std::string *kept)
{
	if (kept)
		kept->clear();
	int result = config_open(config, path, CONFIG_OPEN_ALWAYS);
	if (result == CONFIG_OK && config_unread_lines(*config) > 0) {
		/* What the skipped lines hold exists only in the file: its bytes go aside
		 * before a save rewrites it from the keys that could be read. */
		const std::string copy = KeepDamagedFile(path);
		if (copy.empty()) {
			config_close(*config);
			*config = nullptr;
			return CONFIG_FILE_DAMAGED;
		}
		blog(LOG_WARNING,
		     "Settings file %s has %zu lines that could not be read; it was kept as %s "
		     "and the settings that could be read are used",
		     path, config_unread_lines(*config), copy.c_str());
		NoteKeptSettings(copy);
		if (kept)
			*kept = copy;
		return CONFIG_OK;
	}
	if (result != CONFIG_FILE_DAMAGED)
		return result;

	const std::string copy = KeepDamagedFile(path);
	if (copy.empty())
		return CONFIG_FILE_DAMAGED;
	blog(LOG_WARNING, "Settings file %s is damaged; it was kept as %s and defaults are used",
	     path, copy.c_str());
	NoteKeptSettings(copy);
	if (kept)
		*kept = copy;
	*config = config_create(path);
	return *config ? CONFIG_OK : CONFIG_ERROR;
}
