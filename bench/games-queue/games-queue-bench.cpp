/* The games queue window refilled with 50 VIP and 50 normal players (the VIP ones with one
 * badge icon each) from a cold picture folder, timed until every head and icon shows: 150
 * JPEGs of about 20 KiB from the local live-service stand-in's image host through the
 * download thread, 10 times; beside one curl process (--cacert) fetching the same 150 URLs
 * one after another into files, in the same run.  Prints milliseconds per run and the
 * ratio.
 *
 * Usage: bench-games-queue [runs (default 10)] */
#include "download-thread.h"
#include "games-pictures.h"
#include "games-queue.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "peer-process.h"
#include "persion-item.h"
#include "qt-tls.h"

#include "util/tls-ca.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// A JPEG of random pixels, which compress badly and so keep the file large for its 96x96 size. The
// generator is seeded, so the same seed gives the same picture in every run.
QByteArray Picture(int seed)
{
	QRandomGenerator random(seed);
	QImage image(96, 96, QImage::Format_RGB32);
	for (int y = 0; y < 96; ++y)
		for (int x = 0; x < 96; ++x)
			image.setPixel(x, y, random.generate() | 0xff000000u);
	QByteArray bytes;
	QBuffer buffer(&bytes);
	buffer.open(QIODevice::WriteOnly);
	image.save(&buffer, "JPG", 75);
	return bytes;
}

// Judges by the style sheets of the rows' labels and stops at the first one without its picture.
// Empty lists count as shown, so the rows must have been filled in before the first call. The cast
// relies on every list item carrying a CPersionItem.
bool AllShown(CDlgGamesQueue &queue)
{
	for (const char *zone : {"games_queue_vip", "games_queue_normal"}) {
		auto *list = queue.findChild<QListWidget *>(zone);
		for (int i = 0; i < list->count(); i++) {
			auto *row = static_cast<CPersionItem *>(list->itemWidget(list->item(i)));
			if (!row->HeadLabel()->styleSheet().contains("border-image"))
				return false;
			for (QLabel *icon : row->findChildren<QLabel *>("games_row_icon"))
				if (!icon->styleSheet().contains(".png"))
					return false;
		}
	}
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	const int runs = argc > 1 ? atoi(argv[1]) : 10;
	if (runs <= 0) {
		fprintf(stderr, "usage: %s [runs]\n", argv[0]);
		return 2;
	}
	// Qt reads the platform name when the application object is made, so this has to come first.
	qputenv("QT_QPA_PLATFORM", "offscreen");
	QApplication app(argc, argv);
	LiveServiceRunner service;
	if (!service.start()) {
		fprintf(stderr, "the live-service stand-in did not start\n");
		return 1;
	}
	const std::string base = "https://127.0.0.1:" + std::to_string(service.port());
	LiveEndpoints endpoints = LiveEndpointsFromEnvironment();
	// Only the image host is replaced; the other endpoints stay as the environment gives them.
	endpoints.image_base = base;
	SetLiveEndpoints(endpoints);
	zub_tls_set_ca_bundle(service.ca_path().c_str());
	if (!InstallLiveCaBundle()) {
		fprintf(stderr, "Qt does not trust the stand-in's authority\n");
		return 1;
	}

	std::vector<std::string> urls;
	std::string vip, normal;
	// Ids run from 5000 to 5099. All 100 players add a head and the first 50 also an icon, which
	// makes the 150 URLs.
	for (int i = 0; i < 100; i++) {
		const std::string id = std::to_string(5000 + i);
		const std::string head = "/album/" + id + ".jpg";
		urls.push_back(base + head);
		std::string icons;
		if (i < 50) {
			urls.push_back(base + "/icons/" + id + ".jpg");
			// Reads the icon URL that was just pushed, so the push must come first.
			icons = R"({"icon":")" + urls.back() + R"("})";
		}
		const std::string player = R"({"taviid":")" + id + R"(","avatar":")" + base + head +
					   R"(","name":"玩家)" + id +
					   R"(","sex":"F","age":20,"ticketsDesc":"出价30张车票",)"
					   R"("vipTicketsDesc":"VIP","teamStatus":0,"btnEnable":1,)"
					   R"("icons":[)" + icons + "]}";
		std::string &zone = i < 50 ? vip : normal;
		// The comma goes in only once the zone has a player, since JSON allows none before the
		// first.
		zone += (zone.empty() ? "" : ",") + player;
	}
	for (size_t i = 0; i < urls.size(); i++) {
		StandInScript s;
		// Cuts the scheme, host and port off the URL, leaving a path such as /album/5000.jpg.
		s.path = urls[i].substr(base.size());
		// The index is the seed, so each URL serves a different picture.
		s.body = Picture((int)i).toStdString();
		if (!service.script(s)) {
			fprintf(stderr, "the stand-in refused a script\n");
			return 1;
		}
	}
	zub_data_t *data = zub_data_create_from_json(
	    (R"({"games_setting":{"can_checkin":1},"games_groups":{"vip_count":50,"tickets":1,)"
	     R"("vip_array":[)" + vip + R"(],"normal_count":50,"normal_array":[)" + normal + "]}}")
		.c_str());

	// The hook holds a reference to this object, so it is cleared after the runs, while the object
	// still exists.
	DownloadThread downloads(10000);
	games::SetDownloadHook([&](const DownloadThreadTask &t) { return downloads.AddTask(t); });
	double ours_ms = 0;
	for (int run = 0; run < runs; run++) {
		const std::string root = service.dir() + "/root-" + std::to_string(run);
		// A new root for each run keeps pictures stored by an earlier one from being found. It is
		// set before the window is made.
		setenv("TAVI_CONFIG_ROOT", root.c_str(), 1);
		CDlgGamesQueue queue;
		QElapsedTimer clock;
		// The window's construction stays outside the clock; the time runs from the refill to the
		// last picture.
		clock.start();
		queue.UpdateGamesGroups(data);
		// Events have to be processed between the checks, or the window could not take in finished
		// downloads. A run that is not complete after 60 seconds ends the benchmark.
		while (!AllShown(queue)) {
			if (clock.elapsed() > 60000) {
				fprintf(stderr, "run %d: not every picture showed\n", run);
				return 1;
			}
			app.processEvents(QEventLoop::WaitForMoreEvents, 5);
		}
		ours_ms += clock.nsecsElapsed() / 1e6;
	}
	games::SetDownloadHook(nullptr);
	zub_data_release(data);

	double curl_ms = 0;
	for (int run = 0; run < runs; run++) {
		const std::string dir = service.dir() + "/curl-" + std::to_string(run) + "/";
		// curl does not create missing folders for -o by default, so the folder is made
		// beforehand, outside the clock.
		QDir().mkpath(QString::fromStdString(dir));
		std::vector<std::string> args = {"curl",   "--silent", "--show-error",
						 "--fail", "--cacert", service.ca_path()};
		// curl matches each -o with a URL in order, so every URL needs its own file name.
		for (size_t i = 0; i < urls.size(); i++) {
			args.push_back("-o");
			args.push_back(dir + std::to_string(i) + ".jpg");
			args.push_back(urls[i]);
		}
		// Covers curl's start-up as well as its 150 transfers.
		QElapsedTimer clock;
		clock.start();
		const peer::Result r = peer::run(args, 120000);
		curl_ms += clock.nsecsElapsed() / 1e6;
		if (!r.ok()) {
			fprintf(stderr, "curl failed (exit %d)\n", r.exit_status);
			return 1;
		}
	}
	printf("queue refill of 2 x 50 players, %zu pictures from a cold folder, %d runs\n",
	       urls.size(), runs);
	printf("%-26s %12s\n", "client", "ms per run");
	printf("%-26s %12.1f\n", "CDlgGamesQueue refill", ours_ms / runs);
	printf("%-26s %12.1f\n", "curl --cacert (one process)", curl_ms / runs);
	// Times are compared here, not rates, so a value above 1 means the window took longer than
	// curl.
	printf("ratio queue/curl (time): %.2f\n", ours_ms / curl_ms);
	return 0;
}
