/* PictureCache: decoded pictures of local files for the interface thread's painters, each
 * decoded at the size it is shown (ReadShownPicture, so the picture limits apply) on the
 * cache's own worker, never in a paint.  What it holds is bounded in bytes and in count:
 * past a bound the pictures used longest ago go.  A painter asks with Find; a picture not decoded
 * yet answers null and is decoded in the background, and pictureReady tells when to paint again. */
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

class PictureCache : public QObject
{
	Q_OBJECT

      public:
	static constexpr qint64 kDefaultMaxBytes = 16 << 20;
	/* Pictures waiting for the worker; past it the oldest request is forgotten (a
	 * painter that still needs it asks again). */
	static constexpr size_t kMaxWaiting = 64;
	/* Pictures held at most, whatever their bytes (a file that cannot be shown is held
	 * as a null image, so it is not decoded again at every paint). */
	static constexpr size_t kMaxHeld = 1024;

	/* The program's cache.  Interface thread. */
	static PictureCache &Instance();

	/* An empty cache holding at most maxBytes of decoded pictures; starts the worker.
	 * Interface thread (pictureReady comes on it). */
	explicit PictureCache(qint64 maxBytes = kDefaultMaxBytes, QObject *parent = nullptr);
	/* Forgets what waits and joins the worker after the picture it decodes. */
	~PictureCache() override;

	/* The picture of path fitted to shown when it is decoded already (a null image also
	 * when the file cannot be shown: missing, over the limits, not a picture); otherwise
	 * a null image, and its decoding is queued once.  Interface thread. */
	QImage Find(const QString &path, const QSize &shown);

	/* Bytes of the decoded pictures held now.  Interface thread. */
	qint64 Bytes() const { return bytes; }

      signals:
	/* A picture asked for by Find is decoded (or found not to be showable). */
	void pictureReady(const QString &path);

      private:
	using Key = std::pair<QString, QSize>;
	struct KeyLess {
		bool operator()(const Key &a, const Key &b) const;
	};
	struct Held {
		QImage image;
		std::list<Key>::iterator use;
	};

	void WorkerLoop();
	void Store(const Key &key, const QImage &image);

	const qint64 maxBytes;
	qint64 bytes = 0;
	/* Interface thread only: the pictures, and their keys from least to most recently
	 * used. */
	std::map<Key, Held, KeyLess> held;
	std::list<Key> uses;

	/* Shared with the worker. */
	std::mutex mutex;
	std::condition_variable wake;
	std::deque<Key> waiting;
	std::map<Key, bool, KeyLess> asked;
	bool stop = false;
	std::thread worker;
};
