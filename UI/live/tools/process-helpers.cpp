/* Finding and ending a companion program of the run tree through /proc. */
#include "process-helpers.h"

#include <util/bmem.h>
#include <util/platform.h>

#include <QString>

#include <algorithm>
#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

/* The canonical path of the named program in folder, empty when it does not exist. */
static std::string program_path(const std::string &folder, const std::wstring &exe_name)
{
	std::string name = QString::fromStdWString(exe_name).toStdString();
	const std::string suffix = ".exe";
	// The strict size test leaves a name that is just ".exe" uncut; "vote.exe" becomes "vote".
	if (name.size() > suffix.size() &&
	    name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
		name.resize(name.size() - suffix.size());
	// A "/" in the name could lead out of the folder, so such a name is treated like a program
	// that does not exist.
	if (name.empty() || name.find('/') != std::string::npos)
		return std::string();
	std::string path = folder;
	// An empty folder gets no "/", which would otherwise make the name a path under the file
	// system's root.
	if (!path.empty() && path.back() != '/')
		path += '/';
	path += name;
	char real[PATH_MAX];
	// Links must be resolved here because the result is compared with /proc/<id>/exe, which names
	// the resolved file. realpath also fails for a missing file, which gives the empty result.
	return realpath(path.c_str(), real) ? std::string(real) : std::string();
}

// Takes a snapshot of the process ids from /proc, empty when it cannot be opened. Directory order
// is not guaranteed, so the ids are sorted to let FindProgramProcess return the lowest match. A
// listed process may end before it is examined.
static std::vector<pid_t> process_ids()
{
	std::vector<pid_t> ids;
	DIR *proc = opendir("/proc");
	if (!proc)
		return ids;
	while (struct dirent *entry = readdir(proc)) {
		char *end = nullptr;
		long id = strtol(entry->d_name, &end, 10);
		// The whole entry name must be a number: "123" passes, "self" converts to 0, and "12ab"
		// stops before its end.
		if (id > 0 && end && *end == '\0')
			ids.push_back((pid_t)id);
	}
	closedir(proc);
	std::sort(ids.begin(), ids.end());
	return ids;
}

pid_t FindProgramProcess(const std::string &folder, const std::wstring &exe_name)
{
	const std::string wanted = program_path(folder, exe_name);
	if (wanted.empty())
		return 0;
	for (pid_t id : process_ids()) {
		const std::string dir = "/proc/" + std::to_string(id);
		struct stat st;
		// Skips processes that have ended since the listing and those whose /proc folder belongs
		// to another user.
		if (stat(dir.c_str(), &st) != 0 || st.st_uid != geteuid())
			continue;
		char exe[PATH_MAX];
		// readlink writes no terminating zero, so the string below is built from the returned
		// length.
		ssize_t len = readlink((dir + "/exe").c_str(), exe, sizeof(exe) - 1);
		if (len <= 0)
			continue;
		// The full path must match, not just the name. When the executable was deleted or replaced
		// after the process started, the kernel appends " (deleted)" to the link text and the
		// process no longer matches.
		if (std::string(exe, (size_t)len) == wanted)
			return id;
	}
	return 0;
}

bool KillProgramProcess(const std::string &folder, const std::wstring &exe_name)
{
	pid_t id = FindProgramProcess(folder, exe_name);
	// The id must be tested before kill, since kill with id 0 would signal the caller's whole
	// process group. True means that the signal was sent, not that the process has ended.
	return id > 0 && kill(id, SIGTERM) == 0;
}

static std::string own_folder()
{
	// The empty name asks for the folder itself. The string is allocated by the library and must
	// be released with bfree, which accepts null; a null result becomes an empty folder.
	char *folder = os_get_executable_path_ptr("");
	std::string result = folder ? folder : "";
	bfree(folder);
	return result;
}

bool IsProcessRunning(const std::wstring &exe_name)
{
	return FindProgramProcess(own_folder(), exe_name) > 0;
}

bool KillProcessByName(const std::wstring &exe_name)
{
	return KillProgramProcess(own_folder(), exe_name);
}
