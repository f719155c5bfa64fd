/* The common tools' download front and worker. */
#include "common-tools-download.h"
#include "picture-guard.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThread>
#include <QUrl>

namespace CommonTools
{

namespace
{

/* Stores a decoded image at path through a temporary file: re-encoded in the format the
 * suffix names, or, for a format Qt reads but cannot write (gif), the bytes as received. */
bool StoreImage(const QImage &image, const QByteArray &bytes, const QString &path)
{
	const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
	QSaveFile file(path);
	if (!file.open(QIODevice::WriteOnly))
		return false;
	bool written;
	if (QImageWriter::supportedImageFormats().contains(format))
		written = image.save(&file, format.constData());
	else
		written = file.write(bytes) == bytes.size();
	if (!written) {
		file.cancelWriting();
		return false;
	}
	return file.commit();
}

} // namespace

DownloadImpl::DownloadImpl() : manager_(new QNetworkAccessManager(this))
{
	connect(manager_, &QNetworkAccessManager::finished, this,
		&DownloadImpl::onNamReplyFinished);
}

void DownloadImpl::OnStartTask(DownloadTask task)
{
	if (busy_) {
		emit signal_download_thread_busy(task);
		return;
	}
	busy_ = true;
	current_ = task;
	const QUrl url(task.url, QUrl::TolerantMode);
	if (!IsPictureUrlAllowed(url)) {
		report(false);
		return;
	}
	LimitPictureReply(manager_->get(QNetworkRequest(url)));
}

void DownloadImpl::report(bool ok)
{
	if (!ok)
		++current_.retry_count;
	/* Cleared before the report, so the front's next step sees the worker idle. */
	busy_ = false;
	emit signal_result(current_, ok);
}

void DownloadImpl::onNamReplyFinished(QNetworkReply *reply)
{
	bool ok = false;
	if (reply->error() == QNetworkReply::NoError) {
		const QByteArray bytes = reply->readAll();
		QImage image;
		ok = PictureHeaderAllowed(bytes) && image.loadFromData(bytes) &&
		     StoreImage(image, bytes, current_.file_path);
	}
	report(ok);
	reply->deleteLater();
}

Download::Download()
{
	qRegisterMetaType<DownloadTask>("DownloadTask");
	worker_ = new DownloadImpl();
	thread_ = new QThread();
	worker_->moveToThread(thread_);
	connect(this, &Download::signal_add_task, worker_, &DownloadImpl::OnStartTask,
		Qt::QueuedConnection);
	connect(worker_, &DownloadImpl::signal_download_thread_busy, this, &Download::OnWorkerBusy,
		Qt::QueuedConnection);
	connect(worker_, &DownloadImpl::signal_result, this, &Download::OnWorkerResult,
		Qt::QueuedConnection);
	thread_->start(QThread::InheritPriority);
}

Download::~Download()
{
	/* The worker and its network manager go on their own thread while it still runs:
	 * the manager ends its transfers and its connection thread there. Deleted from here
	 * after the thread stopped, a transfer still under way left them behind. */
	QMetaObject::invokeMethod(
	    worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
	worker_ = nullptr;
	thread_->quit();
	thread_->wait();
	delete thread_;
}

void Download::AddTask(const DownloadTask &task)
{
	pending_.append(task);
	NextTask();
}

void Download::NextTask()
{
	if (!pending_.isEmpty() && !worker_->IsBusy())
		emit signal_add_task(pending_.takeFirst());
}

void Download::OnWorkerBusy(const DownloadTask &task)
{
	pending_.append(task);
}

void Download::OnWorkerResult(const DownloadTask &task, bool ok)
{
	if (ok)
		emit signal_result(task, true);
	else if (task.retry_count < kDownloadAttempts)
		pending_.append(task);
	else
		emit signal_result(task, false);
	NextTask();
}

} // namespace CommonTools
