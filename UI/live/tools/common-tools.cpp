/* The common tools object: cached image downloads, cached head images, the account id,
 * the beauty settings' pair, and the rounded and round pictures. */
#include "common-tools.h"

#include "config-dirs.h"
#include "image-file-names.h"
#include "live-log.h"
#include "live-session-hook.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

namespace
{

// Turns image requests into local files, and image files into clipped pictures. A request becomes
// a cache path built from its type, key and URL extension. A file already there is answered at
// once; otherwise a task goes to the Download front, whose final result returns through
// OnDownloadResult and leaves by the same signal. The front is made by the first request and torn
// down by a post routine. The two hook pointers are plain variables shared by the setter and the
// forwarding calls, so both sides must stay on one thread.
void (*beauty_load_engine)() = nullptr;
void (*beauty_save_config)() = nullptr;

} // namespace

void SetBeautySettingHooks(void (*load_engine)(), void (*save_config)())
{
	beauty_load_engine = load_engine;
	beauty_save_config = save_config;
}

namespace CommonTools
{

API::API()
{
	// Registered by name so that the enum can travel as an argument of queued signal connections.
	qRegisterMetaType<E_DownloadType>("E_DownloadType");
}

API::~API() = default;

int API::DownloadImage(E_DownloadType type, QString key, QString url)
{
	// The connection and the post routine are set up only together with the front, so later
	// requests do not add them again.
	if (!front_) {
		front_ = std::make_unique<Download>();
		connect(front_.get(), &Download::signal_result, this, &API::OnDownloadResult,
			Qt::UniqueConnection);
		qAddPostRoutine(&API::EndDownloads);
	}
	std::string folder;
	// The type selects the cache folder. A folder that could not be created comes back empty,
	// which CachedImagePath turns into an empty path and so into the -1 below.
	if (type == EDT_HEAD_IMAGE)
		folder = GetHeadImageDir();
	else if (type == EDT_USERCARD_BACKGROUND)
		folder = GetConfigPathAndMakeDir("tavi/temp/usercardbk/");
	else
		return 0;
	// With type EDT_HEAD_IMAGE, key "42" and a URL ending in ".JPG", the file is "42.jpg" in the
	// head image folder.
	const QString path =
	    CachedImagePath(QString::fromStdString(folder), key, ImageExtensionOfUrl(url));
	if (path.isEmpty())
		return -1;
	// Existence alone makes a hit. The URL counts only through its extension, so another URL with
	// the same key and extension is answered with the same file.
	if (QFileInfo::exists(path)) {
		emit signal_download_result(true, type, key, path);
		return 0;
	}
	DownloadTask task;
	task.type = type;
	task.key = key;
	task.url = url;
	task.file_path = path;
	front_->AddTask(task);
	return 0;
}

void API::EndDownloads()
{
	// Destroying the front ends and joins the worker's thread, so this call blocks until that
	// thread is done.
	get_instance().front_.reset();
}

void API::OnDownloadResult(DownloadTask task, bool ok)
{
	// The task has carried the type, key and path through the download, so the answer needs no
	// table of open requests.
	emit signal_download_result(ok, task.type, task.key, task.file_path);
}

bool API::FindCachedImage(QString name, QString &path)
{
	const QString folder = QString::fromStdString(GetHeadImageDir());
	for (const char *extension : {"jpg", "png"}) {
		const QString candidate = CachedImagePath(folder, name, extension);
		if (!candidate.isEmpty() && QFileInfo::exists(candidate)) {
			// Written only on a hit; after a miss the caller's path keeps its old value.
			path = candidate;
			return true;
		}
	}
	return false;
}

QString API::GetUserId()
{
	return QString::fromStdString(LiveSessionTaviId());
}

void API::LoadBeautyEngine()
{
	if (beauty_load_engine)
		beauty_load_engine();
	else
		LiveLog(LIVE_LOG_DEBUG,
			"CommonTools::API::LoadBeautyEngine: no beauty settings registered");
}

void API::SaveBeautyConfig()
{
	if (beauty_save_config)
		beauty_save_config();
	else
		LiveLog(LIVE_LOG_DEBUG,
			"CommonTools::API::SaveBeautyConfig: no beauty settings registered");
}

QPixmap RoundedRectPixmap(const QString &file, const QSize &size, int radius)
{
	QPixmap pixmap(size);
	QPixmap image(file);
	if (image.isNull() && !size.isValid() && radius < 0)
		return QPixmap();
	// A size without area makes a null pixmap, which cannot be painted on; it is returned here
	// whether or not the image loaded.
	if (pixmap.isNull())
		return pixmap;
	// A new pixmap has undefined content, so it is cleared first; otherwise the corners outside
	// the clip would show it.
	pixmap.fill(Qt::transparent);
	QPainter painter(&pixmap);
	painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
	QPainterPath path;
	path.addRoundedRect(0, 0, size.width(), size.height(), radius, radius);
	painter.setClipPath(path);
	if (!image.isNull())
		painter.drawPixmap(
		    0, 0, size.width(), size.height(),
		    image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
	return pixmap;
}

QPixmap CirclePixmap(const QString &file, int size)
{
	QPixmap pixmap(size, size);
	// Filled before the image is tested, so a file that does not load still yields a transparent
	// picture of the requested size.
	pixmap.fill(Qt::transparent);
	QPixmap image(file);
	if (image.isNull())
		return pixmap;
	QPainter painter(&pixmap);
	painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
	QPainterPath path;
	// A corner radius of half the side turns the square into a circle: size 40 gives radius 20.
	// The division is integer, so size 41 also gives 20 and leaves one straight pixel on each
	// side.
	path.addRoundedRect(0, 0, size, size, size / 2, size / 2);
	painter.setClipPath(path);
	painter.drawPixmap(
	    0, 0, size, size,
	    image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
	return pixmap;
}

} // namespace CommonTools
