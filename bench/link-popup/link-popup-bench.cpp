/* bench-link-popup [rounds]: the link applicants popup's updateLinkTree against the
 * live-service stand-in, a wait list of 10 linked and 10 waiting users, until the last row
 * is laid out (head images from the stand-in's image host, cached after the first round);
 * beside one curl process (--cacert, "Connection: close") fetching the same wait-list URL
 * as many times, in the same run.  Prints milliseconds per round and the ratio. */
#include "chat-room-manager.h"
#include "download-thread.h"
#include "link-user.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "peer-process.h"
#include "qt-tls.h"
#include "util/tls-ca.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>

#include <cstdio>
#include <cstdlib>

namespace
{

// One picture serves all 20 users. The string is made with the array's length, so zero bytes
// inside the JPEG are kept.
std::string Jpeg()
{
	QImage image(64, 64, QImage::Format_RGB32);
	image.fill(QColor(200, 80, 120));
	QByteArray bytes;
	QBuffer buffer(&bytes);
	buffer.open(QIODevice::WriteOnly);
	image.save(&buffer, "JPG");
	return bytes.toStdString();
}

// The count must match exactly, so a list that is cleared or half filled is not taken as done. The
// last row then stands for the rest: it needs its widget, the height of 40 and to be visible. rows
// must be at least 1.
bool LaidOut(CWndLinkUser &popup, int rows)
{
	QListWidget *list = popup.List();
	if (list->count() != rows)
		return false;
	QWidget *last = list->itemWidget(list->item(rows - 1));
	return last && last->height() == 40 && last->isVisible();
}

} // namespace

int main(int argc, char **argv)
{
	const int rounds = argc > 1 ? atoi(argv[1]) : 100;
	if (rounds <= 0) {
		fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
		return 2;
	}
	// Qt chooses its platform plugin when the QApplication is made, so this has to be set before
	// it.
	qputenv("QT_QPA_PLATFORM", "offscreen");
	QApplication app(argc, argv);
	LiveServiceRunner service;
	if (!service.start()) {
		fprintf(stderr, "the live-service stand-in did not start\n");
		return 1;
	}
	service.export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service.ca_path().c_str());
	if (!InstallLiveCaBundle()) {
		fprintf(stderr, "Qt does not trust the stand-in's authority\n");
		return 1;
	}
	setenv("TAVI_CONFIG_ROOT", (service.dir() + "/root").c_str(), 1);
	chatRoomManager &store = chatRoomManager::get_instance();
	store.SetSessionId("bench");
	store.SetRoomId("9001");
	store.SetTaviid("7001");

	std::string linked, waiting;
	const std::string picture = Jpeg();
	for (int i = 0; i < 20; i++) {
		// Ids 4000 to 4009 are linked, with positions 1 to 10; 4010 to 4019 wait and carry no
		// position.
		const std::string id = std::to_string(4000 + i);
		const std::string entry =
		    "{" +
		    (i < 10 ? "\"positionIndex\":" + std::to_string(i + 1) + "," : std::string()) +
		    "\"agora_taviid\":\"" + id + "\",\"avatar\":\"av" + id +
		    "\",\"nickname\":\"user " + id + "\"}";
		std::string &list = i < 10 ? linked : waiting;
		list += (list.empty() ? "" : ",") + entry;
		StandInScript s;
		// The folder is the first two digits of the id: avatar "av4000" is served at
		// /album/av/40/av4000_S.jpg.
		s.path = "/album/av/" + id.substr(0, 2) + "/av" + id + "_S.jpg";
		s.body = picture;
		if (!service.script(s)) {
			fprintf(stderr, "the stand-in refused a script\n");
			return 1;
		}
	}
	StandInScript list;
	list.path = "/m/zubpage/waitList";
	list.body = "{\"ec\":0,\"em\":\"\",\"data\":{\"linked_list\":[" + linked +
		    "],\"wait_list\":[" + waiting + "]}}";
	if (!service.script(list)) {
		fprintf(stderr, "the stand-in refused a script\n");
		return 1;
	}

	DownloadThread downloads(10000);
	// Set before the popup is made, so that its first head images already go through this
	// downloader.
	SetLinkUserDownloadHook([&](const DownloadThreadTask &t) { return downloads.AddTask(t); });
	CWndLinkUser popup(nullptr);
	popup.show();
	QElapsedTimer clock;
	clock.start();
	// Nothing here calls updateLinkTree: the wait counts on the popup loading its list by itself.
	// The 30 s are shared with the image wait below.
	while (!LaidOut(popup, 20) && clock.elapsed() < 30000)
		app.processEvents(QEventLoop::AllEvents, 5);
	/* The first round's head images fill the cache. */
	while (clock.elapsed() < 30000) {
		// A row counts once its first child widget has a border-image style. An empty list would
		// pass this test, which is why the rows are waited for first.
		bool shown = true;
		for (int i = 0; i < popup.List()->count(); i++)
			shown &= popup.List()
				     ->itemWidget(popup.List()->item(i))
				     ->findChild<QWidget *>()
				     ->styleSheet()
				     .contains("border-image");
		if (shown)
			break;
		app.processEvents(QEventLoop::AllEvents, 5);
	}

	double ours_ms = 0;
	for (int round = 0; round < rounds; round++) {
		QElapsedTimer timer;
		timer.start();
		// The 20 rows of the round before still satisfy LaidOut at this point, so testing it
		// before the clearing has run would end the round at once.
		popup.updateLinkTree();
		/* The clearing is posted first: wait for it, then for the new rows. */
		app.processEvents();
		while (!LaidOut(popup, 20)) {
			if (timer.elapsed() > 30000) {
				fprintf(stderr, "round %d: the rows did not come\n", round);
				return 1;
			}
			// Handles events for at most 5 ms and returns when none are left, so the end of the
			// layout is noticed without the delay of a sleep.
			app.processEvents(QEventLoop::AllEvents, 5);
		}
		ours_ms += timer.nsecsElapsed() / 1e6;
	}
	// The hook refers to downloads, a local of main, so it is taken off before that goes away.
	SetLinkUserDownloadHook(nullptr);

	const std::string url = "https://" + GetLiveEndpoints().api_host +
				"/m/zubpage/waitList?sessionid=bench&roomid=9001&taviid=7001";
	// Without the header curl would keep one connection for all the fetches; with it each one pays
	// for its own TCP and TLS set-up.
	std::vector<std::string> args = {"curl",   "--silent",         "--show-error",
					 "--fail", "--cacert",         service.ca_path(),
					 "-H",     "Connection: close"};
	for (const std::string &resolve : GetLiveEndpoints().resolve) {
		args.push_back("--resolve");
		args.push_back(resolve);
	}
	for (int i = 0; i < rounds; i++) {
		args.push_back("-o");
		args.push_back("/dev/null");
		args.push_back(url);
	}
	QElapsedTimer timer;
	timer.start();
	const peer::Result r = peer::run(args, 120000);
	// Starting the process is part of this time, but only once, spread over all the rounds.
	const double curl_ms = timer.nsecsElapsed() / 1e6;
	if (!r.ok()) {
		fprintf(stderr, "curl failed (exit %d)\n", r.exit_status);
		return 1;
	}
	printf("updateLinkTree, 10 linked + 10 waiting, %d rounds: %.3f ms per round\n", rounds,
	       ours_ms / rounds);
	printf("curl --cacert, one process, the same URL %d times: %.3f ms per fetch\n", rounds,
	       curl_ms / rounds);
	printf("ratio (popup / curl): %.2f\n", ours_ms / curl_ms);
	return 0;
}
