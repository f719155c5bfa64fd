/* bench-watch-together [runs]: how long the host waits for a film.  ffmpeg -re pushes a
 * test film with picture and sound to nginx-rtmp, as a film has both (with a picture
 * alone both readers wait out their stream probe, about two seconds longer), and the
 * live-service stand-in's film list names it; the main window (live tools and source
 * records installed as the program installs them) makes its "陪你看" button, the
 * picker is answered with the film, and the time runs from the picker's acceptance to the
 * first video frame of the network media source the window added (the source has a size
 * once its first frame reached the video thread).  Beside it in the same run,
 * `ffmpeg -i <same URL> -frames:v 1 -f null -` from its exec to its end.  The two
 * alternate, runs times each (default 10); prints every run, both medians in
 * milliseconds and their ratio. */
#include "../mainframe-bench.h"

#include "encrypt-decrypted.h"
#include "live-service-runner.h"
#include "live-tools.h"
#include "login-module.h"
#include "machine-identity.h"
#include "nginx-rtmp.h"
#include "peer-process.h"
#include "source-params-seam.h"
#include "web-api-common.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>

#include <string>
#include <vector>

using namespace benchwin;

namespace
{

/* The current scene's items, bottom to top. */
std::vector<zub_sceneitem_t *> Items(zub_scene_t *scene)
{
	std::vector<zub_sceneitem_t *> items;
	zub_scene_enum_items(
	    scene,
	    [](zub_scene_t *, zub_sceneitem_t *item, void *out) {
		    static_cast<std::vector<zub_sceneitem_t *> *>(out)->push_back(item);
		    return true;
	    },
	    &items);
	return items;
}

} // namespace

int main(int argc, char **argv)
{
	const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
	setvbuf(stdout, nullptr, _IOLBF, 0);
	BenchEnvironment environment;
	if (!environment.Start())
		return 1;

	NginxRtmp ingest(environment.tree.root.string());
	LiveServiceRunner service(environment.tree.root.string());
	if (!ingest.start() || !service.start()) {
		fprintf(stderr, "bench-watch-together: the ingest or the stand-in did not start\n");
		return 1;
	}
	peer::Process film;
	// clang-format off
	if (!film.start({"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
			 "testsrc2=size=640x360:rate=25", "-f", "lavfi", "-i",
			 "sine=frequency=440:sample_rate=44100", "-c:v", "libx264", "-preset",
			 "ultrafast", "-tune", "zerolatency", "-g", "25", "-pix_fmt", "yuv420p",
			 "-c:a", "aac", "-f", "flv", ingest.url() + "/film"})) {
		// clang-format on
		fprintf(stderr, "bench-watch-together: ffmpeg did not start\n");
		return 1;
	}
	const std::string url = ingest.url() + "/film";
	StandInAccount host;
	host.taviid = "123456";
	host.access_token = "AT-1";
	host.session_id = "S-1";
	host.room_id = "R-1";
	StandInScript films;
	films.path = "/zub/video/videoList";
	films.body = "{\"ec\":0,\"data\":{\"result\":{\"data\":[{\"mvID\":\"mv-1\",\"mvNmae\":"
		     "\"测试片\",\"mvUrl\":\"" +
		     url + "\",\"picUrl\":\"\"}]}}}";
	if (!service.add_account(host) || !service.script(films))
		return 1;
	service.export_environment();

	ZUBApp app(argc, argv, nullptr);
	base_set_log_handler(QuietLog, nullptr);
	if (!PrepareBenchApp(app))
		return 1;
	if (!LoginModule::LoginAtStartup(EncryptString("AT-1:123456:1", GetMacAddress()))) {
		fprintf(stderr, "bench-watch-together: the sign-in failed\n");
		return 1;
	}
	InstallLiveTools();
	InstallSourceParams();
	CMainFrame *window = StartBenchWindow(app, "bench-watch-together", true);
	if (!window)
		return 1;
	base_set_log_handler(QuietLog, nullptr);
	if (!WaitUntil([&] { return window->m_taviMovieButton != nullptr; }, 30000)) {
		fprintf(stderr, "bench-watch-together: no watch-together button\n");
		return 1;
	}
	auto *button = qobject_cast<QAbstractButton *>(window->m_taviMovieButton);
	ZUBSource sceneSource(window->GetCurrentScene());
	zub_scene_t *scene = zub_scene_from_source(sceneSource);
	/* The film is on the air before the first run. */
	if (!peer::run({"ffmpeg", "-nostdin", "-v", "error", "-i", url, "-frames:v", "1", "-f",
			"null", "-"},
		       30000)
		 .ok()) {
		fprintf(stderr, "bench-watch-together: the film is not on the air\n");
		return 1;
	}

	std::vector<double> window_ms, ffmpeg_ms;
	for (int i = 0; i < runs; i++) {
		for (zub_sceneitem_t *item : Items(scene))
			zub_sceneitem_remove(item);
		Clock::time_point accepted;
		QTimer answer;
		QObject::connect(&answer, &QTimer::timeout, [&]() {
			QWidget *picker = QApplication::activeModalWidget();
			if (!picker || !picker->isVisible())
				return;
			answer.stop();
			picker->findChild<QListWidget *>("movie_list")->setCurrentRow(0);
			accepted = Clock::now();
			picker->findChild<QToolButton *>("add_movie_btn")->click();
		});
		answer.start(5);
		button->click();
		const std::vector<zub_sceneitem_t *> items = Items(scene);
		zub_source_t *source = items.empty() ? nullptr : zub_sceneitem_get_source(items.back());
		if (!source || !WaitUntil([&] { return zub_source_get_width(source) > 0; }, 30000)) {
			fprintf(stderr, "run %d: the window's film showed no frame\n", i);
			return 1;
		}
		window_ms.push_back(MsSince(accepted));

		const Clock::time_point started = Clock::now();
		if (!peer::run({"ffmpeg", "-nostdin", "-v", "error", "-i", url, "-frames:v", "1", "-f",
				"null", "-"},
			       30000)
			 .ok()) {
			fprintf(stderr, "run %d: ffmpeg read no frame\n", i);
			return 1;
		}
		ffmpeg_ms.push_back(MsSince(started));
		printf("run %d  window %8.1f ms  ffmpeg %8.1f ms\n", i, window_ms.back(),
		       ffmpeg_ms.back());
	}

	const double a = Median(window_ms), b = Median(ffmpeg_ms);
	printf("median acceptance to first frame: window %.1f ms, ffmpeg -frames:v 1 %.1f ms, "
	       "ratio %.2f\n",
	       a, b, b > 0 ? a / b : 0.0);
	film.stop();
	window->m_saveDisableCount++;
	window->ClearAllSceneData();
	delete window;
	zub_shutdown();
	return 0;
}
