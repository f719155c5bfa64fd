// Windows version, file versions and registry numbers, answered by the win-compat
// stand-in.
#include "platform.h"
#include "base.h"
#include "bmem.h"
#include "win-compat.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>

// Gathers version and registry facts through the win-compat calls and hands them out as plain
// records. The first get_win_ver picks the greatest of three sources under version_mutex, and
// later calls copy the cached result, which get_win_ver_int packs into one number. The release id
// is filled during that same first read, so get_win_release_id gives its initial text at least
// until then. get_dll_ver and get_reg_dword cache nothing and ask anew on each call.
static std::string to_utf8(const wchar_t *text)
{
	char *utf8 = nullptr;
	os_wcs_to_utf8_ptr(text, 0, &utf8);
	std::string out(utf8 ? utf8 : "");
	bfree(utf8);
	return out;
}

bool get_dll_ver(const wchar_t *lib, struct win_version_info *info)
{
	if (!lib || !info)
		return false;
	std::string path = to_utf8(lib);
	struct win_compat_version ver;
	// info is written only after success, so a failed lookup leaves the caller's record as it was.
	if (!win_compat_get_file_version(path.c_str(), &ver)) {
		blog(LOG_ERROR, "Failed to get %s version info size", path.c_str());
		return false;
	}
	info->major = ver.major;
	info->minor = ver.minor;
	info->build = ver.build;
	info->revis = ver.revis;
	return true;
}

void get_reg_dword(os_reg_root_t hkey, const wchar_t *path, const wchar_t *value,
		   struct reg_dword_result *info)
{
	if (!info)
		return;
	std::string key = to_utf8(path);
	std::string name = to_utf8(value);

	int32_t status = win_compat_reg_open(hkey, key.c_str());
	// A key that cannot be opened reports the error of the open, and the value is not queried.
	if (status != WIN_COMPAT_ERROR_SUCCESS) {
		info->status = status;
		info->size = 0;
		info->return_value = 0;
		return;
	}
	uint32_t number = 0;
	status = win_compat_reg_query_dword(hkey, key.c_str(), name.c_str(), &number);
	info->status = status;
	info->size = status == WIN_COMPAT_ERROR_SUCCESS ? (uint32_t)sizeof(number) : 0;
	info->return_value = status == WIN_COMPAT_ERROR_SUCCESS ? number : 0;
}

static const char *const version_key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

static std::mutex version_mutex;
static bool version_read = false;
static struct win_version_info version_cache;
static char release_id[256] = "unavailable";

/* Compares major, then minor, build and revision as signed numbers. */
static int compare_versions(const struct win_version_info &a, const struct win_version_info &b)
{
	const int av[4] = {a.major, a.minor, a.build, a.revis};
	const int bv[4] = {b.major, b.minor, b.build, b.revis};
	for (int i = 0; i < 4; i++) {
		if (av[i] != bv[i])
			return av[i] < bv[i] ? -1 : 1;
	}
	return 0;
}

static struct win_version_info registry_version(void)
{
	// A value that cannot be read leaves its field at 0, so a partial answer still takes part in
	// the comparison.
	struct win_version_info ver = {};
	const uintptr_t hklm = OS_HKEY_LOCAL_MACHINE;
	if (win_compat_reg_open(hklm, version_key) != WIN_COMPAT_ERROR_SUCCESS)
		return ver;

	uint32_t number;
	if (win_compat_reg_query_dword(hklm, version_key, "CurrentMajorVersionNumber", &number) ==
	    0)
		ver.major = (int)number;
	if (win_compat_reg_query_dword(hklm, version_key, "CurrentMinorVersionNumber", &number) ==
	    0)
		ver.minor = (int)number;
	if (win_compat_reg_query_dword(hklm, version_key, "UBR", &number) == 0)
		ver.revis = (int)number;

	char text[256];
	if (win_compat_reg_query_string(hklm, version_key, "CurrentBuildNumber", text,
					sizeof(text)) == 0)
		ver.build = atoi(text);
	// text and release_id both hold 256 bytes, and the copy relies on the two sizes staying
	// matched. get_win_ver holds version_mutex during this write.
	if (win_compat_reg_query_string(hklm, version_key, "ReleaseId", text, sizeof(text)) == 0)
		strcpy(release_id, text);
	return ver;
}

void get_win_ver(struct win_version_info *info)
{
	if (!info)
		return;

	std::lock_guard<std::mutex> lock(version_mutex);
	if (!version_read) {
		struct win_version_info reg = registry_version();

		// No revision is copied from the system call, so rtl.revis stays 0: a registry version of
		// 10.0.19045.3000 beats 10.0.19045 from here.
		struct win_version_info rtl = {};
		struct win_compat_version sys;
		if (win_compat_rtl_get_version(&sys)) {
			rtl.major = sys.major;
			rtl.minor = sys.minor;
			rtl.build = sys.build;
		}

		/* The kernel file's version, straight from the stand-in: get_dll_ver would log
		 * an error on every start, since no Linux file carries one. */
		struct win_version_info file = {};
		if (win_compat_get_file_version("ntoskrnl.exe", &sys)) {
			file.major = sys.major;
			file.minor = sys.minor;
			file.build = sys.build;
			file.revis = sys.revis;
		}

		/* Ties go to the registry, then to the system call. */
		struct win_version_info best = reg;
		if (compare_versions(rtl, best) > 0)
			best = rtl;
		if (compare_versions(file, best) > 0)
			best = file;
		version_cache = best;
		// Set even when all three sources gave zeros, so later calls do not ask again.
		version_read = true;
	}
	*info = version_cache;
}

uint32_t get_win_ver_int(void)
{
	static std::atomic<uint32_t> cached{0};
	uint32_t ver = cached.load();
	// 0 doubles as "not read yet", so a version of 0.0 goes through get_win_ver on each call,
	// which then answers from its own cache.
	if (ver)
		return ver;

	struct win_version_info info;
	get_win_ver(&info);
	// 10.0 gives 0xA00 and 6.2 gives 0x602, so packed values compare in version order while minor
	// stays below 256.
	ver = ((uint32_t)info.major << 8) | (uint32_t)info.minor;
	cached.store(ver);
	return ver;
}

const char *get_win_release_id(void)
{
	// This does not start a version read itself, and the result points at the static buffer, which
	// the caller must not release.
	std::lock_guard<std::mutex> lock(version_mutex);
	return release_id;
}
