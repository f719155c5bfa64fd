/* The RTMP output under congestion: dropping queued video frames by priority, the
 * congestion value, and the dynamic bitrate that lowers and raises the video encoder's
 * bitrate after the measured throughput instead. */
#include "rtmp-stream.h"
#include "packet-queue.h"

#include "util/base.h"

namespace
{

// The wait between a bitrate change and the next raise, 30 seconds.
constexpr uint64_t kIncreaseDelayNs = 30ULL * 1000000000ULL;
constexpr int64_t kMinDbrBufferUsec = 200000;

size_t queued(const struct rtmp_stream *stream)
{
	return stream->packets.size / sizeof(struct encoder_packet);
}

// Points into the queue itself, so it holds only until the queue changes; i must be below
// queued().
struct encoder_packet *queued_packet(struct rtmp_stream *stream, size_t i)
{
	return static_cast<struct encoder_packet *>(
	    circular_buffer_data(&stream->packets, i * sizeof(struct encoder_packet)));
}

// Takes the time base numerator to be 1: dts 90 with tb_den 30 is 3000000 microseconds.
int64_t packet_usec(const struct encoder_packet *packet)
{
	return packet->dts * 1000000 / packet->tb_den;
}

/* Raises the bitrate one step when the increase is due.  Under packets_mutex. */
void dbr_increase(struct rtmp_stream *stream)
{
	// A timeout of 0 means that no raise is pending.
	if (!stream->dbr_enabled || !stream->dbr_inc_timeout)
		return;
	const uint64_t now = stream->clock_ns();
	if (now < stream->dbr_inc_timeout)
		return;

	stream->dbr_inc_timeout = 0;
	// Remembered so that dbr_decrease can return to it if the raise brings congestion back. From
	// 5000, with 6000 configured and steps of 600, the rates are 5600 and then 6000, where the
	// timeout stays 0.
	stream->dbr_prev_bitrate = stream->dbr_cur_bitrate;
	stream->dbr_cur_bitrate += stream->dbr_inc_bitrate;
	if (stream->dbr_cur_bitrate >= stream->dbr_orig_bitrate) {
		stream->dbr_cur_bitrate = stream->dbr_orig_bitrate;
		rtmp_log(LOG_INFO, stream, "bitrate increased to: %ld, done",
			 stream->dbr_cur_bitrate);
	} else {
		stream->dbr_inc_timeout = now + kIncreaseDelayNs;
		rtmp_log(LOG_INFO, stream, "bitrate increased to: %ld, waiting",
			 stream->dbr_cur_bitrate);
	}
	rtmp_stream_dbr_set_bitrate(stream);
}

/* Lowers the bitrate to the estimate, or back to where it was before the last increase.
 * Under packets_mutex. */
void dbr_decrease(struct rtmp_stream *stream, int64_t buffer_duration_usec)
{
	long bitrate;
	pthread_mutex_lock(&stream->dbr_mutex);
	if (stream->dbr_est_bitrate && stream->dbr_est_bitrate < stream->dbr_cur_bitrate) {
		// The measured frames were sent at the old bitrate, so measuring starts afresh.
		circular_buffer_free(&stream->dbr_frames);
		stream->dbr_data_size = 0;
		// Rounds down to a full hundred, 3789 to 3700. An estimate below 100 becomes 0 and is
		// lifted to 50.
		bitrate = stream->dbr_est_bitrate / 100 * 100;
		if (bitrate < 50)
			bitrate = 50;
	} else if (stream->dbr_prev_bitrate) {
		rtmp_log(LOG_INFO, stream, "going back to prev bitrate");
		bitrate = stream->dbr_prev_bitrate;
	} else {
		pthread_mutex_unlock(&stream->dbr_mutex);
		return;
	}
	if (bitrate == stream->dbr_cur_bitrate) {
		pthread_mutex_unlock(&stream->dbr_mutex);
		return;
	}
	// The way back is used up: further congestion without a lower estimate changes nothing until
	// another raise.
	stream->dbr_prev_bitrate = 0;
	stream->dbr_cur_bitrate = bitrate;
	stream->dbr_inc_timeout = stream->clock_ns() + kIncreaseDelayNs;
	rtmp_log(LOG_INFO, stream, "bitrate decreased to: %ld", stream->dbr_cur_bitrate);
	pthread_mutex_unlock(&stream->dbr_mutex);

	rtmp_log(LOG_DEBUG, stream, "buffer_duration_msec: %lld",
		 (long long)(buffer_duration_usec / 1000));
	rtmp_stream_dbr_set_bitrate(stream);
}

// 1250000 bytes in 2000 ms make 5000000 bits per second, or 5000; less 160 for audio, the video
// estimate is 4840. The window must not be 0, and the caller passes at least 1000.
void dbr_estimate(struct rtmp_stream *stream, uint64_t window_ms)
{
	const int32_t bps = (int32_t)((stream->dbr_data_size * 1000 / (int64_t)window_ms) * 8);
	stream->dbr_est_bitrate = bps / 1000;
	if (stream->dbr_est_bitrate) {
		stream->dbr_est_bitrate -= stream->audio_bitrate;
		if (stream->dbr_est_bitrate < 50)
			stream->dbr_est_bitrate = 50;
	}
}

} // namespace

// The caller holds packets_mutex. Only the call with pframes false raises the bitrate and updates
// the congestion value, so the two calls do not do either twice.
void rtmp_stream_check_to_drop_frames(struct rtmp_stream *stream, bool pframes)
{
	const int64_t threshold =
	    pframes ? stream->pframe_drop_threshold_usec : stream->drop_threshold_usec;

	if (!pframes)
		dbr_increase(stream);

	const size_t count = queued(stream);
	if (count < 5) {
		if (!pframes)
			stream->congestion = 0.0f;
		return;
	}

	struct encoder_packet *first = nullptr;
	for (size_t i = 0; i < count; i++) {
		struct encoder_packet *p = queued_packet(stream, i);
		if (p->type == ZUB_ENCODER_VIDEO && !p->keyframe) {
			first = p;
			break;
		}
	}
	// With no video packet other than keyframes waiting, the congestion value stays as it was.
	if (!first)
		return;

	// The span from the oldest such packet to last_dts_usec: 5.0 s less 4.3 s is 700000, which
	// against a 700 ms threshold gives a congestion of 1.0.
	const int64_t buffer_duration_usec = stream->last_dts_usec - packet_usec(first);
	if (!pframes)
		stream->congestion = (float)buffer_duration_usec / (float)threshold;

	// Dynamic bitrate takes the place of dropping, so this branch returns in every case.
	if (stream->dbr_enabled) {
		if (pframes || buffer_duration_usec < kMinDbrBufferUsec)
			return;
		dbr_decrease(stream, buffer_duration_usec);
		return;
	}

	if (buffer_duration_usec > threshold) {
		rtmp_log(LOG_DEBUG, stream, "buffer_duration_usec: %lld",
			 (long long)buffer_duration_usec);
		rtmp_stream_drop_frames(stream, pframes ? 3 : 2);
	}
}

void rtmp_stream_drop_frames(struct rtmp_stream *stream, int highest_priority)
{
	const int dropped = packet_queue_drop_video(&stream->packets, highest_priority);
	// Only ever raised here; while it is above 0, rtmp_stream_get_congestion reports 1.0 on the
	// ordinary send path.
	if (stream->min_priority < highest_priority)
		stream->min_priority = highest_priority;
	stream->dropped_frames += dropped;
}

// The caller holds dbr_mutex. The window runs from the oldest frame's start to this one's end:
// under 1000 ms there is no estimate, up to 2000 ms it grows, and from there each new frame pushes
// out one old one.
void rtmp_stream_dbr_add_frame(struct rtmp_stream *stream, const struct dbr_frame *frame)
{
	circular_buffer_push_back(&stream->dbr_frames, frame, sizeof(*frame));
	stream->dbr_data_size += (int64_t)frame->size;

	struct dbr_frame oldest;
	circular_buffer_peek_front(&stream->dbr_frames, &oldest, sizeof(oldest));
	const uint64_t window_ms = (frame->send_end - oldest.send_beg) / 1000000;

	if (window_ms >= 2000) {
		circular_buffer_pop_front(&stream->dbr_frames, &oldest, sizeof(oldest));
		stream->dbr_data_size -= (int64_t)oldest.size;
		dbr_estimate(stream, window_ms);
	} else if (window_ms < 1000) {
		stream->dbr_est_bitrate = 0;
	} else {
		dbr_estimate(stream, window_ms);
	}
}

// Reads dbr_cur_bitrate without dbr_mutex; its callers hold packets_mutex, under which the bitrate
// changes while streaming.
void rtmp_stream_dbr_set_bitrate(struct rtmp_stream *stream)
{
	zub_encoder_t *venc = zub_output_get_video_encoder(stream->output);
	if (!venc)
		return;
	/* The encoder's own settings are read on its thread: the change goes through the
	 * update call, which applies it under the encoder's lock. */
	zub_data_t *settings = zub_data_create();
	zub_data_set_int(settings, "bitrate", stream->dbr_cur_bitrate);
	zub_encoder_update(venc, settings);
	zub_data_release(settings);
}

float rtmp_stream_get_congestion(void *data)
{
	struct rtmp_stream *stream = static_cast<struct rtmp_stream *>(data);
	// With the socket loop, congestion is how full the write buffer is, and 0 while no capacity
	// has been set.
	if (stream->new_socket_loop)
		return stream->write_buffer_capacity
			   ? (float)stream->write_buffer_used / (float)stream->write_buffer_capacity
			   : 0.0f;
	return stream->min_priority > 0 ? 1.0f : stream->congestion;
}
