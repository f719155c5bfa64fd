/* The decoded-picture cache of the interface thread's painters (picture-cache.h). */
#include "picture-cache.h"

#include "picture-guard.h"

#include <QMetaObject>
#include <QPointer>

// QSize has no less-than operator, so keys sort by path, then width, then height; one file shown
// at two sizes makes two entries.
bool PictureCache::KeyLess::operator()(const Key &a, const Key &b) const
{
	if (a.first != b.first)
		return a.first < b.first;
	if (a.second.width() != b.second.width())
		return a.second.width() < b.second.width();
	return a.second.height() < b.second.height();
}

PictureCache &PictureCache::Instance()
{
	static PictureCache cache;
	return cache;
}

// The worker is the last member declared, so the mutex, queue and stop flag exist before its
// thread uses them.
PictureCache::PictureCache(qint64 maxBytes_, QObject *parent)
    : QObject(parent), maxBytes(maxBytes_), worker([this] { WorkerLoop(); })
{
}

PictureCache::~PictureCache()
{
	{
		std::lock_guard<std::mutex> lock(mutex);
		stop = true;
		waiting.clear();
	}
	wake.notify_all();
	worker.join();
}

QImage PictureCache::Find(const QString &path, const QSize &shown)
{
	const Key key(path, shown);
	auto it = held.find(key);
	if (it != held.end()) {
		// Moves the key to the recent end; splice keeps the iterator stored in Held valid.
		uses.splice(uses.end(), uses, it->second.use);
		return it->second.image;
	}
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (!asked.emplace(key, true).second)
			return QImage();
		waiting.push_back(key);
		// A 65th waiting key pushes out the front one; its mark in asked must go too, or a later
		// Find would never queue it again.
		if (waiting.size() > kMaxWaiting) {
			asked.erase(waiting.front());
			waiting.pop_front();
		}
	}
	wake.notify_one();
	return QImage();
}

void PictureCache::Store(const Key &key, const QImage &image)
{
	{
		std::lock_guard<std::mutex> lock(mutex);
		// The mark lasts through the decoding, so repeated paints queue nothing twice; from here
		// on held answers Find.
		asked.erase(key);
	}
	if (held.find(key) == held.end()) {
		uses.push_back(key);
		held[key] = Held{image, std::prev(uses.end())};
		bytes += image.sizeInBytes();
		/* The newest stays even alone past the bound: a painter asked for it. */
		while ((bytes > maxBytes || uses.size() > kMaxHeld) && uses.size() > 1) {
			auto oldest = held.find(uses.front());
			bytes -= oldest->second.image.sizeInBytes();
			held.erase(oldest);
			uses.pop_front();
		}
	}
	emit pictureReady(key.first);
}

void PictureCache::WorkerLoop()
{
	std::unique_lock<std::mutex> lock(mutex);
	for (;;) {
		wake.wait(lock, [this] { return stop || !waiting.empty(); });
		if (stop)
			return;
		const Key key = waiting.front();
		waiting.pop_front();
		// Decoding runs unlocked, so Find does not wait behind a slow file.
		lock.unlock();
		const QImage image = ReadShownPicture(key.first, key.second);
		QPointer<PictureCache> self(this);
		// Store must run on the interface thread, because held, uses and bytes have no lock.
		QMetaObject::invokeMethod(
		    this,
		    [self, key, image] {
			    if (self)
				    self->Store(key, image);
		    },
		    Qt::QueuedConnection);
		lock.lock();
	}
}
