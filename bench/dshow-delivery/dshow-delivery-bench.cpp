// Frames per second of the capture path: a scripted camera (unpaced) delivers 600 frames
// of 1920x1080 YUY2 cut from a raw file made by ffmpeg (60 frames, looped ten times)
// through a filter graph into a CaptureFilter whose callback reads each frame's first and
// last byte; beside it, in the same run, ffmpeg reads the same file ten times
// (`-stream_loop 9 -f rawvideo -pix_fmt yuyv422 -s 1920x1080 -i same.yuv -f null -`).
// Each side runs three times; the best run counts.
//
//   bench-dshow-delivery
#include "capture-filter.hpp"
#include "dshow-base.hpp"
#include "dshow-enum.hpp"
#include "dshow-script.h"
#include "peer-process.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>

using DShow::ComPtr;

namespace
{

const int kWidth = 1920, kHeight = 1080, kClipFrames = 60, kFrames = 600;

double now()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

/* Seconds for kFrames frames through the graph; negative on failure. */
double run_graph(const std::string &clip)
{
	dshow_script::MediaType type =
	    dshow_script::video_type(GUID(DSHOW_FOURCC_GUID(DSHOW_FOURCC('Y', 'U', 'Y', '2'))),
				     DSHOW_FOURCC('Y', 'U', 'Y', '2'), 16, kWidth, kHeight, 333333);
	dshow_script::Pin pin;
	pin.name = L"Capture";
	pin.types = {type};
	pin.source.file = clip;
	dshow_script::Device camera;
	camera.name = L"Bench Camera";
	camera.path = L"bench";
	camera.pins = {pin};
	dshow_script::Script script;
	script.devices = {camera};
	script.unpaced = true;
	dshow_script::set(script);

	std::mutex mutex;
	std::condition_variable cv;
	int frames = 0;
	unsigned checksum = 0;
	DShow::CapturePinInfo info;
	info.expectedMajorType = MEDIATYPE_Video;
	info.expectedSubType = type.subtype;
	info.callback = [&](IMediaSample *sample) {
		BYTE *data = nullptr;
		sample->GetPointer(&data);
		long n = sample->GetActualDataLength();
		std::lock_guard<std::mutex> lock(mutex);
		if (n > 0)
			checksum += data[0] + data[n - 1];
		if (++frames == kFrames)
			cv.notify_all();
	};

	ComPtr<IFilterGraph> graph;
	ComPtr<ICaptureGraphBuilder2> builder;
	ComPtr<IMediaControl> control;
	ComPtr<IBaseFilter> device;
	ComPtr<IPin> out, in;
	if (!DShow::CreateFilterGraph(graph.Assign(), builder.Assign(), control.Assign()) ||
	    !DShow::GetDeviceFilter(CLSID_VideoInputDeviceCategory, L"Bench Camera", nullptr,
				    device.Assign()))
		return -1;
	ComPtr<DShow::CaptureFilter> sink = new DShow::CaptureFilter(info);
	graph->AddFilter(device, L"Device");
	graph->AddFilter(sink, L"Capture Filter");
	if (!DShow::GetFilterPin(device, MEDIATYPE_Video, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT,
				 out.Assign()) ||
	    !DShow::GetPinByName(sink, PINDIR_INPUT, nullptr, in.Assign()) ||
	    FAILED(graph->ConnectDirect(out, in, nullptr)))
		return -1;

	double start = now();
	if (FAILED(control->Run()))
		return -1;
	bool done;
	{
		std::unique_lock<std::mutex> lock(mutex);
		done =
		    cv.wait_for(lock, std::chrono::seconds(120), [&] { return frames >= kFrames; });
	}
	double seconds = now() - start;
	control->Stop();
	graph->RemoveFilter(device);
	graph->RemoveFilter(sink);
	return done && checksum ? seconds : -1;
}

/* Seconds for ffmpeg to read the same kFrames frames. */
double run_ffmpeg(const std::string &clip)
{
	double start = now();
	peer::Result r =
	    peer::run({"ffmpeg", "-v", "error", "-nostdin", "-stream_loop",
		       std::to_string(kFrames / kClipFrames - 1), "-f", "rawvideo", "-pix_fmt",
		       "yuyv422", "-s", "1920x1080", "-i", clip, "-f", "null", "-"},
		      300000);
	double seconds = now() - start;
	return r.ok() ? seconds : -1;
}

} // namespace

int main()
{
	const std::string clip = "/tmp/bench-dshow-delivery-" + std::to_string(getpid()) + ".yuv";
	if (!peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
			"testsrc2=size=1920x1080:rate=30", "-frames:v", std::to_string(kClipFrames),
			"-pix_fmt", "yuyv422", "-f", "rawvideo", clip},
		       300000)
		 .ok()) {
		fprintf(stderr, "could not make the clip with ffmpeg\n");
		return 1;
	}

	double ours = 1e9, theirs = 1e9;
	for (int i = 0; i < 3; i++) {
		double a = run_graph(clip), b = run_ffmpeg(clip);
		if (a < 0 || b < 0) {
			fprintf(stderr, "a run failed (ours %.3f s, ffmpeg %.3f s)\n", a, b);
			unlink(clip.c_str());
			return 1;
		}
		ours = std::min(ours, a);
		theirs = std::min(theirs, b);
	}
	unlink(clip.c_str());

	double oursFps = kFrames / ours, theirsFps = kFrames / theirs;
	printf("%d frames of 1920x1080 YUY2 (a %d-frame file looped), best of 3\n", kFrames,
	       kClipFrames);
	printf("tavicast capture graph into CaptureFilter: %.1f frames/s (%.3f s)\n", oursFps,
	       ours);
	printf("ffmpeg rawvideo -> null: %.1f frames/s (%.3f s)\n", theirsFps, theirs);
	printf("ratio (tavicast / ffmpeg frames per second): %.2f\n", oursFps / theirsFps);
	return 0;
}
