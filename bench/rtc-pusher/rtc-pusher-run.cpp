// rtc-pusher-run: one channel stay of the live show's scene through AgoraPusher, for
// bench-rtc-pusher.  The core renders the scene at 1280x720; its raw I420 frames feed the
// pusher, whose worker pushes them into the RTC stand-in at 25 fps; the stand-in relays
// the one-region mix to the RTMP URL (x264 veryfast CBR 8000 kb/s, a keyframe a second,
// silent AAC).  Prints "relayed N" (frames the relay encoded) at the end.
//
// Usage: rtc-pusher-run SECONDS URL KEY
#include "agora-pusher.h"
#include "push-core-fixture.h"
#include "rtc-test-control.h"

#include <zub.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{

void Feed(void *param, struct video_data *frame)
{
	static_cast<AgoraPusher *>(param)->PushVideoFrame(frame, 720);
}

PusherParams BenchParams(const char *url, const char *key)
{
	PusherParams params;
	params.encrypId = "1";
	params.roomid = "bench";
	params.channelName = "bench";
	params.dynamicKey = "key";
	params.videoEnabled = true;
	params.pushServer = url;
	params.pushKey = key;
	params.encodeParam.FPS = 25;
	params.encodeParam.VideoBitRate = 8000;
	params.encodeParam.sampleRate = 48000;
	params.encodeParam.AuidoBitRate = 64;
	params.transcodeParam = params.encodeParam;
	return params;
}

int RunPusher(int seconds, const char *url, const char *key)
{
	AgoraPusher pusher(nullptr);
	const PusherParams params = BenchParams(url, key);
	TranscodeLayout layout;
	layout.width = 1280;
	layout.height = 720;
	layout.audioChannels = 2;
	layout.audioBitrate = 64;
	TranscodeRegion own;
	own.uid = params.encrypId;
	own.width = own.height = 1.0f;
	layout.relayRegions.push_back(own);
	layout.extraInfo = "{\"bench\":1}";
	struct video_scale_info conversion = {VIDEO_FORMAT_I420, 1280, 720, VIDEO_RANGE_DEFAULT,
					      VIDEO_CS_DEFAULT};
	if (pusher.Start(params) < 0) {
		fprintf(stderr, "rtc-pusher-run: the pusher did not start\n");
		return 1;
	}
	pusher.SetTranscodeLayout(layout);
	zub_add_raw_video_callback(&conversion, Feed, &pusher);
	std::this_thread::sleep_for(std::chrono::seconds(seconds));
	const auto relays = rtc_test::relays(pusher.Engine());
	printf("relayed %d\n", relays.empty() ? 0 : relays[0].frames);
	zub_remove_raw_video_callback(Feed, &pusher);
	pusher.Release();
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 4 || atoi(argv[1]) < 1) {
		fprintf(stderr, "usage: rtc-pusher-run SECONDS URL KEY\n");
		return 2;
	}
	const int seconds = atoi(argv[1]);
	std::string error;
	if (!StartPushCore(error, 1280, 720)) {
		fprintf(stderr, "rtc-pusher-run: %s\n", error.c_str());
		return 1;
	}
	zub_scene_t *scene = BuildShowScene();
	if (!scene) {
		fprintf(stderr, "rtc-pusher-run: the scene could not be built\n");
		return 1;
	}
	zub_set_output_source(0, zub_scene_get_source(scene));
	const int status = RunPusher(seconds, argv[2], argv[3]);
	zub_set_output_source(0, nullptr);
	zub_scene_release(scene);
	StopPushCore();
	return status;
}
