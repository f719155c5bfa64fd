/* The updater's folders under the configuration root and beside its executable. */
#include "updater-paths.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <filesystem>
#include <mutex>

static std::mutex program_dir_mutex;
static QString program_dir;

static QString env_text(const char *name)
{
	const char *value = getenv(name);
	return value && *value ? QString::fromLocal8Bit(value) : QString();
}

QString UpdaterConfigRoot()
{
	QString root = env_text("TAVI_CONFIG_ROOT");
	if (root.isEmpty()) {
		QString xdg = env_text("XDG_CONFIG_HOME");
		QString home = env_text("HOME");
		if (xdg.startsWith('/'))
			root = xdg + "/tavi";
		else if (!home.isEmpty())
			root = home + "/.config/tavi";
	}
	while (root.size() > 1 && root.endsWith('/'))
		root.chop(1);
	return root;
}

QString UpdaterLogDir()
{
	return UpdaterConfigRoot() + "/logs/updater";
}

QString UpdaterFullBaseDir()
{
	return UpdaterConfigRoot() + "/temp/updater/full/";
}

QString UpdaterIncrementalBaseDir()
{
	return UpdaterConfigRoot() + "/temp/updater/incrementals/";
}

QString FreshRunFolder(const QString &base, const char *clean_failed)
{
	/* Without the trailing "/", so a base that is a link is removed as the link. */
	const std::filesystem::path base_path(QString(base).chopped(1).toStdString());
	std::error_code ec;
	if (std::filesystem::symlink_status(base_path, ec).type() !=
	    std::filesystem::file_type::not_found) {
		std::filesystem::remove_all(base_path, ec);
		if (ec)
			qDebug().noquote() << clean_failed;
	}
	const QString folder =
	    base + QDateTime::currentDateTime().toString("yyyy_MM_dd_hh_mm_ss") + "/";
	if (!QDir(folder).exists() && !QDir().mkpath(folder))
		return QString();
	return folder;
}

QString UpdaterInstallRoot()
{
	return QDir::cleanPath(UpdaterProgramDir() + "/../..") + "/";
}

QString UpdaterProgramDir()
{
	{
		std::lock_guard<std::mutex> lock(program_dir_mutex);
		if (!program_dir.isEmpty())
			return program_dir;
	}
	return QFileInfo(QFileInfo("/proc/self/exe").canonicalFilePath()).path();
}

void SetUpdaterProgramDir(const QString &dir)
{
	std::lock_guard<std::mutex> lock(program_dir_mutex);
	program_dir = dir;
	while (program_dir.size() > 1 && program_dir.endsWith('/'))
		program_dir.chop(1);
}
