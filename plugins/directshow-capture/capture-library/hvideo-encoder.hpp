/* HVideoEncoder, the graph context behind a VideoEncoder: the card's graph (source filter
 * → card front end → card encoder → capture sink, and on the C985 a crossbar in front of
 * the front end's analog input), the card settings written through its property set, the
 * packet queue filled by the sink and the timestamps of the frames sent, which pair with
 * the packets first in, first out.
 *
 * Threads: SetConfig, Encode and destruction run on the owner's one thread, as do the
 * timestamp queue and the current packet; ReceivePacket runs on the sink's streaming
 * thread, and the packet queue is shared under the mutex. */
#pragma once

#include "capture-filter.hpp"
#include "dshowcapture.hpp"
#include "output-filter.hpp"

#include <deque>
#include <mutex>
#include <vector>

namespace DShow
{

struct HVideoEncoder {
	ComPtr<IFilterGraph> graph;
	ComPtr<ICaptureGraphBuilder2> builder;
	ComPtr<IMediaControl> control;

	ComPtr<IBaseFilter> encoder;
	ComPtr<IBaseFilter> device;
	ComPtr<OutputFilter> output;
	ComPtr<CaptureFilter> capture;

	std::wstring encoderName;
	std::wstring encoderPath;
	int fpsNumerator = 0;
	int fpsDenominator = 0;
	int bitrate = 0;
	int keyframeInterval = 0;
	int width = 0;
	int height = 0;

	std::mutex packetMutex;
	std::deque<std::vector<unsigned char>> packets;
	std::vector<unsigned char> curPacket;
	std::deque<long long> timestamps;

	bool initialized = false;
	bool active = false;

	HVideoEncoder();
	~HVideoEncoder();
	HVideoEncoder(const HVideoEncoder &) = delete;
	HVideoEncoder &operator=(const HVideoEncoder &) = delete;

	bool SetConfig(VideoEncoderConfig &config);
	bool Encode(unsigned char *data[], size_t size[], long long startTime, long long stopTime,
		    EncoderPacket &packet, bool &newPacket);

	/* The steps of SetConfig, each false with its warning. */
	bool SetupEncoder(IBaseFilter *filter);
	bool SetupCrossbar();
	bool ConnectEncoderFilters();

	/* One packet of the card (sink's streaming thread). */
	void ReceivePacket(IMediaSample *sample);
};

/* The card's five settings blocks (frame rate, bit rate, current size, size, picture
 * group) through the front end's property set; false with the failing block's warning. */
bool SetAvermediaEncoderConfig(IBaseFilter *filter, VideoEncoderConfig &config);

} // namespace DShow
