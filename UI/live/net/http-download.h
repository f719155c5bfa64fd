/* HttpDownload: makes sure files (avatars, gift and PK images) are on disk, downloading the
 * missing ones on a pool of four workers and answering with a signal.  DownloadFileIfMissing
 * is the blocking form for callers already on a worker thread. */
#pragma once

#include "singleton.h"
#include "thread-pool.h"

#include <QMetaType>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

Q_DECLARE_METATYPE(std::string)

class HttpDownload : public QObject, public Singleton<HttpDownload>
{
	Q_OBJECT
	friend class Singleton<HttpDownload>;

      public:
	/* Asynchronous, with DownloadFileIfMissing's picture check.  A file that is there
	 * already is answered at once, on the calling thread, before this returns; otherwise
	 * one download is queued and its answer comes from a pool thread (up to four run at
	 * once, in queued order).  The file path is a full path whose folder the caller
	 * made.  Any thread. */
	void Download(std::string url, std::string filePath);

	/* Runs task on the download pool, after the downloads queued before it may have
	 * started.  Any thread. */
	void Enqueue(std::function<void()> task);

	/* Stops the pool: queued downloads still run and answer first. */
	~HttpDownload() override;

      signals:
	/* The URL and file path of a finished request and whether the file is there. */
	void signal_onDownloadResult(std::string url, std::string fileName, bool bRet);

      private:
	HttpDownload();

	std::unique_ptr<ThreadPool> pool;
};

/* True when the file exists, is not empty and its picture header is within the picture
 * limits (picture-guard.h), else the result of downloading it now on the calling thread;
 * a download whose picture header claims more than those limits is not stored. */
bool DownloadFileIfMissing(std::string url, std::string filePath);
