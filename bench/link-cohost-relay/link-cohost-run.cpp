// link-cohost-run: one co-host stay of the live show's scene through NormalLinkWnd with
// one scripted member, for bench-link-cohost-relay.  The core renders the scene at
// 1280x720; the window feeds its raw I420 frames to its AgoraPusher; the member (uid
// 2001) joins the RTC stand-in's channel at once, so the relay composes the studio with
// the member's region stacked at the right (x264 veryfast CBR 8000 kb/s, a keyframe a
// second, silent AAC 128 kb/s) to the RTMP URL.  Prints "relayed N" at the end.
//
// Usage: link-cohost-run SECONDS URL KEY
#include "normal-link-wnd.h"
#include "push-core-fixture.h"
#include "rtc-test-control.h"

#include <zub.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{

const char kChannel[] = "bench-cohost";

PusherParams BenchParams(const char *url, const char *key)
{
	PusherParams params;
	params.accountId = "bench";
	params.encrypId = "1001";
	params.roomid = "bench";
	params.channelName = kChannel;
	params.dynamicKey = "key";
	params.videoEnabled = true;
	params.pushServer = url;
	params.pushKey = key;
	params.encodeParam.EncodeWidth = 1280;
	params.encodeParam.EncodeHeight = 720;
	params.encodeParam.FPS = 25;
	params.encodeParam.VideoBitRate = 8000;
	params.encodeParam.sampleRate = 48000;
	params.encodeParam.audioChannel = 2;
	params.encodeParam.AuidoBitRate = 128;
	params.transcodeParam = params.encodeParam;
	return params;
}

int RunLink(int seconds, const char *url, const char *key)
{
	int relayed = 0;
	{
		NormalLinkWnd link(nullptr, nullptr);
		PusherParams params = BenchParams(url, key);
		if (link.StartPush_Agora(params) < 0) {
			fprintf(stderr, "link-cohost-run: the co-host stay did not start\n");
			return 1;
		}
		rtc_test::add_remote_user(kChannel, 2001);
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
		while (std::chrono::steady_clock::now() < end) {
			QCoreApplication::processEvents();
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		const auto relays = rtc_test::relays(link.m_pAgoraPusher->Engine());
		relayed = relays.empty() ? 0 : relays[0].frames;
		link.StopPush_Agora();
		rtc_test::remove_remote_user(kChannel, 2001);
		QCoreApplication::processEvents();
	}
	printf("relayed %d\n", relayed);
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 4 || atoi(argv[1]) < 1) {
		fprintf(stderr, "usage: link-cohost-run SECONDS URL KEY\n");
		return 2;
	}
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	QApplication app(argc, argv);
	const int seconds = atoi(argv[1]);
	std::string error;
	if (!StartPushCore(error, 1280, 720)) {
		fprintf(stderr, "link-cohost-run: %s\n", error.c_str());
		return 1;
	}
	zub_scene_t *scene = BuildShowScene();
	if (!scene) {
		fprintf(stderr, "link-cohost-run: the scene could not be built\n");
		return 1;
	}
	zub_set_output_source(0, zub_scene_get_source(scene));
	const int status = RunLink(seconds, argv[2], argv[3]);
	zub_set_output_source(0, nullptr);
	zub_scene_release(scene);
	StopPushCore();
	return status;
}
