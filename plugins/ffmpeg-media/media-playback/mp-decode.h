/* One decoder of the playback engine: the chosen stream of a kind, its codec context
 * (optionally on a hardware device), the queue of demuxed packets waiting for it and the
 * frame it last produced with that frame's times.
 *
 * Everything here runs on the engine thread. */
#pragma once

#include "util/c99defs.h"
#include "util/circlebuf.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
}

struct mp_media;

struct mp_decoder {
	struct mp_media *media;
	AVStream *stream;
	bool is_audio;

	AVCodecContext *decoder;
	const AVCodec *codec;
	AVBufferRef *hw_device;

	bool hw;
	enum AVPixelFormat hw_format;

	AVFrame *in_frame; /* the hardware frame with hw, else the software frame */
	AVFrame *sw_frame;
	AVFrame *hw_frame;
	AVFrame *frame; /* the frame last produced */

	/* ns, already scaled by the playback speed */
	int64_t frame_pts;
	/* Written by the engine thread only; the owner reads it with mp_decoder_next_pts. */
	int64_t next_pts;
	int64_t last_duration;

	bool got_first_keyframe;
	bool frame_ready;
	bool eof;
	/* An empty packet has been sent at the end of the input so that the decoder hands
	 * out the frames it still holds; cleared by a flush. */
	bool draining;

	AVPacket *pending;
	struct circular_buffer queue; /* AVPacket pointers */
};

/* Opens the best stream of the kind (audio or video) of the media's container into d,
 * which is cleared first.  With hw, tries the hardware device types available here
 * (VAAPI, VDPAU, QSV) and falls back to software decoding when none can be created.
 * Result: true when the stream exists and its decoder opened; false when the kind is
 * absent (silently) or a step failed (warning logged; d holds nothing to free). */
bool mp_decoder_open(struct mp_decoder *d, struct mp_media *m, bool is_audio, bool hw);

/* Frees contexts, frames and the queued and pending packets of d and clears it. */
void mp_decoder_free(struct mp_decoder *d);

/* Appends a demuxed packet to the decoder's queue; the queue owns it until it is decoded
 * or flushed, then it goes back to the media's packet pool. */
void mp_decoder_push_packet(struct mp_decoder *d, AVPacket *pkt);

/* Produces the decoder's next frame into d->frame and sets frame_ready, frame_pts and
 * next_pts; at the end of the input the decoder is drained before the stream counts as
 * ended (eof).  Decode errors drop the packet; nothing here fails. */
void mp_decoder_next(struct mp_decoder *d);

/* next_pts as a thread other than the engine's reads it. */
static inline int64_t mp_decoder_next_pts(const struct mp_decoder *d)
{
	return __atomic_load_n(&d->next_pts, __ATOMIC_RELAXED);
}

/* Empties the decoder after a seek: codec buffers, pending and queued packets (back to
 * the pool), frame_ready, eof and the times. */
void mp_decoder_flush(struct mp_decoder *d);
