/* Safe local files for the battle pictures. */
#include "pk-pictures.h"

#include "config-dirs.h"
#include "http-download.h"
#include "image-file-names.h"
#include "live-endpoints.h"
#include "text-helpers.h"

#include <sys/stat.h>

namespace PK
{

namespace
{

// Maps a picture URL or an avatar id to a file in the head-image folder and downloads that file
// when it is missing. Both fetch functions look for the local file first and download only from a
// URL that IsServicePictureUrl accepts. On failure they differ: FetchConfigPicture still returns
// the path, FetchStarAvatar an empty string.
bool StartsWith(const std::string &text, const std::string &prefix)
{
	return text.compare(0, prefix.size(), prefix) == 0;
}

bool FileExists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

} // namespace

bool IsServicePictureUrl(const std::string &url)
{
	LiveEndpoints e = GetLiveEndpoints();
	if (!StartsWith(url, "https://"))
		return false;
	// The added slash closes the prefix; without it a longer host name beginning with the same
	// letters would match too.
	return (StartsWith(e.image_base, "https://") && StartsWith(url, e.image_base + "/")) ||
	       StartsWith(url, "https://" + e.api_host + "/");
}

std::string FetchConfigPicture(const std::string &url)
{
	std::string name = GetUrlFileName(url);
	if (name.size() <= 1)
		return "";
	name.erase(0, 1);
	// Only the last dot splits the name, so "a.b.png" has the stem "a.b".
	size_t dot = name.rfind('.');
	QString stem =
	    QString::fromStdString(dot == std::string::npos ? name : name.substr(0, dot));
	QString path = CachedImagePath(QString::fromStdString(GetHeadImageDir()), stem,
				       ImageExtensionOfUrl(QString::fromStdString(name)));
	if (path.isEmpty())
		return "";
	std::string local = path.toStdString();
	if (!FileExists(local) && IsServicePictureUrl(url))
		DownloadFileIfMissing(url, local);
	return local;
}

std::string FetchStarAvatar(const std::string &avatar_id)
{
	QString id = QString::fromStdString(avatar_id);
	std::string dir = GetHeadImageDir();
	// An id that SafeFileKey would change is refused, not renamed, so the file name always matches
	// the id given to GetAvatarUrl.
	if (dir.empty() || id.isEmpty() || SafeFileKey(id) != id)
		return "";
	std::string path = dir + avatar_id + ".jpg";
	if (FileExists(path))
		return path;
	std::string url = GetAvatarUrl(avatar_id);
	return IsServicePictureUrl(url) && DownloadFileIfMissing(url, path) ? path : "";
}

} // namespace PK
