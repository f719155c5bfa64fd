/* Head images (JPEGs of about 20 KiB, served by the local live-service stand-in) fetched
 * one after another through DownloadThread into a folder, then the same URLs fetched by one
 * curl command line (--cacert, sequential, into files), in the same run.  Both keep their
 * TLS connection between requests.  Prints the seconds of each and the ratio.
 *
 * Usage: bench-image-downloads [images (default 200)] */
#include "download-thread.h"
#include "live-service-runner.h"
#include "peer-process.h"
#include "qt-tls.h"

#include "util/tls-ca.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace
{

/* A JPEG of noise, grown until it reaches about 20 KiB. */
QByteArray head_image()
{
	// The fixed seed gives the same sequence of pixels on every run.
	QRandomGenerator random(7);
	// There is no upper bound: the side grows 48, 52, 56 and so on until the encoded size reaches
	// 20480 bytes. Noise hardly compresses, so the size climbs with the area.
	for (int side = 48;; side += 4) {
		QImage image(side, side, QImage::Format_RGB32);
		// The OR forces the top byte to 0xff, which Format_RGB32 expects.
		for (int y = 0; y < side; ++y)
			for (int x = 0; x < side; ++x)
				image.setPixel(x, y, random.generate() | 0xff000000u);
		QByteArray bytes;
		QBuffer buffer(&bytes);
		buffer.open(QIODevice::WriteOnly);
		image.save(&buffer, "JPG", 75);
		if (bytes.size() >= 20 * 1024)
			return bytes;
	}
}

double since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
	const int images = argc > 1 ? atoi(argv[1]) : 200;
	// atoi yields 0 for text that is not a number, so such an argument ends here too.
	if (images <= 0) {
		fprintf(stderr, "usage: %s [images]\n", argv[0]);
		return 2;
	}
	// Has to precede the QGuiApplication constructor, which picks the platform plugin; offscreen
	// lets the run do without a display.
	qputenv("QT_QPA_PLATFORM", "offscreen");
	QGuiApplication app(argc, argv);

	LiveServiceRunner service;
	if (!service.start()) {
		fprintf(stderr, "the live-service stand-in did not start\n");
		return 1;
	}
	zub_tls_set_ca_bundle(service.ca_path().c_str());
	if (!InstallLiveCaBundle()) {
		fprintf(stderr, "Qt does not trust the stand-in's authority\n");
		return 1;
	}

	// One image serves every URL, so a single size is enough to check all the files at the end.
	const QByteArray jpeg = head_image();
	std::vector<QString> urls;
	for (int i = 0; i < images; ++i) {
		StandInScript s;
		s.path = "/head/" + std::to_string(i) + ".jpg";
		s.body = jpeg.toStdString();
		if (!service.script(s)) {
			fprintf(stderr, "the stand-in refused a script\n");
			return 1;
		}
		urls.push_back(
		    QString("https://127.0.0.1:%1/head/%2.jpg").arg(service.port()).arg(i));
	}
	const QString ours_dir = QString::fromStdString(service.dir()) + "/ours/";
	const QString curl_dir = QString::fromStdString(service.dir()) + "/curl/";
	QDir().mkpath(ours_dir);
	QDir().mkpath(curl_dir);

	std::mutex mutex;
	std::condition_variable cv;
	// Changed by the download callbacks under mutex; done counts failures as well, so a failed
	// download cannot leave the wait hanging.
	int done = 0, failed = 0;
	double ours_seconds;
	{
		// The block ends the thread's life before failed is read. The lock below is declared later
		// and so is released first, before the thread's destructor runs.
		DownloadThread thread;
		const auto start = std::chrono::steady_clock::now();
		for (int i = 0; i < images; ++i) {
			DownloadThreadTask task;
			task.url = urls[i];
			task.file_path = ours_dir + QString::number(i) + ".jpg";
			task.callback = [&](const DownloadThreadTask &, bool ok) {
				std::lock_guard<std::mutex> lock(mutex);
				++done;
				failed += !ok;
				cv.notify_all();
			};
			thread.AddTask(task);
		}
		// If every callback has already run by now, the predicate is true at once and no
		// notification is needed.
		std::unique_lock<std::mutex> lock(mutex);
		cv.wait(lock, [&] { return done == images; });
		// Taken before the thread is destroyed, so its shutdown is not part of the time.
		ours_seconds = since(start);
	}
	if (failed) {
		fprintf(stderr, "%d downloads through DownloadThread failed\n", failed);
		return 1;
	}

	// --fail turns an HTTP error into a failed transfer instead of a saved error page. All URLs go
	// to one process, so its start-up is paid once, inside the measured time.
	std::vector<std::string> args = {"curl",   "--silent", "--show-error",
					 "--fail", "--cacert", service.ca_path()};
	for (int i = 0; i < images; ++i) {
		// curl pairs each -o with a URL in order, so the two must be added together.
		args.push_back("-o");
		args.push_back((curl_dir + QString::number(i) + ".jpg").toStdString());
		args.push_back(urls[i].toStdString());
	}
	peer::Options options;
	options.timeout_ms = 600000;
	const auto start = std::chrono::steady_clock::now();
	const peer::Result r = peer::run(args, options);
	const double curl_seconds = since(start);
	if (!r.ok()) {
		fprintf(stderr, "curl failed (exit %d)\n", r.exit_status);
		return 1;
	}
	// curl's exit status reflects its last transfer, so earlier failures have to be caught here. A
	// missing file reports size 0, which never equals the JPEG's size.
	for (int i = 0; i < images; ++i)
		if (QFileInfo(ours_dir + QString::number(i) + ".jpg").size() != jpeg.size() ||
		    QFileInfo(curl_dir + QString::number(i) + ".jpg").size() != jpeg.size()) {
			fprintf(stderr, "image %d differs in size\n", i);
			return 1;
		}

	printf("%d head images of %d bytes, one after another\n", images, int(jpeg.size()));
	printf("%-16s %10s %14s\n", "client", "seconds", "images/s");
	printf("%-16s %10.3f %14.1f\n", "DownloadThread", ours_seconds, images / ours_seconds);
	printf("%-16s %10.3f %14.1f\n", "curl --cacert", curl_seconds, images / curl_seconds);
	// A ratio of times, so above 1 means DownloadThread was slower: 1.2 s against 1.0 s prints
	// 1.20.
	printf("ratio DownloadThread/curl (time): %.2f\n", ours_seconds / curl_seconds);
	return 0;
}
