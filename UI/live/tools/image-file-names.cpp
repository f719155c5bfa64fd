/* Safe names of cached image files. */
#include "image-file-names.h"

#include "md5.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

// Builds the path of a cached image from a folder, a key and an extension. CachedImagePath passes
// the key through SafeFileKey, which keeps a plain key and replaces another with its MD5 text, and
// then checks the joined path against the folder. ImageExtensionOfUrl supplies the extension to
// callers that have a URL. CachedImagePath does not compare the extension with that list; a "/"
// inside it is caught by the final path check.
QString SafeFileKey(const QString &key)
{
	// An empty key counts as not plain and is hashed, so the file name never consists of the
	// extension alone.
	bool plain = !key.isEmpty();
	for (QChar c : key) {
		const ushort u = c.unicode();
		// Compared by code unit so that only ASCII passes; letters of other scripts lead to the
		// hash. "user_42" is kept, "a.b" is hashed because of the dot.
		if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
		      u == '_' || u == '-')) {
			plain = false;
			break;
		}
	}
	if (plain)
		return key;
	return QString::fromStdString(MD5HexString(key.toUtf8().toStdString()));
}

QString ImageExtensionOfUrl(const QString &url)
{
	static const QStringList allowed = {"jpg", "jpeg", "png", "gif", "webp", "bmp"};
	// A query stays attached to the extension: "a.jpg?x=1" gives "jpg?x=1", which is not on the
	// list and therefore becomes "png".
	const QString extension = url.split('.').last().toLower();
	return allowed.contains(extension) ? extension : QStringLiteral("png");
}

QString CachedImagePath(const QString &folder, const QString &key, const QString &extension)
{
	if (folder.isEmpty())
		return QString();
	// cleanPath drops the trailing "/", so the test below can add exactly one. That makes it match
	// whole folder names: "/c/head2/x.png" does not count as inside "/c/head".
	const QString dir = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
	const QString base = folder.endsWith('/') ? folder : folder + '/';
	const QString path = base + SafeFileKey(key) + "." + extension;
	const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
	// The second test refuses subfolders. For dir "/c/head" (7 characters) the search starts at
	// index 8, the first character of the file name, so a further "/" means the file would lie
	// deeper.
	if (!clean.startsWith(dir + "/") || clean.indexOf('/', dir.size() + 1) != -1)
		return QString();
	// The joined form is returned, not the cleaned one, so a relative folder gives a relative
	// path.
	return path;
}
