/* One FFmpeg audio encoder opened for the core's audio: codec context, sample buffers,
 * timestamps and packet buffer.  It holds no reference to the core's encoder object, so
 * it can be driven directly. */
#pragma once

#include "util/c99defs.h"
#include "util/darray.h"
#include "util/dstr.h"
#include "media-io/audio-format.h"

ZUB_EXTERN_C_BEGIN

#include <libavcodec/avcodec.h>

/* What the encoder is built from. */
struct ffmpeg_audio_setup {
	const char *name;          /* the encoder's name, for log lines */
	const char *codec_name;    /* FFmpeg encoder tried first ("aac", "libopus") */
	const char *fallback_name; /* tried when the first is missing; may be null */
	long long bitrate;         /* kbit/s */
	uint32_t sample_rate;      /* of the audio pipeline */
	uint32_t channels;         /* of the audio pipeline */
	enum speaker_layout speakers;
};

struct ffmpeg_audio_codec {
	char *name;       /* the encoder's name (owned) */
	const char *type; /* the FFmpeg encoder name in use */
	const AVCodec *codec;
	AVCodecContext *context;
	uint8_t *samples[MAX_AV_PLANES]; /* one frame, one block for every plane */
	AVFrame *aframe;
	int audio_planes;  /* channels for planar formats, else 1 */
	size_t audio_size; /* bytes of one sample on one plane */
	int frame_size;    /* samples per frame */
	size_t frame_size_bytes;
	int64_t total_samples;
	DARRAY(uint8_t) packet_buffer;
};

/* One encoded packet; `data` belongs to the codec until its next encode or destroy.
 * Timestamps are in 1/sample_rate units. */
struct ffmpeg_audio_packet {
	const uint8_t *data;
	size_t size;
	int64_t pts;
	int64_t dts;
	uint32_t sample_rate;
};

/* Finds and opens the encoder.  Null on failure, with a warning logged; when opening the
 * codec fails, `last_error` (when given) receives the text meant for the user.  Any
 * thread. */
struct ffmpeg_audio_codec *ffmpeg_audio_codec_create(const struct ffmpeg_audio_setup *setup,
						     struct dstr *last_error);

/* Frees everything; null is accepted. */
void ffmpeg_audio_codec_destroy(struct ffmpeg_audio_codec *enc);

/* Encodes one frame of frame_size samples given by its plane pointers (audio_planes of
 * them, frame_size_bytes each).  `received` tells whether `packet` was filled: encoders
 * hold the first frames back.  False on an FFmpeg failure (logged).  Encode thread. */
bool ffmpeg_audio_codec_encode(struct ffmpeg_audio_codec *enc, uint8_t *const planes[],
			       struct ffmpeg_audio_packet *packet, bool *received);

/* The raw audio the encoder wants: sample format, rate and speaker layout. */
void ffmpeg_audio_codec_wanted(const struct ffmpeg_audio_codec *enc,
			       struct audio_convert_info *info);

/* The codec header (such as the AAC AudioSpecificConfig), owned by the codec; may be
 * empty. */
void ffmpeg_audio_codec_extra_data(const struct ffmpeg_audio_codec *enc, uint8_t **data,
				   size_t *size);

ZUB_EXTERN_C_END
