/* The FTL stream output "ftl_output": its instance record and the functions its parts
 * share (creation and intake, the connect and status threads, the send thread and the
 * NAL unit split).  H.264 and Opus go to an ingest through the FTL kit (deps/ftl).
 *
 * Threads: the core's output thread calls the packet intake; the core's caller threads
 * call start, stop and destroy; the output owns a connect thread per attempt, and per
 * connection a send thread and a status thread.  Every thread it starts is joined, never
 * detached: the connect thread by the next start, a stop or the destruction; the send
 * and status threads by the next connection set-up or the destruction. */
#pragma once

#include "ftl-kit.h"

#include "zub-encoder.h"
#include "zub-output.h"
#include "util/circlebuf.h"
#include "util/dstr.h"
#include "util/threading.h"

#include <atomic>
#include <pthread.h>

#define FTL_MAX_NALUS 100

/* One NAL unit handed to the kit: a pointer into the packet or header data. */
struct ftl_nalu {
	int32_t len;
	int32_t end_of_frame;
	const uint8_t *data;
};

struct ftl_stream {
	zub_output_t *output = nullptr;

	pthread_mutex_t packets_mutex;
	bool packets_mutex_valid = false;
	struct circular_buffer packets = {}; /* encoder_packet records, oldest first */
	bool sent_headers = false;

	std::atomic<bool> connecting{false};
	pthread_t connect_thread;
	bool connect_thread_joinable = false; /* started and not yet joined */
	pthread_t status_thread;
	bool status_thread_joinable = false;
	std::atomic<bool> status_exit{false}; /* the status thread must end */
	std::atomic<bool> active{false};
	std::atomic<bool> encode_error{false};
	/* The kit reported a disconnect nobody asked for: the send thread ends. */
	std::atomic<bool> disconnected{false};
	pthread_t send_thread;
	bool send_thread_joinable = false;

	int max_shutdown_time_sec = 0;
	os_sem_t *send_sem = nullptr;
	os_event_t *stop_event = nullptr;
	std::atomic<uint64_t> stop_ts{0}; /* us; 0 stops at once */
	uint64_t shutdown_timeout_ts = 0; /* ns, monotonic */

	struct dstr path = {}; /* the ingest host */
	struct dstr key = {};

	int64_t drop_threshold_usec = 0;
	int64_t pframe_drop_threshold_usec = 0;
	int min_priority = 0;
	float congestion = 0.0f;
	int64_t last_dts_usec = 0;
	std::atomic<uint64_t> total_bytes_sent{0};
	std::atomic<int64_t> dropped_frames{0};
	int64_t last_nack_count = 0;

	struct ftlkit_handle ftl_handle = {};
	struct ftlkit_params params = {};
	int peak_kbps = -1;

	struct ftl_nalu nalus[FTL_MAX_NALUS] = {};
	int nal_count = 0;
};

/* Log lines of an instance. */
#define ftl_log(level, stream, format, ...)                                                        \
	blog(level, "[ftl stream: '%s'] " format, zub_output_get_name((stream)->output),           \
	     ##__VA_ARGS__)

/* ---- ftl-stream.cpp ---- */

bool ftl_stream_stopping(struct ftl_stream *stream);
/* Releases every queued packet, logging how many when there were any. */
void ftl_stream_free_packets(struct ftl_stream *stream);
/* From "drop_threshold_ms" and "pframe_drop_threshold_ms": the p-frame threshold is at
 * least the drop threshold + 200 ms. */
void ftl_stream_set_drop_thresholds(struct ftl_stream *stream, int64_t drop_ms,
				    int64_t pframe_drop_ms);
/* Under packets_mutex, for a new video packet: the b-frame and p-frame drops. */
void ftl_stream_check_to_drop_frames(struct ftl_stream *stream);

/* ---- ftl-stream-connect.cpp ---- */

void *ftl_stream_connect_thread(void *data);
/* The connection attempt over a handle already made: 0 when the stream runs (or the
 * channel is not live), else a stop code.  Starts the status and send threads on
 * success. */
int ftl_stream_try_connect(struct ftl_stream *stream);
/* The status thread body: relays the kit's messages until a requested disconnect, an
 * unexpected one (which wakes the send thread), status_exit or the handle's end. */
void *ftl_stream_status_thread(void *data);
/* Joins the status thread when one was started. */
void ftl_stream_join_status_thread(struct ftl_stream *stream);

/* ---- ftl-stream-send.cpp ---- */

void *ftl_stream_send_thread(void *data);
/* Fills the NAL unit table from an AVC decoder configuration record (header) or from
 * length-prefixed packet data.  Units past the data's end or past the table's size end
 * the split with a warning; SEI, AUD and filler units without references are left out. */
void ftl_stream_split_nalus(struct ftl_stream *stream, const uint8_t *data, size_t size,
			    bool header);
