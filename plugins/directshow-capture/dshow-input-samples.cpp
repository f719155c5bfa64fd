/* DShowInput's sample callbacks (library streaming threads): raw video pointed into the
 * core's frame record, raw audio into its audio record, compressed samples through the
 * capture decoder. */
#include "dshow-input.h"

#include "mp-formats.h"
#include "util/base.h"
#include "zub-source-async.h"
#include "zub-source-audio.h"

using namespace DShow;

namespace
{

/* Points the planes of frame into data for a W x H picture of format; false for a format
 * without a layout.  *needed: the bytes the core will read from data. */
bool PointPlanes(struct zub_source_frame2 &frame, VideoFormat format, unsigned char *data,
		 uint32_t w, uint32_t h, size_t *needed)
{
	const size_t wh = (size_t)w * h;
	const size_t half = (h + 1) / 2; /* the chroma rows the core copies */
	switch (format) {
	case VideoFormat::ARGB:
	case VideoFormat::XRGB:
		frame.data[0] = data;
		frame.linesize[0] = w * 4;
		*needed = wh * 4;
		return true;
	case VideoFormat::YVYU:
	case VideoFormat::YUY2:
	case VideoFormat::UYVY:
	case VideoFormat::HDYC:
		frame.data[0] = data;
		frame.linesize[0] = w * 2;
		*needed = wh * 2;
		return true;
	case VideoFormat::I420:
	case VideoFormat::YV12: {
		/* YV12 carries V before U; the core's I420 wants U in plane 1. */
		const int first = format == VideoFormat::I420 ? 1 : 2;
		const int second = 3 - first;
		frame.data[0] = data;
		frame.data[first] = data + wh;
		frame.data[second] = frame.data[first] + wh / 4;
		frame.linesize[0] = w;
		frame.linesize[1] = frame.linesize[2] = w / 2;
		*needed = wh + wh / 4 + (size_t)(w / 2) * half;
		return true;
	}
	case VideoFormat::NV12:
		frame.data[0] = data;
		frame.data[1] = data + wh;
		frame.linesize[0] = frame.linesize[1] = w;
		*needed = wh + (size_t)w * half;
		return true;
	case VideoFormat::Y800:
		frame.data[0] = data;
		frame.linesize[0] = w;
		*needed = wh;
		return true;
	case VideoFormat::P010:
		frame.data[0] = data;
		frame.data[1] = data + 2 * wh;
		frame.linesize[0] = frame.linesize[1] = w * 2;
		*needed = 2 * wh + (size_t)w * 2 * half;
		return true;
	default:
		return false;
	}
}

} // namespace

void DShowInput::HandleVideoSample(const VideoConfig &config, unsigned char *data, size_t size,
				   long long startTime, long long, long rotation)
{
	if (autorotation && rotation != lastRotation) {
		lastRotation = rotation;
		zub_source_set_async_rotation(source, rotation);
	}

	if (config.deliveredFormat == VideoFormat::H264) {
		DecodeVideoSample(AV_CODEC_ID_H264, data, size, startTime);
		return;
	}
	if (config.deliveredFormat == VideoFormat::MJPEG) {
		DecodeVideoSample(AV_CODEC_ID_MJPEG, data, size, startTime);
		return;
	}

	OutputFrame(config, data, size, startTime);
}

void DShowInput::OutputFrame(const VideoConfig &config, unsigned char *data, size_t size,
			     long long startTime)
{
	const VideoFormat format = config.deliveredFormat;
	frame.timestamp = (uint64_t)startTime * 100;
	frame.width = (uint32_t)config.width;
	frame.height = (uint32_t)config.height;
	frame.format = ToCoreVideoFormat(format);
	frame.flip = flip;
	if ((format == VideoFormat::ARGB || format == VideoFormat::XRGB) && !config.flipped)
		frame.flip = !frame.flip;
	frame.flags = 1;

	size_t needed = 0;
	if (!PointPlanes(frame, format, data, frame.width, frame.height, &needed))
		return;
	/* A device that changed its format, or a cut buffer, would be read past its end. */
	if (size < needed)
		return;

	zub_source_output_video2(source, &frame);
}

void DShowInput::HandleAudioSample(const AudioConfig &config, unsigned char *data, size_t size,
				   long long startTime, long long)
{
	switch (config.format) {
	case AudioFormat::AAC:
		DecodeAudioSample(AV_CODEC_ID_AAC, data, size, startTime);
		return;
	case AudioFormat::AC3:
		DecodeAudioSample(AV_CODEC_ID_AC3, data, size, startTime);
		return;
	case AudioFormat::MPEGAudio:
		DecodeAudioSample(AV_CODEC_ID_MP2, data, size, startTime);
		return;
	default:
		break;
	}

	audio.speakers = mp_speaker_layout(config.channels);
	audio.format = config.format == AudioFormat::PCM16     ? AUDIO_FORMAT_16BIT
		       : config.format == AudioFormat::Float32 ? AUDIO_FORMAT_FLOAT
							       : AUDIO_FORMAT_UNKNOWN;
	audio.samples_per_sec = (uint32_t)config.sampleRate;
	audio.data[0] = data;
	audio.timestamp = (uint64_t)startTime * 100;

	if (audio.format == AUDIO_FORMAT_UNKNOWN || audio.speakers == SPEAKERS_UNKNOWN)
		return;
	audio.frames = (uint32_t)(size / (get_audio_bytes_per_channel(audio.format) *
					  (size_t)config.channels));
	zub_source_output_audio(source, &audio);
}

void DShowInput::DecodeVideoSample(enum AVCodecID id, unsigned char *data, size_t size,
				   long long startTime)
{
	const bool wantHw = hwDecode;
	/* Compared with what was asked at opening, not with what was had: without a hardware
	 * device the decoder opens in software, and comparing with that would rebuild it (and
	 * lose its reference pictures) at every sample. */
	if (capture_decoder_valid(&videoDecoder) &&
	    (videoDecoder.codec->id != id || videoDecoderHwAsked != wantHw))
		capture_decoder_free(&videoDecoder);

	if (!capture_decoder_valid(&videoDecoder)) {
		if (capture_decoder_init(&videoDecoder, id, wantHw) < 0) {
			blog(LOG_WARNING, "Could not initialize video decoder");
			return;
		}
		videoDecoderHwAsked = wantHw;
	}

	long long ts = startTime;
	bool got = false;
	if (!capture_decode_video(&videoDecoder, data, size, &ts,
				  (enum video_range_type)range.load(), &frame, &got)) {
		blog(LOG_WARNING, "Error decoding video");
		return;
	}
	if (!got)
		return;

	frame.timestamp = (uint64_t)ts * 100;
	if (flip)
		frame.flip = true;
	zub_source_output_video2(source, &frame);
}

void DShowInput::DecodeAudioSample(enum AVCodecID id, unsigned char *data, size_t size,
				   long long startTime)
{
	if (!capture_decoder_valid(&audioDecoder) &&
	    capture_decoder_init(&audioDecoder, id, false) < 0) {
		blog(LOG_WARNING, "Could not initialize audio decoder");
		return;
	}

	long long current = startTime;
	const uint8_t *input = data;
	size_t inputSize = size;
	for (;;) {
		bool got = false;
		if (!capture_decode_audio(&audioDecoder, input, inputSize, &audio, &got)) {
			blog(LOG_WARNING, "Error decoding audio");
			return;
		}
		if (!got || audio.samples_per_sec == 0)
			return;

		audio.timestamp = (uint64_t)current * 100;
		zub_source_output_audio(source, &audio);
		current += (long long)audio.frames * 10000000LL / (long long)audio.samples_per_sec;
		/* Further blocks of the same packet. */
		input = nullptr;
		inputSize = 0;
	}
}
