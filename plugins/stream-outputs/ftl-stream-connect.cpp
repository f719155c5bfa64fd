/* The FTL output's connect thread (connection set-up and attempt) and status thread. */
#include "ftl-stream.h"
#include "packet-queue.h"

#include "zub-service.h"
#include "util/base.h"
#include "util/platform.h"

#include <cstring>

namespace
{

const char kFtlScheme[] = "ftl://";

// Reads the "bitrate" setting of the output's video encoder. Without an encoder or its settings
// the result is 0, and ftl_stream_try_connect then gives the kit a peak of 0 as well.
int encoder_bitrate(zub_output_t *output)
{
	zub_encoder_t *video = zub_output_get_video_encoder(output);
	zub_data_t *settings = video ? zub_encoder_get_settings(video) : nullptr;
	if (!settings)
		return 0;
	const int bitrate = (int)zub_data_get_int(settings, "bitrate");
	zub_data_release(settings);
	return bitrate;
}

// Prepares a connection in a fixed order: end the old threads, empty the queue, reset the
// counters, then build a new kit handle from the service's URL and key. A result other than
// ZUB_OUTPUT_SUCCESS becomes the code of the connect thread's stop signal.
int init_connect(struct ftl_stream *stream)
{
	ftl_log(LOG_INFO, stream, "init_connect");
	/* The threads of the previous connection have ended or are ending. */
	if (stream->send_thread_joinable) {
		// The old send thread uses the kit handle, the queue and the semaphore until it returns,
		// so it is joined before any of them is replaced.
		pthread_join(stream->send_thread, nullptr);
		stream->send_thread_joinable = false;
	}
	// Must be set before the join: the status loop could otherwise go on polling and the join
	// would not return.
	stream->status_exit = true;
	ftl_stream_join_status_thread(stream);
	stream->status_exit = false;
	ftl_stream_free_packets(stream);

	zub_service_t *service = zub_output_get_service(stream->output);
	if (!service)
		return ZUB_OUTPUT_ERROR;

	stream->encode_error = false;
	stream->disconnected = false;
	stream->total_bytes_sent = 0;
	stream->dropped_frames = 0;
	stream->last_nack_count = 0;
	stream->min_priority = 0;

	const char *url = zub_service_get_url(service);
	url = url ? url : "";
	if (strncmp(url, kFtlScheme, sizeof(kFtlScheme) - 1) == 0)
		url += sizeof(kFtlScheme) - 1;
	dstr_copy(&stream->path, url);
	/* The kit keeps its own copy of the host, so it is trimmed before the kit sees it. */
	dstr_depad(&stream->path);
	dstr_copy(&stream->key, zub_service_get_key(service));

	if (stream->ftl_handle.ingest)
		ftlkit_destroy(&stream->ftl_handle);
	// The host and key pointers borrow the buffers of path and key. The same params go to the kit
	// again after the speed test, so neither string may be changed or freed in between.
	stream->params = {};
	stream->params.ingest_host = stream->path.array ? stream->path.array : "";
	stream->params.stream_key = stream->key.array ? stream->key.array : "";
	stream->params.video_codec = FTLKIT_VIDEO_H264;
	stream->params.audio_codec = FTLKIT_AUDIO_OPUS;
	// A negative peak is passed as 0. ftl_stream_try_connect replaces the value once it has read
	// the encoder's bitrate.
	stream->params.peak_kbps = stream->peak_kbps < 0 ? 0 : stream->peak_kbps;
	stream->params.vendor_name = "ZUB Studio";
	stream->params.vendor_version = "0.0.1.1";

	const int status = ftlkit_create(&stream->ftl_handle, &stream->params);
	if (status == FTLKIT_BAD_STREAM_KEY) {
		blog(LOG_ERROR, "Invalid Key (%s)", ftlkit_status_text(status));
		return ZUB_OUTPUT_INVALID_STREAM;
	}
	if (status != FTLKIT_OK) {
		blog(LOG_ERROR, "Failed to create ingest handle (%s)", ftlkit_status_text(status));
		return ZUB_OUTPUT_ERROR;
	}

	zub_data_t *settings = zub_output_get_settings(stream->output);
	const int64_t drop_b = zub_data_get_int(settings, "drop_threshold_ms");
	const int64_t drop_p = zub_data_get_int(settings, "pframe_drop_threshold_ms");
	stream->max_shutdown_time_sec = (int)zub_data_get_int(settings, "max_shutdown_time_sec");
	zub_data_release(settings);
	ftl_stream_set_drop_thresholds(stream, drop_b, drop_p);
	return ZUB_OUTPUT_SUCCESS;
}

// Turns a kit status into an output stop code. The caller has already dealt with FTLKIT_OK and
// FTLKIT_BAD_STREAM_KEY; a status that is not listed becomes the general ZUB_OUTPUT_ERROR.
int connect_failure_code(int status)
{
	switch (status) {
	case 4:
	case 5:
	case 8:
	case 10:
	case 11:
	case 12:
	case 13:
	case 14:
	case 15:
	case 16:
	case 17:
	case 26:
	case 27:
		return ZUB_OUTPUT_CONNECT_FAILED;
	case 28:
		return ZUB_OUTPUT_DISCONNECTED;
	case 29:
		return ZUB_OUTPUT_SUCCESS;
	default:
		return ZUB_OUTPUT_ERROR;
	}
}

/* Ends a status thread that was started for a connection that is not going ahead. */
void abandon_connection(struct ftl_stream *stream)
{
	ftlkit_disconnect(&stream->ftl_handle);
	stream->status_exit = true;
	ftl_stream_join_status_thread(stream);
}

// Runs on the status thread. Statistics that show trouble, such as NACK requests or a filling
// queue, are raised from debug to info level.
void log_message(struct ftl_stream *stream, const struct ftlkit_message &m)
{
	switch (m.kind) {
	case FTLKIT_MSG_PACKET_STATS: {
		const auto &s = m.u.packet_stats;
		// nack_requests is handled as a running total, so only its growth since the last message
		// is added: totals of 5 and then 8 add 5 and then 3.
		stream->dropped_frames += s.nack_requests - stream->last_nack_count;
		stream->last_nack_count = s.nack_requests;
		// The period is in milliseconds: 450 packets in 3000 ms give 150.0 per second. An empty
		// period gives 0 instead of a division by zero.
		const double per_second =
		    s.period_ms > 0 ? (double)s.packets_sent * 1000.0 / (double)s.period_ms : 0.0;
		blog(s.nack_requests > 0 ? LOG_INFO : LOG_DEBUG,
		     "Avg packet send per second %3.1f, total nack requests %d", per_second,
		     (int)s.nack_requests);
		break;
	}
	case FTLKIT_MSG_INSTANT_PACKET_STATS: {
		const auto &s = m.u.instant_stats;
		blog(s.avg_rtt_ms > 20 ? LOG_INFO : LOG_DEBUG,
		     "avg transmit delay %dms (min: %d, max: %d), avg rtt %dms (min: %d, max: %d)",
		     s.avg_transmit_delay_ms, s.min_transmit_delay_ms, s.max_transmit_delay_ms,
		     s.avg_rtt_ms, s.min_rtt_ms, s.max_rtt_ms);
		break;
	}
	case FTLKIT_MSG_VIDEO_STATS: {
		const auto &s = m.u.video_stats;
		// An empty period counts as 1 ms to keep the divisions below defined. Bytes per
		// millisecond times 8 are kilobits per second: 750000 bytes in 1000 ms give 6000 kbps.
		const double period = s.period_ms > 0 ? (double)s.period_ms : 1.0;
		blog(s.queue_fullness > 0 ? LOG_INFO : LOG_DEBUG,
		     "Queue an average of %3.2f fps (%3.1f kbps), sent an average of %3.2f fps "
		     "(%3.1f kbps), queue fullness %d, max frame size %d",
		     (double)s.frames_queued * 1000.0 / period,
		     (double)s.bytes_queued / period * 8.0, (double)s.frames_sent * 1000.0 / period,
		     (double)s.bytes_sent / period * 8.0, s.queue_fullness, s.max_frame_size);
		break;
	}
	default:
		blog(LOG_DEBUG, "Status:  Got Status message of type %d", m.kind);
		break;
	}
}

} // namespace

// The joinable flag lets callers join without knowing whether a thread exists: one that was never
// created or is already joined is skipped, since joining a thread twice is undefined.
void ftl_stream_join_status_thread(struct ftl_stream *stream)
{
	if (!stream->status_thread_joinable)
		return;
	pthread_join(stream->status_thread, nullptr);
	stream->status_thread_joinable = false;
}

// Polls the kit for messages until status_exit is set, the handle is gone or the ingest
// disconnects. It never ends the connection itself; an unrequested disconnect is passed to the
// send thread through the disconnected flag and the semaphore.
void *ftl_stream_status_thread(void *data)
{
	struct ftl_stream *stream = static_cast<struct ftl_stream *>(data);
	os_set_thread_name("ftl-stream: status_thread");

	while (!stream->status_exit) {
		struct ftlkit_message m = {};
		const int status = ftlkit_get_status(&stream->ftl_handle, &m, 1000);
		// Going round again rereads status_exit, so a request to end is noticed even while the kit
		// has nothing to report.
		if (status == FTLKIT_STATUS_TIMEOUT || status == FTLKIT_STATUS_EMPTY)
			continue;
		if (status == FTLKIT_HANDLE_GONE)
			break;
		if (status != FTLKIT_OK)
			continue;

		if (m.kind == FTLKIT_MSG_LOG) {
			blog(LOG_INFO, "[%d] %s", m.u.log.level, m.u.log.text);
		} else if (m.kind == FTLKIT_MSG_EVENT) {
			if (m.u.event.kind != FTLKIT_EVENT_DISCONNECTED)
				continue;
			ftl_log(LOG_INFO, stream, "Disconnected from ingest with reason: %s",
				ftlkit_status_text(m.u.event.error_code));
			// A requested disconnect needs no report, so the thread ends without waking the send
			// thread.
			if (m.u.event.reason == FTLKIT_REASON_REQUESTED)
				break;
			/* The send thread ends the connection and reports it, once; it keeps
			 * waiting on the same semaphore, so that is woken instead of
			 * replaced. */
			blog(LOG_WARNING, "Reconnecting to Ingest");
			// Set before the post because the send thread tests the flag right after waking; in
			// the other order it could miss the disconnect and wait again.
			stream->disconnected = true;
			os_sem_post(stream->send_sem);
			return nullptr;
		} else {
			log_message(stream, m);
		}
	}
	blog(LOG_DEBUG, "status_thread:  Exited");
	return nullptr;
}

// Connects the handle made by init_connect, measures the link, then starts capture and the two
// threads. The steps after a failed one are not run, and what had been started is undone before
// the error code is returned.
int ftl_stream_try_connect(struct ftl_stream *stream)
{
	if (dstr_is_empty(&stream->path)) {
		ftl_log(LOG_WARNING, stream, "URL is empty");
		return ZUB_OUTPUT_BAD_PATH;
	}
	ftl_log(LOG_INFO, stream, "Connecting to FTL Ingest URL %s...", stream->path.array);

	const int status = ftlkit_connect(&stream->ftl_handle);
	if (status == FTLKIT_BAD_STREAM_KEY) {
		blog(LOG_ERROR, "Invalid Key (%s)", ftlkit_status_text(status));
		return ZUB_OUTPUT_INVALID_STREAM;
	}
	if (status != FTLKIT_OK) {
		ftl_log(LOG_WARNING, stream, "Ingest connect failed with: %s (%d)",
			ftlkit_status_text(status), status);
		return connect_failure_code(status);
	}
	ftl_log(LOG_INFO, stream, "Connection to %s successful", stream->path.array);

	struct ftlkit_speed_result result = {};
	double lost = 0.0;
	// A failed test is only logged and the connection goes ahead with a loss of 0. Otherwise the
	// loss is a percentage: 25 of 1000 packets lost give 2.50.
	const int speed = ftlkit_speed_test(&stream->ftl_handle, 15000, 1000, &result);
	if (speed != FTLKIT_OK)
		ftl_log(LOG_WARNING, stream, "Speed test failed with: %s",
			ftlkit_status_text(speed));
	else if (result.packets_sent > 0)
		lost = (double)result.packets_lost * 100.0 / (double)result.packets_sent;

	const int bitrate = encoder_bitrate(stream->output);
	ftl_log(LOG_INFO, stream,
		"Speed test completed: User desired bitrate %d, Peak kbps %d, initial rtt %d, "
		"final rtt %d, %3.2f lost packets",
		bitrate, result.peak_kbps, result.initial_rtt_ms, result.final_rtt_ms, lost);

	// The peak is the encoder's bitrate plus a fifth, so 6000 becomes 7200. Multiplying first
	// keeps the integer division from losing the fraction. The measured peak is only logged.
	stream->peak_kbps = bitrate * 12 / 10;
	stream->params.peak_kbps = stream->peak_kbps;
	ftlkit_update_params(&stream->ftl_handle, &stream->params);

	/* No send or status thread of this output is running: the semaphore can be swapped
	 * before the status thread, which may post it, starts. */
	os_sem_destroy(stream->send_sem);
	stream->send_sem = nullptr;
	os_sem_init(&stream->send_sem, 0);

	/* Capture begins before the send and status threads exist: a link that drops at once
	 * makes the send thread signal a stop, which must find the capture already running
	 * rather than still beginning. Packets that arrive first wait in the queue. */
	stream->active = true;
	if (!zub_output_begin_data_capture(stream->output, 0)) {
		ftl_log(LOG_WARNING, stream, "Failed to begin data capture");
		// Neither thread exists yet, so this path has nothing to join.
		stream->active = false;
		ftlkit_disconnect(&stream->ftl_handle);
		return ZUB_OUTPUT_ERROR;
	}

	stream->status_exit = false;
	// If the thread cannot be created the stream still goes ahead without status messages, and the
	// false flag makes later joins skip it.
	stream->status_thread_joinable =
	    pthread_create(&stream->status_thread, nullptr, ftl_stream_status_thread, stream) == 0;

	if (pthread_create(&stream->send_thread, nullptr, ftl_stream_send_thread, stream) != 0) {
		/* The connect thread's stop signal ends the capture begun above. */
		ftl_log(LOG_WARNING, stream, "Failed to create send thread");
		stream->active = false;
		abandon_connection(stream);
		// Capture was already running, so packets may be queued that no send thread will take.
		ftl_stream_free_packets(stream);
		return ZUB_OUTPUT_ERROR;
	}
	stream->send_thread_joinable = true;
	return ZUB_OUTPUT_SUCCESS;
}

// Runs one connection attempt and reports a failure as a stop signal with its code. connecting is
// cleared last on both paths, so it stays set until that signal has been given.
void *ftl_stream_connect_thread(void *data)
{
	struct ftl_stream *stream = static_cast<struct ftl_stream *>(data);
	os_set_thread_name("ftl-stream: connect_thread");
	blog(LOG_WARNING, "ftl-stream: connect thread");

	int result = init_connect(stream);
	if (result != ZUB_OUTPUT_SUCCESS) {
		zub_output_signal_stop(stream->output, result);
		stream->connecting = false;
		return nullptr;
	}
	result = ftl_stream_try_connect(stream);
	if (result != ZUB_OUTPUT_SUCCESS) {
		zub_output_signal_stop(stream->output, result);
		ftl_log(LOG_INFO, stream, "Connection to %s failed: %d", stream->path.array,
			result);
	}
	stream->connecting = false;
	return nullptr;
}
