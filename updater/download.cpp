/* Download::DownloadFile over libcurl: https only, verified, into a temporary file that
 * becomes the target only after a complete 2xx reply. */
#include "download.h"

#include <QDebug>

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace
{

constexpr const char *default_ca_bundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr long max_redirects = 5;

// Guards limits_ in SetLimits and Limits. A transfer works on the copy it took at its start, so a
// change made meanwhile reaches only later downloads.
std::mutex limits_mutex;

std::string ca_bundle()
{
	const char *env = getenv("TAVI_CA_BUNDLE");
	// A variable that is set but empty counts as unset and gives the system bundle.
	return env && *env ? env : default_ca_bundle;
}

bool is_https(const std::string &url)
{
	return url.size() > 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
}

/* The open temporary file and what went into it. */
struct Sink {
	FILE *file;
	long long max_bytes;
	long long written = 0;
};

size_t write_block(char *data, size_t size, size_t count, void *user)
{
	/* A short write aborts the transfer: a body past the ceiling stops there. */
	auto *sink = static_cast<Sink *>(user);
	// Checked before writing: with a ceiling of 100 and 90 written, a block of 10 passes and one
	// of 11 returns 0, which libcurl takes as a write error. This also covers replies that declare
	// no length.
	if (sink->written + (long long)(size * count) > sink->max_bytes)
		return 0;
	sink->written += (long long)(size * count);
	return fwrite(data, size, count, sink->file) * size;
}

/* Removes the temporary file unless it was handed over. */
struct TempFile {
	std::string path;
	FILE *file = nullptr;
	bool kept = false;
	~TempFile()
	{
		// A null file means DownloadFile has already closed it; an empty path means no temporary
		// file was created, so there is nothing to remove.
		if (file)
			fclose(file);
		if (!kept && !path.empty())
			unlink(path.c_str());
	}
};

} // namespace

// Borrows the key from DownloadFile's argument, which outlives the transfer because the call
// blocks.
struct Download::Transfer {
	Download *self;
	const std::string *key;
};

void Download::SetLimits(const DownloadLimits &limits)
{
	std::lock_guard<std::mutex> lock(limits_mutex);
	limits_ = limits;
}

DownloadLimits Download::Limits() const
{
	std::lock_guard<std::mutex> lock(limits_mutex);
	return limits_;
}

void Download::report(const std::string &key, long long total, long long now)
{
	// libcurl gives a total of 0 while the length is unknown; returning here also avoids dividing
	// by zero.
	if (total <= 0)
		return;
	// Rounds down, so 999 of 1000 bytes gives 99. The 64-bit product keeps large files from
	// overflowing.
	const int percent = (int)((int64_t)now * 100 / (int64_t)total);
	// 0 also stands for "the last report was 100", so repeated closing reports are dropped. A body
	// that arrives in one step is announced by DownloadFile's own final 100.
	if (last_progress_ == 0 && percent == 100)
		return;
	const QString name = QString::fromStdString(key);
	qDebug().noquote() << QString("Task(%1) progress: %2%").arg(name).arg(percent);
	emit signal_progress(name, percent);
	last_progress_ = percent == 100 ? 0 : percent;
}

int Download::on_transfer_info(void *user, long long dltotal, long long dlnow, long long, long long)
{
	auto *t = static_cast<Transfer *>(user);
	t->self->report(*t->key, dltotal, dlnow);
	// Any other value would make libcurl abort the transfer.
	return 0;
}

bool Download::DownloadFile(const std::string &key, const std::string &url, const std::string &path)
{
	if (!is_https(url) || path.empty())
		return false;
	std::unique_ptr<CURL, void (*)(CURL *)> curl(curl_easy_init(), curl_easy_cleanup);
	if (!curl)
		return false;

	TempFile temp;
	// Made beside the target so that rename stays within one file system and replaces the target
	// in one step.
	std::string pattern = path + ".part-XXXXXX";
	int fd = mkstemp(&pattern[0]);
	if (fd < 0)
		return false;
	temp.path = pattern;
	temp.file = fdopen(fd, "wb");
	if (!temp.file) {
		// Without a FILE the destructor cannot close the descriptor, so it is closed here; the
		// file itself is still unlinked.
		close(fd);
		return false;
	}

	const DownloadLimits limits = Limits();
	const std::string bundle = ca_bundle();
	Transfer transfer{this, &key};
	// A ceiling of zero or less falls back to the default of 1 GiB.
	Sink sink{temp.file, limits.max_bytes > 0 ? limits.max_bytes : DownloadLimits{}.max_bytes};
	CURL *h = curl.get();
	using TransferInfo = int (*)(void *, long long, long long, long long, long long);
	const TransferInfo info = on_transfer_info;
	// One refused option ends the call before any connection, so a transfer never runs without its
	// certificate checks or limits.
	if (curl_easy_setopt(h, CURLOPT_URL, url.c_str()) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_CAINFO, bundle.c_str()) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.total_ms) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_ms) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.low_speed_seconds) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_block) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)sink.max_bytes) !=
		CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_MAXREDIRS, max_redirects) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, info) != CURLE_OK ||
	    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) != CURLE_OK)
		return false;

	if (curl_easy_perform(h) != CURLE_OK)
		return false;
	long status = 0;
	curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
	// libcurl reports success for a 404 too, whose body is by now in the temporary file; returning
	// here discards it.
	if (status < 200 || status > 299)
		return false;
	// Ownership is taken back first because fclose releases the FILE even when it fails. Its
	// result matters: buffered data may only be written now, and must be complete before the
	// rename.
	FILE *file = temp.file;
	temp.file = nullptr;
	if (fclose(file) != 0 || rename(temp.path.c_str(), path.c_str()) != 0)
		return false;
	temp.kept = true;

	qDebug().noquote() << "Download file finished. result: successed.";
	emit signal_progress(QString::fromStdString(key), 100);
	return true;
}
