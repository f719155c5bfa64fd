/* HDevice, the graph context behind a Device: the filter graph with its builder and media
 * control, the device and sink filters of the video and audio sides, the negotiated media
 * types, the library's copies of the two configs, and the delivery of samples from the
 * streaming threads to the configs' callbacks.
 *
 * Threads: every operation but Receive and Send is called from the owner's one thread.
 * Receive and Send run on the streaming thread of each sink (video and audio may run at
 * once); each touches only its own side, and reactivatePending is atomic.  The destructor
 * stops the graph first, so no callback runs once it has returned. */
#pragma once

#include "capture-filter.hpp"
#include "dshowcapture.hpp"
#include "encoded-device.hpp"

#include <atomic>
#include <vector>

namespace DShow
{

/* The pieces of one encoded frame, collected between two timestamped samples. */
struct EncodedData {
	long long lastStartTime = 0;
	long long lastStopTime = 0;
	std::vector<unsigned char> bytes;
	bool overflow = false; /* the frame outgrew the limit: dropped up to the next time */
};

/* Samples and frames larger than this come from no real device: they are dropped. */
constexpr size_t maxSampleBytes = 64u << 20;

struct HDevice {
	ComPtr<IFilterGraph> graph;
	ComPtr<ICaptureGraphBuilder2> builder;
	ComPtr<IMediaControl> control;

	ComPtr<IBaseFilter> videoFilter;
	ComPtr<IBaseFilter> audioFilter;
	ComPtr<CaptureFilter> videoCapture;
	ComPtr<CaptureFilter> audioCapture;
	ComPtr<IBaseFilter> audioOutput;
	ComPtr<IBaseFilter> deviceEncoder;

	MediaType videoMediaType;
	MediaType audioMediaType;
	VideoConfig videoConfig;
	AudioConfig audioConfig;

	bool encodedDevice = false;
	bool streamCamRotation = false;
	bool hdrState = false;
	std::atomic<bool> reactivatePending{false};
	bool initialized = false;
	bool active = false;

	EncodedData encodedVideo;
	EncodedData encodedAudio;
	std::atomic<bool> sizeWarned{false}; /* the one oversize warning of this device */

	HDevice() = default;
	~HDevice();
	HDevice(const HDevice &) = delete;
	HDevice &operator=(const HDevice &) = delete;

	/* The graph objects; false with an error line when one cannot be made. */
	bool CreateGraph();

	/* The operations of Device (dshowcapture.hpp), in the order the owner calls them. */
	bool SetVideoConfig(VideoConfig *config);
	bool SetAudioConfig(AudioConfig *config);
	bool ConnectFilters();
	Result Start();
	void OpenDialog(HWND hwnd, DialogType type) const;

	/* Video capture of filter into config: the vendor cases, the capture pin's format and
	 * the sink. */
	bool SetupVideoCapture(IBaseFilter *filter, VideoConfig &config);
	/* A transport-stream device (crossbar, optional encoder, demultiplexer, sink). */
	bool SetupEncodedVideoCapture(IBaseFilter *filter, VideoConfig &config,
				      const EncodedDevice &info);
	/* Audio capture of filter's audio pin into config. */
	bool SetupExceptionAudioCapture(IBaseFilter *filter, AudioConfig &config);
	/* The configs' size, interval and format from the negotiated media types. */
	void VideoMediaTypeChanged();
	void AudioMediaTypeChanged();

	/* filter's pin of majorType and category to the capture filter's input (video: the
	 * crossbar in front first); RenderFilters through the builder instead. */
	bool ConnectPins(const GUID &category, const GUID &majorType, IBaseFilter *filter,
			 IBaseFilter *capture);
	bool RenderFilters(const GUID &category, const GUID &majorType, IBaseFilter *filter,
			   IBaseFilter *capture);
	/* Suggests audio capture buffers of that many milliseconds. */
	void SetAudioBuffering(int milliseconds);

	/* One sample of the video or audio sink (streaming thread). */
	void Receive(bool video, IMediaSample *sample);
	/* Hands data to the video or audio callback. */
	void Send(bool video, unsigned char *data, size_t size, long long startTime,
		  long long stopTime, long rotation);

      private:
	/* The checks every configuring operation starts with; name is the operation's. */
	bool Usable(const wchar_t *name) const;
	/* Whether size bytes may still be taken; warns once per device when not. */
	bool SizeAllowed(size_t size);
};

} // namespace DShow
