/* bench-mainframe-go-live [runs]: how long the main window takes to go live, from the
 * start-live dialog's confirm click to the first video keyframe in nginx-rtmp's recording
 * of the show (the push-address query at the live-service stand-in, the encoders' start,
 * the RTMP publish), beside `ffmpeg -re` pushing a 1280x720 test source with a tone to the
 * same nginx, from its exec to the first keyframe of its recording, in the same run.  The
 * two alternate, runs times each (default 5); prints every run, both medians and their
 * ratio. */
#include "../mainframe-bench.h"

#include "chat-room-manager.h"
#include "encrypt-decrypted.h"
#include "live-service-runner.h"
#include "live-show-replies.h"
#include "login-module.h"
#include "machine-identity.h"
#include "nginx-rtmp.h"
#include "peer-process.h"
#include "web-api-common.h"

#include <util/base.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

/* True when the FLV file holds a video tag with an H.264 keyframe picture (not only the
 * decoder configuration).  Reads what is written so far; a cut last tag is ignored. */
bool HasKeyframe(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	const std::string data((std::istreambuf_iterator<char>(in)), {});
	size_t at = 13; /* the header and the first tag-size field */
	while (at + 11 <= data.size()) {
		const auto byte = [&](size_t i) { return (unsigned char)data[i]; };
		const size_t size =
		    (size_t)byte(at + 1) << 16 | (size_t)byte(at + 2) << 8 | (size_t)byte(at + 3);
		if (at + 11 + size > data.size())
			return false;
		if ((byte(at) & 0x1f) == 9 && size >= 2 && (byte(at + 11) >> 4) == 1 &&
		    byte(at + 12) == 1)
			return true;
		at += 11 + size + 4;
	}
	return false;
}

/* Runs the interface thread's events until the recording holds a keyframe (bounded). */
bool WaitKeyframe(const std::string &path, int timeout_ms = 30000)
{
	const Clock::time_point start = Clock::now();
	while (!HasKeyframe(path)) {
		if (MsSince(start) > timeout_ms)
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
	}
	return true;
}

bool WaitUntil(const std::function<bool()> &done, int timeout_ms = 20000)
{
	const Clock::time_point start = Clock::now();
	while (!done()) {
		if (MsSince(start) > timeout_ms)
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	}
	return true;
}

void QuietLog(int level, const char *format, va_list args, void *)
{
	if (level <= LOG_ERROR) {
		vfprintf(stderr, format, args);
		fputc('\n', stderr);
	}
}

/* The show's profile: 1280x720 at 30 fps, the encoder rates of ffmpeg's command line. */
void WriteProfile(const fs::path &root)
{
	const fs::path dir = root / "tavi/basic/profiles/Bench";
	fs::create_directories(dir);
	std::ofstream ini(dir / "basic.ini");
	ini << "[Video]\nBaseCX=1280\nBaseCY=720\nOutputCX=1280\nOutputCY=720\nFPSCommon=30\n"
	    << "[SimpleOutput]\nVBitrate=2500\nABitrate=160\n";
}

} // namespace

int main(int argc, char **argv)
{
	const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
	setvbuf(stdout, nullptr, _IOLBF, 0);
	BenchEnvironment environment;
	if (!environment.Start())
		return 1;
	WriteProfile(environment.tree / "config");

	NginxRtmp ingest(environment.tree.root.string());
	LiveServiceRunner service(environment.tree.root.string());
	if (!ingest.start() || !service.start() || !service.set_ingest_port(ingest.port())) {
		fprintf(stderr,
			"bench-mainframe-go-live: the ingest or the stand-in did not start\n");
		return 1;
	}
	if (!service.add_account(mainframetest::ShowAccount()) ||
	    !mainframetest::ScriptShowReplies(service))
		return 1;
	service.export_environment();

	ZUBApp app(argc, argv, nullptr);
	base_set_log_handler(QuietLog, nullptr);
	if (!PrepareBenchApp(app))
		return 1;
	if (!LoginModule::LoginAtStartup(EncryptString("AT-1:123456:1", GetMacAddress()))) {
		fprintf(stderr, "bench-mainframe-go-live: the sign-in failed\n");
		return 1;
	}
	SetLiveGlobalConfigSource(
	    []() -> config_t * { return App() ? App()->GlobalConfig() : nullptr; });
	CMainFrame *window = StartBenchWindow(app, "bench-mainframe-go-live", true);
	if (!window)
		return 1;
	/* The figures alone on standard output. */
	base_set_log_handler(QuietLog, nullptr);

	std::vector<double> studio, ffmpeg;
	int sessions = 0;
	for (int i = 0; i < runs; i++) {
		/* The window: the confirm click to the first keyframe nginx recorded. */
		Clock::time_point confirmed;
		QTimer answer;
		QObject::connect(&answer, &QTimer::timeout, [&]() {
			QWidget *dialog = QApplication::activeModalWidget();
			if (!dialog || !dialog->isVisible())
				return;
			answer.stop();
			dialog->findChild<QRadioButton *>("video_normal_rb")->click();
			confirmed = Clock::now();
			QTest::mouseClick(dialog->findChild<QPushButton *>("start_live_btn"),
					  Qt::LeftButton);
		});
		answer.start(10);
		chatRoomManager::get_instance().SetPushKey(std::string());
		QTest::mouseClick(window->m_liveButton, Qt::LeftButton);
		std::string name;
		const bool published = WaitUntil([&] {
			const std::string key = chatRoomManager::get_instance().GetPushKey();
			name = key.substr(0, key.find('?'));
			return !name.empty();
		});
		if (!published || !WaitKeyframe(ingest.recording(name))) {
			fprintf(stderr, "run %d: no keyframe from the window's show\n", i);
			return 1;
		}
		const double window_ms = MsSince(confirmed);
		window->StopLive();
		if (!WaitUntil([&] { return !window->m_bStreaming.load(); }) ||
		    !ingest.wait_sessions_ended(++sessions, 20000)) {
			fprintf(stderr, "run %d: the show did not end\n", i);
			return 1;
		}
		studio.push_back(window_ms);

		/* ffmpeg -re: its exec to the first keyframe nginx recorded. */
		const std::string stream = "ffmpeg-" + std::to_string(i);
		peer::Process pusher;
		const Clock::time_point started = Clock::now();
		// clang-format off
		pusher.start({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re",
			      "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30",
			      "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000",
			      "-c:v", "libx264", "-preset", "veryfast", "-b:v", "2500k", "-g", "30",
			      "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "160k",
			      "-f", "flv", ingest.url() + "/" + stream});
		// clang-format on
		if (!WaitKeyframe(ingest.recording(stream))) {
			fprintf(stderr, "run %d: no keyframe from ffmpeg\n", i);
			return 1;
		}
		const double ffmpeg_ms = MsSince(started);
		pusher.stop(SIGINT);
		ingest.wait_sessions_ended(++sessions, 20000);
		ffmpeg.push_back(ffmpeg_ms);
		printf("run %d  window %8.1f ms  ffmpeg -re %8.1f ms\n", i, window_ms, ffmpeg_ms);
	}

	const double a = Median(studio), b = Median(ffmpeg);
	printf("median confirm click to first recorded keyframe: window %.1f ms, ffmpeg -re "
	       "%.1f ms, ratio %.2f\n",
	       a, b, b > 0 ? a / b : 0.0);
	window->m_saveDisableCount++;
	window->ClearAllSceneData();
	delete window;
	zub_shutdown();
	return 0;
}
