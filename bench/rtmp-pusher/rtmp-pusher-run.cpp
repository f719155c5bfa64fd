// rtmp-pusher-run: one push of the live show's scene through RtmpPusher, for bench-rtmp-pusher.
// The core renders the scene at 1280x720, 30 fps; the pusher's output handler encodes it
// from a profile with the live show's settings (x264 veryfast CBR 2500 kb/s, a keyframe a
// second, AAC 160 kb/s) and streams it with the studio SEI unit, the status callbacks and
// the publisher log reporting to the live service named by the environment (the
// benchmark's stand-in).  Prints "frames N dropped N lagged N" at the end.
//
// Usage: rtmp-pusher-run SECONDS URL KEY
#include "push-core-fixture.h"
#include "rtmp-pusher.h"

#include "live-endpoints.h"

#include <util/tls-ca.h>
#include <zub.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv)
{
	if (argc != 4 || atoi(argv[1]) < 1) {
		fprintf(stderr, "usage: rtmp-pusher-run SECONDS URL KEY\n");
		return 2;
	}
	const int seconds = atoi(argv[1]);
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	if (const char *ca = getenv("TAVI_CA_BUNDLE"))
		zub_tls_set_ca_bundle(ca);

	std::string error;
	if (!StartPushCore(error, 1280, 720)) {
		fprintf(stderr, "rtmp-pusher-run: %s\n", error.c_str());
		return 1;
	}
	zub_scene_t *scene = BuildShowScene();
	if (!scene) {
		fprintf(stderr, "rtmp-pusher-run: the scene could not be built\n");
		return 1;
	}
	zub_set_output_source(0, zub_scene_get_source(scene));

	int status = 0;
	{
		TestProfile profile;
		config_set_uint(profile.config(), "SimpleOutput", "VBitrate", 2500);
		config_set_uint(profile.config(), "SimpleOutput", "ABitrate", 160);
		TestMainWindow window(profile.config());
		TestPusherHandler handler;
		RtmpPusher pusher(&window, &handler);
		PusherParams params;
		params.encrypId = "1";
		params.roomid = "bench";
		params.pushServer = argv[2];
		params.pushKey = argv[3];
		const uint32_t lagged = zub_get_lagged_frames();
		if (pusher.StartPush(params) != 0 || !handler.events.wait_for("RtmpStarted")) {
			fprintf(stderr, "rtmp-pusher-run: the push did not start\n");
			status = 1;
		} else {
			std::this_thread::sleep_for(std::chrono::seconds(seconds));
			printf("frames %d dropped %d lagged %u\n", pusher.GetTotalFrames(),
			       pusher.GetFramesDropped(), zub_get_lagged_frames() - lagged);
			pusher.StopRtmp();
		}
	}
	zub_set_output_source(0, nullptr);
	zub_scene_release(scene);
	StopPushCore();
	return status;
}
