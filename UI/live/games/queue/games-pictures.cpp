/* The games pictures: the URL check, the file name and the download's way back. */
#include "games-pictures.h"

#include "config-dirs.h"
#include "download-thread.h"
#include "games-queue-rules.h"
#include "image-file-names.h"

#include <QCoreApplication>
#include <QPointer>

#include <mutex>

namespace games
{

namespace
{

std::mutex hook_mutex;
DownloadHook download_hook;

} // namespace

void SetDownloadHook(DownloadHook hook)
{
	std::lock_guard<std::mutex> lock(hook_mutex);
	download_hook = std::move(hook);
}

QString PictureFilePath(const QString &name)
{
	const QString folder = QString::fromStdString(GetHeadImageDir());
	if (folder.isEmpty())
		return QString();
	return CachedImagePath(folder, name, "jpg");
}

bool LoadPicture(QObject *receiver, const zub_image_info_t &info,
		 std::function<void(const QString &path, const zub_image_info_t &info)> done)
{
	if (!IsServicePictureUrl(info.url))
		return false;
	const QString path = PictureFilePath(info.name);
	if (path.isEmpty())
		return false;
	DownloadHook hook;
	{
		std::lock_guard<std::mutex> lock(hook_mutex);
		hook = download_hook;
	}
	if (!hook)
		return false;
	DownloadThreadTask task;
	task.owner = receiver;
	task.target = info.label.data();
	task.url = info.url;
	task.name = info.name;
	task.file_path = path;
	task.suffix = ".jpg";
	QPointer<QObject> guard(receiver);
	task.callback = [guard, info, done](const DownloadThreadTask &t, bool success) {
		if (!success)
			return;
		const QString file = t.file_path;
		/* Hand over to the interface thread; the receiver is checked there, where it
		 * could be deleted. */
		QMetaObject::invokeMethod(
		    qApp,
		    [guard, info, done, file]() {
			    if (guard)
				    done(file, info);
		    },
		    Qt::QueuedConnection);
	};
	return hook(task);
}

} // namespace games
