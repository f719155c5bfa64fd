/* The FFmpeg output's media paths: raw video and audio encoded on the core's output
 * threads, packets queued for the write thread. */
#include "ffmpeg-output-internal.h"
#include "ffmpeg-video-common.h"

#include "util/base.h"

#include <cstdarg>

namespace
{

/* Media-path errors come from the video and the audio thread at once; the stored text
 * is shared, so it is replaced under the queue's lock. */
void report(struct ffmpeg_output_instance *output, const char *format, ...)
{
	// The text is formatted before the lock is taken, so the write thread is held up only while
	// the result is stored. Longer texts are cut at 4095 characters.
	char text[4096];
	va_list args;
	va_start(args, format);
	vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	pthread_mutex_lock(&output->write_mutex);
	ffmpeg_log_error(&output->ff_data, "%s", text);
	pthread_mutex_unlock(&output->write_mutex);
}

/* Sends frame, takes the one packet it yields and queues it in the stream's time base.
 * what names the path in the error text. */
void encode_and_queue(struct ffmpeg_output_instance *output, AVCodecContext *context,
		      AVStream *stream, AVFrame *frame, const char *what)
{
	// The packet is owned here until it is queued, so each early return after this must free it.
	AVPacket *packet = av_packet_alloc();
	if (!packet)
		return;
	// EAGAIN only means that the encoder wants more input before it gives a packet. What it holds
	// back comes out on a later call or in ffmpeg_output_flush_encoders.
	int ret = avcodec_send_frame(context, frame);
	if (ret >= 0)
		ret = avcodec_receive_packet(context, packet);
	if (ret < 0) {
		if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
			report(output, "%s: %s", what, ffmpeg_error_text(ret).c_str());
		av_packet_free(&packet);
		return;
	}
	if (!packet->size) {
		av_packet_free(&packet);
		return;
	}
	// Times must be converted before queueing, as the write thread may free the packet right
	// after. With a codec time base of 1/48000 and a stream time base of 1/1000, pts 1024 becomes
	// 21.
	av_packet_rescale_ts(packet, context->time_base, stream->time_base);
	packet->stream_index = stream->index;
	ffmpeg_output_queue_packet(output, packet);
}

void encode_audio(struct ffmpeg_output_instance *output, struct ffmpeg_audio_track *track)
{
	struct ffmpeg_output_data *data = &output->ff_data;
	AVCodecContext *context = track->context;
	AVFrame *frame = track->frame;

	const int channels = context->ch_layout.nb_channels;
	// The fill call below derives every plane's address from samples[0], so the planes that
	// audio_locked fills must lie in one buffer with this same default alignment (0).
	const int size =
	    av_samples_get_buffer_size(nullptr, channels, data->frame_size, context->sample_fmt, 0);
	frame->nb_samples = data->frame_size;
	frame->pts = av_rescale_q(track->total_samples, AVRational{1, context->sample_rate},
				  context->time_base);
	const int ret = avcodec_fill_audio_frame(frame, channels, context->sample_fmt,
						 track->samples[0], size, 0);
	if (ret < 0) {
		report(output, "encode_audio: avcodec_fill_audio_frame failed: %s",
		       ffmpeg_error_text(ret).c_str());
		return;
	}
	// Advanced before encoding, so a frame the encoder rejects still takes up its time and later
	// sound is not pulled forward.
	track->total_samples += data->frame_size;
	encode_and_queue(output, context, track->stream, frame,
			 "encode_audio: Error encoding audio");
}

} // namespace

void ffmpeg_output_queue_packet(struct ffmpeg_output_instance *output, AVPacket *packet)
{
	// The packet goes in before the semaphore is posted, so the woken write thread can find it. A
	// post without a packet merely makes that thread loop once more.
	pthread_mutex_lock(&output->write_mutex);
	da_push_back(output->packets, &packet);
	pthread_mutex_unlock(&output->write_mutex);
	os_sem_post(output->write_sem);
}

namespace
{

void video_locked(struct ffmpeg_output_instance *output, struct video_data *frame)
{
	// Runs with data_lock read-held. After ffmpeg_data_free the stream pointer is null, which
	// turns away a late callback.
	struct ffmpeg_output_data *data = &output->ff_data;
	if (!data->video)
		return;

	// Zero means that no picture has come yet. The first timestamp lets audio_locked begin and is
	// the base packet_time adds to a packet's pts.
	if (!output->video_start_ts) {
		output->video_start_ts = frame->timestamp;
		data->start_timestamp = frame->timestamp;
	}

	// The encoder may still reference the last picture, so its buffer must not be overwritten.
	// This comes before the copy because it can replace the plane pointers.
	const int ret = av_frame_make_writable(data->vframe);
	if (ret < 0) {
		report(output, "receive_video: Error obtaining writable AVFrame: %s",
		       ffmpeg_error_text(ret).c_str());
		return;
	}

	if (data->swscale) {
		int linesize[MAX_AV_PLANES];
		for (int i = 0; i < MAX_AV_PLANES; i++)
			linesize[i] = (int)frame->linesize[i];
		sws_scale(data->swscale, frame->data, linesize, 0, data->config.height,
			  data->vframe->data, data->vframe->linesize);
	} else {
		ffmpeg_copy_planes(data->vframe, frame->data, frame->linesize,
				   data->video_ctx->height);
	}

	// The pts is the running frame number, not the core's timestamp. The count also moves on when
	// encoding fails.
	data->vframe->pts = data->total_frames;
	encode_and_queue(output, data->video_ctx, data->video, data->vframe,
			 "receive_video: Error encoding video");
	data->total_frames++;
}

void audio_locked(struct ffmpeg_output_instance *output, size_t mix_idx, struct audio_data *frames)
{
	struct ffmpeg_output_data *data = &output->ff_data;
	if (!data->num_audio_streams || !(data->config.audio_mixes & ((size_t)1 << mix_idx)))
		return;

	/* The track is the mix's place among the mixes of the mask. */
	const size_t below = data->config.audio_mixes & (((size_t)1 << mix_idx) - 1);
	// With mask 13 (mixes 0, 2 and 3), mix 3 gives below = 13 & 7 = 5, which has two bits set, so
	// it uses track 2.
	const int track_idx = __builtin_popcountll((unsigned long long)below);
	if (track_idx >= data->num_audio_streams)
		return;
	struct ffmpeg_audio_track *track = &data->audio[track_idx];

	/* Audio waits for the first picture so that both start together. */
	if (data->video && !output->video_start_ts)
		return;
	if (!output->audio_start_ts)
		output->audio_start_ts = frames->timestamp;

	const size_t block = data->audio_size;
	// Core blocks need not match the encoder's frame size, so samples collect here. With
	// 1152-sample frames and 1024-sample blocks, the second block makes 2048: one frame is encoded
	// and 896 samples stay.
	for (size_t i = 0; i < data->audio_planes; i++)
		circular_buffer_push_back(&track->excess[i], frames->data[i],
					  (size_t)frames->frames * block);

	const size_t frame_bytes = (size_t)data->frame_size * block;
	// All planes grow and shrink by the same number of bytes, so checking plane 0 is enough.
	while (track->excess[0].size >= frame_bytes) {
		for (size_t i = 0; i < data->audio_planes; i++)
			circular_buffer_pop_front(&track->excess[i], track->samples[i],
						  frame_bytes);
		encode_audio(output, track);
	}
}

} // namespace

void receive_video(void *param, struct video_data *frame)
{
	auto *output = static_cast<struct ffmpeg_output_instance *>(param);
	// A read lock lets video and audio encode side by side, while ffmpeg_deactivate waits for both
	// before freeing.
	pthread_rwlock_rdlock(&output->data_lock);
	video_locked(output, frame);
	pthread_rwlock_unlock(&output->data_lock);
}

void ffmpeg_output_raw_audio2(void *param, size_t mix_idx, struct audio_data *frames)
{
	auto *output = static_cast<struct ffmpeg_output_instance *>(param);
	pthread_rwlock_rdlock(&output->data_lock);
	audio_locked(output, mix_idx, frames);
	pthread_rwlock_unlock(&output->data_lock);
}

void ffmpeg_output_flush_encoders(struct ffmpeg_output_instance *output)
{
	// ffmpeg_deactivate calls this with data_lock write-held and the write thread joined, then
	// drains the queue itself before the trailer is written.
	struct ffmpeg_output_data *data = &output->ff_data;
	if (!data->initialized)
		return;
	auto flush = [&](AVCodecContext *context, AVStream *stream) {
		// A null frame tells the encoder that its input has ended; it then gives up its delayed
		// packets one by one until receiving fails with end of stream.
		if (!context || avcodec_send_frame(context, nullptr) < 0)
			return;
		for (;;) {
			AVPacket *packet = av_packet_alloc();
			if (!packet || avcodec_receive_packet(context, packet) < 0) {
				av_packet_free(&packet);
				return;
			}
			av_packet_rescale_ts(packet, context->time_base, stream->time_base);
			packet->stream_index = stream->index;
			ffmpeg_output_queue_packet(output, packet);
		}
	};
	if (data->video)
		flush(data->video_ctx, data->video);
	for (int i = 0; i < data->num_audio_streams; i++)
		flush(data->audio[i].context, data->audio[i].stream);
}
