// Paths: absolute forms, the per-user configuration root, the program's folder and free
// disk space.
#include "platform.h"
#include "bmem.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>
#include <vector>

/* Resolves "." and ".." by text, like the design's full-path call: the path need not
 * exist, and links are not followed. */
static bool make_abs_path(const char *path, std::string &out)
{
	if (!path || !*path)
		return false;

	std::string full;
	if (path[0] != '/') {
		char cwd[PATH_MAX];
		if (!getcwd(cwd, sizeof(cwd)))
			return false;
		full = cwd;
		full += '/';
	}
	full += path;

	std::vector<std::string> parts;
	size_t pos = 0;
	// "/a/./b/../c//d" collects a and b, drops b at "..", then adds c and d, giving "/a/c/d";
	// empty parts from doubled or trailing slashes vanish.
	while (pos <= full.size()) {
		size_t next = full.find('/', pos);
		if (next == std::string::npos)
			next = full.size();
		std::string part = full.substr(pos, next - pos);
		if (part == "..") {
			// At the root ".." has nothing to remove, so "/../x" becomes "/x".
			if (!parts.empty())
				parts.pop_back();
		} else if (!part.empty() && part != ".") {
			parts.push_back(part);
		}
		pos = next + 1;
	}

	out.clear();
	for (const std::string &part : parts)
		out += "/" + part;
	if (out.empty())
		out = "/";
	// out is filled even when the result is too long, so callers must go by the return value.
	return out.size() < PATH_MAX;
}

size_t os_get_abs_path(const char *path, char *abspath, size_t size)
{
	std::string abs;
	if (!abspath || !size || !make_abs_path(path, abs))
		return 0;
	if (abs.size() + 1 > size)
		return 0;
	memcpy(abspath, abs.c_str(), abs.size() + 1);
	return abs.size();
}

char *os_get_abs_path_ptr(const char *path)
{
	std::string abs;
	if (!make_abs_path(path, abs))
		return nullptr;
	return bstrdup(abs.c_str());
}

/* The configuration root, created (mode 0700, parents as needed) when missing.  Settings
 * hold tokens, so the root is private from the start. */
static bool config_root(std::string &root)
{
	const char *override_root = getenv("TAVI_CONFIG_ROOT");
	const char *xdg = getenv("XDG_CONFIG_HOME");
	const char *home = getenv("HOME");

	// A relative XDG_CONFIG_HOME is passed over in favour of HOME, while the override is taken as
	// given, relative or not.
	if (override_root && *override_root)
		root = override_root;
	else if (xdg && *xdg == '/')
		root = std::string(xdg) + "/tavi";
	else if (home && *home)
		root = std::string(home) + "/.config/tavi";
	else
		return false;

	// With a trailing slash left on, rfind below would find the end of the root and not its
	// parent; a lone "/" stays.
	while (root.size() > 1 && root.back() == '/')
		root.pop_back();

	struct stat st;
	// An existing folder keeps the mode it has; anything else of that name is a failure.
	if (stat(root.c_str(), &st) == 0)
		return S_ISDIR(st.st_mode);

	size_t slash = root.rfind('/');
	// os_mkdirs returns 1 for a parent that already exists, so only -1 counts as failure.
	if (slash != std::string::npos && slash > 0 &&
	    os_mkdirs(root.substr(0, slash).c_str()) == -1)
		return false;
	// EEXIST covers another thread or process creating the folder after the stat above.
	return mkdir(root.c_str(), 0700) == 0 || errno == EEXIST;
}

static int root_path(char *dst, size_t size, const char *name)
{
	std::string path;
	if (!dst || !size || !config_root(path))
		return -1;
	if (name && *name)
		path += "/" + std::string(name);
	if (path.size() + 1 > size)
		return -1;
	memcpy(dst, path.c_str(), path.size() + 1);
	return (int)path.size();
}

static char *root_path_ptr(const char *name)
{
	std::string path;
	if (!config_root(path))
		return nullptr;
	path += '/';
	if (name)
		path += name;
	return bstrdup(path.c_str());
}

int os_get_config_path(char *dst, size_t size, const char *name)
{
	return root_path(dst, size, name);
}

char *os_get_config_path_ptr(const char *name)
{
	return root_path_ptr(name);
}

int os_get_program_data_path(char *dst, size_t size, const char *name)
{
	return root_path(dst, size, name);
}

char *os_get_program_data_path_ptr(const char *name)
{
	return root_path_ptr(name);
}

char *os_get_executable_path_ptr(const char *name)
{
	char exe[PATH_MAX];
	// readlink writes no terminator, so the string below is built from the returned length.
	ssize_t len = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	if (len <= 0)
		return nullptr;
	std::string path(exe, (size_t)len);
	size_t slash = path.rfind('/');
	// Keeps the slash: "/opt/app/bin/run" becomes "/opt/app/bin/".
	if (slash != std::string::npos)
		path.resize(slash + 1);
	if (name)
		path += name;
	return bstrdup(path.c_str());
}

uint64_t os_get_free_disk_space(const char *path)
{
	struct statvfs info;
	if (!path || statvfs(path, &info) != 0)
		return 0;
	// f_bavail leaves out blocks reserved for privileged users and counts in units of f_frsize:
	// 1000 units of 4096 bytes give 4096000.
	return (uint64_t)info.f_bavail * (uint64_t)info.f_frsize;
}

// Failure reads as unlimited space here, where os_get_free_disk_space gives 0, so a caller's test
// for a minimum passes when the volume cannot be queried.
uint64_t os_get_free_space(const char *path)
{
	std::string abs;
	struct statvfs info;
	if (!make_abs_path(path, abs) || statvfs(abs.c_str(), &info) != 0)
		return UINT64_MAX;
	return (uint64_t)info.f_bavail * (uint64_t)info.f_frsize;
}
