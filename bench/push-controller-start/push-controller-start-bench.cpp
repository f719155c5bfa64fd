// bench-push-controller-start: how long a live show takes from NormalVideoMode::StartPush to
// its first video frame at the local nginx-rtmp ingest, read by ffprobe playing the live
// stream, against the live-service stand-in's push address query; beside ffmpeg pushing a
// pre-rendered clip of the same scene (colour, picture, text, tone; x264 and AAC) with -re
// to the same ingest, timed from its start to ffprobe's first frame the same way.  The
// two alternate, runs times each; prints both medians and their ratio.
//
// Usage: bench-push-controller-start [runs]   (default 20)
#include "main-window-services.h"
#include "normal-video-mode.h"
#include "push-core-fixture.h"

#include "chat-room-manager.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "nginx-rtmp.h"
#include "peer-process.h"
#include "user-voice-call.h"

#include <util/base.h>
#include <util/tls-ca.h>
#include <zub.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

class BenchMainFrame : public QWidget, public MainWindowServices
{
      public:
	explicit BenchMainFrame(config_t *profile) : profile_(profile) {}
	void SetDisplayAffinity(QWidget *) override {}
	config_t *GetProfileConfig() const override { return profile_; }

      private:
	config_t *profile_;
};

void quiet(int level, const char *format, va_list args, void *)
{
	if (level <= LOG_ERROR) {
		vfprintf(stderr, format, args);
		fputc('\n', stderr);
	}
}

/* ffprobe playing the live stream until it decoded one video frame; true on success. */
bool FirstFrame(const std::string &url)
{
	return peer::run({"ffprobe", "-v", "error", "-rw_timeout", "30000000", "-select_streams",
			  "v", "-read_intervals", "%+#1", "-show_entries", "frame=pts", "-of",
			  "csv=p=0", url},
			 40000)
	    .ok();
}

/* Runs the interface thread's events until done. */
void Spin(const std::atomic<bool> &done)
{
	while (!done)
		QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double Median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

std::string StreamName()
{
	const std::string key = chatRoomManager::get_instance().GetPushKey();
	return key.substr(0, key.find('?'));
}

} // namespace

int main(int argc, char **argv)
{
	const int runs = argc > 1 ? atoi(argv[1]) : 20;
	if (runs < 1) {
		fprintf(stderr, "usage: bench-push-controller-start [runs >= 1]\n");
		return 2;
	}
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	QApplication app(argc, argv);
	base_set_log_handler(quiet, nullptr);

	NginxRtmp ingest(BENCH_DIR);
	LiveServiceRunner service(BENCH_DIR);
	if (!ingest.start() || !service.start() || !service.set_ingest_port(ingest.port())) {
		fprintf(stderr, "the ingest or the live-service stand-in did not start\n");
		return 1;
	}
	service.export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service.ca_path().c_str());
	chatRoomManager &store = chatRoomManager::get_instance();
	store.SetSessionId("bench-session");
	store.SetRoomId("9001");
	store.SetTaviid("7001");
	store.SetEncrypId("12345");

	const std::string clip = std::string(BENCH_DIR) + "/scene.flv";
	// clang-format off
	const peer::Result rendered = peer::run({
	    "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
	    "-f", "lavfi", "-i", "color=c=0x1E3A5A:s=1280x720:r=30",
	    "-loop", "1", "-framerate", "30", "-i", SHOW_PICTURE,
	    "-stream_loop", "-1", "-i", SHOW_TONE,
	    "-filter_complex",
	    "[0:v][1:v]overlay=320:120:shortest=1,drawtext=fontfile=/usr/share/fonts/truetype/"
	    "dejavu/DejaVuSans.ttf:text='Tavicast live show':fontsize=48:fontcolor=white:x=320:"
	    "y=560,format=yuv420p[v]",
	    "-map", "[v]", "-map", "2:a", "-t", "20",
	    "-c:v", "libx264", "-preset", "veryfast", "-b:v", "2500k", "-g", "30",
	    "-c:a", "aac", "-b:a", "160k", "-ar", "48000", "-ac", "2", clip}, 120000);
	// clang-format on
	if (!rendered.ok()) {
		fprintf(stderr, "the clip could not be rendered\n");
		return 1;
	}

	std::string error;
	if (!StartPushCore(error, 1280, 720)) {
		fprintf(stderr, "the core did not start: %s\n", error.c_str());
		return 1;
	}
	zub_scene_t *scene = BuildShowScene();
	if (!scene) {
		fprintf(stderr, "the scene could not be built\n");
		return 1;
	}
	zub_set_output_source(0, zub_scene_get_source(scene));

	std::vector<double> controller, ffmpeg;
	{
		TestProfile profile;
		config_set_uint(profile.config(), "SimpleOutput", "VBitrate", 2500);
		config_set_uint(profile.config(), "SimpleOutput", "ABitrate", 160);
		BenchMainFrame frame(profile.config());
		QVBoxLayout box(&frame);
		for (int i = 0; i < runs; i++) {
			/* The controller: StartPush to ffprobe's first frame. */
			store.SetPushKey(std::string());
			auto *mode = new NormalVideoMode(&frame, &box);
			PusherParams params;
			params.encrypId = "12345";
			params.roomid = "9001";
			LiveSettings settings;
			settings.LinkMode = 1;
			std::atomic<bool> done{false};
			bool ok = false;
			const Clock::time_point start = Clock::now();
			mode->StartPush(params, &settings);
			std::thread probe([&] {
				std::string name;
				for (int waited = 0; (name = StreamName()).empty() && waited < 30000;
				     waited++)
					std::this_thread::sleep_for(std::chrono::milliseconds(1));
				ok = !name.empty() && FirstFrame(ingest.url() + "/" + name);
				done = true;
			});
			Spin(done);
			probe.join();
			const double ms =
			    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
			mode->StopPush();
			delete mode;
			if (!ok) {
				fprintf(stderr, "run %d: no frame from the controller's stream\n", i);
				return 1;
			}
			controller.push_back(ms);

			/* ffmpeg -re with the clip: its start to ffprobe's first frame. */
			const std::string url = ingest.url() + "/ffmpeg-" + std::to_string(i);
			peer::Process pusher;
			const Clock::time_point t0 = Clock::now();
			pusher.start({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re",
				      "-i", clip, "-c", "copy", "-f", "flv", url});
			ok = FirstFrame(url);
			const double ff =
			    std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
			pusher.stop();
			if (!ok) {
				fprintf(stderr, "run %d: no frame from ffmpeg's stream\n", i);
				return 1;
			}
			ffmpeg.push_back(ff);
			printf("run %2d  NormalVideoMode %7.1f ms  ffmpeg -re %7.1f ms\n", i, ms, ff);
			fflush(stdout);
		}
		/* Deferred deletions of what the controllers left. */
		QCoreApplication::processEvents();
	}
	zub_set_output_source(0, nullptr);
	zub_scene_release(scene);
	StopPushCore();
	CUserVoiceCall::ReleaseInstance();

	const double a = Median(controller), b = Median(ffmpeg);
	printf("median StartPush to first frame: NormalVideoMode %.1f ms, ffmpeg -re %.1f ms, "
	       "ratio %.2f\n",
	       a, b, b > 0 ? a / b : 0.0);
	return 0;
}
