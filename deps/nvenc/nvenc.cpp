/* The NVENC stand-in: sessions on Direct3D 11 stand-in devices whose pictures x264
 * encodes on a thread of each session.  Bitstream buffers take the encoder's output in
 * the order they were submitted, as NVENC's asynchronous mode hands them back, and each
 * buffer's completion event is signalled when its packet (or the end of the stream) is
 * there. */
#include "nvenc-standin.h"

#include "d3d11-standin.h"
#include "util/base.h"
#include "util/threading.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <x264.h>
}

namespace
{

// The answer scripted for one call name. With nth at 0 the status is returned on each call while
// the rule stands; a positive nth counts down and the rule fires once, on the call that brings it
// to 0.
struct FailRule {
	int status = 0;
	int nth = 0;
};

// State shared by all sessions and the free functions. The lock guards every other field, and it
// is separate from each session's own lock.
struct Global {
	std::mutex lock;
	uint32_t max_version = NVENCAPI_VERSION_11_1;
	nvenc_standin_caps caps = {true, true, true, true};
	std::map<std::string, FailRule> rules;
	nvenc_standin_record record = {};
	// Keeps the log line to one per process; nvenc_standin_reset leaves it set.
	bool logged = false;
};

// A function-local static is built on first use and its initialisation is thread-safe, so no
// caller depends on the order of static initialisers.
Global &global()
{
	static Global g;
	return g;
}

/* The scripted answer of a call: 0 to go on. */
NVENCSTATUS injected(const char *call)
{
	Global &g = global();
	std::lock_guard<std::mutex> hold(g.lock);
	auto it = g.rules.find(call);
	if (it == g.rules.end())
		return NV_ENC_SUCCESS;
	if (it->second.nth == 0)
		return (NVENCSTATUS)it->second.status;
	// With nth 3 the first two calls bring it to 2 and 1 and go on; the third brings it to 0,
	// returns the status and removes the rule, so the fourth call goes on again.
	if (--it->second.nth == 0) {
		// Copied out first because erasing the rule invalidates the iterator.
		const int status = it->second.status;
		g.rules.erase(it);
		return (NVENCSTATUS)status;
	}
	return NV_ENC_SUCCESS;
}

// Runs the change on the record under the global lock. That mutex is not recursive, so the change
// must not call global-locking helpers such as injected or note itself.
template <typename F> void note(F change)
{
	Global &g = global();
	std::lock_guard<std::mutex> hold(g.lock);
	change(g.record);
}

// One output buffer, owned by the session and handed to the caller as an opaque pointer. The
// worker thread fills the data, timestamp and type before it signals the event, so a caller reads
// them after waiting.
struct Bitstream {
	// Borrowed from the caller: set anew by each submitted picture, and null until the first one
	// or once the event has been forgotten while the buffer was pending.
	os_event_t *event = nullptr;
	std::vector<uint8_t> data;
	uint64_t timestamp = 0;
	NV_ENC_PIC_TYPE type = NV_ENC_PIC_TYPE_P;
};

// A texture registered as input. The entry holds one COM reference, taken in register_resource and
// given back in unregister_resource.
struct Registered {
	ID3D11Texture2D *texture = nullptr;
	uint32_t width = 0, height = 0;
};

// One piece of work for the session thread. Pictures, reconfigurations and the end of stream share
// a single queue, so a bitrate change takes effect between the pictures it was called between.
struct Job {
	enum Kind { Picture, EndOfStream, Reconfigure } kind = Picture;
	// A tightly packed copy of the picture, so the texture can be reused or unregistered once
	// submit returns.
	std::vector<uint8_t> nv12;
	uint64_t pts = 0;
	bool force_idr = false;
	uint32_t bitrate = 0, max_bitrate = 0;
	// Used by end-of-stream jobs; a picture's event is kept in its Bitstream instead.
	os_event_t *event = nullptr;
};

// One encoder session. The caller's thread copies pictures and queues jobs, and the session thread
// feeds them to x264 and fills the pending buffers. lock_ guards the queue, the pending buffers,
// eos_event_ and quit_; the three public lists are used from the API calls and are not covered by
// it.
class Session
{
      public:
	// Takes its own reference on the device, and GetImmediateContext adds one on the context; the
	// destructor gives both back.
	explicit Session(ID3D11Device *device) : device_(device)
	{
		device_->AddRef();
		device_->GetImmediateContext(&context_);
	}

	~Session()
	{
		// The thread must be joined before the encoder is closed, since it may still be inside an
		// x264 call.
		stop();
		if (x264_)
			x264_encoder_close(x264_);
		if (staging_)
			staging_->Release();
		context_->Release();
		device_->Release();
	}

	NVENCSTATUS initialize(const NV_ENC_INITIALIZE_PARAMS &params);
	NVENCSTATUS submit(const NV_ENC_PIC_PARAMS &params);
	NVENCSTATUS reconfigure(const NV_ENC_RECONFIGURE_PARAMS &params);

	/* Waits for the buffer's completion event. */
	static void wait(Bitstream *bs) { os_event_wait(bs->event); }

	/* A buffer destroyed or an event unregistered is let go of, as the driver does: no
	 * picture still in the encoder writes to it or signals it afterwards. */
	void forget_buffer(const Bitstream *bs);
	void forget_event(const void *event);

	// The raw addresses of these owned objects are the handles the caller holds, which is why the
	// elements are unique_ptrs: growing the vector does not move the objects.
	std::vector<std::unique_ptr<Bitstream>> buffers;
	std::vector<std::unique_ptr<Registered>> registered;
	std::vector<void *> events;

      private:
	bool read_texture(Registered *res, std::vector<uint8_t> &out);
	void run();
	void stop();
	void deliver(const x264_nal_t *nals, int count, const x264_picture_t &out);
	void finish();

	ID3D11Device *device_;
	ID3D11DeviceContext *context_ = nullptr;
	ID3D11Texture2D *staging_ = nullptr;
	x264_t *x264_ = nullptr;
	x264_param_t param_ = {};
	// The parameter sets, copied at initialisation and put in front of the first packet when x264
	// does not repeat them itself.
	std::vector<uint8_t> headers_;
	bool headers_sent_ = false;

	std::mutex lock_;
	std::condition_variable wake_;
	std::deque<Job> jobs_;
	// Buffers awaiting a packet, in submission order and not owned here. It can be longer than
	// jobs_, because x264 holds pictures back for lookahead and B-frames.
	std::deque<Bitstream *> pending_;
	/* The end of stream being drained and the event it signals at its end. */
	os_event_t *eos_event_ = nullptr;
	bool quit_ = false;
	std::thread thread_;
};

// Each group of fields is copied when its present flag is set; otherwise x264's defaults stay.
void apply_vui(x264_param_t &p, const NV_ENC_CONFIG_H264_VUI_PARAMETERS &vui)
{
	if (vui.videoSignalTypePresentFlag)
		p.vui.b_fullrange = vui.videoFullRangeFlag ? 1 : 0;
	if (vui.colourDescriptionPresentFlag) {
		p.vui.i_colorprim = (int)vui.colourPrimaries;
		p.vui.i_transfer = (int)vui.transferCharacteristics;
		p.vui.i_colmatrix = (int)vui.colourMatrix;
	}
}

// NVENC gives rates in bits per second and x264 takes kilobits, so 2500000 becomes 2500 and any
// remainder below 1000 is dropped.
void apply_rate(x264_param_t &p, const NV_ENC_RC_PARAMS &rc)
{
	switch (rc.rateControlMode) {
	case NV_ENC_PARAMS_RC_CONSTQP:
		p.rc.i_rc_method = X264_RC_CQP;
		p.rc.i_qp_constant = (int)rc.constQP.qpInterP;
		break;
	// Constant and variable bitrate modes alike end up as average bitrate; the maximum rate and
	// buffer size are what hold the peaks down.
	default:
		p.rc.i_rc_method = X264_RC_ABR;
		p.rc.i_bitrate = (int)(rc.averageBitRate / 1000);
		p.rc.i_vbv_max_bitrate = (int)(rc.maxBitRate / 1000);
		p.rc.i_vbv_buffer_size = (int)(rc.vbvBufferSize / 1000);
		break;
	}
}

// Maps the profile GUID to the name x264 expects. A GUID that matches none of the three, such as
// an unset one, gives the high profile.
const char *profile_name(const NV_ENC_CONFIG &config)
{
	if (nvenc_guid_equal(config.profileGUID, NV_ENC_H264_PROFILE_BASELINE_GUID))
		return "baseline";
	if (nvenc_guid_equal(config.profileGUID, NV_ENC_H264_PROFILE_MAIN_GUID))
		return "main";
	if (nvenc_guid_equal(config.profileGUID, NV_ENC_H264_PROFILE_HIGH_444_GUID))
		return "high444";
	return "high";
}

// Translates the NVENC parameters to x264's, opens the encoder, keeps its headers and starts the
// thread. A second call on an initialised session is refused, while a call that failed to open the
// encoder can be repeated, as param_ is filled afresh each time.
NVENCSTATUS Session::initialize(const NV_ENC_INITIALIZE_PARAMS &params)
{
	if (x264_ || !params.encodeConfig || params.encodeWidth == 0 ||
	    params.encodeHeight == 0 || params.frameRateNum == 0 || params.frameRateDen == 0)
		return NV_ENC_ERR_INVALID_PARAM;
	const NV_ENC_CONFIG &c = *params.encodeConfig;
	const NV_ENC_CONFIG_H264 &h = c.encodeCodecConfig.h264Config;
	// The preset overwrites the whole structure, so it has to come before the individual settings
	// below.
	x264_param_default_preset(&param_, "veryfast", nullptr);
	param_.i_threads = 2;
	// Threads share the slices of one picture. Frame threads would add pictures of delay to the
	// output instead.
	param_.b_sliced_threads = 1;
	param_.i_sync_lookahead = 0;
	param_.i_log_level = X264_LOG_NONE;
	param_.i_csp = X264_CSP_NV12;
	param_.i_width = (int)params.encodeWidth;
	param_.i_height = (int)params.encodeHeight;
	// NVENC states the display aspect and x264 wants the shape of a sample, so the picture size is
	// divided out. For 16:9 at 1920x1080 both products are 17280, which means square samples.
	param_.vui.i_sar_width = (int)(params.darWidth * params.encodeHeight);
	param_.vui.i_sar_height = (int)(params.darHeight * params.encodeWidth);
	param_.i_fps_num = params.frameRateNum;
	param_.i_fps_den = params.frameRateDen;
	// The time base is the inverse of the frame rate, so one tick is one frame: at 30000/1001 a
	// tick lasts 1001/30000 of a second, and timestamps are expected to count frames.
	param_.i_timebase_num = params.frameRateDen;
	param_.i_timebase_den = params.frameRateNum;
	param_.b_vfr_input = 0;
	param_.i_keyint_max = c.gopLength == NVENC_INFINITE_GOPLENGTH ? X264_KEYINT_MAX_INFINITE
								      : (int)c.gopLength;
	// frameIntervalP is the distance between P-frames, so 3 means two B-frames between them; 1
	// means none, and 0 is treated the same.
	param_.i_bframe = c.frameIntervalP > 1 ? c.frameIntervalP - 1 : 0;
	param_.i_bframe_pyramid = h.useBFramesAsRef ? X264_B_PYRAMID_NORMAL : X264_B_PYRAMID_NONE;
	param_.rc.i_lookahead = c.rcParams.enableLookahead ? (int)c.rcParams.lookaheadDepth : 0;
	param_.rc.b_mb_tree = c.rcParams.enableLookahead ? 1 : 0;
	param_.rc.i_aq_mode = c.rcParams.enableAQ ? X264_AQ_VARIANCE : X264_AQ_NONE;
	param_.b_repeat_headers = h.repeatSPSPPS ? 1 : 0;
	param_.b_aud = h.outputAUD ? 1 : 0;
	param_.b_annexb = 1;
	apply_vui(param_, h.h264VUIParameters);
	apply_rate(param_, c.rcParams);
	/* Lossless coding runs in the 4:4:4 profile whatever profile was asked for. */
	const bool lossless = h.qpPrimeYZeroTransformBypassFlag &&
			      c.rcParams.rateControlMode == NV_ENC_PARAMS_RC_CONSTQP &&
			      c.rcParams.constQP.qpInterP == 0;
	// Applied last, since it checks and restricts the settings made above to what the profile
	// allows.
	if (x264_param_apply_profile(&param_, lossless ? "high444" : profile_name(c)) != 0)
		return NV_ENC_ERR_INVALID_PARAM;
	x264_ = x264_encoder_open(&param_);
	if (!x264_)
		return NV_ENC_ERR_INVALID_PARAM;

	x264_nal_t *nals;
	int count;
	x264_encoder_headers(x264_, &nals, &count);
	// The NAL memory belongs to x264 and is valid until the next encoder call, so the bytes are
	// copied.
	for (int i = 0; i < count; i++)
		headers_.insert(headers_.end(), nals[i].p_payload,
				nals[i].p_payload + nals[i].i_payload);
	// Started last, when the encoder, param_ and headers_ are complete. From here on the thread
	// makes the x264 calls, until the destructor has joined it.
	thread_ = std::thread([this] { run(); });
	return NV_ENC_SUCCESS;
}

// Copies a texture into system memory through a staging texture, which is created on the first
// call and kept. Runs on the submitting thread, so the device context is not touched by the
// session thread.
bool Session::read_texture(Registered *res, std::vector<uint8_t> &out)
{
	if (!staging_) {
		D3D11_TEXTURE2D_DESC desc = {};
		desc.Width = res->width;
		desc.Height = res->height;
		desc.MipLevels = 1;
		desc.ArraySize = 1;
		desc.Format = DXGI_FORMAT_NV12;
		desc.SampleDesc.Count = 1;
		desc.Usage = D3D11_USAGE_STAGING;
		desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
		// On failure staging_ stays null and the next picture tries again.
		if (FAILED(device_->CreateTexture2D(&desc, nullptr, &staging_)))
			return false;
	}
	context_->CopyResource(staging_, res->texture);
	D3D11_MAPPED_SUBRESOURCE map;
	if (FAILED(context_->Map(staging_, 0, D3D11_MAP_READ, 0, &map)))
		return false;
	const size_t w = res->width, h = res->height;
	// NV12 has a full-size luma plane and a half-height plane of interleaved chroma: 1920x1080
	// takes 1920 * 1080 * 3 / 2 = 3110400 bytes, copied as 1620 rows. The row pitch may be wider
	// than the picture, hence the copy row by row.
	out.resize(w * h * 3 / 2);
	const uint8_t *src = (const uint8_t *)map.pData;
	/* Both planes at one row pitch; the chroma plane follows the luma rows. */
	for (size_t y = 0; y < h + h / 2; y++)
		memcpy(&out[y * w], src + y * map.RowPitch, w);
	context_->Unmap(staging_, 0);
	return true;
}

// Queues a picture or the end of the stream and returns without waiting for the encoder. Output is
// announced through the completion event, so success here means accepted, not encoded.
NVENCSTATUS Session::submit(const NV_ENC_PIC_PARAMS &params)
{
	Job job;
	if (params.encodePicFlags & NV_ENC_PIC_FLAG_EOS) {
		job.kind = Job::EndOfStream;
		// The event is optional at the end of the stream and is not looked up among the registered
		// ones.
		job.event = (os_event_t *)params.completionEvent;
		if (job.event)
			os_event_reset(job.event);
		note([](nvenc_standin_record &r) { r.end_of_stream++; });
	} else {
		Registered *res = (Registered *)params.inputBuffer;
		Bitstream *bs = (Bitstream *)params.outputBitstream;
		if (!x264_ || !res || !bs || params.bufferFmt != NV_ENC_BUFFER_FORMAT_NV12 ||
		    params.inputWidth != res->width || params.inputHeight != res->height ||
		    (uint32_t)param_.i_width != res->width)
			return NV_ENC_ERR_INVALID_PARAM;
		if (std::find(events.begin(), events.end(), params.completionEvent) ==
		    events.end())
			return NV_ENC_ERR_EVENT_NOT_REGISTERD;
		bs->event = (os_event_t *)params.completionEvent;
		if (!read_texture(res, job.nv12))
			return NV_ENC_ERR_GENERIC;
		job.pts = params.inputTimeStamp;
		// Cleared before the job is queued, so that a signal left from the buffer's previous use
		// is not taken for this picture, and the new signal cannot be wiped out.
		os_event_reset(bs->event);
		note([](nvenc_standin_record &r) { r.pictures++; });
		std::lock_guard<std::mutex> hold(lock_);
		pending_.push_back(bs);
	}
	std::lock_guard<std::mutex> hold(lock_);
	jobs_.push_back(std::move(job));
	wake_.notify_one();
	return NV_ENC_SUCCESS;
}

// Queues the new rates instead of applying them here, because x264 is driven from the session
// thread. Success means the request was queued.
NVENCSTATUS Session::reconfigure(const NV_ENC_RECONFIGURE_PARAMS &params)
{
	const NV_ENC_CONFIG *c = params.reInitEncodeParams.encodeConfig;
	if (!x264_ || !c)
		return NV_ENC_ERR_INVALID_PARAM;
	Job job;
	job.kind = Job::Reconfigure;
	job.force_idr = params.forceIDR != 0;
	job.bitrate = c->rcParams.averageBitRate;
	job.max_bitrate = c->rcParams.maxBitRate;
	std::lock_guard<std::mutex> hold(lock_);
	jobs_.push_back(std::move(job));
	wake_.notify_one();
	return NV_ENC_SUCCESS;
}

// Taking the lock also waits out a deliver that is filling this very buffer, so the caller may
// free it on return. The pointer is compared and not dereferenced.
void Session::forget_buffer(const Bitstream *bs)
{
	std::lock_guard<std::mutex> hold(lock_);
	pending_.erase(std::remove(pending_.begin(), pending_.end(), bs), pending_.end());
}

// An event can be referenced from three places: a pending buffer, a queued end of stream, or the
// end of stream being drained. Each is cleared under the lock, and the code that signals checks
// for null.
void Session::forget_event(const void *event)
{
	std::lock_guard<std::mutex> hold(lock_);
	for (Bitstream *bs : pending_)
		if (bs->event == event)
			bs->event = nullptr;
	for (Job &job : jobs_)
		if (job.event == event)
			job.event = nullptr;
	if (eos_event_ == event)
		eos_event_ = nullptr;
}

// Gives one encoded packet to the oldest pending buffer. Packets come out in decoding order and
// buffers in submission order: for pictures 0, 1, 2 coded as I, B, P the second buffer receives
// picture 2, so its timestamp and type are taken from x264's output picture.
void Session::deliver(const x264_nal_t *nals, int count, const x264_picture_t &out)
{
	/* Held while the buffer is filled and signalled, so it cannot go meanwhile. */
	std::lock_guard<std::mutex> hold(lock_);
	// The buffer may have been forgotten while its picture was in the encoder; the packet is then
	// dropped.
	if (pending_.empty())
		return;
	Bitstream *bs = pending_.front();
	pending_.pop_front();
	bs->data.clear();
	/* NVENC opens its stream with the parameter sets; x264 hands them out apart. */
	if (!headers_sent_ && !param_.b_repeat_headers)
		bs->data = headers_;
	headers_sent_ = true;
	for (int i = 0; i < count; i++)
		bs->data.insert(bs->data.end(), nals[i].p_payload,
				nals[i].p_payload + nals[i].i_payload);
	bs->timestamp = (uint64_t)out.i_pts;
	bs->type = out.i_type == X264_TYPE_IDR ? NV_ENC_PIC_TYPE_IDR
		   : out.i_type == X264_TYPE_I ? NV_ENC_PIC_TYPE_I
		   : IS_X264_TYPE_B(out.i_type) ? NV_ENC_PIC_TYPE_B
						: NV_ENC_PIC_TYPE_P;
	// Signalled after all the fields are written, as the waiting caller reads them without taking
	// lock_.
	if (bs->event)
		os_event_signal(bs->event);
}

// Drains the pictures x264 still holds, then releases whoever is still waiting. The end-of-stream
// event comes last, so by the time it is seen the pending buffers have been settled.
void Session::finish()
{
	x264_nal_t *nals;
	int count;
	x264_picture_t out;
	while (x264_encoder_delayed_frames(x264_) > 0) {
		if (x264_encoder_encode(x264_, &nals, &count, nullptr, &out) <= 0)
			break;
		deliver(nals, count, out);
	}
	/* Buffers no picture came out for end empty. */
	std::lock_guard<std::mutex> hold(lock_);
	for (Bitstream *bs : pending_) {
		bs->data.clear();
		if (bs->event)
			os_event_signal(bs->event);
	}
	pending_.clear();
	if (eos_event_)
		os_event_signal(eos_event_);
	eos_event_ = nullptr;
}

// The session thread's loop: takes one job at a time and works on it without the lock, so submit
// is not held up while x264 encodes.
void Session::run()
{
	// Remembers an IDR request until the next picture arrives; several requests before that
	// picture make one IDR.
	bool force_idr = false;
	for (;;) {
		Job job;
		{
			std::unique_lock<std::mutex> hold(lock_);
			wake_.wait(hold, [this] { return quit_ || !jobs_.empty(); });
			// Tested in place of quit_, so jobs queued before stop are still worked off before the
			// thread ends.
			if (jobs_.empty())
				return;
			job = std::move(jobs_.front());
			jobs_.pop_front();
			// Moved over in the same locked section that removes the job, so forget_event finds
			// the event either in the queue or in eos_event_, with no gap between.
			if (job.kind == Job::EndOfStream)
				eos_event_ = job.event;
		}
		if (job.kind == Job::EndOfStream) {
			finish();
			continue;
		}
		if (job.kind == Job::Reconfigure) {
			param_.rc.i_bitrate = (int)(job.bitrate / 1000);
			param_.rc.i_vbv_max_bitrate = (int)(job.max_bitrate / 1000);
			// Works from the full param_, so the settings not changed here keep their values.
			x264_encoder_reconfig(x264_, &param_);
			force_idr = force_idr || job.force_idr;
			continue;
		}
		x264_picture_t in, out;
		x264_picture_init(&in);
		in.img.i_csp = X264_CSP_NV12;
		in.img.i_plane = 2;
		in.img.plane[0] = job.nv12.data();
		in.img.i_stride[0] = param_.i_width;
		// The chroma plane starts right after the luma rows, matching the packing of read_texture;
		// its interleaved rows are as many bytes wide as the luma rows.
		in.img.plane[1] = job.nv12.data() + (size_t)param_.i_width * param_.i_height;
		in.img.i_stride[1] = param_.i_width;
		in.i_pts = (int64_t)job.pts;
		in.i_type = force_idr ? X264_TYPE_IDR : X264_TYPE_AUTO;
		force_idr = false;
		x264_nal_t *nals;
		int count;
		// A result of 0 means x264 kept the picture back. Its buffer then stays pending until a
		// later picture or the drain brings out a packet.
		if (x264_encoder_encode(x264_, &nals, &count, &in, &out) > 0)
			deliver(nals, count, out);
	}
}

// Does nothing when initialize never started the thread. The lock is let go before the join, as
// the thread needs it to see quit_ and to finish its jobs.
void Session::stop()
{
	if (!thread_.joinable())
		return;
	{
		std::lock_guard<std::mutex> hold(lock_);
		quit_ = true;
		wake_.notify_one();
	}
	thread_.join();
}

Session *session_of(void *encoder)
{
	return (Session *)encoder;
}

// True for a non-null structure carrying exactly the expected version. Callers test it before
// reading other fields, so it doubles as their null check.
template <typename T> bool versioned(const T *p, uint32_t version)
{
	return p && p->version == version;
}

NVENCSTATUS open_session(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS *params, void **encoder)
{
	// Scripted failures come before any check or change of state, here and in the other API calls,
	// so an injected error leaves the session as it was.
	if (NVENCSTATUS st = injected("nvEncOpenEncodeSessionEx"))
		return st;
	if (!versioned(params, NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS_VER) ||
	    params->apiVersion != NVENCAPI_VERSION_11_1)
		return NV_ENC_ERR_INVALID_VERSION;
	if (params->deviceType != NV_ENC_DEVICE_TYPE_DIRECTX || !params->device || !encoder)
		return NV_ENC_ERR_UNSUPPORTED_DEVICE;
	{
		Global &g = global();
		std::lock_guard<std::mutex> hold(g.lock);
		if (!g.logged)
			blog(LOG_INFO, "nvenc stand-in: x264 behind the NVENC calls, no NVIDIA GPU");
		g.logged = true;
		g.record.sessions_opened++;
		g.record.session_api_version = params->apiVersion;
	}
	*encoder = new Session((ID3D11Device *)params->device);
	return NV_ENC_SUCCESS;
}

NVENCSTATUS get_caps(void *encoder, NV_ENC_GUID codec, NV_ENC_CAPS_PARAM *param, int *value)
{
	if (NVENCSTATUS st = injected("nvEncGetEncodeCaps"))
		return st;
	if (!encoder || !versioned(param, NV_ENC_CAPS_PARAM_VER) || !value ||
	    !nvenc_guid_equal(codec, NV_ENC_CODEC_H264_GUID))
		return NV_ENC_ERR_INVALID_PARAM;
	Global &g = global();
	std::lock_guard<std::mutex> hold(g.lock);
	switch (param->capsToQuery) {
	case NV_ENC_CAPS_SUPPORT_LOSSLESS_ENCODE:
		*value = g.caps.lossless;
		break;
	case NV_ENC_CAPS_SUPPORT_LOOKAHEAD:
		*value = g.caps.lookahead;
		break;
	case NV_ENC_CAPS_SUPPORT_TEMPORAL_AQ:
		*value = g.caps.temporal_aq;
		break;
	case NV_ENC_CAPS_SUPPORT_DYN_BITRATE_CHANGE:
		*value = g.caps.dyn_bitrate;
		break;
	default:
		*value = 0;
	}
	return NV_ENC_SUCCESS;
}

// Fills in a default configuration. Only the two lossless presets are told apart; any other GUID
// gets the variable bitrate defaults.
NVENCSTATUS get_preset(void *encoder, NV_ENC_GUID codec, NV_ENC_GUID preset,
		       NV_ENC_PRESET_CONFIG *config)
{
	if (NVENCSTATUS st = injected("nvEncGetEncodePresetConfig"))
		return st;
	if (!encoder || !versioned(config, NV_ENC_PRESET_CONFIG_VER) ||
	    !nvenc_guid_equal(codec, NV_ENC_CODEC_H264_GUID))
		return NV_ENC_ERR_INVALID_PARAM;
	const bool lossless = nvenc_guid_equal(preset, NV_ENC_PRESET_LOSSLESS_DEFAULT_GUID) ||
			      nvenc_guid_equal(preset, NV_ENC_PRESET_LOSSLESS_HP_GUID);
	NV_ENC_CONFIG &c = config->presetCfg;
	memset(&c, 0, sizeof(c));
	// Set after the memset, so that the structure can be passed on to initialize, which checks
	// this version.
	c.version = NV_ENC_CONFIG_VER;
	c.profileGUID = lossless ? NV_ENC_H264_PROFILE_HIGH_444_GUID : NV_ENC_H264_PROFILE_HIGH_GUID;
	c.gopLength = 250;
	c.frameIntervalP = 1;
	c.rcParams.rateControlMode = lossless ? NV_ENC_PARAMS_RC_CONSTQP : NV_ENC_PARAMS_RC_VBR;
	c.encodeCodecConfig.h264Config.idrPeriod = 250;
	/* Unspecified colour description (2) until the caller sets one. */
	NV_ENC_CONFIG_H264_VUI_PARAMETERS &vui = c.encodeCodecConfig.h264Config.h264VUIParameters;
	vui.colourPrimaries = vui.transferCharacteristics = vui.colourMatrix = 2;
	return NV_ENC_SUCCESS;
}

NVENCSTATUS initialize(void *encoder, NV_ENC_INITIALIZE_PARAMS *params)
{
	if (NVENCSTATUS st = injected("nvEncInitializeEncoder"))
		return st;
	if (!encoder || !versioned(params, NV_ENC_INITIALIZE_PARAMS_VER) ||
	    !versioned(params->encodeConfig, NV_ENC_CONFIG_VER))
		return NV_ENC_ERR_INVALID_VERSION;
	NVENCSTATUS st = session_of(encoder)->initialize(*params);
	if (st == NV_ENC_SUCCESS)
		note([params](nvenc_standin_record &r) {
			r.init = *params;
			r.config = *params->encodeConfig;
			// The copied pointer still leads to the caller's configuration, which may not outlive
			// the call; it is turned to the record's own copy.
			r.init.encodeConfig = &r.config;
		});
	return st;
}

NVENCSTATUS create_bitstream(void *encoder, NV_ENC_CREATE_BITSTREAM_BUFFER *params)
{
	if (NVENCSTATUS st = injected("nvEncCreateBitstreamBuffer"))
		return st;
	if (!encoder || !versioned(params, NV_ENC_CREATE_BITSTREAM_BUFFER_VER))
		return NV_ENC_ERR_INVALID_PARAM;
	Session *s = session_of(encoder);
	s->buffers.push_back(std::make_unique<Bitstream>());
	params->bitstreamBuffer = s->buffers.back().get();
	note([](nvenc_standin_record &r) { r.buffers++; });
	return NV_ENC_SUCCESS;
}

// Removes and frees the object whose address is the given handle; false when the list does not
// hold it.
template <typename T> bool erase_owned(std::vector<std::unique_ptr<T>> &list, void *item)
{
	for (auto it = list.begin(); it != list.end(); ++it) {
		if (it->get() == item) {
			list.erase(it);
			return true;
		}
	}
	return false;
}

// Looks a handle up by address alone. A stale or foreign pointer is not dereferenced, it simply
// gives null.
template <typename T> T *find_owned(std::vector<std::unique_ptr<T>> &list, void *item)
{
	for (auto &p : list)
		if (p.get() == item)
			return p.get();
	return nullptr;
}

NVENCSTATUS destroy_bitstream(void *encoder, NV_ENC_OUTPUT_PTR buffer)
{
	if (NVENCSTATUS st = injected("nvEncDestroyBitstreamBuffer"))
		return st;
	if (!encoder)
		return NV_ENC_ERR_INVALID_PARAM;
	Session *session = session_of(encoder);
	// The buffer leaves the pending list before it is freed, otherwise the session thread could
	// write to freed memory. The handle is looked up first because it is cast to a Bitstream.
	if (find_owned(session->buffers, buffer))
		session->forget_buffer(static_cast<Bitstream *>(buffer));
	if (!erase_owned(session->buffers, buffer))
		return NV_ENC_ERR_INVALID_PARAM;
	note([](nvenc_standin_record &r) { r.buffers--; });
	return NV_ENC_SUCCESS;
}

/* Events belong to the session; a picture names the one its buffer signals. */
NVENCSTATUS register_event(void *encoder, NV_ENC_EVENT_PARAMS *params)
{
	if (NVENCSTATUS st = injected("nvEncRegisterAsyncEvent"))
		return st;
	if (!encoder || !versioned(params, NV_ENC_EVENT_PARAMS_VER) || !params->completionEvent)
		return NV_ENC_ERR_INVALID_PARAM;
	session_of(encoder)->events.push_back(params->completionEvent);
	note([](nvenc_standin_record &r) { r.events++; });
	return NV_ENC_SUCCESS;
}

NVENCSTATUS unregister_event(void *encoder, NV_ENC_EVENT_PARAMS *params)
{
	if (NVENCSTATUS st = injected("nvEncUnregisterAsyncEvent"))
		return st;
	if (!encoder || !versioned(params, NV_ENC_EVENT_PARAMS_VER))
		return NV_ENC_ERR_INVALID_PARAM;
	std::vector<void *> &events = session_of(encoder)->events;
	auto it = std::find(events.begin(), events.end(), params->completionEvent);
	if (it == events.end())
		return NV_ENC_ERR_EVENT_NOT_REGISTERD;
	// Done before the event leaves the list and control returns, since the caller may close the
	// event afterwards.
	session_of(encoder)->forget_event(params->completionEvent);
	events.erase(it);
	note([](nvenc_standin_record &r) { r.events--; });
	return NV_ENC_SUCCESS;
}

NVENCSTATUS register_resource(void *encoder, NV_ENC_REGISTER_RESOURCE *params)
{
	if (NVENCSTATUS st = injected("nvEncRegisterResource"))
		return st;
	if (!encoder || !versioned(params, NV_ENC_REGISTER_RESOURCE_VER) ||
	    params->resourceType != NV_ENC_INPUT_RESOURCE_TYPE_DIRECTX ||
	    params->bufferFormat != NV_ENC_BUFFER_FORMAT_NV12 || !params->resourceToRegister)
		return NV_ENC_ERR_INVALID_PARAM;
	ID3D11Texture2D *tex = (ID3D11Texture2D *)params->resourceToRegister;
	D3D11_TEXTURE2D_DESC desc;
	tex->GetDesc(&desc);
	if (desc.Format != DXGI_FORMAT_NV12 || desc.Width != params->width ||
	    desc.Height != params->height)
		return NV_ENC_ERR_INVALID_PARAM;
	auto res = std::make_unique<Registered>();
	// Keeps the texture alive while it is registered, even if the caller releases its own
	// reference.
	tex->AddRef();
	res->texture = tex;
	res->width = params->width;
	res->height = params->height;
	params->registeredResource = res.get();
	session_of(encoder)->registered.push_back(std::move(res));
	note([](nvenc_standin_record &r) { r.registered++; });
	return NV_ENC_SUCCESS;
}

NVENCSTATUS unregister_resource(void *encoder, NV_ENC_REGISTERED_PTR resource)
{
	if (NVENCSTATUS st = injected("nvEncUnregisterResource"))
		return st;
	Registered *res = encoder ? find_owned(session_of(encoder)->registered, resource) : nullptr;
	if (!res)
		return NV_ENC_ERR_INVALID_PARAM;
	// Has to come before erase_owned, which frees the entry that holds the texture pointer.
	// Pictures already submitted are unaffected, as they were copied.
	res->texture->Release();
	erase_owned(session_of(encoder)->registered, resource);
	note([](nvenc_standin_record &r) { r.unregistered++; });
	return NV_ENC_SUCCESS;
}

/* A mapped input is the registered resource itself. */
NVENCSTATUS map_input(void *encoder, NV_ENC_MAP_INPUT_RESOURCE *params)
{
	if (NVENCSTATUS st = injected("nvEncMapInputResource"))
		return st;
	if (!encoder || !versioned(params, NV_ENC_MAP_INPUT_RESOURCE_VER) ||
	    !find_owned(session_of(encoder)->registered, params->registeredResource))
		return NV_ENC_ERR_INVALID_PARAM;
	params->mappedResource = params->registeredResource;
	params->mappedBufferFmt = NV_ENC_BUFFER_FORMAT_NV12;
	return NV_ENC_SUCCESS;
}

NVENCSTATUS unmap_input(void *encoder, NV_ENC_INPUT_PTR mapped)
{
	if (NVENCSTATUS st = injected("nvEncUnmapInputResource"))
		return st;
	return encoder && find_owned(session_of(encoder)->registered, mapped)
		   ? NV_ENC_SUCCESS
		   : NV_ENC_ERR_INVALID_PARAM;
}

NVENCSTATUS encode_picture(void *encoder, NV_ENC_PIC_PARAMS *params)
{
	if (NVENCSTATUS st = injected("nvEncEncodePicture"))
		return st;
	if (!encoder || !versioned(params, NV_ENC_PIC_PARAMS_VER))
		return NV_ENC_ERR_INVALID_VERSION;
	return session_of(encoder)->submit(*params);
}

// Hands out a pointer into the buffer's own storage without copying. It holds until the buffer is
// destroyed or submitted again and refilled.
NVENCSTATUS lock_bitstream(void *encoder, NV_ENC_LOCK_BITSTREAM *params)
{
	if (NVENCSTATUS st = injected("nvEncLockBitstream"))
		return st;
	if (!encoder || !versioned(params, NV_ENC_LOCK_BITSTREAM_VER))
		return NV_ENC_ERR_INVALID_PARAM;
	Bitstream *bs = find_owned(session_of(encoder)->buffers, params->outputBitstream);
	// Without an event the buffer has no picture to wait for, so the call is refused instead of
	// blocking.
	if (!bs || !bs->event)
		return NV_ENC_ERR_INVALID_PARAM;
	if (params->doNotWait && os_event_try(bs->event) != 0)
		return NV_ENC_ERR_INVALID_CALL;
	Session::wait(bs);
	params->bitstreamBufferPtr = bs->data.data();
	params->bitstreamSizeInBytes = (uint32_t)bs->data.size();
	params->outputTimeStamp = bs->timestamp;
	params->pictureType = bs->type;
	return NV_ENC_SUCCESS;
}

// Nothing is locked as such, so this just checks that the handle belongs to the session.
NVENCSTATUS unlock_bitstream(void *encoder, NV_ENC_OUTPUT_PTR buffer)
{
	if (NVENCSTATUS st = injected("nvEncUnlockBitstream"))
		return st;
	return encoder && find_owned(session_of(encoder)->buffers, buffer)
		   ? NV_ENC_SUCCESS
		   : NV_ENC_ERR_INVALID_PARAM;
}

NVENCSTATUS reconfigure(void *encoder, NV_ENC_RECONFIGURE_PARAMS *params)
{
	if (NVENCSTATUS st = injected("nvEncReconfigureEncoder"))
		return st;
	if (!encoder || !versioned(params, NV_ENC_RECONFIGURE_PARAMS_VER))
		return NV_ENC_ERR_INVALID_VERSION;
	NVENCSTATUS st = session_of(encoder)->reconfigure(*params);
	// Recorded when the request is queued, which may be before the session thread has applied it.
	if (st == NV_ENC_SUCCESS)
		note([params](nvenc_standin_record &r) {
			r.reconfigures++;
			r.forced_idr += params->forceIDR ? 1 : 0;
			r.reconfigure = *params;
			r.reconfigure_config = *params->reInitEncodeParams.encodeConfig;
			r.reconfigure.reInitEncodeParams.encodeConfig = &r.reconfigure_config;
		});
	return st;
}

NVENCSTATUS destroy_encoder(void *encoder)
{
	if (NVENCSTATUS st = injected("nvEncDestroyEncoder"))
		return st;
	if (!encoder)
		return NV_ENC_ERR_INVALID_PARAM;
	// Blocks until the session thread has worked off its queue and ended; the encoder handle is
	// invalid afterwards.
	delete session_of(encoder);
	note([](nvenc_standin_record &r) { r.sessions_destroyed++; });
	return NV_ENC_SUCCESS;
}

} // namespace

NVENCSTATUS NvEncodeAPIGetMaxSupportedVersion(uint32_t *version)
{
	if (NVENCSTATUS st = injected("NvEncodeAPIGetMaxSupportedVersion"))
		return st;
	if (!version)
		return NV_ENC_ERR_INVALID_PARAM;
	Global &g = global();
	std::lock_guard<std::mutex> hold(g.lock);
	*version = g.max_version;
	return NV_ENC_SUCCESS;
}

// Fills the caller's table with the functions above. The structure's version must be set
// beforehand, or the table is left untouched.
NVENCSTATUS NvEncodeAPICreateInstance(NV_ENCODE_API_FUNCTION_LIST *list)
{
	if (NVENCSTATUS st = injected("NvEncodeAPICreateInstance"))
		return st;
	if (!versioned(list, NV_ENCODE_API_FUNCTION_LIST_VER))
		return NV_ENC_ERR_INVALID_VERSION;
	list->nvEncOpenEncodeSessionEx = open_session;
	list->nvEncGetEncodeCaps = get_caps;
	list->nvEncGetEncodePresetConfig = get_preset;
	list->nvEncInitializeEncoder = initialize;
	list->nvEncCreateBitstreamBuffer = create_bitstream;
	list->nvEncDestroyBitstreamBuffer = destroy_bitstream;
	list->nvEncRegisterAsyncEvent = register_event;
	list->nvEncUnregisterAsyncEvent = unregister_event;
	list->nvEncRegisterResource = register_resource;
	list->nvEncUnregisterResource = unregister_resource;
	list->nvEncMapInputResource = map_input;
	list->nvEncUnmapInputResource = unmap_input;
	list->nvEncEncodePicture = encode_picture;
	list->nvEncLockBitstream = lock_bitstream;
	list->nvEncUnlockBitstream = unlock_bitstream;
	list->nvEncReconfigureEncoder = reconfigure;
	list->nvEncDestroyEncoder = destroy_encoder;
	return NV_ENC_SUCCESS;
}

int nvenc_standin_marker(void)
{
	return 1;
}

void nvenc_standin_set_max_version(uint32_t version)
{
	Global &g = global();
	std::lock_guard<std::mutex> hold(g.lock);
	g.max_version = version;
}

void nvenc_standin_set_caps(const struct nvenc_standin_caps *caps)
{
	Global &g = global();
	std::lock_guard<std::mutex> hold(g.lock);
	g.caps = *caps;
}

// Scripts the answer for the named call, the name being the string given to injected. A second
// rule for the same call replaces the first, along with its countdown.
void nvenc_standin_fail(const char *call, int status, int nth)
{
	Global &g = global();
	std::lock_guard<std::mutex> hold(g.lock);
	g.rules[call] = FailRule{status, nth};
}

// Restores the defaults and empties the record. Sessions still open carry on, and their later
// calls count from the emptied record.
void nvenc_standin_reset(void)
{
	Global &g = global();
	std::lock_guard<std::mutex> hold(g.lock);
	g.max_version = NVENCAPI_VERSION_11_1;
	g.caps = {true, true, true, true};
	g.rules.clear();
	g.record = {};
}

void nvenc_standin_get_record(struct nvenc_standin_record *record)
{
	Global &g = global();
	std::lock_guard<std::mutex> hold(g.lock);
	*record = g.record;
	// The copied pointers lead into the global record, which other threads may change. They are
	// aimed at the caller's copy, making it self-contained; copying that structure again needs the
	// same step.
	record->init.encodeConfig = &record->config;
	record->reconfigure.reInitEncodeParams.encodeConfig = &record->reconfigure_config;
}
