/* CommonTools::API: the live client's common tools, one per process.  Its main service is
 * the cached image download (head images, user-card backgrounds); it also finds cached head
 * images, reads the signed-in account id, forwards two calls to the beauty settings, and
 * the namespace cuts image files into rounded and round pictures.  Interface thread. */
#pragma once

#include "common-tools-download.h"
#include "singleton.h"

#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <memory>

namespace CommonTools
{

class API : public QObject, public Singleton<API>
{
	Q_OBJECT
	friend class Singleton<API>;

      public:
	/* Reports the local file of the image of (type, key): at once through
	 * signal_download_result, before returning, when the file is there; else after
	 * downloading it (retried, at most kDownloadAttempts attempts).  0 when reported or
	 * queued, and for a type outside EDT_HEAD_IMAGE and EDT_USERCARD_BACKGROUND (nothing
	 * happens then); -1 when the type's folder is not available. */
	int DownloadImage(E_DownloadType type, QString key, QString url);
	/* True with the path of the cached head image of name (".jpg" preferred over ".png");
	 * false when neither exists or the folder is not available. */
	bool FindCachedImage(QString name, QString &path);
	/* The signed-in account id; empty when signed out. */
	QString GetUserId();
	/* Forwarded to the registered beauty settings (SetBeautySettingHooks). */
	void LoadBeautyEngine();
	void SaveBeautyConfig();

      signals:
	/* The answer of DownloadImage: receivers pick theirs by type and key. */
	void signal_download_result(bool result, E_DownloadType type, QString key, QString file);

      private slots:
	void OnDownloadResult(DownloadTask task, bool ok);

      private:
	API();
	~API() override;
	/* Ends the downloads while the application object still exists (a post routine of
	 * its destructor): this object outlives main, and the worker's thread must be ended
	 * through the event loops the application runs. */
	static void EndDownloads();

	std::unique_ptr<Download> front_;
};

/* A pixmap of size holding the image scaled to it and clipped to a rounded rectangle of
 * radius; transparent when the file does not load.  Null only when the file does not load,
 * the size is invalid and the radius is negative. */
QPixmap RoundedRectPixmap(const QString &file, const QSize &size, int radius);
/* A size x size pixmap holding the image clipped to a circle; transparent when the file
 * does not load. */
QPixmap CirclePixmap(const QString &file, int size);

} // namespace CommonTools

/* The beauty settings' LoadEngine and SaveConfig, registered by that subsystem at
 * start-up; until then each call logs at debug level that there is none.  Interface
 * thread. */
void SetBeautySettingHooks(void (*load_engine)(), void (*save_config)());
