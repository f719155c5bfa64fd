/* The file download singleton. */
#include "http-download.h"

#include "config-migrate.h"
#include "http-client.h"
#include "picture-guard.h"

#include <QString>

/* Every file of this layer is a picture from the service (avatars, gift and PK pictures):
 * one whose header claims more than the picture limits is never stored, and one stored
 * before these limits counts as missing. */
static bool PictureAllowed(const std::string &path)
{
	return PictureFileAllowed(QString::fromStdString(path));
}

static bool HavePicture(const std::string &path)
{
	return IsFileNotEmpty(path) && PictureAllowed(path);
}

static bool DownloadPicture(const std::string &url, const std::string &path)
{
	return http_download(url, path, PictureAllowed);
}

HttpDownload::HttpDownload()
{
	qRegisterMetaType<std::string>("std::string");
	pool = std::make_unique<ThreadPool>(4);
}

HttpDownload::~HttpDownload()
{
	/* The workers may still emit: they must be gone before the object is. */
	pool.reset();
}

void HttpDownload::Download(std::string url, std::string filePath)
{
	if (HavePicture(filePath)) {
		emit signal_onDownloadResult(url, filePath, true);
		return;
	}
	pool->enqueue([this, url, filePath] {
		bool ok = DownloadPicture(url, filePath);
		emit signal_onDownloadResult(url, filePath, ok);
	});
}

void HttpDownload::Enqueue(std::function<void()> task)
{
	pool->enqueue(std::move(task));
}

bool DownloadFileIfMissing(std::string url, std::string filePath)
{
	return HavePicture(filePath) || DownloadPicture(url, filePath);
}
