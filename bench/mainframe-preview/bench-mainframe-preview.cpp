/* bench-mainframe-preview [seconds]: CPU seconds per second of the main window (in this
 * process: the core at 1280x720 and 30 fps, a scene of a colour, the 640x360 picture and
 * a line of text, drawn into the preview every frame) and of ffplay playing a 30 fps
 * recording of the same scene (made here with ffmpeg) in a window of the same size, one
 * after the other on the same Xvfb, and the ratio. */
#include "../mainframe-bench.h"
#include "x11-test-server.h"

#include <zub.h>

#include <QApplication>
#include <QTimer>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace
{

double ProcessCpuSeconds()
{
	rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
	       (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

void Add(zub_scene_t *scene, const char *id, const char *name, zub_data_t *settings, float x,
	 float y)
{
	zub_source_t *source = zub_source_create(id, name, settings, nullptr);
	zub_data_release(settings);
	zub_sceneitem_t *item = zub_scene_add(scene, source);
	zub_source_release(source);
	vec2 pos;
	vec2_set(&pos, x, y);
	zub_sceneitem_set_pos(item, &pos);
}

void BuildScene(zub_scene_t *scene, const std::string &picture)
{
	zub_data_t *colour = zub_data_create();
	zub_data_set_int(colour, "color", 0xFF5A3A1E);
	zub_data_set_int(colour, "width", 1280);
	zub_data_set_int(colour, "height", 720);
	zub_data_t *image = zub_data_create();
	zub_data_set_string(image, "file", picture.c_str());
	zub_data_t *text = zub_data_create();
	zub_data_t *font = zub_data_create();
	zub_data_set_string(font, "face", "DejaVu Sans");
	zub_data_set_int(font, "size", 48);
	zub_data_set_obj(text, "font", font);
	zub_data_release(font);
	zub_data_set_string(text, "text", "Tavicast preview");
	Add(scene, "color_source", "Background", colour, 0, 0);
	Add(scene, "image_source", "Picture", image, 320, 120);
	Add(scene, "text_ft2_source", "Title", text, 320, 560);
}

/* The main window on a fresh configuration root for seconds after its load; its CPU
 * seconds, negative when it did not start. */
double RunMainWindow(int argc, char **argv, const std::string &root, const std::string &picture,
		     int seconds)
{
	const std::string profile = root + "/tavi/basic/profiles/Bench";
	for (const std::string &dir :
	     {root + "/tavi/basic/scenes", root + "/tavi/plugin_config", profile})
		peer::run({"mkdir", "-p", dir});
	std::ofstream(profile + "/basic.ini")
	    << "[Video]\nBaseCX=1280\nBaseCY=720\nOutputCX=1280\nOutputCY=720\nFPSType=0\n"
	       "FPSCommon=30\n";
	setenv("TAVI_CONFIG_ROOT", root.c_str(), 1);
	if (chdir(TAVI_BIN_DIR) != 0)
		return -1;

	ZUBApp app(argc, argv, nullptr);
	if (!PrepareBenchApp(app))
		return -1;
	CMainFrame *window = StartBenchWindow(app, "bench-mainframe-preview", true);
	if (!window)
		return -1;
	window->setGeometry(0, 0, 1280, 800);
	zub_source_t *source = window->GetCurrentScene();
	BuildScene(zub_scene_from_source(source), picture);
	zub_source_release(source);
	/* The picture loads and the first frames settle before the count. */
	QTimer::singleShot(2000, &app, &QCoreApplication::quit);
	app.exec();
	zub_video_info ovi;
	if (zub_get_video_info(&ovi))
		fprintf(stderr, "bench-mainframe-preview: canvas %ux%u at %u/%u fps\n",
			ovi.base_width, ovi.base_height, ovi.fps_num, ovi.fps_den);
	const double start = ProcessCpuSeconds();
	QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
	app.exec();
	const double cpu = ProcessCpuSeconds() - start;

	window->m_saveDisableCount++;
	window->ClearAllSceneData();
	delete window;
	zub_shutdown();
	return cpu;
}

} // namespace

int main(int argc, char **argv)
{
	const int seconds = argc > 1 ? atoi(argv[1]) : 20;
	if (seconds <= 0) {
		fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
		return 2;
	}
	char folder_template[] = "/tmp/bench-mainframe-preview-XXXXXX";
	const char *folder = mkdtemp(folder_template);
	if (!folder)
		return 1;
	const std::string picture = std::string(TAVI_DATA_DIR) + "/tavi/live-show-picture.png";
	const std::string video = std::string(folder) + "/scene.mp4";
	const peer::Result made = peer::run(
	    {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
	     "color=c=0x1E3A5A:s=1280x720:r=30:d=" + std::to_string(seconds), "-i", picture,
	     "-filter_complex",
	     "[0][1]overlay=320:120,drawtext=font=DejaVu Sans:fontsize=48:fontcolor=white:"
	     "text=Tavicast preview:x=320:y=560,format=yuv420p",
	     "-c:v", "libx264", "-preset", "veryfast", "-r", "30", video},
	    120000);
	if (!made.ok()) {
		fprintf(stderr, "bench-mainframe-preview: ffmpeg could not make the recording\n");
		return 1;
	}

	x11test::xvfb_server server;
	if (!server.start("1920x1080x24")) {
		fprintf(stderr, "bench-mainframe-preview: Xvfb did not start\n");
		return 1;
	}
	setenv("DISPLAY", server.display.c_str(), 1);
	setenv("QT_QPA_PLATFORM", "xcb", 1);

	const double window_cpu =
	    RunMainWindow(argc, argv, std::string(folder) + "/config", picture, seconds);
	peer::Options quiet;
	quiet.timeout_ms = (seconds + 60) * 1000;
	quiet.stdout_path = "/dev/null";
	const peer::Result player = peer::run(
	    {"ffplay", "-v", "error", "-autoexit", "-an", "-x", "1280", "-y", "800", video}, quiet);
	peer::run({"rm", "-rf", folder});
	if (window_cpu < 0 || !player.ok()) {
		fprintf(stderr, "bench-mainframe-preview: main window %.3f, ffplay %d\n",
			window_cpu, player.exit_status);
		return 1;
	}
	const double window_rate = window_cpu / seconds;
	const double player_rate = player.cpu_seconds / seconds;
	printf("main window preview (1280x720, 30 fps scene): %.4f CPU s/s\n", window_rate);
	printf("ffplay (30 fps recording of the scene):       %.4f CPU s/s\n", player_rate);
	printf("ratio main window / ffplay:                   %.2f\n",
	       player_rate > 0 ? window_rate / player_rate : 0.0);
	return 0;
}
