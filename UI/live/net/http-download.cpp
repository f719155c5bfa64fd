/* The file download singleton. */
#include "http-download.h"

#include "config-migrate.h"
#include "http-client.h"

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
	if (IsFileNotEmpty(filePath)) {
		emit signal_onDownloadResult(url, filePath, true);
		return;
	}
	pool->enqueue([this, url, filePath] {
		bool ok = http_download(url, filePath);
		emit signal_onDownloadResult(url, filePath, ok);
	});
}

void HttpDownload::Enqueue(std::function<void()> task)
{
	pool->enqueue(std::move(task));
}

bool DownloadFileIfMissing(std::string url, std::string filePath)
{
	return IsFileNotEmpty(filePath) || http_download(url, filePath);
}
