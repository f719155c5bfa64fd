/* posix_spawn of the main program and of a setup package, each in its working folder. */
#include "program-start.h"

#include "updater-ends.h"
#include "updater-paths.h"

#include <QDebug>

#include <spawn.h>
#include <sys/stat.h>

extern char **environ;

/* Starts path with no arguments in dir; the child's pid, or 0 when it could not start. */
static pid_t spawn_in(const std::string &path, const std::string &dir)
{
	posix_spawn_file_actions_t actions;
	if (posix_spawn_file_actions_init(&actions) != 0)
		return 0;
	pid_t pid = 0;
	char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
	if (posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) != 0 ||
	    posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) != 0)
		pid = 0;
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

bool RunMainProgram()
{
	const QString dir = UpdaterProgramDir();
	const QString path = QString("%1/Tavicast64").arg(dir);
	pid_t pid = spawn_in(path.toStdString(), dir.toStdString());
	if (!pid) {
		qDebug().noquote() << "zub start failed.";
		return false;
	}
	UpdaterEnd(0, pid);
	return true;
}

bool RunSetupPackage(const std::string &path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos || slash == 0)
		return false;
	const std::string dir = path.substr(0, slash);
	struct stat st;
	if (stat(path.c_str(), &st) != 0 || chmod(path.c_str(), st.st_mode | S_IXUSR) != 0)
		return false;
	pid_t pid = spawn_in(path, dir);
	if (!pid)
		return false;
	UpdaterEnd(0, pid);
	return true;
}
