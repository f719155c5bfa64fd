/* The account card's head-image file and the avatar URLs it accepts. */
#include "head-image-file.h"

#include "image-file-names.h"
#include "live-endpoints.h"

#include <QStringList>

QString HeadImageExtension(const QString &url)
{
	static const QStringList allowed = {"jpg", "jpeg", "png", "gif", "webp"};
	return ImageExtensionOfUrl(url, allowed, QStringLiteral("jpg"));
}

QString HeadImagePath(const QString &folder, const QString &account, const QString &url)
{
	return CachedImagePath(folder, account, HeadImageExtension(url));
}

bool IsImageHostUrl(const std::string &url)
{
	const std::string base = GetLiveEndpoints().image_base + "/";
	return base.compare(0, 8, "https://") == 0 && url.compare(0, base.size(), base) == 0;
}
