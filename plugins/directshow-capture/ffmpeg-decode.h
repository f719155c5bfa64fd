/* Decoding of compressed capture samples (MJPEG and H.264 video; AAC, AC-3 and MPEG audio)
 * with FFmpeg into the core's asynchronous video and audio records, and the module's
 * FFmpeg log callback.
 *
 * A decoder belongs to one stream and is used only on that stream's thread. */
#pragma once

#include "zub-source-frame.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

/* One stream's decoder; all zero when not open (valid while it has a codec context). */
struct CaptureDecoder {
	AVBufferRef *hw_device_ctx;
	AVCodecContext *context;
	const AVCodec *codec;
	AVFrame *hw_frame;
	AVFrame *frame;
	bool hw;
	uint8_t *packet_buffer;
	size_t packet_size; /* allocated bytes; the data is always followed by 64 zero bytes */
};

/* The core's format of a decoded FFmpeg pixel format; VIDEO_FORMAT_NONE for the others. */
enum video_format capture_video_format(int av_pixel_format);

/* Opens a decoder for id, on a hardware device when use_hw is set and one can be made
 * (else in software, silently).  0; -1 when FFmpeg has no decoder for id; FFmpeg's error
 * when opening fails (the record is then freed and zero). */
int capture_decoder_init(struct CaptureDecoder *decoder, enum AVCodecID id, bool use_hw);

/* Releases everything and zeroes the record.  A zero record is fine. */
void capture_decoder_free(struct CaptureDecoder *decoder);

static inline bool capture_decoder_valid(const struct CaptureDecoder *decoder)
{
	return decoder->context != nullptr;
}

/* Copies size bytes into the packet buffer (grown to exactly size + 64 when smaller) and
 * zeroes the 64 bytes after them.  False when the buffer cannot grow. */
bool capture_decoder_copy_packet(struct CaptureDecoder *decoder, const uint8_t *data, size_t size);

/* Decodes one video sample.  *ts: in, its presentation time; out, the picture's.  range:
 * the source's colour range (VIDEO_RANGE_DEFAULT: the picture's own).  With a picture,
 * frame points into the decoder's frame (valid until the next call) and *got_output is
 * set.  False on a decoding error, a picture format the core lacks, or colour parameters
 * that cannot be had; true without output when the decoder needs more input. */
bool capture_decode_video(struct CaptureDecoder *decoder, const uint8_t *data, size_t size,
			  long long *ts, enum video_range_type range,
			  struct zub_source_frame2 *frame, bool *got_output);

/* Decodes one audio packet (data null or size 0: drains the block after the last one).
 * With a block, audio points into the decoder's frame and *got_output is set (the
 * timestamp is the caller's).  False on a decoding error or an unknown sample format. */
bool capture_decode_audio(struct CaptureDecoder *decoder, const uint8_t *data, size_t size,
			  struct zub_source_audio *audio, bool *got_output);

/* FFmpeg's log callback for the module: warnings, errors and worse as core warnings with
 * a prefix, then FFmpeg's default callback; the rest dropped.  Any thread. */
void capture_ffmpeg_log(void *context, int level, const char *format, va_list args);
