/* The program folder with its test override. */
#include "application-dir.h"

#include <QCoreApplication>

namespace
{
std::string override_dir;
}

std::string LiveApplicationDir()
{
	if (!override_dir.empty())
		return override_dir;
	return QCoreApplication::applicationDirPath().toStdString();
}

void SetLiveApplicationDir(const std::string &dir)
{
	override_dir = dir;
}
