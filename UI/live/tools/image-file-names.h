/* File names of cached images made from outside data (account ids, keys, URLs): a key is
 * kept to [A-Za-z0-9_-] (its MD5 text when that would change it), an extension comes from
 * a short allow-list, and the joined path must stay in its folder.  Any thread. */
#pragma once

#include <QString>

/* The key itself when it is made of [A-Za-z0-9_-] only and not empty, else the 32-character
 * MD5 text of its UTF-8 bytes. */
QString SafeFileKey(const QString &key);

/* The text after the URL's last dot, lower-cased, when it is one of jpg, jpeg, png, gif,
 * webp and bmp; else "png". */
QString ImageExtensionOfUrl(const QString &url);

/* folder (a "/" added when missing) + SafeFileKey(key) + "." + extension, or empty when the result
 * would leave the folder (or the folder is empty). */
QString CachedImagePath(const QString &folder, const QString &key, const QString &extension);
