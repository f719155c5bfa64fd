/* Opening, feeding, draining and flushing one decoder of the playback engine. */
#include "media-playback-internal.h"

#include "util/base.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace
{

/* The hardware device types that exist on this platform, in the order they are tried. */
const enum AVHWDeviceType hw_priority[] = {
    AV_HWDEVICE_TYPE_VAAPI,
    AV_HWDEVICE_TYPE_VDPAU,
    AV_HWDEVICE_TYPE_QSV,
};

// Looks only for configurations that take a device context, since that is how init_hw_decoder
// hands the device over. hw_format is written only when the result is true.
bool has_hw_type(const AVCodec *c, enum AVHWDeviceType type, enum AVPixelFormat *hw_format)
{
	for (int i = 0;; i++) {
		const AVCodecHWConfig *config = avcodec_get_hw_config(c, i);
		if (!config)
			return false;
		if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) &&
		    config->device_type == type) {
			*hw_format = config->pix_fmt;
			return true;
		}
	}
}

// Takes the first type that the codec supports and whose device can be created. If there is none,
// d->hw stays false and decoding runs in software. It must run before avcodec_open2, which reads
// hw_device_ctx.
void init_hw_decoder(struct mp_decoder *d, AVCodecContext *c)
{
	for (enum AVHWDeviceType type : hw_priority) {
		enum AVPixelFormat hw_format;
		if (!has_hw_type(d->codec, type, &hw_format))
			continue;
		AVBufferRef *device = nullptr;
		if (av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0) != 0)
			continue;
		d->hw_format = hw_format;
		d->hw_device = device;
		// The context owns this second reference; d->hw_device keeps the first, which
		// mp_decoder_free drops.
		c->hw_device_ctx = av_buffer_ref(device);
		d->hw = true;
		return;
	}
}

/* Codecs whose decoders misbehave with frame threading. */
bool keeps_one_thread(enum AVCodecID id)
{
	return id == AV_CODEC_ID_PNG || id == AV_CODEC_ID_TIFF || id == AV_CODEC_ID_JPEG2000 ||
	       id == AV_CODEC_ID_MPEG4 || id == AV_CODEC_ID_WEBP;
}

// FFmpeg's own VP8 and VP9 decoders ignore the alpha layer announced by alpha_mode "1", so libvpx
// is preferred for it. A build without libvpx falls back to the default decoder.
const AVCodec *find_decoder(AVStream *stream)
{
	enum AVCodecID id = stream->codecpar->codec_id;
	if (id == AV_CODEC_ID_VP8 || id == AV_CODEC_ID_VP9) {
		AVDictionaryEntry *tag = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
		if (tag && strcmp(tag->value, "1") == 0) {
			const AVCodec *c = avcodec_find_decoder_by_name(
			    id == AV_CODEC_ID_VP8 ? "libvpx" : "libvpx-vp9");
			if (c)
				return c;
		}
	}
	return avcodec_find_decoder(id);
}

// Rounds to the nearest nanosecond: 3003 in a time base of 1/90000 becomes 33366667.
int64_t to_ns(int64_t value, AVRational time_base)
{
	return av_rescale_q(value, time_base, AVRational{1, 1000000000});
}

void release_pending(struct mp_decoder *d)
{
	if (d->pending) {
		mp_media_return_packet(d->media, d->pending);
		d->pending = nullptr;
	}
}

void release_queue(struct mp_decoder *d)
{
	while (d->queue.size) {
		AVPacket *pkt;
		circular_buffer_pop_front(&d->queue, &pkt, sizeof(pkt));
		mp_media_return_packet(d->media, pkt);
	}
}

/* Receives one frame into d->frame; false when there is none (eof or an error). */
bool receive_frame(struct mp_decoder *d)
{
	for (;;) {
		if (!d->pending && d->queue.size)
			circular_buffer_pop_front(&d->queue, &d->pending, sizeof(d->pending));
		// More packets may still come, so eof stays unset and a later call can go on from here.
		if (!d->pending && !d->media->eof)
			return false;

		int ret = avcodec_receive_frame(d->decoder, d->in_frame);
		if (ret == AVERROR(EAGAIN)) {
			if (d->pending) {
				ret = avcodec_send_packet(d->decoder, d->pending);
				// A packet refused with EAGAIN stays pending and is offered again once a frame has
				// been taken. Any other result, errors included, gives it back, so a bad packet is
				// not retried for good.
				if (ret != AVERROR(EAGAIN))
					release_pending(d);
				continue;
			}
			/* The input has ended: the decoder may still hold frames back for
			 * reordering, which an empty packet makes it hand out. */
			if (!d->draining) {
				// Remembered so that the empty packet is sent once. seek_to also reads it to know
				// that a network input's decoder needs a flush.
				d->draining = true;
				avcodec_send_packet(d->decoder, nullptr);
				continue;
			}
			d->eof = true;
			return false;
		}
		if (ret == AVERROR_EOF) {
			d->eof = true;
			return false;
		}
		if (ret < 0) {
			release_pending(d);
			return false;
		}

		// A decoder with a device may still put out software frames; those are used as they are,
		// without a transfer.
		if (d->hw && d->in_frame->format == d->hw_format) {
			av_frame_unref(d->sw_frame);
			if (av_hwframe_transfer_data(d->sw_frame, d->hw_frame, 0) != 0) {
				d->eof = true;
				return false;
			}
			// The transfer fills in the picture data only; update_times needs the timestamp and
			// duration copied here.
			av_frame_copy_props(d->sw_frame, d->hw_frame);
			d->frame = d->sw_frame;
		} else {
			d->frame = d->in_frame;
		}
		return true;
	}
}

// Sets the frame's time and predicts the next one on the speed-scaled clock. At speed 200 a stream
// time of 2 s becomes 1 s; at speed 50 it becomes 4 s.
void update_times(struct mp_decoder *d)
{
	struct mp_media *m = d->media;
	AVFrame *f = d->frame;
	int64_t pts = f->best_effort_timestamp;
	int64_t prev_pts = d->frame_pts;
	/* A frame without a timestamp follows the previous one, whose time is already on the
	 * speed-scaled clock; only times taken from the stream are scaled here. */
	if (pts == AV_NOPTS_VALUE) {
		d->frame_pts = d->next_pts;
	} else {
		d->frame_pts = to_ns(pts, d->stream->time_base);
		if (m->speed != 100)
			d->frame_pts = d->frame_pts * 100 / m->speed;
	}

	int64_t duration = to_ns(f->pkt_duration, d->stream->time_base);
	bool scaled = false;
	if (duration == 0) {
		if (d->is_audio) {
			// 1024 samples at 48000 Hz last 21333333 ns.
			duration = f->sample_rate > 0
				       ? av_rescale_q(f->nb_samples, AVRational{1, f->sample_rate},
						      AVRational{1, 1000000000})
				       : 0;
		} else if (prev_pts != 0) {
			// Both times are already scaled, so the difference must not be scaled again. At speed
			// 200, stream times of 40 and 80 ms became 20 and 40 ms, and 20 ms is the final
			// duration.
			duration = d->frame_pts - prev_pts;
			scaled = true;
		} else if (d->last_duration) {
			duration = d->last_duration;
			scaled = true;
		} else {
			duration = to_ns(1, d->decoder->time_base);
		}
	}
	if (m->speed != 100 && !scaled)
		duration = duration * 100 / m->speed;

	d->last_duration = duration;
	__atomic_store_n(&d->next_pts, d->frame_pts + duration, __ATOMIC_RELAXED);
}

} // namespace

// d must own nothing on entry, as it is zeroed without being freed. A false result need not fail
// the input: open_container goes on if either audio or video opens.
bool mp_decoder_open(struct mp_decoder *d, struct mp_media *m, bool is_audio, bool hw)
{
	memset(d, 0, sizeof(*d));
	d->media = m;
	d->is_audio = is_audio;
	enum AVMediaType type = is_audio ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
	const char *type_name = av_get_media_type_string(type);

	int index = av_find_best_stream(m->container, type, -1, -1, nullptr, 0);
	if (index < 0)
		return false;
	d->stream = m->container->streams[index];

	d->codec = find_decoder(d->stream);
	if (!d->codec) {
		blog(LOG_WARNING, "MP: Failed to find %s codec", type_name);
		return false;
	}

	AVCodecContext *c = avcodec_alloc_context3(d->codec);
	if (!c) {
		blog(LOG_WARNING, "MP: Failed to allocate context");
		return false;
	}
	if (avcodec_parameters_to_context(c, d->stream->codecpar) < 0) {
		blog(LOG_WARNING, "MP: Failed to allocate context");
		avcodec_free_context(&c);
		return false;
	}
	d->decoder = c;

	if (hw && !is_audio)
		init_hw_decoder(d, c);

	// FFmpeg defaults to one thread; 0 lets it choose the number itself, and has to be set before
	// the codec is opened.
	if (c->thread_count == 1 && !keeps_one_thread(c->codec_id))
		c->thread_count = 0;

	/* Packets come whole from the demuxer, whose parsers split the streams; decoders are
	 * not asked to find frame boundaries again (truncated input), which would hold back
	 * the last frame of a stream and drop frames before a keyframe. */
	int ret = avcodec_open2(c, d->codec, nullptr);
	if (ret < 0) {
		char err[AV_ERROR_MAX_STRING_SIZE];
		av_strerror(ret, err, sizeof(err));
		blog(LOG_WARNING, "MP: Failed to open %s decoder: %s", type_name, err);
		mp_decoder_free(d);
		return false;
	}

	d->sw_frame = av_frame_alloc();
	if (!d->sw_frame) {
		blog(LOG_WARNING, "MP: Failed to allocate %s frame", type_name);
		mp_decoder_free(d);
		return false;
	}
	// Hardware frames are received in hw_frame and copied to sw_frame; software frames go straight
	// to sw_frame. in_frame and frame are only aliases and are never freed themselves.
	if (d->hw) {
		d->hw_frame = av_frame_alloc();
		if (!d->hw_frame) {
			blog(LOG_WARNING, "MP: Failed to allocate %s hw frame", type_name);
			mp_decoder_free(d);
			return false;
		}
		d->in_frame = d->hw_frame;
	} else {
		d->in_frame = d->sw_frame;
	}

	return true;
}

// Packets go back to the engine first, so free_engine calls this before it empties packet_pool.
// The final zeroing makes a second call harmless.
void mp_decoder_free(struct mp_decoder *d)
{
	if (d->media) {
		release_pending(d);
		release_queue(d);
	}
	circular_buffer_free(&d->queue);
	av_frame_free(&d->hw_frame);
	av_frame_free(&d->sw_frame);
	avcodec_free_context(&d->decoder);
	av_buffer_unref(&d->hw_device);
	memset(d, 0, sizeof(*d));
}

void mp_decoder_push_packet(struct mp_decoder *d, AVPacket *pkt)
{
	circular_buffer_push_back(&d->queue, &pkt, sizeof(pkt));
}

// With frame_ready false, eof tells a finished decoder from one that needs more packets. Once the
// input has ended, an empty queue no longer stops the call, so that held-back frames are drained.
void mp_decoder_next(struct mp_decoder *d)
{
	d->frame_ready = false;
	if (!d->media->eof && d->queue.size == 0)
		return;
	if (d->eof || !receive_frame(d))
		return;
	d->frame_ready = true;
	update_times(d);
}

void mp_decoder_flush(struct mp_decoder *d)
{
	avcodec_flush_buffers(d->decoder);
	release_pending(d);
	release_queue(d);
	d->frame_ready = false;
	d->eof = false;
	d->draining = false;
	// Zero marks that there is no previous frame, so update_times does not take the jump of a seek
	// for a duration. last_duration is kept as its fallback.
	d->frame_pts = 0;
	__atomic_store_n(&d->next_pts, (int64_t)0, __ATOMIC_RELAXED);
}
