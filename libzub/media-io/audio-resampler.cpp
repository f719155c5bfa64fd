/* The audio resampler over libswresample, built through the channel-layout interface so
 * that a custom mono up-mix matrix is accepted. */
#include "audio-resampler.h"

#include "util/base.h"
#include "util/bmem.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

// Converts blocks of audio between rates, sample formats and speaker layouts with a libswresample
// context. audio_resampler_create translates both endpoints into the library's terms and opens the
// context; each audio_resampler_resample call feeds it one block and returns pointers into a
// buffer the object keeps. The context carries samples over between calls, so one object serves
// one continuous stream and calls on it must not overlap. The returned planes last only until the
// next call or audio_resampler_destroy.
struct audio_resampler {
	SwrContext *context;

	uint32_t input_freq;
	uint64_t input_layout;
	AVSampleFormat input_format;

	uint8_t *output_buffer[MAX_AV_PLANES];
	// Room in output_buffer, in frames per channel and not bytes; 0 while there is no buffer.
	int output_size;
	uint32_t output_ch;
	uint32_t output_freq;
	uint64_t output_layout;
	AVSampleFormat output_format;
	size_t output_planes;
};

static AVSampleFormat convert_audio_format(enum audio_format format)
{
	switch (format) {
	case AUDIO_FORMAT_U8BIT:
		return AV_SAMPLE_FMT_U8;
	case AUDIO_FORMAT_16BIT:
		return AV_SAMPLE_FMT_S16;
	case AUDIO_FORMAT_32BIT:
		return AV_SAMPLE_FMT_S32;
	case AUDIO_FORMAT_FLOAT:
		return AV_SAMPLE_FMT_FLT;
	case AUDIO_FORMAT_U8BIT_PLANAR:
		return AV_SAMPLE_FMT_U8P;
	case AUDIO_FORMAT_16BIT_PLANAR:
		return AV_SAMPLE_FMT_S16P;
	case AUDIO_FORMAT_32BIT_PLANAR:
		return AV_SAMPLE_FMT_S32P;
	case AUDIO_FORMAT_FLOAT_PLANAR:
		return AV_SAMPLE_FMT_FLTP;
	default:
		// Unknown and unlisted codes fall back to interleaved 16-bit instead of failing.
		return AV_SAMPLE_FMT_S16;
	}
}

uint64_t audio_resampler_channel_mask(enum speaker_layout speakers)
{
	switch (speakers) {
	case SPEAKERS_MONO:
		return AV_CH_LAYOUT_MONO;
	case SPEAKERS_STEREO:
		return AV_CH_LAYOUT_STEREO;
	case SPEAKERS_2POINT1:
		return AV_CH_LAYOUT_SURROUND;
	case SPEAKERS_4POINT0:
		return AV_CH_LAYOUT_4POINT0;
	case SPEAKERS_4POINT1:
		return AV_CH_LAYOUT_4POINT1;
	case SPEAKERS_5POINT1:
		return AV_CH_LAYOUT_5POINT1_BACK;
	case SPEAKERS_7POINT1:
		return AV_CH_LAYOUT_7POINT1;
	default:
		return 0;
	}
}

/* Mono spread over each destination channel, in the destination's channel order: every
 * speaker at full level, the low-frequency channel left out except in 5.1. */
static const double *mono_upmix_matrix(uint32_t channels)
{
	static const double two[] = {1, 1};
	static const double three[] = {1, 1, 0};
	static const double four[] = {1, 1, 1, 1};
	// The order is front left, front right, front centre, low frequency, back centre, so the 0
	// silences the fourth channel.
	static const double five[] = {1, 1, 1, 0, 1};
	static const double six[] = {1, 1, 1, 1, 1, 1};
	static const double eight[] = {1, 1, 1, 0, 1, 1, 1, 1};

	switch (channels) {
	case 2:
		return two;
	case 3:
		return three;
	case 4:
		return four;
	case 5:
		return five;
	case 6:
		return six;
	case 8:
		return eight;
	default:
		return nullptr;
	}
}

static void free_output_buffer(audio_resampler_t *rs)
{
	/* av_samples_alloc makes one block; plane 0 owns it. */
	av_freep(&rs->output_buffer[0]);
	// The other planes point into the block just freed, so they must be cleared as well.
	for (uint8_t *&plane : rs->output_buffer)
		plane = nullptr;
	rs->output_size = 0;
}

audio_resampler_t *audio_resampler_create(const struct audio_convert_info *dst,
					  const struct audio_convert_info *src)
{
	if (!dst || !src)
		return nullptr;

	audio_resampler_t *rs = (audio_resampler_t *)bzalloc(sizeof(audio_resampler_t));
	rs->input_freq = src->samples_per_sec;
	rs->input_layout = audio_resampler_channel_mask(src->speakers);
	rs->input_format = convert_audio_format(src->format);
	rs->output_ch = get_audio_channels(dst->speakers);
	rs->output_freq = dst->samples_per_sec;
	rs->output_layout = audio_resampler_channel_mask(dst->speakers);
	rs->output_format = convert_audio_format(dst->format);
	rs->output_planes = is_audio_planar(dst->format) ? rs->output_ch : 1;

	AVChannelLayout in_layout = {}, out_layout = {};
	av_channel_layout_from_mask(&in_layout, rs->input_layout);
	av_channel_layout_from_mask(&out_layout, rs->output_layout);

	int ret =
	    swr_alloc_set_opts2(&rs->context, &out_layout, rs->output_format, (int)rs->output_freq,
				&in_layout, rs->input_format, (int)rs->input_freq, 0, nullptr);
	av_channel_layout_uninit(&in_layout);
	av_channel_layout_uninit(&out_layout);
	if (ret < 0 || !rs->context) {
		blog(LOG_ERROR, "swr_alloc_set_opts failed");
		audio_resampler_destroy(rs);
		return nullptr;
	}

	// The matrix has to be set between allocation and swr_init. With a single input channel, a
	// stride of 1 steps from one output channel to the next. A failure here is only logged and
	// creation carries on.
	if (rs->input_layout == AV_CH_LAYOUT_MONO && rs->output_ch > 1) {
		const double *matrix = mono_upmix_matrix(rs->output_ch);
		if (!matrix || swr_set_matrix(rs->context, matrix, 1) < 0)
			blog(LOG_DEBUG, "swr_set_matrix failed for mono upmix\n");
	}

	int errcode = swr_init(rs->context);
	if (errcode != 0) {
		blog(LOG_ERROR, "avresample_open failed: error code %d", errcode);
		audio_resampler_destroy(rs);
		return nullptr;
	}

	return rs;
}

void audio_resampler_destroy(audio_resampler_t *rs)
{
	if (!rs)
		return;
	// Also reached from a failed create, when the context may still be null; swr_free accepts
	// that.
	swr_free(&rs->context);
	free_output_buffer(rs);
	bfree(rs);
}

bool audio_resampler_resample(audio_resampler_t *rs, uint8_t *output[], uint32_t *out_frames,
			      uint64_t *ts_offset, const uint8_t *const input[], uint32_t in_frames)
{
	if (!rs)
		return false;

	SwrContext *context = rs->context;
	// Both delays are read before swr_convert, while they cover only input from earlier calls:
	// this one in input frames, the one handed back in nanoseconds.
	int64_t delay = swr_get_delay(context, rs->input_freq);
	// Rounded up so that a partial frame still gets room: 1000 new frames with 16 held, going from
	// 48000 to 44100 Hz, give 933.45 and so 934.
	int estimated = (int)av_rescale_rnd(delay + (int64_t)in_frames, (int64_t)rs->output_freq,
					    (int64_t)rs->input_freq, AV_ROUND_UP);

	*ts_offset = (uint64_t)swr_get_delay(context, 1000000000);

	// The buffer only ever grows, and its old samples are not needed, so it is replaced without
	// copying.
	if (estimated > rs->output_size) {
		free_output_buffer(rs);
		if (av_samples_alloc(rs->output_buffer, nullptr, (int)rs->output_ch, estimated,
				     rs->output_format, 0) < 0) {
			blog(LOG_ERROR, "audio_resampler_resample: Failed to allocate %d frames",
			     estimated);
			// Leaves output_size at 0, so a later call tries the allocation again.
			free_output_buffer(rs);
			return false;
		}
		rs->output_size = estimated;
	}

	int ret = swr_convert(context, rs->output_buffer, rs->output_size, (const uint8_t **)input,
			      (int)in_frames);
	if (ret < 0) {
		blog(LOG_ERROR, "swr_convert failed: %d", ret);
		return false;
	}

	// Entries past output_planes are not written; do_audio_output clears its array beforehand for
	// that reason.
	for (size_t i = 0; i < rs->output_planes; i++)
		output[i] = rs->output_buffer[i];

	*out_frames = (uint32_t)ret;
	return true;
}
