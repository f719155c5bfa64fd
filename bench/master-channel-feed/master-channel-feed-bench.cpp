/* bench-master-channel-feed [frames]: the main window's master-channel feed of link mode 6
 * for `frames` (default 600) studio frames of a 1280x720 scene: the raw-video conversion to
 * 640x360 I420 (full range) that the core's raw callback makes from the canvas's NV12, and
 * the hand-off to the co-host layout's frame queue (CVideoManageFriends::PushVideoFrame,
 * which the window's frame callback calls).  Beside it, in the same run, ffmpeg converting
 * the same number of 1280x720 testsrc2 frames with scale=640:360,format=yuv420p to the null
 * muxer.  Prints CPU milliseconds per frame of each and the ratio. */
#include "master-engine-bench.h"
#include "peer-process.h"

#include "media-io/video-io.h"
#include "media-io/video-scaler.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int kSceneWidth = 1280, kSceneHeight = 720;
constexpr int kWidth = 640, kHeight = 360;
constexpr int kScenes = 30;

double Seconds(const struct timeval &t)
{
	return t.tv_sec + t.tv_usec / 1e6;
}

double CpuSeconds()
{
	struct rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

/* kScenes NV12 pictures of a moving gradient with a bright bar, made before timing. */
std::vector<std::vector<uint8_t>> MakeScenes()
{
	std::vector<std::vector<uint8_t>> scenes(kScenes);
	const size_t luma = (size_t)kSceneWidth * kSceneHeight;
	for (int n = 0; n < kScenes; n++) {
		std::vector<uint8_t> &nv12 = scenes[(size_t)n];
		nv12.resize(luma * 3 / 2);
		for (int y = 0; y < kSceneHeight; y++)
			for (int x = 0; x < kSceneWidth; x++)
				nv12[(size_t)y * kSceneWidth + x] =
				    (uint8_t)(((x + n * 16) & 0xff) ^ (abs(x - n * 40) < 32 ? 0xff : 0));
		for (size_t i = luma; i < nv12.size(); i += 2) {
			nv12[i] = (uint8_t)(96 + n * 4);
			nv12[i + 1] = (uint8_t)(160 - n * 2);
		}
	}
	return scenes;
}

} // namespace

int main(int argc, char **argv)
{
	const int frames = argc > 1 ? atoi(argv[1]) : 600;
	if (frames < 30) {
		fprintf(stderr, "usage: bench-master-channel-feed [frames >= 30]\n");
		return 2;
	}

	/* The master engine with the external capture of link mode 6, as the window's start
	 * prepares it; the frame queue is the engine's. */
	CVideoManageFriends &manager = CVideoManageFriends::get_instance();
	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	if (!PrepareMode6MasterEngine(std::string(), kWidth, kHeight)) {
		fprintf(stderr, "no master engine\n");
		return 1;
	}

	video_scale_info src = {};
	src.format = VIDEO_FORMAT_NV12;
	src.width = kSceneWidth;
	src.height = kSceneHeight;
	src.range = VIDEO_RANGE_PARTIAL;
	src.colorspace = VIDEO_CS_709;
	video_scale_info dst = src;
	dst.format = VIDEO_FORMAT_I420;
	dst.width = kWidth;
	dst.height = kHeight;
	dst.range = VIDEO_RANGE_FULL;
	video_scaler_t *scaler = nullptr;
	if (video_scaler_create(&scaler, &dst, &src, VIDEO_SCALE_DEFAULT) != 0) {
		fprintf(stderr, "no scaler\n");
		return 1;
	}

	const std::vector<std::vector<uint8_t>> scenes = MakeScenes();
	std::vector<uint8_t> i420((size_t)kWidth * kHeight * 3 / 2);
	uint8_t *out[4] = {i420.data(), i420.data() + kWidth * kHeight,
			   i420.data() + kWidth * kHeight * 5 / 4, nullptr};
	const uint32_t outLines[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
	const uint32_t inLines[4] = {kSceneWidth, kSceneWidth, 0, 0};
	video_data frame = {};
	for (int p = 0; p < 3; p++) {
		frame.data[p] = out[p];
		frame.linesize[p] = outLines[p];
	}

	printf("%d frames: 1280x720 NV12 -> 640x360 I420 full range + hand-off to the master "
	       "channel's frame queue\n",
	       frames);
	const double ours0 = CpuSeconds();
	for (int n = 0; n < frames; n++) {
		const std::vector<uint8_t> &nv12 = scenes[(size_t)(n % kScenes)];
		const uint8_t *in[4] = {nv12.data(), nv12.data() + kSceneWidth * kSceneHeight,
					nullptr, nullptr};
		if (!video_scaler_scale(scaler, out, outLines, in, inLines)) {
			fprintf(stderr, "the conversion failed\n");
			return 1;
		}
		manager.PushVideoFrame(kWidth, kHeight, &frame);
	}
	const double ours = (CpuSeconds() - ours0) * 1000.0 / frames;
	video_scaler_destroy(scaler);
	call->ReleaseDeviceManagers();
	CUserVoiceCall::ReleaseInstance();

	const peer::Result r = peer::run(
	    {"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc2=1280x720",
	     "-frames:v", std::to_string(frames), "-vf", "scale=640:360,format=yuv420p", "-f",
	     "null", "-"});
	if (!r.ok()) {
		fprintf(stderr, "ffmpeg failed\n");
		return 1;
	}
	const double theirs = r.cpu_seconds * 1000.0 / frames;

	printf("master channel feed: %.3f ms CPU per frame\n", ours);
	printf("ffmpeg testsrc2 + scale: %.3f ms CPU per frame\n", theirs);
	printf("ratio (ours / ffmpeg): %.2f\n", theirs > 0 ? ours / theirs : 0.0);
	return 0;
}
