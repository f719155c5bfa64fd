/* A stand-in for the FTL streaming kit: the operations, status codes and status messages
 * the FTL output relies on, over a plain TCP link to our own test ingest
 * (tools/ftl-ingest).  It speaks no real FTL: no UDP media transport, no HMAC handshake,
 * no NACKs.  Its wire format is in ftl-wire.h.
 *
 * A handle's operations may be called from different threads (connect, send and status
 * threads), but each operation from one thread at a time; get_status may run beside
 * send_media.  Tests script connect results and status messages with the ftlkit_script_*
 * functions. */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes.  The gaps are codes this stand-in never produces by itself. */
enum ftlkit_status {
	FTLKIT_OK = 0,
	FTLKIT_NOT_INITIALISED = 1,
	FTLKIT_OUT_OF_MEMORY = 2,
	FTLKIT_BAD_PARAMETER = 3,
	FTLKIT_NO_SOCKET = 4,
	FTLKIT_HOST_NOT_FOUND = 5,
	FTLKIT_ALREADY_CONNECTED = 6,
	FTLKIT_NOT_CONNECTED = 7,
	FTLKIT_CONNECT_FAILED = 8,
	FTLKIT_HANDSHAKE_FAILED = 10,
	FTLKIT_REPLY_TIMEOUT = 11,
	FTLKIT_BAD_REPLY = 12,
	FTLKIT_INGEST_REFUSED = 13,
	FTLKIT_SEND_FAILED = 14,
	FTLKIT_BAD_STREAM_KEY = 15,
	FTLKIT_INGEST_BUSY = 16,
	FTLKIT_INGEST_CLOSED = 17,
	FTLKIT_STATUS_TIMEOUT = 21, /* get_status: nothing within the time-out */
	FTLKIT_STATUS_EMPTY = 24,   /* get_status: nothing queued */
	FTLKIT_HANDLE_GONE = 25,    /* get_status: the handle is being destroyed */
	FTLKIT_INGEST_NOT_FOUND = 26,
	FTLKIT_LINK_LOST = 27,
	FTLKIT_INTERNAL_ERROR = 28,
	FTLKIT_STREAM_NOT_LIVE = 29,
};

enum ftlkit_media { FTLKIT_AUDIO = 0, FTLKIT_VIDEO = 1 };

/* Codec codes of the parameters. */
enum { FTLKIT_AUDIO_OPUS = 1, FTLKIT_VIDEO_H264 = 2 };

struct ftlkit_params {
	const char *ingest_host; /* "host" or "host:port" (default port FTLKIT_DEFAULT_PORT) */
	const char *stream_key;
	int video_codec;
	int audio_codec;
	int peak_kbps; /* 0: no limit */
	int fps_num, fps_den;
	const char *vendor_name;
	const char *vendor_version;
};

#define FTLKIT_DEFAULT_PORT 8084

/* Opaque kit state behind a handle. */
struct ftlkit_ingest;
struct ftlkit_handle {
	struct ftlkit_ingest *ingest;
};

struct ftlkit_speed_result {
	int packets_sent;
	int packets_lost;
	int initial_rtt_ms;
	int final_rtt_ms;
	int peak_kbps;
};

/* Kinds of status message and of event. */
enum ftlkit_message_kind {
	FTLKIT_MSG_LOG = 1,
	FTLKIT_MSG_EVENT = 2,
	FTLKIT_MSG_PACKET_STATS = 3,
	FTLKIT_MSG_INSTANT_PACKET_STATS = 4,
	FTLKIT_MSG_VIDEO_STATS = 6,
};
enum { FTLKIT_EVENT_DISCONNECTED = 2 };
/* Event reasons: the peer or the link ended it, or the caller asked for it. */
enum { FTLKIT_REASON_UNEXPECTED = 1, FTLKIT_REASON_REQUESTED = 2 };

struct ftlkit_message {
	int kind;
	union {
		struct {
			int level;
			char text[256];
		} log;
		struct {
			int kind;
			int reason;
			int error_code; /* an ftlkit_status */
		} event;
		struct {
			int64_t period_ms;
			int64_t packets_sent;
			int64_t nack_requests; /* so far; always 0 over TCP */
		} packet_stats;
		struct {
			int min_transmit_delay_ms, max_transmit_delay_ms, avg_transmit_delay_ms;
			int min_rtt_ms, max_rtt_ms, avg_rtt_ms;
		} instant_stats;
		struct {
			int64_t period_ms;
			int64_t frames_queued, frames_sent;
			int64_t bytes_queued, bytes_sent;
			int queue_fullness;
			int max_frame_size;
		} video_stats;
	} u;
};

/* Sets the kit up; harmless to call again.  Logs once that this is a stand-in. */
void ftlkit_init(void);

/* Makes a handle for the parameters (strings copied).  FTLKIT_BAD_STREAM_KEY for an empty
 * key, FTLKIT_BAD_PARAMETER for a missing host or codec; the handle stays empty then. */
int ftlkit_create(struct ftlkit_handle *handle, const struct ftlkit_params *params);

/* Connects to the ingest and presents the key: FTLKIT_OK, FTLKIT_BAD_STREAM_KEY when the
 * ingest refuses it, FTLKIT_HOST_NOT_FOUND, FTLKIT_CONNECT_FAILED, FTLKIT_HANDSHAKE_FAILED
 * or FTLKIT_REPLY_TIMEOUT.  A scripted status replaces the attempt. */
int ftlkit_connect(struct ftlkit_handle *handle);

/* Measures round trips with pings for at most duration_ms; speed_kbps is only an upper
 * bound of what is sent.  FTLKIT_NOT_CONNECTED before a connection. */
int ftlkit_speed_test(struct ftlkit_handle *handle, int speed_kbps, int duration_ms,
		      struct ftlkit_speed_result *result);

/* Takes the new parameters' peak rate (the rest is fixed once connected) and logs it:
 * "[ftl kit] peak rate %d kb/s". */
int ftlkit_update_params(struct ftlkit_handle *handle, const struct ftlkit_params *params);

/* Waits up to timeout_ms for the next status message: FTLKIT_OK with *message filled,
 * FTLKIT_STATUS_TIMEOUT, or FTLKIT_HANDLE_GONE once the handle is being destroyed. */
int ftlkit_get_status(struct ftlkit_handle *handle, struct ftlkit_message *message, int timeout_ms);

/* Sends one unit of media; dts_usec is its decode time.  Returns the bytes sent (the
 * frame header included), 0 when not connected or the link failed. */
int ftlkit_send_media(struct ftlkit_handle *handle, enum ftlkit_media type, int64_t dts_usec,
		      const uint8_t *data, int32_t len, int end_of_frame);

/* Ends the connection; a "disconnected" event with reason FTLKIT_REASON_REQUESTED follows
 * on the status queue.  FTLKIT_NOT_CONNECTED when there was none. */
int ftlkit_disconnect(struct ftlkit_handle *handle);

/* Frees the handle; a waiting get_status returns FTLKIT_HANDLE_GONE first.  The caller
 * must not use the handle from any thread afterwards. */
int ftlkit_destroy(struct ftlkit_handle *handle);

/* A text for a status code (static). */
const char *ftlkit_status_text(int status);

/* ---- for tests ---- */

/* The next connect of any handle returns status without connecting (FTLKIT_OK still
 * connects); a negative status ends the script. */
void ftlkit_script_connect_status(int status);

/* Queues a status message on the handle as if the kit had made it. */
void ftlkit_script_message(struct ftlkit_handle *handle, const struct ftlkit_message *message);

#ifdef __cplusplus
}
#endif
