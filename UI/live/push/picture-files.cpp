/* Local picture files named from outside data (picture-files.h). */
#include "picture-files.h"

#include "config-dirs.h"
#include "http-download.h"
#include "picture-guard.h"
#include "text-helpers.h"

#include <util/base.h>
#include <util/platform.h>

#include <QImageReader>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

// Turns outside ids and URLs into local picture paths, downloads missing pictures and makes fitted
// copies for display. A fetch passes through the local file check, the host check, the memory of
// recent failures and a limited pool of slots before it reaches the network. The failure memory
// and the slots are shared by the whole process, each under its own mutex. Fitted copies are
// stored beside the source and found again by name.
std::string SafeFileStem(const std::string &id)
{
	std::string stem;
	for (unsigned char c : id)
		if ((c < 0x80 && std::isalnum(c)) || c == '_' || c == '-')
			stem += static_cast<char>(c);
	return stem;
}

std::string PictureExtension(const std::string &url, const std::string &fallback)
{
	size_t dot = url.rfind('.');
	if (dot == std::string::npos)
		return fallback;
	// The extension runs to the end of the URL, so "a.PNG" gives ".png", while "a.png?v=2" gives
	// ".png?v=2", which is not in the list and yields the fallback.
	std::string ext = url.substr(dot);
	std::transform(ext.begin(), ext.end(), ext.begin(),
		       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	for (const char *allowed : {".png", ".jpg", ".jpeg", ".gif", ".webp"})
		if (ext == allowed)
			return ext;
	return fallback;
}

bool IsImageHostUrl(const std::string &url)
{
	// The trailing slash ends the host name in the prefix; without it a longer host name that
	// merely begins with the image host's would match too.
	const std::string base = ImageHostBaseUrl() + "/";
	return base.compare(0, 8, "https://") == 0 && url.compare(0, base.size(), base) == 0;
}

bool PictureFileExists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

std::string GiftPictureFile(const std::string &productId, const std::string &url)
{
	const std::string stem = SafeFileStem(productId);
	const std::string dir = GetGiftImageDir();
	if (stem.empty() || dir.empty())
		return std::string();
	return dir + stem + PictureExtension(url, ".png");
}

namespace
{

int64_t NowMs()
{
	return (int64_t)(os_gettime_ns() / 1000000);
}

/* URLs whose fetch failed lately: a room that names the same missing picture again and
 * again (or thousands of unknown gifts) must not cost a request each time. */
class Misses
{
      public:
	bool Remembered(const std::string &url)
	{
		std::lock_guard<std::mutex> lock(mutex);
		auto it = until.find(url);
		if (it == until.end())
			return false;
		if (it->second > NowMs())
			return true;
		until.erase(it);
		return false;
	}
	void Remember(const std::string &url)
	{
		std::lock_guard<std::mutex> lock(mutex);
		// A URL still in the map keeps its place in the queue and only gets a later expiry. Each
		// map key has a queue entry, so trimming the queue bounds the map as well.
		if (until.find(url) == until.end())
			order.push_back(url);
		until[url] = NowMs() + kPictureMissMemoryMs;
		while (order.size() > kPictureMissesKept) {
			until.erase(order.front());
			order.pop_front();
		}
	}
	void Forget()
	{
		std::lock_guard<std::mutex> lock(mutex);
		until.clear();
		order.clear();
	}

      private:
	std::mutex mutex;
	std::map<std::string, int64_t> until;
	std::deque<std::string> order;
};

/* The process's picture fetches at once: each is one connection to the image host. */
class FetchSlots
{
      public:
	bool Take()
	{
		// The wait releases the mutex, so Give can run meanwhile; the predicate is tested first,
		// so a free slot is taken without waiting.
		std::unique_lock<std::mutex> lock(mutex);
		if (!freed.wait_for(lock, std::chrono::milliseconds(kPictureFetchWaitMs),
				    [this] { return free > 0; }))
			return false;
		--free;
		return true;
	}
	void Give()
	{
		{
			std::lock_guard<std::mutex> lock(mutex);
			++free;
		}
		freed.notify_one();
	}

      private:
	std::mutex mutex;
	std::condition_variable freed;
	int free = kPictureFetchesAtOnce;
};

Misses misses;
FetchSlots fetchSlots;

} // namespace

bool PictureFileReady(const std::string &path)
{
	return PictureFileExists(path) && PictureFileAllowed(QString::fromStdString(path));
}

bool FetchPictureFile(const std::string &url, const std::string &path)
{
	// A usable local file answers before the URL is looked at, so it costs neither a slot nor a
	// request.
	if (PictureFileReady(path))
		return true;
	if (!IsImageHostUrl(url)) {
		blog(LOG_WARNING, "FetchPictureFile: a picture outside the image host is refused");
		return false;
	}
	if (misses.Remembered(url))
		return false;
	// Taken after the miss check, so a URL known to fail does not wait up to 4 seconds for a slot.
	if (!fetchSlots.Take()) {
		blog(LOG_DEBUG, "FetchPictureFile: no fetch free in time");
		return false;
	}
	const bool fetched = DownloadFileIfMissing(url, path);
	fetchSlots.Give();
	if (!fetched)
		misses.Remember(url);
	return fetched;
}

void ForgetPictureMisses()
{
	misses.Forget();
}

std::string ShownPictureFile(const std::string &path, int width, int height)
{
	if (!PictureFileExists(path) || width <= 0 || height <= 0)
		return std::string();
	const size_t slash = path.rfind('/');
	const size_t dot = path.rfind('.');
	// The dot counts as an extension only after the last slash, so a dot in a folder name is not
	// cut. For 25x25, "/g/12.webp" becomes "/g/12.25x25.png".
	const std::string base =
	    dot != std::string::npos && (slash == std::string::npos || dot > slash)
		? path.substr(0, dot)
		: path;
	const std::string copy =
	    base + "." + std::to_string(width) + "x" + std::to_string(height) + ".png";
	if (PictureFileExists(copy))
		return copy;
	const QString file = QString::fromStdString(path);
	QImageReader header(file);
	// The extension came from a URL and may not match the data, so the format is read from the
	// content.
	header.setDecideFormatFromContent(true);
	if (!header.size().isValid())
		return path;
	const QImage image = ReadShownPicture(file, QSize(width, height));
	if (image.isNull())
		return std::string();
	// QSaveFile puts the file under its final name only at commit, so a failed encode leaves no
	// partial copy for the existence check above to accept later.
	QSaveFile out(QString::fromStdString(copy));
	if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit())
		return std::string();
	return copy;
}
