/* The image downloads of the common tools: a front on the interface thread that keeps the
 * pending tasks (first in, first out) and retries failures, and a worker on a thread of
 * its own that fetches one task at a time, decodes the body as an image and stores it. */
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;

enum E_DownloadType {
	EDT_HEAD_IMAGE = 1,
	EDT_USERCARD_BACKGROUND = 2,
};
Q_DECLARE_METATYPE(E_DownloadType)

/* One image download; signals carry copies. */
struct DownloadTask {
	E_DownloadType type = EDT_USERCARD_BACKGROUND;
	QString key;
	QString url;
	QString file_path;
	/* Failed attempts so far. */
	int retry_count = 0;
};
Q_DECLARE_METATYPE(DownloadTask)

namespace CommonTools
{

/* A task gets at most this many attempts. */
constexpr int kDownloadAttempts = 6;

/* Lives on the front's worker thread; one download at a time. */
class DownloadImpl : public QObject
{
	Q_OBJECT

      public:
	DownloadImpl();
	/* True from the start of a download until its reply has been handled.  Any thread. */
	bool IsBusy() const { return busy_; }

      signals:
	void signal_download_thread_busy(DownloadTask task);
	void signal_result(DownloadTask task, bool is_successed);

      public slots:
	/* Starts the task, or hands it back through signal_download_thread_busy while busy. */
	void OnStartTask(DownloadTask task);
	/* A reply without error whose body decodes as an image and is stored is a success;
	 * anything else is one failed attempt: a URL that is not https (never fetched), a
	 * body past the picture limits or a header claiming too large a picture
	 * (picture-guard.h). */
	void onNamReplyFinished(QNetworkReply *reply);

      private:
	/* Ends the current attempt with ok. */
	void report(bool ok);

	QNetworkAccessManager *manager_;
	DownloadTask current_;
	std::atomic<bool> busy_{false};
};

/* Lives on the thread that made it (the interface thread). */
class Download : public QObject
{
	Q_OBJECT

      public:
	Download();
	/* Ends the worker's thread (a running download is abandoned) and joins it. */
	~Download() override;

	/* Appends the task to the pending list and starts the next one when the worker is
	 * idle. */
	void AddTask(const DownloadTask &task);

      signals:
	void signal_add_task(DownloadTask task);
	/* The final answer for a task: success, or failure after kDownloadAttempts attempts. */
	void signal_result(DownloadTask task, bool is_successed);

      private:
	void NextTask();
	void OnWorkerBusy(const DownloadTask &task);
	void OnWorkerResult(const DownloadTask &task, bool ok);

	QList<DownloadTask> pending_;
	DownloadImpl *worker_;
	QThread *thread_;
};

} // namespace CommonTools
