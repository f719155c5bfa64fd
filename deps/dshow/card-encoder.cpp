/* The scripted card's H.264 encoder: x264 with one packet per frame, held for the card's
 * delay and delivered from the card's own thread. */
#include "card-encoder.h"

#include <cstring>

extern "C" {
#include <x264.h>
}

namespace dshow
{

// Encodes pictures on the caller's thread and delivers the packets to an input pin from a thread
// of its own. start ends any earlier run, opens the encoder and takes references on pin and
// allocator; encode passes packets through held_ for the delay and then to ready_, from which run
// copies them into samples. Only ready_ and stopping_ are shared under the mutex, so start, stop
// and encode must not overlap.
HRESULT CardEncoder::start(const CardSettings &settings, IMemInputPin *input,
			   IMemAllocator *allocator)
{
	stop();
	if (settings.width <= 0 || settings.height <= 0 || settings.fps <= 0 ||
	    settings.bitrate <= 0 || !input || !allocator)
		return E_INVALIDARG;

	/* A hardware encoder answers every frame at once: no lookahead, no B-frames, one
	 * fixed picture group, the headers in front of every keyframe. */
	x264_param_t param;
	x264_param_default_preset(&param, "veryfast", "zerolatency");
	param.i_log_level = X264_LOG_NONE;
	param.i_width = settings.width;
	param.i_height = settings.height;
	param.i_csp = X264_CSP_YV12;
	param.i_fps_num = (uint32_t)settings.fps;
	param.i_fps_den = 1;
	// A missing or negative interval falls back to 250 frames.
	param.i_keyint_max = settings.keyframe_interval > 0 ? settings.keyframe_interval : 250;
	param.i_scenecut_threshold = 0;
	param.rc.i_rc_method = X264_RC_ABR;
	param.rc.i_bitrate = settings.bitrate;
	param.rc.i_vbv_max_bitrate = settings.bitrate;
	// Buffer size is in kilobits and the rate in kilobits per second, so equal values allow one
	// second of data.
	param.rc.i_vbv_buffer_size = settings.bitrate;
	param.b_repeat_headers = 1;
	param.b_annexb = 1;
	x264_param_apply_profile(&param, "high");
	x264_ = x264_encoder_open(&param);
	// Nothing else has been taken yet, so failing here leaves the encoder stopped with no
	// references held.
	if (!x264_)
		return E_INVALIDARG;

	settings_ = settings;
	frames_ = 0;
	// Four buffers; at 1280x720 each has 1843200 + 65536 = 1908736 bytes, more than the 1382400 of
	// the raw picture.
	ALLOCATOR_PROPERTIES want = {4, settings.width * settings.height * 2 + 65536, 1, 0}, got;
	allocator->SetProperties(&want, &got);
	allocator->Commit();
	input_ = input;
	input_->AddRef();
	allocator_ = allocator;
	allocator_->AddRef();
	// Must be reset before the thread starts, or run would return at once.
	stopping_ = false;
	thread_ = std::thread(&CardEncoder::run, this);
	return S_OK;
}

void CardEncoder::stop()
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// Set under the mutex so that run cannot miss it between testing its condition and going
		// to sleep.
		stopping_ = true;
	}
	cv_.notify_all();
	if (thread_.joinable())
		thread_.join();
	// The thread is gone, so no lock is needed; packets still waiting are dropped.
	ready_.clear();
	held_.clear();
	if (x264_) {
		x264_encoder_close(x264_);
		x264_ = nullptr;
	}
	if (input_)
		input_->Release();
	if (allocator_)
		allocator_->Release();
	input_ = nullptr;
	allocator_ = nullptr;
}

HRESULT CardEncoder::encode(IMediaSample *sample)
{
	if (!x264_)
		return VFW_E_NOT_COMMITTED;
	BYTE *data = nullptr;
	const size_t luma = (size_t)settings_.width * (size_t)settings_.height;
	if (FAILED(sample->GetPointer(&data)) || !data ||
	    (size_t)sample->GetActualDataLength() < luma * 3 / 2)
		return E_INVALIDARG;

	x264_picture_t in, out;
	x264_picture_init(&in);
	in.img.i_csp = X264_CSP_YV12;
	in.img.i_plane = 3;
	in.img.plane[0] = data;
	// The chroma planes follow the luma without gaps: at 1280x720 they start at bytes 921600 and
	// 1152000.
	in.img.plane[1] = data + luma;
	in.img.plane[2] = data + luma + luma / 4;
	in.img.i_stride[0] = settings_.width;
	in.img.i_stride[1] = in.img.i_stride[2] = settings_.width / 2;
	in.i_pts = frames_++;

	x264_nal_t *nals = nullptr;
	int count = 0;
	int bytes = x264_encoder_encode(x264_, &nals, &count, &in, &out);
	if (bytes < 0)
		return E_FAIL;
	Packet packet;
	// With no lookahead or B-frames the output belongs to this very picture, so its times can be
	// attached directly.
	sample->GetTime(&packet.start, &packet.stop);
	/* The payloads of one picture's units follow each other in x264's buffer. */
	if (bytes > 0)
		packet.bytes.assign(nals[0].p_payload, nals[0].p_payload + bytes);
	held_.push_back(std::move(packet));

	// With a delay of 2 the third call releases the first packet. Empty packets are held too, so
	// the delay counts frames.
	if (held_.size() > (size_t)delay_) {
		{
			std::lock_guard<std::mutex> lock(mutex_);
			ready_.push_back(std::move(held_.front()));
		}
		held_.pop_front();
		cv_.notify_all();
	}
	return S_OK;
}

void CardEncoder::run()
{
	for (;;) {
		Packet packet;
		{
			std::unique_lock<std::mutex> lock(mutex_);
			cv_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
			if (stopping_)
				return;
			packet = std::move(ready_.front());
			ready_.pop_front();
		}
		if (packet.bytes.empty())
			continue;
		IMediaSample *sample = nullptr;
		if (FAILED(allocator_->GetBuffer(&sample, nullptr, nullptr, 0)))
			continue;
		BYTE *dst = nullptr;
		sample->GetPointer(&dst);
		size_t n = std::min(packet.bytes.size(), (size_t)sample->GetSize());
		memcpy(dst, packet.bytes.data(), n);
		sample->SetActualDataLength((LONG)n);
		sample->SetTime(&packet.start, &packet.stop);
		sample->SetSyncPoint(TRUE);
		// Called without the mutex, so a slow receiver does not block encode.
		input_->Receive(sample);
		sample->Release();
	}
}

} // namespace dshow
