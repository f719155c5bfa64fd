/* The one-time move of an older configuration root, the recursive folder copy and the
 * non-empty-file test. */
#include "config-migrate.h"

#include <util/platform.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <filesystem>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

bool IsFileNotEmpty(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

bool CopyDirectory(const QString &source, const QString &target, bool overwrite)
{
	QFileInfo target_info(target);
	if (target_info.isSymLink())
		return false;
	if (!target_info.exists() && !QDir().mkdir(target))
		return false;

	const QFileInfoList entries =
	    QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks,
				       QDir::Name | QDir::IgnoreCase);
	for (const QFileInfo &entry : entries) {
		const QString destination = target + "/" + entry.fileName();
		if (entry.isDir()) {
			if (!CopyDirectory(entry.filePath(), destination, overwrite))
				return false;
			continue;
		}
		QFileInfo existing(destination);
		if (overwrite && (existing.exists() || existing.isSymLink()))
			QFile::remove(destination);
		/* No sync per file: the migration syncs the whole target once before it
		 * removes anything. */
		if (os_copyfile(entry.filePath().toUtf8().constData(),
				destination.toUtf8().constData()) != 0)
			return false;
	}
	return true;
}

/* A folder itself, not a link to one. */
static bool is_real_dir(const fs::path &path)
{
	std::error_code ec;
	return fs::is_directory(fs::symlink_status(path, ec));
}

/* Whether the tree under path holds anything but folders (links count as content and
 * are not followed). */
static bool holds_content(const fs::path &path)
{
	std::error_code ec;
	for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end;
	     it.increment(ec)) {
		if (!is_real_dir(it->path()))
			return true;
	}
	return false;
}

static bool sync_file_system(const fs::path &path)
{
	int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return false;
	bool ok = syncfs(fd) == 0;
	close(fd);
	return ok;
}

static bool same_folder(const std::string &a, const std::string &b)
{
	char real_a[PATH_MAX], real_b[PATH_MAX];
	return realpath(a.c_str(), real_a) && realpath(b.c_str(), real_b) &&
	       std::string(real_a) == real_b;
}

bool MigrateConfigDirsBetween(const std::string &old_root, const std::string &new_root)
{
	if (old_root.empty())
		return false;
	fs::path old_path = fs::path(old_root).lexically_normal();
	fs::path new_path = fs::path(new_root).lexically_normal();
	/* A trailing "/" would make the status calls resolve a linked root. */
	if (!old_path.has_filename())
		old_path = old_path.parent_path();
	if (!new_path.has_filename())
		new_path = new_path.parent_path();
	if (!is_real_dir(old_path) || same_folder(old_path, new_path))
		return true;

	bool keep_old_root = false;
	for (const char *folder : {"basic", "beauty", "plugin_config"}) {
		const fs::path from = old_path / folder, to = new_path / folder;
		if (!is_real_dir(from) || holds_content(to))
			continue;
		if (!CopyDirectory(QString::fromStdString(from), QString::fromStdString(to), false))
			keep_old_root = true;
	}

	const fs::path old_ini = old_path / "global.ini", new_ini = new_path / "global.ini";
	std::error_code ec;
	if (fs::is_regular_file(fs::symlink_status(old_ini, ec)) && IsFileNotEmpty(old_ini) &&
	    !IsFileNotEmpty(new_ini) && os_copyfile(old_ini.c_str(), new_ini.c_str()) != 0)
		keep_old_root = true;

	/* The copies must be on disk before their only other copy goes. */
	if (!keep_old_root && !sync_file_system(new_path))
		keep_old_root = true;
	if (!keep_old_root)
		fs::remove_all(old_path, ec);
	return true;
}

bool MigrateConfigDirs()
{
	char old_root[512], new_root[512];
	if (os_get_config_path(old_root, sizeof(old_root), "tavi/") <= 0)
		return false;
	if (os_get_program_data_path(new_root, sizeof(new_root), "tavi/") <= 0)
		return true;
	return MigrateConfigDirsBetween(old_root, new_root);
}
