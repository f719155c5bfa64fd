/* The RTMP stream output "rtmp_output": its instance record and the functions its parts
 * share (set-up and connect, the send thread, frame dropping and dynamic bitrate, the
 * socket thread).
 *
 * Threads: the core's output thread calls the packet intake; the core's caller threads
 * call start, stop and destroy; the output owns a connect thread per attempt, a send
 * thread per connection and, with the new socket loop, a socket thread.  Every thread it
 * starts is joined by the output (never detached): a finished connect or send thread is
 * joined by the next start, the next connection set-up, a stop or the destruction. */
#pragma once

#include "rtmp.h"

#include "zub-encoder.h"
#include "zub-output.h"
#include "util/circlebuf.h"
#include "util/dstr.h"
#include "util/threading.h"

#include <atomic>
#include <mutex>
#include <pthread.h>

/* One sent packet, for the bandwidth estimate. */
struct dbr_frame {
	uint64_t send_beg; /* ns, monotonic */
	uint64_t send_end; /* ns, monotonic */
	uint64_t size;     /* bytes */
};

struct rtmp_stream {
	zub_output_t *output = nullptr;

	pthread_mutex_t packets_mutex;
	bool packets_mutex_valid = false;
	struct circular_buffer packets = {}; /* encoder_packet records, oldest first */
	bool sent_headers = false;
	bool got_first_video = false;
	int64_t start_dts_offset = 0; /* ms */

	std::atomic<bool> connecting{false};
	pthread_t connect_thread;
	bool connect_thread_joinable = false; /* started and not yet joined */
	std::atomic<bool> active{false};
	std::atomic<bool> disconnected{false};
	std::atomic<bool> encode_error{false};
	/* The server asked this connection to go away (message 0x20), or a connect thread is
	 * taking the stream over to a new connection; cleared by that connect thread just
	 * before it hands the new connection to its send thread. */
	std::atomic<bool> silent_reconnect{false};
	/* The connect thread takes over a live stream instead of starting one; written by
	 * whoever starts the thread, before it starts. */
	bool connect_resumes = false;
	pthread_t send_thread;
	bool send_thread_joinable = false; /* started and not yet joined */
	/* A stop or destruction wants a connect attempt in progress to end. */
	std::atomic<bool> cancel_connect{false};
	/* Held by a send thread from its decision to hand the stream over until the connect
	 * thread of the hand-over has started, and by a stop or destruction while it looks
	 * for a connect attempt to cancel: a stop then either comes first, and no hand-over
	 * begins, or finds the hand-over's connect thread and cancels it. */
	std::mutex handover_mutex;
	/* Runs in the send thread while it holds handover_mutex for a hand-over; tests widen
	 * the moment with it. */
	void (*handover_hook)(struct rtmp_stream *) = nullptr;

	int max_shutdown_time_sec = 0;
	os_sem_t *send_sem = nullptr;
	os_event_t *stop_event = nullptr;
	std::atomic<int64_t> stop_ts{0};  /* us; 0 stops at once */
	uint64_t shutdown_timeout_ts = 0; /* ns, monotonic */
	/* ns, monotonic: a stopping stream whose socket still takes no data then is shut
	 * down, so no send waits past it; 0 while no stop is under way.  Set by a stop (the
	 * shutdown time-out, or a moment after a stop at once), cleared when the stream ends. */
	std::atomic<uint64_t> give_up_ns{0};

	struct dstr path = {}, key = {}, username = {}, password = {};
	struct dstr encoder_name = {};
	struct dstr bind_ip = {};
	struct dstr masked_key = {}; /* the key registered with the log masking */

	int64_t drop_threshold_usec = 0;
	int64_t pframe_drop_threshold_usec = 0;
	int min_priority = 0;
	float congestion = 0.0f;
	int64_t last_dts_usec = 0;
	std::atomic<uint64_t> total_bytes_sent{0};
	std::atomic<int> dropped_frames{0};

	pthread_mutex_t dbr_mutex;
	bool dbr_mutex_valid = false;
	struct circular_buffer dbr_frames = {};
	int64_t dbr_data_size = 0;
	uint64_t dbr_inc_timeout = 0; /* ns, 0 = none */
	long audio_bitrate = 0;
	long dbr_est_bitrate = 0;
	long dbr_orig_bitrate = 0;
	long dbr_prev_bitrate = 0;
	long dbr_cur_bitrate = 0;
	long dbr_inc_bitrate = 0;
	bool dbr_enabled = false;

	RTMPContext rtmp;

	bool new_socket_loop = false;
	bool low_latency_mode = false;
	bool socket_thread_active = false;
	pthread_t socket_thread;
	uint8_t *write_buffer = nullptr;
	std::atomic<size_t> write_buffer_used{0};
	size_t write_buffer_capacity = 0;
	pthread_mutex_t write_buffer_mutex;
	bool write_buffer_mutex_valid = false;
	os_event_t *write_buffer_event = nullptr; /* space was freed */
	int data_event_fd = -1;                   /* bytes were added, or the thread must exit */
	std::atomic<bool> socket_exit{false};     /* end once the buffer is empty */
	std::atomic<bool> socket_closed{false};   /* the socket thread shut the socket down */

	/* Monotonic clock in ns; tests replace it. */
	uint64_t (*clock_ns)(void) = nullptr;
};

/* Log lines of an instance. */
#define rtmp_log(level, stream, format, ...)                                                       \
	blog(level, "[rtmp stream: '%s'] " format, zub_output_get_name((stream)->output),          \
	     ##__VA_ARGS__)

/* ---- rtmp-stream.cpp ---- */

bool rtmp_stream_stopping(struct rtmp_stream *stream);
/* How long a send may find the socket full before its stall is looked at (ms), and how
 * long a stop at once leaves the socket to take what was already written (ns). */
#define RTMP_STREAM_SEND_WAIT_MS 200
#define RTMP_STREAM_STOP_DRAIN_NS 1000000000ULL
/* A stop is under way and its give-up time has come. */
bool rtmp_stream_give_up_due(struct rtmp_stream *stream);
/* Brings give_up_ns forward to at (never later than a time already set). */
void rtmp_stream_give_up_at(struct rtmp_stream *stream, uint64_t at);
/* The context's send-stall callback (param: the stream): waits a moment for room and
 * says to try again, unless the give-up time has come: then the socket is shut down and
 * the write given up. */
bool rtmp_stream_send_stalled(RTMPContext *r, void *param);
/* Releases every queued packet, logging how many when there were any. */
void rtmp_stream_free_packets(struct rtmp_stream *stream);
/* The URL for log lines, with the stream key and other secrets masked (bfree). */
char *rtmp_stream_redacted_url(struct rtmp_stream *stream);

/* ---- rtmp-stream-connect.cpp ---- */

/* Starts the connect thread, resuming a live stream on a new connection or starting one;
 * false when it could not be created. */
bool rtmp_stream_start_connect_thread(struct rtmp_stream *stream, bool resume);
/* Sets the output's last error from the context's m_nLastError. */
void rtmp_stream_set_output_error(struct rtmp_stream *stream);
/* The number reported through zub_set_output_error for a connection result. */
int rtmp_stream_status_error(int result, int last_error);
/* Parses "bind_ip" into the context's bind address (nothing for "default" or empty). */
void rtmp_stream_apply_bind_ip(struct rtmp_stream *stream);

/* ---- rtmp-stream-send.cpp ---- */

void *rtmp_stream_send_thread(void *data);

/* ---- rtmp-stream-dbr.cpp ---- */

/* Under packets_mutex, for every new video packet: b-frame check (pframes false), then
 * p-frame check (pframes true). */
void rtmp_stream_check_to_drop_frames(struct rtmp_stream *stream, bool pframes);
/* Under packets_mutex: drops queued video packets of drop priority below highest. */
void rtmp_stream_drop_frames(struct rtmp_stream *stream, int highest_priority);
/* Under dbr_mutex, on the send thread: notes a sent packet and updates the estimate. */
void rtmp_stream_dbr_add_frame(struct rtmp_stream *stream, const struct dbr_frame *frame);
/* Applies dbr_cur_bitrate to the video encoder. */
void rtmp_stream_dbr_set_bitrate(struct rtmp_stream *stream);
float rtmp_stream_get_congestion(void *data);

/* ---- rtmp-socket-thread.cpp ---- */

/* The context's send hook in the new socket loop: queues bytes for the socket thread.
 * Returns len when queued, 0 when the socket is closed or waiting failed. */
int rtmp_stream_queue_socket_data(RTMPSockBuf *sb, const char *data, int len, void *param);
void *socket_thread_windows(void *data);
/* Asks the socket thread to end once its buffer is empty and joins it. */
void rtmp_stream_end_socket_thread(struct rtmp_stream *stream);

/* ---- rtmp-log-mask.cpp ---- */

/* The RTMP library's log writer: levels 0 to 2 go to the core's log at info, with every
 * registered secret masked. */
void rtmp_stream_log_rtmp(int level, const char *format, va_list args);
/* Registers and removes a secret (a stream key) that no log line may show. */
void rtmp_log_add_secret(const char *secret);
void rtmp_log_remove_secret(const char *secret);
