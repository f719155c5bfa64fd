// The relay's thread: RTMP connect and publish, the x264 and AAC encoders, FLV tags.
#include "relay.h"

#include "flv-mux.h"
#include "rtmp.h"
#include "x264-session.h"
#include "zub-avc.h"

#include "util/base.h"
#include "util/bmem.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <chrono>
#include <cstring>
#include <thread>

namespace rtc_standin
{

namespace
{

/* The FLV tag of one packet (header: the codec configuration), its time moved by
 * offset_ms. */
std::vector<uint8_t> Tag(const struct encoder_packet &packet, bool is_header, int32_t offset_ms)
{
	uint8_t *out = nullptr;
	size_t size = 0;
	flv_build_packet_tag(&packet, offset_ms, &out, &size, is_header);
	// Copied into a vector so that the muxer's buffer can be freed here and callers have nothing
	// to release.
	std::vector<uint8_t> tag(out, out + size);
	bfree(out);
	return tag;
}

/* Puts the SEI unit in front of the first slice of an Annex-B access unit. */
std::vector<uint8_t> WithSei(const uint8_t *data, size_t size, const std::vector<uint8_t> &sei)
{
	const uint8_t *end = data + size;
	// Stays at the end if no slice is found, in which case the SEI unit is appended after the
	// data.
	const uint8_t *at = end;
	for (const uint8_t *p = zub_avc_find_startcode(data, end); p < end;
	     p = zub_avc_find_startcode(p + 3, end)) {
		const uint8_t *nal = p + 3;
		// The low five bits are the NAL unit type: 1 is a slice of a non-IDR picture, 5 one of an
		// IDR picture. Parameter sets before the slice keep their place ahead of the SEI.
		if (nal < end && ((*nal & 0x1f) == 1 || (*nal & 0x1f) == 5)) {
			// A zero just before the three-byte start code belongs to a four-byte one, so the cut
			// is made before it rather than inside the code.
			at = p > data && p[-1] == 0 ? p - 1 : p;
			break;
		}
	}
	std::vector<uint8_t> out(data, at);
	out.insert(out.end(), sei.begin(), sei.end());
	out.insert(out.end(), at, end);
	return out;
}

// Holds one RTMP connection for the length of a relay's run. The destructor tears it down on every
// way out, also after a failed connect. The server and key texts are members so that they last as
// long as the context set up from them.
struct RtmpLink {
	RTMPContext r;
	std::string server, key;
	bool open = false;
	RtmpLink() { RTMP_InitContext(&r); }
	~RtmpLink()
	{
		RTMP_Disconnect(&r);
		RTMP_FreeLink(&r);
		RTMP_TLS_Release(&r);
	}
	/* 0, or RTC_PUBLISH_CONNECT_FAILED / RTC_PUBLISH_REFUSED. */
	int connect(const std::string &url)
	{
		const size_t slash = url.rfind('/');
		if (slash == std::string::npos || slash < 8)
			return agora::rtc::RTC_PUBLISH_REFUSED;
		server = url.substr(0, slash);
		key = url.substr(slash + 1);
		RTMP_ResetDefaults(&r);
		if (!RTMP_ApplyUrl(&r, server.c_str()))
			return agora::rtc::RTC_PUBLISH_REFUSED;
		RTMP_SetPublishMode(&r);
		static const char flash[] = "FMLE/3.0 (compatible; FMSc/1.0)";
		r.m_link.flashVer = TEXTREF_C(flash);
		r.m_link.swfUrl = r.m_link.tcUrl;
		TextRef k{(char *)key.data(), (int32_t)key.size()};
		RTMP_AddStreamPath(&r, &k);
		r.m_nOutChunk = 4096;
		r.m_bAnnounceChunk = true;
		r.m_link.timeout = 5;
		if (!RTMP_Connect(&r, nullptr))
			return agora::rtc::RTC_PUBLISH_CONNECT_FAILED;
		if (!RTMP_OpenStream(&r, 0) || !RTMP_IsOpen(&r))
			return agora::rtc::RTC_PUBLISH_REFUSED;
		open = true;
		return 0;
	}
	bool write(const std::vector<uint8_t> &tag)
	{
		// An empty tag counts as written; a short write counts as failure.
		return tag.empty() ||
		       RTMP_Write(&r, (const char *)tag.data(), (int)tag.size(), 0) == (int)tag.size();
	}
};

} // namespace

// Holds the encoders and the settings they were opened with. As a local of run it is released on
// every return, including one after only some of the encoders opened; the libav free calls accept
// null pointers.
struct Relay::State {
	Transcoding t;
	int fps = 15;
	struct x264_session x264 = {};
	AVCodecContext *aac = nullptr;
	AVFrame *silence = nullptr;
	AVPacket *apkt = nullptr;
	int64_t samples = 0;
	~State()
	{
		x264_session_close(&x264);
		av_packet_free(&apkt);
		av_frame_free(&silence);
		avcodec_free_context(&aac);
	}
	bool open_video(int width, int height)
	{
		// Equal keyint and min-keyint with scene cuts off put a keyframe at a fixed distance,
		// every videoGop frames. The extra info rides on keyframes, so this also sets how often it
		// is repeated.
		const std::string opts = "keyint=" + std::to_string(t.values.videoGop) +
					 " min-keyint=" + std::to_string(t.values.videoGop) +
					 " scenecut=0";
		struct x264_settings s = {};
		s.rate_control = "CBR";
		s.bitrate = t.values.videoBitrate;
		s.preset = "veryfast";
		s.profile = t.values.videoCodecProfile == 66 ? "baseline"
			    : t.values.videoCodecProfile == 77 ? "main"
							       : "high";
		s.tune = "zerolatency";
		s.x264opts = opts.c_str();
		struct x264_video_setup v = {};
		v.format = VIDEO_FORMAT_I420;
		v.width = (uint32_t)width;
		v.height = (uint32_t)height;
		v.fps_num = (uint32_t)fps;
		v.fps_den = 1;
		v.colorspace = VIDEO_CS_601;
		v.range = VIDEO_RANGE_PARTIAL;
		return x264_session_open(&x264, "rtc relay", &s, &v);
	}
	bool open_audio()
	{
		const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
		if (!codec || !(aac = avcodec_alloc_context3(codec)))
			return false;
		aac->sample_fmt = AV_SAMPLE_FMT_FLTP;
		aac->sample_rate = t.values.audioSampleRate == 48000 ? 48000 : 44100;
		av_channel_layout_default(&aac->ch_layout, t.values.audioChannels == 2 ? 2 : 1);
		// The setting is in kbit/s and libavcodec wants bit/s: 48 becomes 48000, and 500 is first
		// cut to 128.
		aac->bit_rate = (int64_t)std::clamp(t.values.audioBitrate, 16, 128) * 1000;
		// Makes the encoder put its configuration into extradata, which run sends as the audio
		// header before the first frame.
		aac->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
		if (avcodec_open2(aac, codec, nullptr) < 0)
			return false;
		silence = av_frame_alloc();
		apkt = av_packet_alloc();
		if (!silence || !apkt)
			return false;
		silence->format = aac->sample_fmt;
		// One frame of exactly the encoder's frame size is filled with zeros once and sent again
		// and again, with only its pts changing.
		silence->nb_samples = aac->frame_size;
		silence->sample_rate = aac->sample_rate;
		if (av_channel_layout_copy(&silence->ch_layout, &aac->ch_layout) < 0 ||
		    av_frame_get_buffer(silence, 0) < 0)
			return false;
		for (int c = 0; c < aac->ch_layout.nb_channels; c++)
			memset(silence->data[c], 0, (size_t)aac->frame_size * sizeof(float));
		return true;
	}
};

Relay::Relay(Engine *engine, std::string url, const Transcoding &transcoding)
    : engine_(engine), url_(std::move(url)), transcoding_(transcoding)
{
	record_.url = url_;
	// Started last, because run reads url_ and transcoding_ and reports through record_.
	thread_ = std::thread([this] { run(); });
}

Relay::~Relay()
{
	// Set before the join: the loops in run check it between sleeps of at most 10 ms. The engine
	// must outlive this call, since run uses it until the end.
	stop_ = true;
	if (thread_.joinable())
		thread_.join();
}

void Relay::set_transcoding(const Transcoding &transcoding)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// A running relay picks this up at its next frame, but only for the layout, background and
	// extra info. Size, frame rate, bitrate and keyframe distance stay as they were when the
	// encoders were opened.
	transcoding_ = transcoding;
}

rtc_test::RelayRecord Relay::record()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return record_;
}

// Waits for a layout, connects, opens the encoders, and reports the outcome through
// onStreamPublished. On success it sends both codec headers and then, for each frame, composes,
// encodes, sends, and fills in silent audio up to the same time. The loop ends on stop_ or on a
// failure.
void Relay::run()
{
	/* The service composes with the channel's layout: a relay added just before its
	 * first layout waits for it (briefly) rather than fixing the default canvas. */
	const auto layout_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
	while (!stop_ && !engine_->transcoding().set &&
	       std::chrono::steady_clock::now() < layout_deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	/* Read outside the relay's lock: the engine takes its lock before the relay's. */
	const Transcoding latest = engine_->transcoding();
	State st;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// A layout given to the relay itself takes precedence; the engine's is used only if none
		// has been set.
		if (!transcoding_.set)
			transcoding_ = latest;
		st.t = transcoding_;
	}
	// The lower bound of 1 matters because the frame rate is a divisor in the timing below. A
	// missing keyframe distance becomes one second's worth of frames.
	st.fps = std::clamp(st.t.values.videoFramerate, 1, 60);
	if (st.t.values.videoGop <= 0)
		st.t.values.videoGop = st.fps;
	const int width = std::max(2, st.t.values.width & ~1);
	const int height = std::max(2, st.t.values.height & ~1);

	RtmpLink link;
	int result = link.connect(url_);
	if (result == 0 && (!st.open_video(width, height) || !st.open_audio())) {
		blog(LOG_WARNING, "rtc stand-in: relay encoders could not be opened");
		result = agora::rtc::RTC_PUBLISH_REFUSED;
	}
	const std::string url = url_;
	// The callback holds its own copies of the address and result, so it does not depend on this
	// relay when it runs.
	engine_->post_event([url, result](agora::rtc::IRtcEngineEventHandler &h) {
		h.onStreamPublished(url.c_str(), result);
	});
	if (result != 0)
		return;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		record_.publishing = true;
	}

	auto send = [&](const std::vector<uint8_t> &tag) {
		if (!link.write(tag))
			return false;
		// Called before the relay's lock is taken, in keeping with the order of engine lock first,
		// relay lock second.
		engine_->count_sent(tag.size());
		std::lock_guard<std::mutex> lock(mutex_);
		record_.bytes += tag.size();
		return true;
	};

	/* The AAC encoder's first packet carries its priming, stamped before the stream's
	 * start; FLV has no time before 0 (it would be read as a time some 24 days on, and
	 * the next message's delta would be past the 24-bit field), so both streams move later
	 * by the priming and keep their sync. */
	const int32_t offset_ms =
	    -(int32_t)((int64_t)st.aac->initial_padding * 1000 / st.aac->sample_rate);

	/* Codec configurations first. */
	struct encoder_packet vh = {};
	uint8_t *avcc = nullptr;
	// The player needs this decoder configuration before any picture, so it is built from the
	// encoder's extra data instead of waiting for a first frame. Tag copies the bytes, so avcc can
	// be freed right after the send.
	vh.size = zub_parse_avc_header(&avcc, st.x264.extra_data.array, st.x264.extra_data.num);
	vh.data = avcc;
	vh.type = ZUB_ENCODER_VIDEO;
	vh.tb_num = 1;
	vh.tb_den = (uint32_t)st.fps;
	vh.keyframe = true;
	bool ok = send(Tag(vh, true, offset_ms));
	bfree(avcc);
	struct encoder_packet ah = {};
	ah.data = st.aac->extradata;
	ah.size = (size_t)st.aac->extradata_size;
	ah.type = ZUB_ENCODER_AUDIO;
	ah.tb_num = 1;
	ah.tb_den = (uint32_t)st.aac->sample_rate;
	ok = ok && send(Tag(ah, true, offset_ms));

	const auto start = std::chrono::steady_clock::now();
	Picture canvas;
	for (int64_t frame = 0; ok && !stop_; frame++) {
		Transcoding t;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			// A copy per frame lets set_transcoding change the layout while this frame is being
			// composed and encoded.
			t = transcoding_;
		}
		/* The encoder keeps its size: a new canvas size is composed at the first one. */
		t.values.width = width;
		t.values.height = height;
		ComposeCanvas(t, engine_->local_uid(), engine_->local_picture(), canvas);
		uint8_t *planes[3] = {canvas.i420.data(),
				      canvas.i420.data() + (size_t)width * height,
				      canvas.i420.data() + (size_t)width * height * 5 / 4};
		const uint32_t linesizes[3] = {(uint32_t)width, (uint32_t)width / 2,
					       (uint32_t)width / 2};
		struct x264_session_packet out = {};
		bool received = false;
		if (!x264_session_encode(&st.x264, planes, linesizes, frame, &out, &received))
			break;
		if (received) {
			std::vector<uint8_t> unit(out.data, out.data + out.size);
			// Repeated on keyframes, where a viewer joining late starts decoding. It has to go in
			// before zub_parse_avc_packet, because WithSei finds its place by start codes.
			if (out.keyframe && !t.extra_info.empty())
				unit = WithSei(out.data, out.size, ExtraInfoSei(t.extra_info));
			struct encoder_packet src = {};
			src.data = unit.data();
			src.size = unit.size();
			src.pts = out.pts;
			src.dts = out.dts;
			src.tb_num = 1;
			src.tb_den = (uint32_t)st.fps;
			src.type = ZUB_ENCODER_VIDEO;
			src.keyframe = out.keyframe;
			struct encoder_packet avc = {};
			zub_parse_avc_packet(&avc, &src);
			ok = send(Tag(avc, false, offset_ms));
			zub_encoder_packet_release(&avc);
			// Taken only after send has returned: send locks the same non-recursive mutex, so
			// holding it earlier would deadlock.
			std::lock_guard<std::mutex> lock(mutex_);
			record_.frames++;
		}
		/* Silent audio up to the video's time. */
		const int64_t until = (frame + 1) * st.aac->sample_rate / st.fps;
		// At 48000 Hz and 15 fps, frame 0 asks for 3200 samples; with 1024 per AAC frame, four go
		// out, making 4096. The next target is 6400, so three more are enough and audio stays less
		// than one AAC frame ahead.
		while (ok && st.samples < until) {
			st.silence->pts = st.samples;
			st.samples += st.aac->frame_size;
			if (avcodec_send_frame(st.aac, st.silence) < 0)
				break;
			// One frame sent may yield no packet or several, so the encoder is emptied until it
			// has nothing more to give.
			while (ok && avcodec_receive_packet(st.aac, st.apkt) == 0) {
				struct encoder_packet ap = {};
				ap.data = st.apkt->data;
				ap.size = (size_t)st.apkt->size;
				ap.pts = ap.dts = st.apkt->pts;
				ap.tb_num = 1;
				ap.tb_den = (uint32_t)st.aac->sample_rate;
				ap.type = ZUB_ENCODER_AUDIO;
				ok = send(Tag(ap, false, offset_ms));
				av_packet_unref(st.apkt);
			}
		}
		// Counted from the start, not from the previous frame, so rounding and sleep errors do not
		// add up: at 15 fps the first frame is due to end at about 66.7 ms and the fifteenth at
		// exactly 1 s.
		const auto due = start + std::chrono::nanoseconds((frame + 1) * 1000000000LL / st.fps);
		while (!stop_ && std::chrono::steady_clock::now() < due)
			std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(
			    due - std::chrono::steady_clock::now(), std::chrono::milliseconds(10)));
	}
	// A send that fails while the relay is being stopped is not reported; only a break in a live
	// stream is.
	if (!ok && !stop_) {
		engine_->post_event([url](agora::rtc::IRtcEngineEventHandler &h) {
			h.onStreamPublished(url.c_str(), agora::rtc::RTC_PUBLISH_SEND_FAILED);
		});
	}
	std::lock_guard<std::mutex> lock(mutex_);
	record_.publishing = false;
}

} // namespace rtc_standin
