/* Where the account card keeps the host's head image: in the head-image folder, named after
 * the account id reduced to [A-Za-z0-9_-] (so the name cannot leave the folder), with an
 * extension from the picture allow-list of picture-files.h (jpg otherwise).  Any thread. */
#pragma once

#include <QString>

/* folder (a "/" added when missing) + the reduced account id + the extension; empty when
 * the folder is empty or nothing of the account id is left. */
QString HeadImagePath(const QString &folder, const QString &account, const QString &url);
