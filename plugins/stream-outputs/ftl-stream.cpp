/* The FTL stream output "ftl_output": creation and destruction, start and stop, the
 * packet intake with its frame drops, the settings and the registration record. */
#include "ftl-stream.h"
#include "packet-queue.h"
#include "stream-outputs.h"

#include "zub-avc.h"
#include "zub-properties.h"
#include "util/base.h"
#include "util/platform.h"

namespace
{

// Runs an FTL output from creation to destruction and feeds the packet queue. A start adjusts and
// initializes the encoders, then leaves the connection to a thread of its own. While `active` is
// set, packets from the core are copied, video is checked against the drop thresholds, and what is
// accepted is queued under packets_mutex and announced by a post of send_sem. A stop stores its
// times before it signals stop_event, so whoever sees the event finds them in place. The record
// built at the end hands these functions to the core.
const char *ftl_stream_get_name(void *)
{
	return module_text("FTLStream");
}

// Clearing the flag after the join lets a second call return at once, since joining the same
// pthread twice is undefined. It also covers a thread that was never created, whose pthread_t
// holds nothing usable.
void join_thread(pthread_t thread, bool *joinable)
{
	if (!*joinable)
		return;
	pthread_join(thread, nullptr);
	*joinable = false;
}

void join_connect_thread(struct ftl_stream *stream)
{
	join_thread(stream->connect_thread, &stream->connect_thread_joinable);
}

void ftl_stream_destroy(void *data)
{
	struct ftl_stream *stream = static_cast<struct ftl_stream *>(data);
	ftl_log(LOG_INFO, stream, "ftl_stream_destroy");

	// Without an earlier stop, or with an attempt still connecting, the destruction does the
	// stopping itself. The connect thread is joined first because a successful attempt starts the
	// send thread; `active` is read again after that join.
	if (!ftl_stream_stopping(stream) || stream->connecting) {
		if (stream->connecting || stream->active) {
			if (stream->connecting) {
				ftl_log(LOG_INFO, stream, "wait for connect_thread to terminate");
				join_connect_thread(stream);
				ftl_log(LOG_INFO, stream,
					"wait for connect_thread to terminate: done");
			}
			stream->stop_ts = 0;
			os_event_signal(stream->stop_event);
			if (stream->active) {
				// The send thread may be waiting on the semaphore with no further packet to come,
				// so it gets a post of its own.
				os_sem_post(stream->send_sem);
				zub_output_end_data_capture(stream->output);
			}
		}
	}
	// These joins do nothing for a thread that was joined above or never started. The threads must
	// be gone before the kit handle, the queue, the mutex and the event they share are released
	// below.
	join_connect_thread(stream);
	join_thread(stream->send_thread, &stream->send_thread_joinable);
	stream->status_exit = true;
	ftl_stream_join_status_thread(stream);

	if (stream->ftl_handle.ingest) {
		ftl_log(LOG_INFO, stream, "ingest destroy");
		const int status = ftlkit_destroy(&stream->ftl_handle);
		if (status != FTLKIT_OK)
			ftl_log(LOG_INFO, stream, "Failed to destroy from ingest %d", status);
	}
	// A creation whose mutex could not be made also ends up here, so the flag tells whether there
	// is a mutex to lock and destroy.
	if (stream->packets_mutex_valid) {
		ftl_stream_free_packets(stream);
		pthread_mutex_destroy(&stream->packets_mutex);
	}
	dstr_free(&stream->path);
	dstr_free(&stream->key);
	os_event_destroy(stream->stop_event);
	os_sem_destroy(stream->send_sem);
	circular_buffer_free(&stream->packets);
	delete stream;
}

// A failure at either step goes through ftl_stream_destroy, so that function must cope with a
// half-built instance. It relies on the defaults of the record: null handles, false flags and
// empty strings.
void *ftl_stream_create(zub_data_t *, zub_output_t *output)
{
	struct ftl_stream *stream = new ftl_stream();
	ftl_log(LOG_INFO, stream, "ftl_stream_create");
	stream->output = output;
	stream->peak_kbps = -1;
	ftlkit_init();

	if (pthread_mutex_init(&stream->packets_mutex, nullptr) != 0)
		goto fail;
	stream->packets_mutex_valid = true;
	// A manual event stays signalled until it is reset, so repeated ftl_stream_stopping calls keep
	// seeing the stop; an automatic one would be used up by the first.
	if (os_event_init(&stream->stop_event, OS_EVENT_TYPE_MANUAL) != 0)
		goto fail;
	return stream;

fail:
	ftl_stream_destroy(stream);
	return nullptr;
}

bool ftl_stream_start(void *data)
{
	struct ftl_stream *stream = static_cast<struct ftl_stream *>(data);
	ftl_log(LOG_INFO, stream, "ftl_stream_start");

	/* FTL carries no B-frames.  The change goes in through the update, which applies it
	 * under the encoder's settings lock: the encoder's own settings object is shared with
	 * its thread and is never written directly. */
	zub_encoder_t *video = zub_output_get_video_encoder(stream->output);
	if (video) {
		zub_data_t *change = zub_data_create();
		zub_data_set_int(change, "bf", 0);
		zub_encoder_update(video, change);
		zub_data_release(change);
	}

	if (!zub_output_can_begin_data_capture(stream->output, 0))
		return false;
	if (!zub_output_initialize_encoders(stream->output, 0))
		return false;

	// The thread of an earlier attempt must be joined before its pthread_t is overwritten.
	// `connecting` is set ahead of pthread_create because the new thread may already run before
	// that call returns, and a later store could overwrite its own.
	join_connect_thread(stream);
	stream->connecting = true;
	stream->connect_thread_joinable = pthread_create(&stream->connect_thread, nullptr,
							 ftl_stream_connect_thread, stream) == 0;
	if (!stream->connect_thread_joinable)
		stream->connecting = false;
	return stream->connect_thread_joinable;
}

// `ts` is in nanoseconds, stop_ts in microseconds: 5,000,000,000 is stored as 5,000,000, and with
// max_shutdown_time_sec at 2 the timeout lies at 7,000,000,000. Zero asks for an immediate stop
// and leaves the timeout as it was.
void ftl_stream_stop(void *data, uint64_t ts)
{
	struct ftl_stream *stream = static_cast<struct ftl_stream *>(data);
	ftl_log(LOG_INFO, stream, "ftl_stream_stop");

	// A second timed stop changes nothing, but a zero `ts` still gets through and can cut a slow
	// shutdown short.
	if (ftl_stream_stopping(stream) && ts != 0)
		return;
	/* The attempt ends by itself (every kit wait is bounded); the status thread of a
	 * connection it made lives until that connection ends. */
	if (stream->connecting)
		join_connect_thread(stream);

	stream->stop_ts = ts / 1000;
	if (ts)
		stream->shutdown_timeout_ts =
		    ts + (uint64_t)stream->max_shutdown_time_sec * 1000000000ULL;

	// A running stream ends through its send thread, and an immediate stop also posts the
	// semaphore so that an empty queue does not delay it. Without a running stream, the end is
	// reported to the core right here.
	if (stream->active) {
		os_event_signal(stream->stop_event);
		if (stream->stop_ts == 0)
			os_sem_post(stream->send_sem);
	} else {
		zub_output_signal_stop(stream->output, ZUB_OUTPUT_SUCCESS);
	}
}

/* The queued time from the first non-keyframe video packet to the newest; false without
 * such a packet. */
bool queued_duration(struct ftl_stream *stream, int64_t *duration)
{
	// With last_dts_usec at 900,000, a keyframe at 100,000 and a P-frame at 133,000, the result is
	// 767,000. On false, `*duration` is left untouched.
	const size_t count = packet_queue_count(&stream->packets);
	for (size_t i = 0; i < count; i++) {
		struct encoder_packet *packet = static_cast<struct encoder_packet *>(
		    circular_buffer_data(&stream->packets, i * sizeof(struct encoder_packet)));
		if (packet->type == ZUB_ENCODER_VIDEO && !packet->keyframe) {
			*duration = stream->last_dts_usec - packet_dts_usec(packet);
			return true;
		}
	}
	return false;
}

void drop_frames(struct ftl_stream *stream, int highest_priority)
{
	const int dropped = packet_queue_drop_video(&stream->packets, highest_priority);
	// The level is only raised here. It stays up after the drop so that the intake also refuses
	// new frames below it, until a frame of sufficient level arrives.
	if (stream->min_priority < highest_priority)
		stream->min_priority = highest_priority;
	stream->dropped_frames += dropped;
}

void ftl_stream_encoded_packet(void *data, struct encoder_packet *packet)
{
	struct ftl_stream *stream = static_cast<struct ftl_stream *>(data);
	if (!stream->active)
		return;
	// A null packet is taken as an encoder failure: nothing is queued, and the post wakes the send
	// thread to notice the flag.
	if (!packet) {
		stream->encode_error = true;
		os_sem_post(stream->send_sem);
		return;
	}

	// The copy is made before the lock is taken, which keeps the mutex free meanwhile. It ends up
	// either in the queue or released at the bottom.
	struct encoder_packet new_packet = {};
	if (packet->type == ZUB_ENCODER_VIDEO)
		zub_parse_avc_packet(&new_packet, packet);
	else
		zub_duplicate_encoder_packet(&new_packet, packet);

	bool added = true;
	pthread_mutex_lock(&stream->packets_mutex);
	if (new_packet.type == ZUB_ENCODER_VIDEO) {
		// The check runs before the new packet is queued, so it measures up to the last accepted
		// video packet and may raise min_priority for this very one. After a drop at level 2, a
		// frame with drop_level 1 is counted and refused, while one with 2 or more resets
		// min_priority to 0 and is queued. Audio is not subject to this.
		ftl_stream_check_to_drop_frames(stream);
		if ((int)new_packet.drop_level < stream->min_priority) {
			stream->dropped_frames++;
			added = false;
		} else {
			stream->min_priority = 0;
			stream->last_dts_usec = packet_dts_usec(&new_packet);
		}
	}
	if (added)
		circular_buffer_push_back(&stream->packets, &new_packet, sizeof(new_packet));
	pthread_mutex_unlock(&stream->packets_mutex);

	if (added)
		os_sem_post(stream->send_sem);
	else
		zub_encoder_packet_release(&new_packet);
}

zub_properties_t *ftl_stream_get_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_int(props, "peak_bitrate_kbps", module_text("FTLStream.PeakBitrate"),
			       1000, 10000, 500);
	return props;
}

void ftl_stream_get_defaults(zub_data_t *) {}

uint64_t ftl_stream_get_total_bytes(void *data)
{
	return static_cast<struct ftl_stream *>(data)->total_bytes_sent;
}

int ftl_stream_get_dropped_frames(void *data)
{
	return (int)static_cast<struct ftl_stream *>(data)->dropped_frames.load();
}

float ftl_stream_get_congestion(void *data)
{
	struct ftl_stream *stream = static_cast<struct ftl_stream *>(data);
	// While frames are being refused, full congestion is reported whatever the last measured ratio
	// was.
	return stream->min_priority > 0 ? 1.0f : stream->congestion;
}

struct zub_output_info make_ftl_output_info()
{
	// Value initialization leaves the callbacks that are not assigned below null.
	struct zub_output_info info = {};
	info.id = "ftl_output";
	info.flags = ZUB_OUTPUT_AV | ZUB_OUTPUT_ENCODED | ZUB_OUTPUT_SERVICE;
	info.encoded_video_codecs = "h264";
	info.encoded_audio_codecs = "opus";
	info.get_name = ftl_stream_get_name;
	info.create = ftl_stream_create;
	info.destroy = ftl_stream_destroy;
	info.start = ftl_stream_start;
	info.stop = ftl_stream_stop;
	info.encoded_packet = ftl_stream_encoded_packet;
	info.get_defaults = ftl_stream_get_defaults;
	info.get_properties = ftl_stream_get_properties;
	info.get_total_bytes = ftl_stream_get_total_bytes;
	info.get_dropped_frames = ftl_stream_get_dropped_frames;
	info.get_congestion = ftl_stream_get_congestion;
	return info;
}

} // namespace

bool ftl_stream_stopping(struct ftl_stream *stream)
{
	return os_event_try(stream->stop_event) != OS_EVENT_NOT_SIGNALLED;
}

void ftl_stream_free_packets(struct ftl_stream *stream)
{
	pthread_mutex_lock(&stream->packets_mutex);
	const int count = packet_queue_free(&stream->packets);
	if (count)
		ftl_log(LOG_INFO, stream, "Freeing %d remaining packets", count);
	pthread_mutex_unlock(&stream->packets_mutex);
}

// With a threshold of 700,000, a queue of 350,000 gives a congestion of 0.5. Above the threshold a
// drop at level 2 follows, and the queue is measured again because that may have been enough;
// level 3 follows only if the rest still exceeds the P-frame threshold. With no non-keyframe video
// queued, the congestion keeps its last value.
void ftl_stream_check_to_drop_frames(struct ftl_stream *stream)
{
	if (packet_queue_count(&stream->packets) < 5) {
		stream->congestion = 0.0f;
		return;
	}
	int64_t duration = 0;
	if (!queued_duration(stream, &duration))
		return;
	stream->congestion = (float)duration / (float)stream->drop_threshold_usec;
	if (duration > stream->drop_threshold_usec) {
		ftl_log(LOG_DEBUG, stream, "buffer_duration_usec: %lld", (long long)duration);
		drop_frames(stream, 2);
	}

	if (packet_queue_count(&stream->packets) < 5 || !queued_duration(stream, &duration))
		return;
	if (duration > stream->pframe_drop_threshold_usec) {
		ftl_log(LOG_DEBUG, stream, "buffer_duration_usec: %lld", (long long)duration);
		drop_frames(stream, 3);
	}
}

// For example, 700 and 750 give a P-frame threshold of 900 ms, stored as 900,000, while 700 and
// 1000 keep the 1000.
void ftl_stream_set_drop_thresholds(struct ftl_stream *stream, int64_t drop_ms,
				    int64_t pframe_drop_ms)
{
	stream->drop_threshold_usec = drop_ms * 1000;
	/* P-frames go only well after b-frames would: left at 0 every p-frame was dropped
	 * whenever five packets waited. */
	const int64_t pframe_ms = pframe_drop_ms > drop_ms + 200 ? pframe_drop_ms : drop_ms + 200;
	stream->pframe_drop_threshold_usec = pframe_ms * 1000;
}

const struct zub_output_info ftl_output_info = make_ftl_output_info();
