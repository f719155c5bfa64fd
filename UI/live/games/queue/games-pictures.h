/* Loading the games windows' pictures (heads and badge icons): the URL must be https on
 * the service's image host, the file is "<head-image folder><safe name>.jpg" (the cached
 * images' file-name rule), the download goes to the main window's download thread, and the
 * completion comes back on the interface thread only while its receiver still exists.
 * Interface thread, except the hook's own work. */
#pragma once

#include "games-types.h"

#include <QObject>
#include <QString>

#include <functional>

struct DownloadThreadTask;

namespace games
{

/* Where download records go (the main window's AddDownloadTask); true when queued.  Set
 * at start-up; tests set their own download thread.  Without a hook nothing is loaded. */
using DownloadHook = std::function<bool(const DownloadThreadTask &task)>;
void SetDownloadHook(DownloadHook hook);

/* The picture file of a name: the head-image folder + the safe form of name + ".jpg";
 * empty when the folder is empty or the path would leave it. */
QString PictureFilePath(const QString &name);

/* Starts loading info's picture; false (nothing queued) when the URL is not the image
 * host's, the folder is empty or no hook takes the record.  done runs on the interface
 * thread after a successful download with the file's path, unless receiver is gone. */
bool LoadPicture(QObject *receiver, const zub_image_info_t &info,
		 std::function<void(const QString &path, const zub_image_info_t &info)> done);

} // namespace games
