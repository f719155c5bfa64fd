// Frames per second of the capture-card encoder path: 600 frames of 1280x720 I420 (a
// 60-frame clip made by ffmpeg, looped ten times) go through "dshow_c985_h264" on a
// scripted C985 with no delay: the plane swap to YV12, the source filter's copy into a
// sample, the card (the stand-in's x264: veryfast, zerolatency, 2500 kbit/s, a keyframe
// every 60 frames, no scene cuts), the sink's copy into the packet queue and the header
// split of the first packet.  Beside it, in the same run,
// `ffmpeg -f rawvideo -pix_fmt yuv420p -s 1280x720 -r 30 -stream_loop 9 -i same.yuv
// -c:v libx264` with the same x264 settings encodes the same frames.  The difference is
// the capture library's own cost.  Each side runs three times; the best run counts.
//
//   bench-dshow-card-encode
#include "dshow-encoder.h"
#include "dshow-script.h"
#include "peer-process.h"

#include "media-io/video-io.h"
#include "zub.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

extern "C" const char *zub_module_text(const char *key)
{
	return key;
}

namespace
{

const int kWidth = 1280, kHeight = 720, kClipFrames = 60, kLoops = 10;
const int kFrames = kClipFrames * kLoops;

double now()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

/* Seconds for kFrames frames through the encoder type; packets counts what came back.
 * Negative on failure. */
double run_card(const std::vector<uint8_t> &clip, int &packets)
{
	const size_t frameBytes = (size_t)kWidth * kHeight * 3 / 2;
	struct video_output_info voi = {};
	voi.name = "bench";
	voi.format = VIDEO_FORMAT_I420;
	voi.fps_num = 30;
	voi.fps_den = 1;
	voi.width = kWidth;
	voi.height = kHeight;
	voi.cache_size = 4;
	video_t *video = nullptr;
	if (video_output_open(&video, &voi) != VIDEO_OUTPUT_SUCCESS)
		return -1;
	zub_data_t *settings = zub_data_create();
	zub_data_set_int(settings, "bitrate", 2500);
	zub_encoder_t *encoder = zub_video_encoder_create("dshow_c985_h264", "bench", settings,
							  nullptr);
	zub_encoder_set_video(encoder, video);
	auto *card =
	    static_cast<CaptureCardEncoder *>(dshow_c985_encoder_info.create(settings, encoder));
	zub_data_release(settings);
	struct video_scale_info info = {VIDEO_FORMAT_I420, (uint32_t)kWidth, (uint32_t)kHeight,
					VIDEO_RANGE_DEFAULT, VIDEO_CS_DEFAULT};
	dshow_c985_encoder_info.get_video_info(card, &info);

	packets = 0;
	bool ok = true;
	const double t0 = now();
	for (int n = 0; n < kFrames && ok; n++) {
		uint8_t *base = const_cast<uint8_t *>(clip.data()) + (size_t)(n % kClipFrames) * frameBytes;
		struct encoder_frame frame = {};
		frame.data[0] = base;
		frame.data[1] = base + kWidth * kHeight;
		frame.data[2] = frame.data[1] + kWidth * kHeight / 4;
		frame.linesize[0] = kWidth;
		frame.linesize[1] = frame.linesize[2] = kWidth / 2;
		frame.frames = 1;
		frame.pts = n;
		struct encoder_packet packet = {};
		bool received = false;
		ok = dshow_c985_encoder_info.encode(card, &frame, &packet, &received);
		packets += received;
	}
	const double seconds = now() - t0;
	dshow_c985_encoder_info.destroy(card);
	zub_encoder_release(encoder);
	video_output_close(video);
	return ok ? seconds : -1;
}

double run_ffmpeg(const std::string &clip)
{
	const double t0 = now();
	peer::Result r = peer::run(
	    {"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1280x720",
	     "-r", "30", "-stream_loop", std::to_string(kLoops - 1), "-i", clip, "-c:v", "libx264",
	     "-preset", "veryfast", "-tune", "zerolatency", "-profile:v", "high", "-b:v", "2500k",
	     "-maxrate", "2500k", "-bufsize", "2500k", "-g", "60", "-sc_threshold", "0", "-f",
	     "null", "-"},
	    600000);
	return r.ok() ? now() - t0 : -1;
}

} // namespace

int main()
{
	const std::string clip = "/tmp/tavi-bench-card-" + std::to_string(getpid()) + ".yuv";
	if (!peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
			"testsrc2=size=1280x720:rate=30", "-frames:v", std::to_string(kClipFrames),
			"-pix_fmt", "yuv420p", "-f", "rawvideo", clip},
		       120000)
		 .ok()) {
		fprintf(stderr, "ffmpeg could not make the clip\n");
		return 1;
	}
	std::ifstream in(clip, std::ios::binary);
	std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});

	if (!zub_startup("en-US", nullptr, nullptr))
		return 1;
	dshow_script::Script script;
	dshow_script::Card c985;
	c985.model = L"C985";
	c985.name = L"Bench C985";
	c985.path = L"bench#c985";
	dshow_script::add_card(script, c985);
	dshow_script::set(script);
	RegisterCaptureCardEncoders();

	double card = 1e9, ffmpeg = 1e9;
	int packets = 0;
	for (int run = 0; run < 3; run++) {
		const double c = run_card(bytes, packets);
		const double f = run_ffmpeg(clip);
		if (c < 0 || f < 0) {
			fprintf(stderr, "a run failed (card %.3f s, ffmpeg %.3f s)\n", c, f);
			zub_shutdown();
			unlink(clip.c_str());
			return 1;
		}
		card = std::min(card, c);
		ffmpeg = std::min(ffmpeg, f);
	}
	zub_shutdown();
	unlink(clip.c_str());

	printf("frames: %d (%d packets back during the card run)\n", kFrames, packets);
	printf("dshow_c985_h264 (card path): %.1f frames/s\n", kFrames / card);
	printf("ffmpeg libx264:              %.1f frames/s\n", kFrames / ffmpeg);
	printf("ratio (card path / ffmpeg):  %.2f\n", ffmpeg / card);
	return 0;
}
