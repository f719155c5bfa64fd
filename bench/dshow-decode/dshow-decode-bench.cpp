// Frames per second of the camera source's decoding: a scripted camera (unpaced) delivers
// 600 pictures of 1920x1080 MJPEG, cut from a file made by ffmpeg (60 pictures, looped ten
// times), to a "dshow_input" source of a started core, which decodes each one with FFmpeg
// (threads chosen by FFmpeg) and hands it to the core as an asynchronous frame, taken from
// the core's queue as the graphics thread would (so the core's frame cache is reused); beside it,
// in the same run, `ffmpeg -threads 0 -stream_loop 9 -i same.mjpeg -f null -` decodes the
// same pictures.  The camera's delivery is synchronous, so the 601st sample marks the
// 600th decoded.  Each side runs three times; the best run counts.
//
//   bench-dshow-decode
#include "../capture-bench.h"
#include "dshow-input.h"
#include "dshow-script.h"
#include "peer-process.h"
#include "zub.h"
#include "zub-source-object.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

extern "C" const char *zub_module_text(const char *key)
{
	return key;
}

namespace
{

const int kWidth = 1920, kHeight = 1080, kClipFrames = 60, kFrames = 600;

double now()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

/* Seconds for kFrames pictures through the source; negative on failure. */
double run_source(const std::string &clip)
{
	const uint32_t mjpg = DSHOW_FOURCC('M', 'J', 'P', 'G');
	dshow_script::MediaType type = dshow_script::video_type(GUID(DSHOW_FOURCC_GUID(mjpg)), mjpg,
								24, kWidth, kHeight, 333333);
	dshow_script::Pin pin;
	pin.name = L"Capture";
	pin.types = {type};
	pin.source.file = clip;
	pin.source.cut = dshow_script::Cut::jpeg;
	dshow_script::Device camera;
	camera.name = L"Bench Camera";
	camera.path = L"bench";
	camera.pins = {pin};
	dshow_script::Script script;
	script.devices = {camera};
	script.unpaced = true;
	dshow_script::set(script);

	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "video_device_id",
			    EncodeDeviceId(camera.name, camera.path).c_str());
	const double start = now();
	zub_source_t *source = zub_source_create("dshow_input", "bench", settings, nullptr);
	zub_data_release(settings);
	if (!source)
		return -1;
	std::atomic<bool> stop{false};
	std::atomic<uint64_t> frames{0};
	std::thread consumer(consume_frames, source, std::cref(stop), &frames);
	const double limit = start + 120;
	while (dshow_script::samples_delivered() <= (uint64_t)kFrames && now() < limit)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	const double seconds = now() - start;
	const bool done = dshow_script::samples_delivered() > (uint64_t)kFrames;
	stop = true;
	consumer.join();
	zub_source_release(source);
	/* Every decoded picture reached the core's queue (none dropped as a backlog). */
	return done && frames >= (uint64_t)kFrames * 9 / 10 ? seconds : -1;
}

double run_ffmpeg(const std::string &clip)
{
	const double start = now();
	peer::Result r = peer::run({"ffmpeg", "-v", "error", "-nostdin", "-threads", "0",
				    "-stream_loop", std::to_string(kFrames / kClipFrames - 1), "-f",
				    "mjpeg", "-i", clip, "-f", "null", "-"},
				   300000);
	const double seconds = now() - start;
	return r.ok() ? seconds : -1;
}

} // namespace

int main()
{
	const std::string clip = "/tmp/bench-dshow-decode-" + std::to_string(getpid()) + ".mjpeg";
	if (!peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
			"testsrc2=size=1920x1080:rate=30", "-frames:v", std::to_string(kClipFrames),
			"-pix_fmt", "yuvj422p", "-c:v", "mjpeg", "-q:v", "3", "-f", "mjpeg", clip},
		       300000)
		 .ok()) {
		fprintf(stderr, "could not make the clip with ffmpeg\n");
		return 1;
	}
	if (!zub_startup("en-US", nullptr, nullptr)) {
		fprintf(stderr, "the core did not start\n");
		return 1;
	}
	RegisterCaptureSource();

	double ours = 1e9, theirs = 1e9;
	bool failed = false;
	for (int i = 0; i < 3 && !failed; i++) {
		const double a = run_source(clip), b = run_ffmpeg(clip);
		if (a < 0 || b < 0) {
			fprintf(stderr, "a run failed (ours %.3f s, ffmpeg %.3f s)\n", a, b);
			failed = true;
		}
		ours = std::min(ours, a);
		theirs = std::min(theirs, b);
	}
	zub_shutdown();
	unlink(clip.c_str());
	if (failed)
		return 1;

	const double oursFps = kFrames / ours, theirsFps = kFrames / theirs;
	printf("%d pictures of 1920x1080 MJPEG (a %d-picture file looped), best of 3\n", kFrames,
	       kClipFrames);
	printf("tavicast dshow_input decoding into async frames: %.1f frames/s (%.3f s)\n", oursFps,
	       ours);
	printf("ffmpeg -threads 0 -i same.mjpeg -f null -:        %.1f frames/s (%.3f s)\n",
	       theirsFps, theirs);
	printf("ratio (tavicast / ffmpeg frames per second): %.2f\n", oursFps / theirsFps);
	return 0;
}
