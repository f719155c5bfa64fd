/* The account card's head-image file. */
#include "head-image-file.h"

#include "picture-files.h"

// Builds the head image's path from the reduced account id; the URL supplies only the extension,
// with ".jpg" as the fallback.
QString HeadImagePath(const QString &folder, const QString &account, const QString &url)
{
	const std::string stem = SafeFileStem(account.toStdString());
	if (folder.isEmpty() || stem.empty())
		return QString();
	const QString base = folder.endsWith('/') ? folder : folder + '/';
	return base + QString::fromStdString(stem + PictureExtension(url.toStdString(), ".jpg"));
}
