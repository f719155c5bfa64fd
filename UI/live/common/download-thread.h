/* DownloadThread: small image files fetched one after another on a thread of its own; each
 * request record carries the callback that learns whether its file arrived.  The main
 * window owns the one instance of the program (others queue through its AddDownloadTask);
 * the companion program builds its own. */
#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QNetworkAccessManager;
class QWidget;

/* One request, copied into the queue and out of it again. */
struct DownloadThreadTask {
	/* The requester and the widget that shows the file: only the callback uses them. */
	QObject *owner = nullptr;
	QWidget *target = nullptr;
	QString url;
	/* Free for the requester. */
	QString name;
	/* Full path of the file written; its folder must exist. */
	QString file_path;
	/* Free for the requester. */
	QString suffix = ".png";
	/* Called on the download thread when the record ends, with a copy of the record and
	 * whether the file is now there.  A callback that touches widgets hands the work to the
	 * interface thread itself.  May be empty. */
	std::function<void(const DownloadThreadTask &task, bool success)> callback;
	/* Free for the requester. */
	int64_t user_value1 = 0;
	int user_value2 = 0;
};

class DownloadThread : public QObject
{
	Q_OBJECT

      public:
	/* Starts the worker thread at once.  time_limit_ms bounds each download (a reply not
	 * complete by then fails); tests shorten it.  Call on the thread that receives the
	 * replies' progress slots (the interface thread). */
	explicit DownloadThread(int time_limit_ms = 900);
	/* Lets the running record (if any) and its callback finish, then joins the worker;
	 * records still queued are dropped without their callbacks. */
	~DownloadThread() override;

	/* Queues a copy of the record (processed strictly in order, one at a time) and wakes
	 * the worker.  Always true.  Any thread. */
	bool AddTask(const DownloadThreadTask &task);

	/* The service's host mapping ("host:port:address" entries, as the requests' resolve
	 * table): a URL of that host and port is fetched from the address, with the host's
	 * name in the Host header, the TLS server name and the certificate check.  Process
	 * wide; set at start-up, before the first download. */
	static void SetResolveTable(const std::vector<std::string> &entries);

      public slots:
	void on_readyRead();
	void on_downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
	void on_error(QNetworkReply::NetworkError code);

      private:
	void WorkerLoop();
	/* Fetches the record's URL into its file: true only for a complete 2xx reply with a
	 * body within the time limit, written through a temporary file renamed over the
	 * target.  On failure the target is left as it was.  Worker thread. */
	bool DownloadToFile(QNetworkAccessManager &manager, const DownloadThreadTask &task);

	std::mutex lock_;
	std::thread worker_;
	/* The wake-up event: set (manual reset) when records may wait; born set, so a record
	 * queued before the worker first looks is found. */
	std::condition_variable wake_cv_;
	bool wake_ = true;
	std::list<DownloadThreadTask> tasks_;
	size_t task_count_ = 0;
	std::atomic<bool> stop_{false};
	const int time_limit_ms_;
};
