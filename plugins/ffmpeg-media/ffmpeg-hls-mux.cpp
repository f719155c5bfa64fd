/* The "ffmpeg_hls_muxer" output: uploads HLS through the muxing program.  Packets enter
 * a send queue that a send thread drains into the pipe, so a slow upload never blocks
 * the encoder thread; when the queue falls behind, droppable video frames go first. */
#include "ffmpeg-mux.h"
#include "ffmpeg-media.h"

#include "zub-avc.h"
#include "zub-encoder.h"
#include "zub-service.h"
#include "util/base.h"
#include "util/bmem.h"

// Expects a local named `stream` in the calling function.
#define do_log(level, format, ...)                                                                 \
	blog(level, "[ffmpeg hls muxer: '%s'] " format, zub_output_get_name(stream->output),       \
	     ##__VA_ARGS__)

namespace
{

const char *hls_getname(void *)
{
	return ffmpeg_text("FFmpegHlsMuxer");
}

// Frees an instance in any state, including one whose creation failed halfway. No send thread may
// be running any more, since the mutex, semaphore and event it uses are destroyed here.
void hls_teardown(struct ffmpeg_mux_instance *stream)
{
	// Destroying a mutex that was never initialised is undefined, hence the flag set at creation.
	if (stream->mutex_ready)
		pthread_mutex_destroy(&stream->mutex);
	os_sem_destroy(stream->write_sem);
	os_event_destroy(stream->stop_event);
	// Each queued packet holds its own reference, which the send thread would have released after
	// writing it.
	for (struct encoder_packet &packet : stream->packets)
		zub_encoder_packet_release(&packet);
	stream->packets.clear();
	mux_release_packets(stream->mux_packets);
	if (stream->pipe)
		os_process_pipe_destroy(stream->pipe);
	mux_free_instance(stream);
}

void *ffmpeg_hls_mux_create(zub_data_t *, zub_output_t *output)
{
	struct ffmpeg_mux_instance *stream = new ffmpeg_mux_instance();
	stream->output = output;
	// All three results are collected before the check, so one failure path can tear down whatever
	// did succeed.
	stream->mutex_ready = pthread_mutex_init(&stream->mutex, nullptr) == 0;
	const bool event_ok = os_event_init(&stream->stop_event, OS_EVENT_TYPE_AUTO) == 0;
	const bool sem_ok = os_sem_init(&stream->write_sem, 0) == 0;
	if (!stream->mutex_ready || !event_ok || !sem_ok) {
		hls_teardown(stream);
		return nullptr;
	}
	return stream;
}

void ffmpeg_hls_mux_destroy(void *data)
{
	struct ffmpeg_mux_instance *stream = static_cast<struct ffmpeg_mux_instance *>(data);
	// An instance that was never started does not have this flag yet, as only
	// ffmpeg_hls_mux_start_pipe sets it otherwise. It is set before mux_deactivate, and
	// deactivation comes before the teardown of what the send thread uses.
	stream->is_hls = true;
	mux_deactivate(stream, 0);
	hls_teardown(stream);
}

// Takes one packet per semaphore post and writes it to the pipe. A stop event ends the thread
// quietly; a failed write or wait leaves the loop and reports an error to the output.
void *send_thread(void *data)
{
	struct ffmpeg_mux_instance *stream = static_cast<struct ffmpeg_mux_instance *>(data);
	os_set_thread_name("ffmpeg-hls: send");

	while (os_sem_wait(stream->write_sem) == 0) {
		if (os_event_try(stream->stop_event) == 0)
			return nullptr;

		pthread_mutex_lock(&stream->mutex);
		// A post can outlive its packet, because ffmpeg_hls_drop_frames removes packets without
		// taking their posts back. An empty queue is therefore normal here.
		if (stream->packets.empty()) {
			pthread_mutex_unlock(&stream->mutex);
			continue;
		}
		// The queue's reference moves to this thread with the copy. The lock is released before
		// the write, so a slow pipe does not hold up the encoder thread.
		struct encoder_packet packet = stream->packets.front();
		stream->packets.pop_front();
		pthread_mutex_unlock(&stream->mutex);

		const bool ok = mux_write_packet(stream, &packet);
		zub_encoder_packet_release(&packet);
		if (!ok)
			break;
	}

	zub_output_signal_stop(stream->output, ZUB_OUTPUT_ERROR);
	mux_deactivate(stream, 0);
	return nullptr;
}

bool ffmpeg_hls_mux_start(void *data)
{
	struct ffmpeg_mux_instance *stream = static_cast<struct ffmpeg_mux_instance *>(data);
	if (!zub_output_can_begin_data_capture(stream->output, 0) ||
	    !zub_output_initialize_encoders(stream->output, 0))
		return false;
	// Capture begins only after the pipe and the send thread exist, since packets may arrive as
	// soon as it does.
	if (!ffmpeg_hls_mux_start_pipe(stream))
		return false;
	zub_output_begin_data_capture(stream->output, 0);
	return true;
}

int ffmpeg_hls_mux_dropped_frames(void *data)
{
	struct ffmpeg_mux_instance *stream = static_cast<struct ffmpeg_mux_instance *>(data);
	// The counter is changed under this mutex on the encoder thread while others may ask for it.
	pthread_mutex_lock(&stream->mutex);
	const int dropped = stream->dropped_frames;
	pthread_mutex_unlock(&stream->mutex);
	return dropped;
}

// Only H.264 video is accepted, which fits ffmpeg_hls_mux_encoded_packet: it reads drop priorities
// with the AVC parser.
struct zub_output_info make_info()
{
	struct zub_output_info info = {};
	info.id = "ffmpeg_hls_muxer";
	info.flags =
	    ZUB_OUTPUT_AV | ZUB_OUTPUT_ENCODED | ZUB_OUTPUT_SERVICE | ZUB_OUTPUT_MULTI_TRACK;
	info.encoded_video_codecs = "h264";
	info.encoded_audio_codecs = "aac";
	info.get_name = hls_getname;
	info.create = ffmpeg_hls_mux_create;
	info.destroy = ffmpeg_hls_mux_destroy;
	info.start = ffmpeg_hls_mux_start;
	info.stop = ffmpeg_mux_stop;
	info.encoded_packet = ffmpeg_hls_mux_encoded_packet;
	info.get_total_bytes = ffmpeg_mux_total_bytes;
	info.get_dropped_frames = ffmpeg_hls_mux_dropped_frames;
	return info;
}

} // namespace

// Prepares target and settings, starts the program, then the thread that feeds it. The stream is
// marked active last, so a failure on the way returns false without packets being accepted.
bool ffmpeg_hls_mux_start_pipe(struct ffmpeg_mux_instance *stream)
{
	zub_service_t *service = zub_output_get_service(stream->output);
	if (!service)
		return false;

	/* A thread that ended itself after a failed write is still to be joined. */
	if (stream->mux_thread_joinable) {
		pthread_join(stream->mux_thread, nullptr);
		stream->mux_thread_joinable = false;
	}

	const char *url = zub_service_get_url(service);
	const char *key = zub_service_get_key(service);
	dstr_copy(&stream->stream_key, key ? key : "");
	/* The target keeps its placeholder: the program fills in the key it reads from the
	 * pipe, so the key never shows on the command line. */
	dstr_copy(&stream->path, url ? url : "");

	zub_encoder_t *venc = zub_output_get_video_encoder(stream->output);
	zub_data_t *vsettings = venc ? zub_encoder_get_settings(venc) : nullptr;
	// Used twice: as the segment length below and as the base of the drop limit in
	// ffmpeg_hls_drop_frames. It is 0 when there is no video encoder or no interval is set.
	stream->keyint_sec = vsettings ? (int)zub_data_get_int(vsettings, "keyint_sec") : 0;
	zub_data_release(vsettings);

	dstr_printf(&stream->muxer_settings,
		    "method=PUT http_persistent=1 ignore_io_errors=1 http_user_agent=libzub/%s",
		    "0.0.1.1");
	// Segments as long as the keyframe interval let each one start at a keyframe. Without an
	// interval the muxer's own default applies.
	if (stream->keyint_sec)
		dstr_catf(&stream->muxer_settings, " hls_time=%d", stream->keyint_sec);

	if (!mux_start_pipe(stream, stream->path.array)) {
		zub_output_set_last_error(stream->output, ffmpeg_text("HelperProcessFailed"));
		do_log(LOG_WARNING, "Failed to create process pipe");
		return false;
	}

	// Clears a stop signal left from an earlier run; otherwise the new thread would return at its
	// first packet.
	os_event_reset(stream->stop_event);
	if (pthread_create(&stream->mux_thread, nullptr, send_thread, stream) != 0) {
		/* Nothing would ever drain the pipe: close the program at once. */
		os_process_pipe_destroy(stream->pipe);
		stream->pipe = nullptr;
		return false;
	}
	stream->mux_thread_joinable = true;

	stream->sent_headers = false;
	stream->stopping = false;
	stream->active = true;
	stream->capturing = true;
	stream->is_hls = true;
	stream->total_bytes = 0;
	stream->dropped_frames = 0;
	stream->min_priority = 0;
	dstr_copy_dstr(&stream->printable_path, &stream->path);
	do_log(LOG_INFO, "Writing to path '%s'...", stream->printable_path.array);
	return true;
}

// Drops queued video below `priority` once the queue spans too much time. Audio is kept. The
// caller must hold the mutex.
void ffmpeg_hls_drop_frames(struct ffmpeg_mux_instance *stream, int priority)
{
	const struct encoder_packet *first = nullptr;
	// The age of the queue is measured from the oldest video packet that is not a keyframe. With
	// none queued there is nothing to drop.
	for (const struct encoder_packet &packet : stream->packets) {
		if (packet.type == ZUB_ENCODER_VIDEO && !packet.keyframe) {
			first = &packet;
			break;
		}
	}
	if (!first)
		return;

	// Two keyframe intervals, or 10 s when none is set. With an interval of 2 s the limit is 4 s:
	// a newest dts of 12.0 s and an oldest of 7.5 s are 4.5 s apart, so frames are dropped.
	const int64_t limit_us = (stream->keyint_sec ? 2LL * stream->keyint_sec : 10LL) * 1000000;
	if (stream->last_dts_usec - first->clock_dts_us <= limit_us)
		return;

	// The queue is rebuilt so that the remaining packets keep their order. Dropped ones give up
	// their reference here, kept ones carry theirs over.
	std::deque<struct encoder_packet> kept;
	for (struct encoder_packet &packet : stream->packets) {
		if (packet.type == ZUB_ENCODER_VIDEO && (int)packet.drop_level < priority) {
			zub_encoder_packet_release(&packet);
			stream->dropped_frames++;
		} else {
			kept.push_back(packet);
		}
	}
	stream->packets.swap(kept);
	// Remembers the level for packets still to come: frames that follow a dropped one and rank
	// below it must not be queued either.
	if (stream->min_priority < priority)
		stream->min_priority = priority;
}

// Runs for each encoded packet: sends the headers once, works out the drop priority, and queues
// the packet or drops it. The pipe write for the packet itself is left to send_thread.
void ffmpeg_hls_mux_encoded_packet(void *data, struct encoder_packet *packet)
{
	struct ffmpeg_mux_instance *stream = static_cast<struct ffmpeg_mux_instance *>(data);
	if (!stream->active)
		return;
	if (!packet) {
		mux_deactivate(stream, ZUB_OUTPUT_ENCODE_ERROR);
		return;
	}

	// Sent directly and not through the queue, so they are in the pipe before the first packet can
	// be.
	if (!stream->sent_headers) {
		if (!mux_send_headers(stream))
			return;
		stream->sent_headers = true;
	}

	if (stream->stopping && packet->wall_dts_us >= stream->stop_ts) {
		mux_deactivate(stream, 0);
		return;
	}

	uint32_t priority = 0;
	if (packet->type == ZUB_ENCODER_VIDEO) {
		// Parsed only to learn the priority. The parsed copy is released at once, and the original
		// packet is the one that gets queued.
		struct encoder_packet parsed = {};
		zub_parse_avc_packet(&parsed, packet);
		priority = parsed.priority;
		zub_encoder_packet_release(&parsed);
	}

	struct encoder_packet held;
	zub_encoder_packet_ref(&held, packet);
	held.drop_level = priority;

	bool queued = false;
	pthread_mutex_lock(&stream->mutex);
	// Checked again under the lock, because the send thread may have deactivated the stream since
	// the first check.
	if (stream->active) {
		if (held.type == ZUB_ENCODER_VIDEO) {
			// Gentle pass first: levels 0 and 1 go, and level 2 follows only if the rest still
			// spans more than the limit. Level 3 and above stay queued.
			ffmpeg_hls_drop_frames(stream, 2);
			ffmpeg_hls_drop_frames(stream, 3);
			// After a drop, frames below the remembered level are skipped until one at or above it
			// arrives. That one is queued and resets the level to 0, so normal queueing resumes.
			if ((int)held.drop_level < stream->min_priority) {
				stream->dropped_frames++;
			} else {
				stream->last_dts_usec = held.clock_dts_us;
				stream->min_priority = 0;
				queued = true;
			}
		} else {
			queued = true;
		}
		if (queued)
			stream->packets.push_back(held);
	}
	pthread_mutex_unlock(&stream->mutex);

	// One post for each queued packet, made after the unlock so the woken thread can take the
	// mutex. A packet that was not queued gives back the reference taken above.
	if (queued)
		os_sem_post(stream->write_sem);
	else
		zub_encoder_packet_release(&held);
}

const struct zub_output_info ffmpeg_hls_muxer_info = make_info();
