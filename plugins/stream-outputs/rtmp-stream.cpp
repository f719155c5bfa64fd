/* The RTMP stream output "rtmp_output": creation and destruction, start and stop, the
 * packet intake, the settings and the registration record. */
#include "rtmp-stream.h"
#include "rtmp-log.h"
#include "net-if.h"
#include "stream-outputs.h"

#include "zub-avc.h"
#include "zub-module.h"
#include "zub-properties.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"
#include "util/redact.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{

// Carries the output from creation to destruction and moves encoder packets into a queue that a
// send thread drains. A start ends by launching the connect thread; from then on packets are
// accepted while active is set, copied or parsed into owned records, and announced through
// send_sem. Stop and destruction take handover_mutex before they look for a connect attempt, then
// wake the sender through stop_event and send_sem. The give-up time in give_up_ns bounds how long
// a blocked send can hold either of them. Multiplying before dividing keeps fractions of a second
// here: 1 tick at tb_den 30 gives 33 ms, not 0.
int64_t packet_ms(int64_t time, const struct encoder_packet *packet)
{
	return time * 1000 / packet->tb_den;
}

int64_t packet_usec(int64_t time, const struct encoder_packet *packet)
{
	return time * 1000000 / packet->tb_den;
}

const char *rtmp_stream_get_name(void *)
{
	return module_text("RTMPStream");
}

/* Shuts the socket of a connect attempt down until the attempt has ended, so that a
 * server that never answers cannot hold a stop or a destruction. */
void cancel_connect(struct rtmp_stream *stream)
{
	// The handle is meaningful just while this flag is set; joining without it would use a thread
	// that was never started or is already collected.
	if (!stream->connect_thread_joinable)
		return;
	stream->cancel_connect = true;
	while (stream->connecting) {
		// Repeated every 5 ms because a single shutdown could come before the attempt has opened
		// its socket, and the attempt would then block on it.
		RTMP_ShutdownSocket(&stream->rtmp);
		os_sleep_ms(5);
	}
	pthread_join(stream->connect_thread, nullptr);
	stream->connect_thread_joinable = false;
	// Cleared after the join, so the ending thread cannot miss the request and the next attempt
	// does not start out cancelled.
	stream->cancel_connect = false;
}

// Collects the send thread once; a second call does nothing. The caller must not hold
// handover_mutex, since a send thread deciding on a hand-over waits for that lock.
void join_send_thread(struct rtmp_stream *stream)
{
	if (!stream->send_thread_joinable)
		return;
	pthread_join(stream->send_thread, nullptr);
	stream->send_thread_joinable = false;
}

// Also the failure path of creation, so it must cope with a record whose later members were never
// initialised. Threads end first, then the connection, then the memory they used.
void rtmp_stream_destroy(void *data)
{
	struct rtmp_stream *stream = static_cast<struct rtmp_stream *>(data);

	std::unique_lock<std::mutex> handover(stream->handover_mutex);
	if (stream->connecting || stream->connect_thread_joinable)
		cancel_connect(stream);
	const bool active = stream->active;
	if (active) {
		// The stop time and the give-up time are stored before the event and the semaphore are
		// raised, so a woken send thread already sees an immediate stop.
		stream->stop_ts = 0;
		rtmp_stream_give_up_at(stream, stream->clock_ns() + RTMP_STREAM_STOP_DRAIN_NS);
		os_event_signal(stream->stop_event);
		os_sem_post(stream->send_sem);
	}
	// Released before the join below: the send thread may need this lock to finish.
	handover.unlock();
	if (active)
		zub_output_end_data_capture(stream->output);
	// Needed even when the stream is inactive, because a send thread that ended by itself still
	// has a handle to collect.
	join_send_thread(stream);

	/* Whatever connection is left ends here: its socket and channel tables go with it. */
	RTMP_Disconnect(&stream->rtmp);
	RTMP_FreeLink(&stream->rtmp);
	RTMP_TLS_Release(&stream->rtmp);
	// Destroying a mutex that was never initialised is undefined, hence the valid flags here and
	// below; data_event_fd uses -1 for the same purpose.
	if (stream->packets_mutex_valid) {
		rtmp_stream_free_packets(stream);
		pthread_mutex_destroy(&stream->packets_mutex);
	}
	// Comes after the disconnect, so log lines written during it are still masked, and before the
	// free, because it reads the string.
	rtmp_log_remove_secret(stream->masked_key.array);
	dstr_free(&stream->masked_key);
	dstr_free(&stream->path);
	dstr_free(&stream->key);
	dstr_free(&stream->username);
	dstr_free(&stream->password);
	dstr_free(&stream->encoder_name);
	dstr_free(&stream->bind_ip);
	os_event_destroy(stream->stop_event);
	os_sem_destroy(stream->send_sem);
	circular_buffer_free(&stream->packets);
	circular_buffer_free(&stream->dbr_frames);
	if (stream->dbr_mutex_valid)
		pthread_mutex_destroy(&stream->dbr_mutex);
	os_event_destroy(stream->write_buffer_event);
	if (stream->data_event_fd >= 0)
		close(stream->data_event_fd);
	if (stream->write_buffer_mutex_valid)
		pthread_mutex_destroy(&stream->write_buffer_mutex);
	bfree(stream->write_buffer);
	delete stream;
}

// Builds the record in steps and sends a failed step to the destroy function, which relies on the
// valid flags being set right after each successful mutex initialisation.
void *rtmp_stream_create(zub_data_t *, zub_output_t *output)
{
	struct rtmp_stream *stream = new rtmp_stream();
	stream->output = output;
	stream->clock_ns = os_gettime_ns;

	RTMP_SetLogCallback(rtmp_stream_log_rtmp);
	RTMP_InitContext(&stream->rtmp);
	RTMP_SetLogLevel(RTMP_LOG_WARNING);

	if (pthread_mutex_init(&stream->packets_mutex, nullptr) != 0)
		goto fail;
	stream->packets_mutex_valid = true;
	// A manual event stays signalled once raised, so rtmp_stream_stopping can test it repeatedly
	// without using it up.
	if (os_event_init(&stream->stop_event, OS_EVENT_TYPE_MANUAL) != 0)
		goto fail;

	if (pthread_mutex_init(&stream->write_buffer_mutex, nullptr) != 0) {
		rtmp_log(LOG_WARNING, stream, "Failed to initialize write buffer mutex");
		goto fail;
	}
	stream->write_buffer_mutex_valid = true;
	if (pthread_mutex_init(&stream->dbr_mutex, nullptr) != 0) {
		rtmp_log(LOG_WARNING, stream, "Failed to initialize dbr mutex");
		goto fail;
	}
	stream->dbr_mutex_valid = true;
	if (os_event_init(&stream->write_buffer_event, OS_EVENT_TYPE_AUTO) != 0) {
		rtmp_log(LOG_WARNING, stream, "Failed to initialize write buffer event");
		goto fail;
	}
	/* One counter stands for the data and socket events of the socket loop: poll waits
	 * on it beside the socket itself. */
	stream->data_event_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
	if (stream->data_event_fd < 0) {
		rtmp_log(LOG_WARNING, stream, "Failed to initialize data buffer event");
		goto fail;
	}
	return stream;

fail:
	rtmp_stream_destroy(stream);
	return nullptr;
}

bool rtmp_stream_start(void *data)
{
	struct rtmp_stream *stream = static_cast<struct rtmp_stream *>(data);

	// On a silent reconnect the capture and the encoders are still running from the live stream,
	// so the checks and set-up below are left out.
	const bool resume = stream->silent_reconnect;
	if (!resume) {
		if (!zub_output_can_begin_data_capture(stream->output, 0))
			return false;
		if (!zub_output_initialize_encoders(stream->output, 0))
			return false;
	}
	/* The thread of the previous attempt has ended; its handle is collected here. */
	if (stream->connect_thread_joinable) {
		pthread_join(stream->connect_thread, nullptr);
		stream->connect_thread_joinable = false;
	}
	return rtmp_stream_start_connect_thread(stream, resume);
}

// With ts 0 the stop is immediate; otherwise ts is the time in ns at which the stream should end.
// A live stream is ended by its send thread, while the other cases are finished here.
void rtmp_stream_stop(void *data, uint64_t ts)
{
	struct rtmp_stream *stream = static_cast<struct rtmp_stream *>(data);

	std::unique_lock<std::mutex> handover(stream->handover_mutex);
	// A repeated timed stop is ignored, but a stop with ts 0 still passes, so it can cut short a
	// timed stop already under way.
	if (rtmp_stream_stopping(stream) && ts != 0)
		return;
	// Remembered before cancelling, because connecting is false again once cancel_connect returns.
	const bool cancelled = stream->connecting;
	if (cancelled)
		cancel_connect(stream);

	/* A hand-over cut short before its new connection had a send thread leaves a live
	 * stream that no thread would end: it ends here, as a send thread ends a stop. */
	if (cancelled && stream->connect_resumes && !stream->send_thread_joinable &&
	    stream->active) {
		rtmp_stream_free_packets(stream);
		// Left set, this flag would make the next start skip the capture check and the encoder
		// set-up.
		stream->silent_reconnect = false;
		// Cleared before the capture ends, so packets arriving meanwhile are turned away at the
		// intake.
		stream->active = false;
		handover.unlock();
		zub_output_end_data_capture(stream->output);
		return;
	}

	// From ns to us: ts 5000000000 gives stop_ts 5000000, and with max_shutdown_time_sec 30 the
	// time-out falls at 35000000000 ns.
	stream->stop_ts = (int64_t)(ts / 1000);
	if (ts)
		stream->shutdown_timeout_ts =
		    ts + (uint64_t)stream->max_shutdown_time_sec * 1000000000ULL;

	if (stream->active) {
		/* A send that waits for a socket the server does not empty waits no longer than
		 * the stop allows. */
		rtmp_stream_give_up_at(stream, ts ? stream->shutdown_timeout_ts
						  : stream->clock_ns() + RTMP_STREAM_STOP_DRAIN_NS);
		os_event_signal(stream->stop_event);
		// An immediate stop wakes a sender waiting on an empty queue; a timed one leaves it to be
		// woken by further packets.
		if (stream->stop_ts == 0)
			os_sem_post(stream->send_sem);
	} else {
		// Nothing is live, so no send thread will report the end; the core is told here, outside
		// the lock.
		handover.unlock();
		zub_output_signal_stop(stream->output, ZUB_OUTPUT_SUCCESS);
	}
}

// Queues one packet. The record belongs to this function until it is pushed and to the queue
// afterwards, so whichever packet is not queued is released at the end.
void rtmp_stream_encoded_packet(void *data, struct encoder_packet *packet)
{
	struct rtmp_stream *stream = static_cast<struct rtmp_stream *>(data);

	if (stream->disconnected || !stream->active)
		return;
	// A null packet reports an encoder failure; the post lets the sender wake and notice the flag
	// although nothing was queued.
	if (!packet) {
		stream->encode_error = true;
		os_sem_post(stream->send_sem);
		return;
	}

	struct encoder_packet new_packet = {};
	if (packet->type == ZUB_ENCODER_VIDEO) {
		if (!stream->got_first_video) {
			// Taken from the first video packet alone, so it stays fixed for the packets that
			// follow.
			stream->start_dts_offset = packet_ms(packet->dts, packet);
			stream->got_first_video = true;
		}
		zub_parse_avc_packet(&new_packet, packet);
	} else {
		/* Packets reach outputs in the encoder's own memory: keep a shared copy. */
		zub_duplicate_encoder_packet(&new_packet, packet);
	}

	bool added = false;
	pthread_mutex_lock(&stream->packets_mutex);
	// Checked again under the lock, as the connection may have been lost since the first test.
	if (!stream->disconnected) {
		if (new_packet.type == ZUB_ENCODER_VIDEO) {
			// While the stream moves to another connection the queue grows for lack of a sender,
			// so that backlog is not judged as congestion.
			if (!stream->silent_reconnect) {
				rtmp_stream_check_to_drop_frames(stream, false);
				rtmp_stream_check_to_drop_frames(stream, true);
			}
			// With min_priority 2, packets of level 0 and 1 are counted as dropped; the first of
			// level 2 is queued and resets the bar to 0.
			if ((int)new_packet.drop_level < stream->min_priority) {
				stream->dropped_frames++;
			} else {
				stream->min_priority = 0;
				stream->last_dts_usec = packet_usec(new_packet.dts, &new_packet);
				circular_buffer_push_back(&stream->packets, &new_packet,
							  sizeof(new_packet));
				added = true;
			}
		} else {
			circular_buffer_push_back(&stream->packets, &new_packet,
						  sizeof(new_packet));
			added = true;
		}
	}
	pthread_mutex_unlock(&stream->packets_mutex);

	// One post per queued packet keeps the semaphore in step with the queue.
	if (added)
		os_sem_post(stream->send_sem);
	else
		zub_encoder_packet_release(&new_packet);
}

void rtmp_stream_get_defaults(zub_data_t *settings)
{
	zub_data_set_default_int(settings, "drop_threshold_ms", 700);
	zub_data_set_default_int(settings, "pframe_drop_threshold_ms", 900);
	zub_data_set_default_int(settings, "max_shutdown_time_sec", 30);
	zub_data_set_default_string(settings, "bind_ip", "default");
	zub_data_set_default_bool(settings, "new_socket_loop_enabled", false);
	zub_data_set_default_bool(settings, "low_latency_mode_enabled", false);
}

zub_properties_t *rtmp_stream_get_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_int(props, "drop_threshold_ms", module_text("RTMPStream.DropThreshold"),
			       200, 10000, 100);

	zub_property_t *p =
	    zub_properties_add_list(props, "bind_ip", module_text("RTMPStream.BindIP"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	// The value "default" matches the setting's default and means no particular bind address; the
	// other entries show the interface name and store its address.
	zub_property_list_add_string(p, module_text("Default"), "default");
	struct net_if_address_list addresses;
	net_if_list_addresses(&addresses);
	for (size_t i = 0; i < addresses.da.num; i++)
		zub_property_list_add_string(p, addresses.da.array[i].name,
					     addresses.da.array[i].address);
	net_if_address_list_free(&addresses);

	zub_properties_add_bool(props, "new_socket_loop_enabled",
				module_text("RTMPStream.NewSocketLoop"));
	zub_properties_add_bool(props, "low_latency_mode_enabled",
				module_text("RTMPStream.LowLatencyMode"));
	return props;
}

uint64_t rtmp_stream_get_total_bytes(void *data)
{
	return static_cast<struct rtmp_stream *>(data)->total_bytes_sent;
}

int rtmp_stream_get_dropped_frames(void *data)
{
	return static_cast<struct rtmp_stream *>(data)->dropped_frames;
}

int rtmp_stream_get_connect_time_ms(void *data)
{
	return static_cast<struct rtmp_stream *>(data)->rtmp.m_nConnectMs;
}

struct zub_output_info make_rtmp_output_info()
{
	struct zub_output_info info = {};
	info.id = "rtmp_output";
	info.flags =
	    ZUB_OUTPUT_AV | ZUB_OUTPUT_ENCODED | ZUB_OUTPUT_SERVICE | ZUB_OUTPUT_MULTI_TRACK;
	info.encoded_video_codecs = "h264";
	info.encoded_audio_codecs = "aac";
	info.get_name = rtmp_stream_get_name;
	info.create = rtmp_stream_create;
	info.destroy = rtmp_stream_destroy;
	info.start = rtmp_stream_start;
	info.stop = rtmp_stream_stop;
	info.encoded_packet = rtmp_stream_encoded_packet;
	info.get_defaults = rtmp_stream_get_defaults;
	info.get_properties = rtmp_stream_get_properties;
	info.get_total_bytes = rtmp_stream_get_total_bytes;
	info.get_dropped_frames = rtmp_stream_get_dropped_frames;
	info.get_congestion = rtmp_stream_get_congestion;
	info.get_connect_time_ms = rtmp_stream_get_connect_time_ms;
	return info;
}

} // namespace

// Filled in when the module is loaded, before zub_module_load registers its address. The extern
// declaration in the header gives this const object external linkage.
const struct zub_output_info rtmp_output_info = make_rtmp_output_info();

bool rtmp_stream_stopping(struct rtmp_stream *stream)
{
	return os_event_try(stream->stop_event) != OS_EVENT_NOT_SIGNALLED;
}

// Needs all three: a time that is set (0 means none), a stop under way, and the clock at or past
// that time.
bool rtmp_stream_give_up_due(struct rtmp_stream *stream)
{
	const uint64_t at = stream->give_up_ns;
	return at && rtmp_stream_stopping(stream) && stream->clock_ns() >= at;
}

void rtmp_stream_give_up_at(struct rtmp_stream *stream, uint64_t at)
{
	uint64_t now_set = stream->give_up_ns;
	// A failed exchange reloads now_set and the test runs again, so a racing earlier time
	// survives. With 35 s set, 7 s replaces it and 40 s changes nothing.
	while ((!now_set || at < now_set) &&
	       !stream->give_up_ns.compare_exchange_weak(now_set, at))
		;
}

bool rtmp_stream_send_stalled(RTMPContext *r, void *param)
{
	struct rtmp_stream *stream = static_cast<struct rtmp_stream *>(param);
	// Read atomically because another thread can change the socket; a negative value means there
	// is none to wait on.
	const int fd = __atomic_load_n(&r->m_sock.sb_socket, __ATOMIC_ACQUIRE);
	if (fd >= 0) {
		struct pollfd room = {};
		room.fd = fd;
		room.events = POLLOUT;
		// The result is not needed: room, error or time-out all lead to the give-up test, which is
		// thus reached at least about every 200 ms.
		poll(&room, 1, RTMP_STREAM_SEND_WAIT_MS);
	}
	if (!rtmp_stream_give_up_due(stream))
		return true;
	// Just a timed stop has a shutdown time-out to report; stop_ts is 0 for an immediate one.
	if (stream->stop_ts)
		rtmp_log(LOG_INFO, stream, "Stream shutdown timeout reached (%d second(s))",
			 stream->max_shutdown_time_sec);
	rtmp_log(LOG_WARNING, stream,
		 "The server takes no data while the stream stops: closing the connection");
	RTMP_ShutdownSocket(r);
	return false;
}

void rtmp_stream_free_packets(struct rtmp_stream *stream)
{
	pthread_mutex_lock(&stream->packets_mutex);
	// The buffer counts bytes, so the number of packets is its size divided by that of one record.
	const size_t count = stream->packets.size / sizeof(struct encoder_packet);
	if (count)
		rtmp_log(LOG_INFO, stream, "Freeing %d remaining packets", (int)count);
	while (stream->packets.size) {
		struct encoder_packet packet;
		circular_buffer_pop_front(&stream->packets, &packet, sizeof(packet));
		zub_encoder_packet_release(&packet);
	}
	pthread_mutex_unlock(&stream->packets_mutex);
}

char *rtmp_stream_redacted_url(struct rtmp_stream *stream)
{
	return zub_redact_url(stream->path.array ? stream->path.array : "");
}
