/* The updater's folders under the configuration root and beside its executable. */
#include "updater-paths.h"

#include <QFileInfo>

#include <cstdlib>
#include <mutex>

// Works out the updater's paths anew on each call, so a changed environment variable shows in the
// next one. The log and download folders hang below UpdaterConfigRoot, while the program folder
// comes from the running executable unless SetUpdaterProgramDir has stored another; the mutex
// guards that stored value.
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
		// A relative XDG_CONFIG_HOME is passed over and HOME is tried instead.
		if (xdg.startsWith('/'))
			root = xdg + "/tavi";
		else if (!home.isEmpty())
			root = home + "/.config/tavi";
	}
	// The size test keeps a root of "/" from being cut to an empty string.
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
