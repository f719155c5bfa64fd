/* The playback engine's frame path: demuxing into the decoders' queues, making the
 * scaler a picture needs, and filling the frame and audio records handed to the owner. */
#include "media-playback-internal.h"
#include "mp-formats.h"

#include "media-io/video-matrices.h"
#include "util/base.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstdint>

/* Frames whose time lies further ahead than this are taken as a jump and shown at once. */
static const int64_t MAX_AHEAD_NS = 2000000000LL;

static const uint8_t FRAME_LINEAR_ALPHA = 0x1;

// Takes the packet returned last from the pool and allocates one only when the pool is empty, so
// the result is null only when that allocation fails. The caller owns it until it is queued or
// returned.
AVPacket *mp_media_get_packet(struct mp_media *m)
{
	if (m->packet_pool.num) {
		AVPacket *pkt = m->packet_pool.array[m->packet_pool.num - 1];
		da_pop_back(m->packet_pool);
		return pkt;
	}
	return av_packet_alloc();
}

// Drops the packet's data before pooling it, so that pooled packets are blank and hold no buffers
// while they wait.
void mp_media_return_packet(struct mp_media *m, AVPacket *pkt)
{
	av_packet_unref(pkt);
	da_push_back(m->packet_pool, &pkt);
}

// A stream that is absent or has ended counts as ready; otherwise the loop in
// mp_media_prepare_frames would wait for a frame that cannot come.
static bool stream_ready(const struct mp_decoder *d, bool present)
{
	return !present || d->eof || d->frame_ready;
}

// INT64_MAX means that neither stream has a frame ready, so callers must check for it before
// calculating with the result.
int64_t mp_media_min_ready_pts(const struct mp_media *m)
{
	int64_t t = INT64_MAX;
	if (m->has_video && m->video.frame_ready && m->video.frame_pts < t)
		t = m->video.frame_pts;
	if (m->has_audio && m->audio.frame_ready && m->audio.frame_pts < t)
		t = m->audio.frame_pts;
	return t;
}

/* Reads one packet into the queue of its decoder.  Result: 1 read (or dropped), 0 the
 * input ended or the read was aborted, -1 failure. */
static int read_packet(struct mp_media *m)
{
	AVPacket *pkt = mp_media_get_packet(m);
	if (!pkt)
		return -1;
	mp_media_begin_io(m);
	int ret = av_read_frame(m->container, pkt);
	if (ret < 0) {
		mp_media_return_packet(m, pkt);
		// A read aborted through FFmpeg's interrupt callback (AVERROR_EXIT) ends the input like a
		// real end of file, and so does another error once the input itself is at its end.
		if (ret == AVERROR_EOF || ret == AVERROR_EXIT || avio_feof(m->container->pb))
			return 0;
		char err[AV_ERROR_MAX_STRING_SIZE];
		av_strerror(ret, err, sizeof(err));
		blog(LOG_WARNING, "MP: av_read_frame failed: %s (%d)", err, ret);
		return -1;
	}

	// Kept once, from the first packet of stream 0 that has a decode time. With a time base of
	// 1/90000, a dts of 180000 becomes 2000000 us.
	if (!m->first_dts_set && pkt->stream_index == 0 && pkt->dts != AV_NOPTS_VALUE) {
		m->first_dts_us =
		    av_rescale_q(pkt->dts, m->container->streams[0]->time_base, AV_TIME_BASE_Q);
		m->first_dts_set = true;
	}

	// The queue takes the packet over; one for neither stream goes straight back to the pool.
	// Empty video packets are dropped as well, since an empty packet is the signal that drains a
	// decoder.
	if (m->has_audio && pkt->stream_index == m->audio.stream->index) {
		mp_decoder_push_packet(&m->audio, pkt);
	} else if (m->has_video && pkt->stream_index == m->video.stream->index && pkt->size) {
		mp_decoder_push_packet(&m->video, pkt);
	} else {
		mp_media_return_packet(m, pkt);
	}
	return 1;
}

void mp_media_free_scaler(struct mp_media *m)
{
	if (m->scaler)
		sws_freeContext(m->scaler);
	// av_image_alloc puts the planes into one buffer, so freeing the first pointer frees them all.
	// The others would then dangle and are cleared below, which also makes a second call harmless.
	av_freep(&m->scale_planes[0]);
	m->scaler = nullptr;
	memset(m->scale_planes, 0, sizeof(m->scale_planes));
	memset(m->scale_linesizes, 0, sizeof(m->scale_linesizes));
}

/* Makes the scaler for the ready picture when it needs one and the current scaler does
 * not fit it: a stream may change its picture size or format midway. */
static bool update_scaler(struct mp_media *m)
{
	const AVFrame *f = m->video.frame;
	enum AVPixelFormat format = (enum AVPixelFormat)f->format;
	if (m->scaler && format == m->scaler_src_format && f->width == m->scaler_width &&
	    f->height == m->scaler_height)
		return true;
	mp_media_free_scaler(m);

	// The target and the source description are stored even when no scaler follows, because
	// mp_media_next_video reads scale_format in both cases.
	m->scale_format = mp_conversion_target(format);
	m->scaler_src_format = format;
	m->scaler_width = f->width;
	m->scaler_height = f->height;
	if (m->scale_format == format)
		return true;

	m->scaler = sws_getContext(f->width, f->height, format, f->width, f->height,
				   m->scale_format, SWS_POINT, nullptr, nullptr, nullptr);
	if (!m->scaler) {
		blog(LOG_WARNING, "MP: Failed to initialize scaler");
		return false;
	}
	// Source and target get the same matrix and range, so the conversion changes the layout and
	// not the colours. Brightness 0 with contrast and saturation at 1 << 16, which is 1.0 in 16.16
	// fixed point, leaves the picture as it is.
	const int *coeffs = sws_getCoefficients(mp_scaler_coefficients(f->colorspace));
	int range = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
	sws_setColorspaceDetails(m->scaler, coeffs, range, coeffs, range, 0, 1 << 16, 1 << 16);

	if (av_image_alloc(m->scale_planes, m->scale_linesizes, f->width, f->height,
			   m->scale_format, 32) < 0) {
		blog(LOG_WARNING, "MP: Failed to create scale pic data");
		mp_media_free_scaler(m);
		return false;
	}
	return true;
}

// Reads and decodes in turn until each present stream has a frame or has ended. A true result
// therefore does not promise a frame: at the end of the input neither stream may have one.
bool mp_media_prepare_frames(struct mp_media *m)
{
	while (!stream_ready(&m->audio, m->has_audio) || !stream_ready(&m->video, m->has_video)) {
		if (!m->eof) {
			int ret = read_packet(m);
			if (ret < 0)
				return false;
			/* The end of the input ends the demuxing even while a seek is served
			 * during pause: the decoders are then drained, so a target near the
			 * end still finds its picture behind the decoder's delay. */
			if (ret == 0)
				m->eof = true;
		}
		// A decoder that already has a frame is left alone, as another call would replace a frame
		// not yet delivered.
		if (m->has_video && !stream_ready(&m->video, true))
			mp_decoder_next(&m->video);
		if (m->has_audio && !stream_ready(&m->audio, true))
			mp_decoder_next(&m->audio);
	}

	if (m->has_video && m->video.frame_ready && !update_scaler(m))
		return false;
	return true;
}

// With next_pts_ns at 1 s, a frame at 0.9 s is due, one at 1.5 s waits, and one at 3.5 s is 2.5 s
// ahead and so is taken as a jump.
static bool frame_due(const struct mp_media *m, int64_t frame_pts)
{
	return frame_pts <= m->next_pts_ns || frame_pts - m->next_pts_ns > MAX_AHEAD_NS;
}

// Moves a media time onto the delivery clock. With base_ts 0, play_sys_ts 5000, start_ts 200 and
// mp_base_sys_ts 1000, a frame at 300 gets 0 + 5000 + 300 - 200 - 1000 = 4100.
static uint64_t delivery_ts(const struct mp_media *m, int64_t frame_pts)
{
	return (uint64_t)(m->base_ts + m->play_sys_ts + frame_pts - m->start_ts - mp_base_sys_ts);
}

// A preload shows the ready picture without waiting for its time and without using it up:
// frame_ready stays set, so normal playback delivers the same picture again when it is due.
void mp_media_next_video(struct mp_media *m, bool preload)
{
	struct mp_decoder *d = &m->video;
	if (!d->frame_ready)
		return;
	if (!preload) {
		if (!frame_due(m, d->frame_pts))
			return;
		// Cleared before the callback is checked, so that the stream moves on even when nobody
		// takes its pictures.
		d->frame_ready = false;
		if (!m->video_cb)
			return;
	}

	AVFrame *f = d->frame;
	// Pictures of a network input are withheld until the first key frame, since those before it
	// may refer to pictures that were never received.
	if (!m->is_local_file && !d->got_first_keyframe) {
		if (!f->key_frame)
			return;
		d->got_first_keyframe = true;
	}

	struct zub_source_frame *frame = &m->frame;
	if (m->scaler) {
		sws_scale(m->scaler, f->data, f->linesize, 0, f->height, m->scale_planes,
			  m->scale_linesizes);
		// The scaler's output has at most four planes. The record is reused from picture to
		// picture, so the planes beyond them are cleared of older pointers.
		for (size_t i = 0; i < 4; i++) {
			frame->data[i] = m->scale_planes[i];
			frame->linesize[i] = (uint32_t)abs(m->scale_linesizes[i]);
		}
		for (size_t i = 4; i < MAX_AV_PLANES; i++) {
			frame->data[i] = nullptr;
			frame->linesize[i] = 0;
		}
		frame->flip = false;
	} else {
		for (size_t i = 0; i < MAX_AV_PLANES; i++) {
			frame->data[i] = f->data[i];
			frame->linesize[i] = (uint32_t)abs(f->linesize[i]);
		}
		/* A bottom-up picture points at its last row with a negative stride. */
		frame->flip = f->linesize[0] < 0 && f->linesize[1] == 0;
		if (frame->flip)
			frame->data[0] -= frame->linesize[0] * (f->height - 1);
	}

	enum video_format format = mp_video_format(m->scale_format);
	enum video_colorspace space = mp_color_space(f->colorspace, f->color_trc);
	enum video_range_type range = m->force_range;
	// A forced range wins; otherwise only a picture marked full range departs from the default.
	if (range == VIDEO_RANGE_DEFAULT)
		range = f->color_range == AVCOL_RANGE_JPEG ? VIDEO_RANGE_FULL : VIDEO_RANGE_DEFAULT;

	// The colour matrix is worked out again only on a change. When that fails, the format becomes
	// VIDEO_FORMAT_NONE, which differs from the next picture's format and so causes another try.
	if (format != frame->format || space != m->cur_space || range != m->cur_range) {
		m->cur_space = space;
		m->cur_range = range;
		frame->format = format;
		frame->full_range = range == VIDEO_RANGE_FULL;
		if (!video_format_get_parameters_for_format(
			space, range, format, frame->color_matrix, frame->color_range_min,
			frame->color_range_max))
			frame->format = VIDEO_FORMAT_NONE;
	}
	if (frame->format == VIDEO_FORMAT_NONE)
		return;

	frame->timestamp = delivery_ts(m, d->frame_pts);
	frame->width = (uint32_t)f->width;
	frame->height = (uint32_t)f->height;
	frame->flags = m->is_linear_alpha ? FRAME_LINEAR_ALPHA : 0;
	frame->trc = mp_transfer_of(f->color_trc);

	if (preload) {
		if (m->seek_next_ts && m->seek_cb)
			mp_media_callback(m, [&] { m->seek_cb(m->opaque, frame); });
		else if (m->preload_cb)
			mp_media_callback(m, [&] { m->preload_cb(m->opaque, frame); });
	} else {
		mp_media_callback(m, [&] { m->video_cb(m->opaque, frame); });
	}
}

void mp_media_next_audio(struct mp_media *m)
{
	struct mp_decoder *d = &m->audio;
	if (!d->frame_ready || !frame_due(m, d->frame_pts))
		return;
	// Used up from here on, even when no callback is set or the sample format turns out unknown.
	d->frame_ready = false;
	if (!m->audio_cb)
		return;

	AVFrame *f = d->frame;
	struct zub_source_audio audio = {};
	for (size_t i = 0; i < MAX_AV_PLANES; i++)
		audio.data[i] = f->data[i];
	audio.frames = (uint32_t)f->nb_samples;
	// The speed is a percentage applied to the rate and not to the samples: 48000 Hz at speed 150
	// is announced as 72000 Hz, so the same samples play in two thirds of the time.
	audio.samples_per_sec = (uint32_t)((int64_t)f->sample_rate * m->speed / 100);
	audio.speakers = mp_speaker_layout(f->ch_layout.nb_channels);
	audio.format = mp_audio_format((enum AVSampleFormat)f->format);
	audio.timestamp = delivery_ts(m, d->frame_pts);
	if (audio.format == AUDIO_FORMAT_UNKNOWN)
		return;
	mp_media_callback(m, [&] { m->audio_cb(m->opaque, &audio); });
}
