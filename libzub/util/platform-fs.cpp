// Files and folders: create, remove, rename, copy, safe replace, iterate and search.
#include "platform.h"
#include "bmem.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

// Wraps the POSIX file and folder calls, mostly as 0 for success and -1 for failure with null
// arguments refused, and builds copying, safe replacing, folder walking and wildcard search on
// them. A safe replace saves the old target under the backup name, renames the new file over the
// target and then syncs the parent folder. Folder walks and searches share entry_is_dir to tell
// folders from files. Handles from os_opendir and results from os_glob belong to the caller and go
// back through os_closedir and os_globfree.
int os_chdir(const char *path)
{
	return path && chdir(path) == 0 ? 0 : -1;
}

char *os_getcwd(char *path, size_t size)
{
	if (!path || !size)
		return nullptr;
	return getcwd(path, size);
}

// Returns 1 when the name already exists, which os_mkdirs relies on to tell it from a real failure
// (-1).
int os_mkdir(const char *path)
{
	if (!path)
		return -1;
	if (mkdir(path, 0777) == 0)
		return 0;
	return errno == EEXIST ? 1 : -1;
}

int os_rmdir(const char *path)
{
	return path && rmdir(path) == 0 ? 0 : -1;
}

int os_unlink(const char *path)
{
	return path && unlink(path) == 0 ? 0 : -1;
}

int os_rename(const char *old_path, const char *new_path)
{
	return old_path && new_path && rename(old_path, new_path) == 0 ? 0 : -1;
}

static bool write_all(int fd, const char *data, size_t len)
{
	// write may take only part of the data, so it goes on from where the last call stopped.
	while (len) {
		ssize_t n = write(fd, data, len);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		data += n;
		len -= (size_t)n;
	}
	return true;
}

int os_copyfile(const char *file_in, const char *file_out)
{
	if (!file_in || !file_out)
		return -1;
	int in = open(file_in, O_RDONLY | O_CLOEXEC);
	if (in < 0)
		return -1;
	struct stat st;
	if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
		close(in);
		return -1;
	}
	// O_EXCL makes the copy fail rather than overwrite an existing file_out. It also means that
	// the unlink below can only remove a file created here.
	int out = open(file_out, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
	if (out < 0) {
		close(in);
		return -1;
	}

	bool ok = true;
	char buf[65536];
	for (;;) {
		ssize_t n = read(in, buf, sizeof(buf));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			ok = false;
			break;
		}
		if (n == 0)
			break;
		if (!write_all(out, buf, (size_t)n)) {
			ok = false;
			break;
		}
	}
	close(in);
	// Some file systems report a failed write only at close.
	if (close(out) != 0)
		ok = false;
	if (!ok)
		unlink(file_out);
	return ok ? 0 : -1;
}

/* Makes a rename durable: the folder entry itself must reach the disk too. */
static void sync_parent_folder(const char *path)
{
	std::string dir(path);
	size_t slash = dir.rfind('/');
	// "a/b" gives "a", "/b" gives "/" and a bare "b" gives the current folder.
	dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
	int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd >= 0) {
		fsync(fd);
		close(fd);
	}
}

/* Points backup at the current target without ever leaving the target name empty: a hard
 * link where the file system has them, else a copy. */
static int keep_backup(const char *target, const char *backup)
{
	// The link is made under a side name and renamed over backup, because link cannot replace an
	// existing name and the older backup should stay until the new one is ready. The unlink clears
	// a leftover that would make both link and os_copyfile fail.
	std::string temp = std::string(backup) + ".tavi-link";
	unlink(temp.c_str());
	if (link(target, temp.c_str()) != 0 && os_copyfile(target, temp.c_str()) != 0)
		return -1;
	if (rename(temp.c_str(), backup) != 0) {
		unlink(temp.c_str());
		return -1;
	}
	return 0;
}

int os_safe_replace(const char *target, const char *from, const char *backup)
{
	if (!target || !from)
		return -1;

	// Checked before anything is touched, so a missing from leaves target and backup as they were.
	struct stat from_st;
	if (stat(from, &from_st) != 0)
		return -1;

	struct stat target_st;
	if (stat(target, &target_st) == 0) {
		// If the backup cannot be made, the target is not replaced.
		if (backup && keep_backup(target, backup) != 0)
			return -1;
		// The rename brings the new file's own mode along, so the target's permissions are carried
		// over first. A chmod that fails does not stop the replace.
		if ((from_st.st_mode & 07777) != (target_st.st_mode & 07777))
			chmod(from, target_st.st_mode & 07777);
	} else if (errno != ENOENT) {
		// Only a missing target is fine; after another error it is unknown whether there is
		// something to back up.
		return -1;
	}

	if (rename(from, target) != 0)
		return -1;
	sync_parent_folder(target);
	return 0;
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool os_file_exists(const char *path)
{
	struct stat st;
	return path && lstat(path, &st) == 0;
}

struct os_dir {
	DIR *dir;
	std::string path;
	// Reused by each os_readdir call: the entry returned is valid only until the next call or
	// os_closedir.
	struct os_dir_entry out;
	bool done;
};

/* Whether an entry of folder is a folder; follows links as the folder walk of the design
 * reports the target's kind. */
static bool entry_is_dir(const std::string &folder, const struct dirent *ent)
{
	if (ent->d_type == DT_DIR)
		return true;
	// d_type settles the other kinds without a system call; links and file systems that report no
	// type need the stat below.
	if (ent->d_type != DT_UNKNOWN && ent->d_type != DT_LNK)
		return false;
	struct stat st;
	std::string full = folder + "/" + ent->d_name;
	return stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

os_dir_t *os_opendir(const char *path)
{
	if (!path)
		return nullptr;
	DIR *dir = opendir(path);
	if (!dir)
		return nullptr;
	os_dir_t *d = new os_dir_t();
	d->dir = dir;
	d->path = path;
	return d;
}

struct os_dir_entry *os_readdir(os_dir_t *dir)
{
	if (!dir || dir->done)
		return nullptr;
	struct dirent *ent;
	do {
		// readdir returns null both at the end and on error, and only errno tells them apart, so
		// it is cleared before each call.
		errno = 0;
		ent = readdir(dir->dir);
	} while (!ent && errno == EINTR);
	if (!ent) {
		dir->done = true;
		return nullptr;
	}
	size_t len = strnlen(ent->d_name, sizeof(dir->out.d_name) - 1);
	memcpy(dir->out.d_name, ent->d_name, len);
	dir->out.d_name[len] = 0;
	dir->out.directory = entry_is_dir(dir->path, ent);
	return &dir->out;
}

void os_closedir(os_dir_t *dir)
{
	if (!dir)
		return;
	closedir(dir->dir);
	delete dir;
}

/* "*" and "?" only; everything else literal. */
static bool wildcard_match(const char *pat, const char *name)
{
	// On a mismatch, goes back to the last "*" and lets it swallow one more character. For "*ab"
	// and "aab", "b" fails against the second "a", so matching restarts at name index 1 and
	// succeeds. Only the latest "*" needs remembering, which avoids recursion.
	const char *star = nullptr;
	const char *resume = nullptr;
	while (*name) {
		if (*pat == '?' || (*pat && *pat != '*' && *pat == *name)) {
			pat++;
			name++;
		} else if (*pat == '*') {
			star = pat++;
			resume = name;
		} else if (star) {
			pat = star + 1;
			name = ++resume;
		} else {
			return false;
		}
	}
	// Stars left at the end match the empty rest of the name.
	while (*pat == '*')
		pat++;
	return *pat == 0;
}

int os_glob(const char *pattern, int flags, os_glob_t **pglob)
{
	UNUSED_PARAMETER(flags);
	if (!pglob)
		return -1;
	*pglob = nullptr;
	if (!pattern || !*pattern)
		return -1;

	const char *slash = strrchr(pattern, '/');
	std::string prefix = slash ? std::string(pattern, (size_t)(slash - pattern) + 1) : "";
	const char *name_pat = slash ? slash + 1 : pattern;
	std::string folder =
	    slash ? (prefix.size() > 1 ? prefix.substr(0, prefix.size() - 1) : std::string("/"))
		  : std::string(".");

	DIR *dir = opendir(folder.c_str());
	if (!dir)
		return -1;

	std::vector<std::pair<std::string, bool>> found;
	struct dirent *ent;
	while ((ent = readdir(dir)) != nullptr) {
		if (wildcard_match(name_pat, ent->d_name))
			found.emplace_back(ent->d_name, entry_is_dir(folder, ent));
	}
	closedir(dir);
	// No match is reported as -1 with *pglob null, the same as a folder that cannot be opened.
	if (found.empty())
		return -1;
	// readdir gives no useful order; sorting makes the result repeatable, in byte order of the
	// names.
	std::sort(found.begin(), found.end());

	os_glob_t *g = (os_glob_t *)bzalloc(sizeof(*g));
	g->gl_pathc = found.size();
	g->gl_pathv = (struct os_glob_entry *)bzalloc(sizeof(struct os_glob_entry) * found.size());
	for (size_t i = 0; i < found.size(); i++) {
		std::string path = prefix + found[i].first;
		g->gl_pathv[i].path = bstrdup(path.c_str());
		g->gl_pathv[i].directory = found[i].second;
	}
	*pglob = g;
	return 0;
}

void os_globfree(os_glob_t *pglob)
{
	if (!pglob)
		return;
	for (size_t i = 0; i < pglob->gl_pathc; i++)
		bfree(pglob->gl_pathv[i].path);
	bfree(pglob->gl_pathv);
	bfree(pglob);
}
