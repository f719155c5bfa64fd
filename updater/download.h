/* Download: the updater's file download service.  One blocking HTTPS GET per file through
 * libcurl, the body written to a temporary file beside the target and renamed over the
 * target only after a complete 2xx reply, progress reported as a percentage keyed by the
 * file's name.
 *
 * Certificates and host names are always verified, against the bundle named by
 * TAVI_CA_BUNDLE or else the system bundle (read at each download).  Only https is
 * spoken: the URL and every redirect (at most 5) must be https. */
#pragma once

#include "singleton.h"

#include <QObject>
#include <QString>

#include <string>

/* The transfer's limits; the defaults are the updater's. */
struct DownloadLimits {
	long total_ms = 180000;      /* the whole transfer */
	long connect_ms = 30000;     /* the connection */
	long low_speed_bytes = 30;   /* abort below this many bytes per second ... */
	long low_speed_seconds = 30; /* ... for this long */
	/* The longest body taken: the update file declares no sizes, so a ceiling far above
	 * any setup package or changed file.  A longer body (or a declared length above it)
	 * fails the download. */
	long long max_bytes = 1LL << 30;
};

class Download : public QObject, public Singleton<Download>
{
	Q_OBJECT
	friend class Singleton<Download>;

      public:
	/* Downloads url to path (an 8-bit path whose folder exists), reporting progress
	 * under key.  True when the whole body of a 2xx reply is at path, which it replaces;
	 * false on any failure (refused URL or redirect, TLS, status, timeout, cut, a body past
	 * the limits' max_bytes, write),
	 * and then nothing is left at path from this call (a file already there stays) and
	 * no temporary file either.  Blocks; one download at a time, from one thread. */
	bool DownloadFile(const std::string &key, const std::string &url, const std::string &path);

	/* Replaces the limits of later downloads (tests shorten them). */
	void SetLimits(const DownloadLimits &limits);
	DownloadLimits Limits() const;

      signals:
	/* A percentage 0..100 of the download under key.  Emitted on the downloading
	 * thread: each transfer report once the total is known (also when unchanged, except
	 * a first report of 100 after nothing or after a 100), then 100 on success. */
	void signal_progress(QString key, int progress);

      private:
	Download() = default;

	struct Transfer;
	static int on_transfer_info(void *user, long long dltotal, long long dlnow,
				    long long ultotal, long long ulnow);
	void report(const std::string &key, long long total, long long now);

	DownloadLimits limits_;
	/* The last percentage reported, shared by every download of the process. */
	int last_progress_ = 0;
};
