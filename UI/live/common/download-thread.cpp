/* The download thread's worker loop and its one-record download. */
#include "download-thread.h"

#include "live-log.h"
#include "picture-guard.h"

#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

// Runs queued picture downloads one by one on a worker thread. AddTask appends a record under
// lock_ and sets wake_; WorkerLoop copies the front record, has DownloadToFile fetch and store it,
// calls the record's callback and then removes it. The destructor sets stop_, wakes the worker and
// joins it. A process-wide resolve table, guarded by its own mutex, can redirect a request to
// another address.
DownloadThread::DownloadThread(int time_limit_ms) : time_limit_ms_(time_limit_ms)
{
	// Started in the body, once every member is initialised: the loop uses members declared after
	// worker_.
	worker_ = std::thread([this]() { WorkerLoop(); });
}

DownloadThread::~DownloadThread()
{
	stop_ = true;
	{
		// Setting the flag under the lock keeps the wake-up from falling between the worker's test
		// of wake_ and its sleep.
		std::lock_guard<std::mutex> guard(lock_);
		wake_ = true;
	}
	wake_cv_.notify_all();
	/* A download runs up to the time limit plus its write: waiting for it is what keeps
	 * the worker off this object once it is gone. */
	if (worker_.joinable())
		worker_.join();
}

bool DownloadThread::AddTask(const DownloadThreadTask &task)
{
	{
		std::lock_guard<std::mutex> guard(lock_);
		tasks_.push_back(task);
		++task_count_;
		wake_ = true;
	}
	wake_cv_.notify_one();
	return true;
}

void DownloadThread::WorkerLoop()
{
	// Lives on the worker's stack because a network manager must be used on the thread it belongs
	// to.
	QNetworkAccessManager manager;
	for (;;) {
		DownloadThreadTask task;
		bool have_task = false;
		{
			std::unique_lock<std::mutex> guard(lock_);
			wake_cv_.wait(guard, [this]() { return wake_; });
			/* Reset under the lock: a record added after this sets the event again. */
			if (tasks_.empty())
				wake_ = false;
			else {
				// The record stays at the front while it runs; AddTask appends at the back and
				// only this loop pops. wake_ stays set, so with two records queued, passes one and
				// two take them, pass three finds the list empty and resets the flag, and pass
				// four sleeps.
				task = tasks_.front();
				have_task = true;
			}
		}
		if (have_task) {
			// Download and callback run without lock_, so a callback may itself call AddTask.
			const bool ok = DownloadToFile(manager, task);
			if (task.callback)
				task.callback(task, ok);
			std::lock_guard<std::mutex> guard(lock_);
			tasks_.pop_front();
			--task_count_;
		}
		// Tested after a pass, so the record in hand gets its callback before the loop ends.
		if (stop_)
			break;
	}
}

namespace
{
std::mutex resolve_mutex;
std::vector<std::string> resolve_table;

/* The request of url, sent to the address the resolve table gives its host and port. */
QNetworkRequest ResolvedRequest(const QUrl &url)
{
	QNetworkRequest request(url);
	const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
	const std::string key =
	    url.host().toLower().toStdString() + ":" + std::to_string(port) + ":";
	std::string address;
	{
		std::lock_guard<std::mutex> guard(resolve_mutex);
		for (const std::string &entry : resolve_table)
			if (entry.size() > key.size() && entry.compare(0, key.size(), key) == 0)
				address = entry.substr(key.size());
	}
	if (address.empty() || url.host().isEmpty())
		return request;
	QUrl target = url;
	target.setHost(QString::fromStdString(address));
	request.setUrl(target);
	// The URL now names the address, so the original host has to be put back here, with a port
	// only if the URL spelled one out.
	request.setRawHeader(
	    "Host", url.port() < 0 ? url.host().toUtf8()
				   : (url.host() + ":" + QString::number(url.port())).toUtf8());
	request.setPeerVerifyName(url.host());
	return request;
}
} // namespace

void DownloadThread::SetResolveTable(const std::vector<std::string> &entries)
{
	std::vector<std::string> lower;
	for (const std::string &e : entries) {
		// Only the part before the first colon is lower-cased, to match the lower-case host in the
		// lookup key.
		const size_t colon = e.find(':');
		lower.push_back(QString::fromStdString(e.substr(0, colon)).toLower().toStdString() +
				(colon == std::string::npos ? std::string() : e.substr(colon)));
	}
	std::lock_guard<std::mutex> guard(resolve_mutex);
	resolve_table = lower;
}

bool DownloadThread::DownloadToFile(QNetworkAccessManager &manager, const DownloadThreadTask &task)
{
	const QUrl url(task.url, QUrl::TolerantMode);
	if (!IsPictureUrlAllowed(url)) {
		LiveLog(LIVE_LOG_INFO, "DownloadThread::DownloadToFile: not an https URL");
		return false;
	}
	QNetworkReply *reply = manager.get(ResolvedRequest(url));
	LimitPictureReply(reply);
	// Turns the asynchronous reply into a blocking call: finish, TLS error or timeout ends the
	// loop, whichever comes first.
	QEventLoop loop;
	QTimer timer;
	timer.setSingleShot(true);
	QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
	QObject::connect(reply, &QNetworkReply::sslErrors, &loop, &QEventLoop::quit);
	QObject::connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
	QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
	// This object belongs to the thread that constructed it, so these slots are queued there
	// rather than run on the worker.
	connect(reply, &QNetworkReply::readyRead, this, &DownloadThread::on_readyRead);
	connect(reply, &QNetworkReply::downloadProgress, this,
		&DownloadThread::on_downloadProgress);
	connect(reply, &QNetworkReply::errorOccurred, this, &DownloadThread::on_error);

	timer.start(time_limit_ms_);
	if (!reply->isFinished())
		loop.exec(QEventLoop::ExcludeUserInputEvents);
	timer.stop();

	// Reads as 0 when no HTTP status arrived, which fails the 2xx test below.
	const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
	const bool complete = reply->isFinished() && reply->error() == QNetworkReply::NoError &&
			      status >= 200 && status < 300;
	// Must precede abort(), which closes the reply.
	const QByteArray bytes = reply->readAll();
	reply->abort();
	delete reply;

	if (!complete || bytes.isEmpty()) {
		LiveLog(LIVE_LOG_INFO,
			"DownloadThread::DownloadToFile: no complete reply (HTTP %d, %d bytes)",
			status, int(bytes.size()));
		return false;
	}
	if (!PictureHeaderAllowed(bytes)) {
		LiveLog(LIVE_LOG_INFO, "DownloadThread::DownloadToFile: picture too large");
		return false;
	}
	// Data reaches the target name only at commit(); an earlier return discards the temporary
	// file.
	QSaveFile file(task.file_path);
	if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
	    !file.commit()) {
		LiveLog(LIVE_LOG_INFO, "DownloadThread::DownloadToFile: cannot write %s",
			file.errorString().toUtf8().constData());
		return false;
	}
	return true;
}

void DownloadThread::on_readyRead() {}

void DownloadThread::on_downloadProgress(qint64, qint64) {}

void DownloadThread::on_error(QNetworkReply::NetworkError code)
{
	LiveLog(LIVE_LOG_INFO, "DownloadThread::on_error: %d", int(code));
	const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
	LiveLog(LIVE_LOG_DEBUG, "DownloadThread::on_error %s", name ? name : "");
}
