/* Local picture files named from outside data (picture-files.h). */
#include "picture-files.h"

#include "config-dirs.h"
#include "http-download.h"
#include "text-helpers.h"

#include <util/base.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

std::string SafeFileStem(const std::string &id)
{
	std::string stem;
	for (unsigned char c : id)
		if ((c < 0x80 && std::isalnum(c)) || c == '_' || c == '-')
			stem += static_cast<char>(c);
	return stem;
}

std::string PictureExtension(const std::string &url, const std::string &fallback)
{
	size_t dot = url.rfind('.');
	if (dot == std::string::npos)
		return fallback;
	std::string ext = url.substr(dot);
	std::transform(ext.begin(), ext.end(), ext.begin(),
		       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	for (const char *allowed : {".png", ".jpg", ".jpeg", ".gif", ".webp"})
		if (ext == allowed)
			return ext;
	return fallback;
}

bool IsImageHostUrl(const std::string &url)
{
	const std::string base = ImageHostBaseUrl() + "/";
	return base.compare(0, 8, "https://") == 0 && url.compare(0, base.size(), base) == 0;
}

bool PictureFileExists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

std::string GiftPictureFile(const std::string &productId, const std::string &url)
{
	const std::string stem = SafeFileStem(productId);
	const std::string dir = GetGiftImageDir();
	if (stem.empty() || dir.empty())
		return std::string();
	return dir + stem + PictureExtension(url, ".png");
}

bool FetchPictureFile(const std::string &url, const std::string &path)
{
	if (PictureFileExists(path))
		return true;
	if (!IsImageHostUrl(url)) {
		blog(LOG_WARNING, "FetchPictureFile: a picture outside the image host is refused");
		return false;
	}
	return DownloadFileIfMissing(url, path);
}
