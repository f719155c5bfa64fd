/* The muxer outputs that feed the muxing program "zub-ffmpeg-mux" through a process
 * pipe: "ffmpeg_muxer" (files, optionally split), "ffmpeg_mpegts_muxer" (the service's
 * URL), "replay_buffer" (recent seconds saved on request) and "ffmpeg_hls_muxer" (HLS
 * upload through a send queue).
 *
 * One instance record serves all four types.  Packets arrive on the core's output thread;
 * stop, start, procedures and the hotkey come from other threads (see each field). */
#pragma once

#include "ffmpeg-mux/mux-record.h"
#include "zub-encoder-packet.h"
#include "zub-output.h"
#include "zub-hotkey.h"
#include "util/dstr.h"
#include "util/pipe.h"
#include "util/threading.h"

#include <atomic>
#include <deque>
#include <pthread.h>
#include <vector>

struct ffmpeg_mux_instance {
	zub_output_t *output = nullptr;
	os_process_pipe_t *pipe = nullptr;
	int64_t stop_ts = 0;                  /* µs, system clock */
	std::atomic<uint64_t> total_bytes{0}; /* read by get_total_bytes on any thread */
	bool sent_headers = false;
	std::atomic<bool> active{false};
	std::atomic<bool> capturing{false};
	std::atomic<bool> stopping{false};
	struct dstr path = {};           /* file or URL; HLS: with its "{stream_key}" left in */
	struct dstr printable_path = {}; /* HLS: what log lines show */
	struct dstr muxer_settings = {}; /* HLS: options that replace the setting */
	struct dstr stream_key = {};     /* HLS: sent on the pipe, never on the command line */

	int64_t cur_size = 0;
	int64_t cur_time = 0; /* µs */
	int64_t max_size = 0;
	int64_t max_time = 0; /* µs */

	/* Replay buffer. */
	std::atomic<int64_t> save_ts{0}; /* µs; 0: no save requested */
	int32_t keyframes = 0;
	zub_hotkey_id hotkey = ZUB_INVALID_HOTKEY_ID;
	std::atomic<bool> muxing{false};
	struct dstr last_replay = {};

	/* Split files: held packets; replay: the sorted packets of a save. */
	std::vector<struct encoder_packet> mux_packets;
	bool found_video = false;
	bool found_audio[MUX_MAX_AUDIO_TRACKS] = {};
	int64_t video_ts_offset = 0;
	int64_t audio_ts_offset[MUX_MAX_AUDIO_TRACKS] = {};
	bool split_file_ready = false;

	pthread_t mux_thread = {};
	bool mux_thread_joinable = false;
	/* Replay: the ring; HLS: the send queue (under mutex), each packet's drop_level
	 * holding its drop priority. */
	std::deque<struct encoder_packet> packets;

	bool is_network = false;
	bool split_file = false;
	bool reset_timestamps = false;
	bool allow_overwrite = false;

	/* HLS. */
	pthread_mutex_t mutex;
	bool mutex_ready = false;
	os_sem_t *write_sem = nullptr;
	os_event_t *stop_event = nullptr;
	bool is_hls = false;
	int keyint_sec = 0;
	int32_t dropped_frames = 0;
	int32_t min_priority = 0;
	int64_t last_dts_usec = 0;
};

/* Registration records of the four types (C names: the module entry refers to them). */
ZUB_EXTERN_C_BEGIN
extern const struct zub_output_info ffmpeg_muxer_info;
extern const struct zub_output_info ffmpeg_mpegts_muxer_info;
extern const struct zub_output_info replay_buffer_info;
extern const struct zub_output_info ffmpeg_hls_muxer_info;
ZUB_EXTERN_C_END

/* ---------------------------------------------------------------------------------------
 * Shared by the types (ffmpeg-mux-pipe.cpp) */

/* A time of the packet's own time base in µs. */
int64_t packet_time_us(int64_t time, const struct encoder_packet *packet);

/* Appends arg to cmd as one token of the process pipe's command-line rule: in double
 * quotes, an inner quote as \", backslashes before a quote doubled. */
void mux_quote_token(struct dstr *cmd, const char *arg);

/* Builds the muxing program's command line for path into cmd (replacing its text).
 * The key token is always empty; the key travels on the pipe (mux_start_pipe).  Output
 * thread or the replay writer thread. */
void mux_build_command_line(struct ffmpeg_mux_instance *stream, struct dstr *cmd, const char *path);

/* Starts the muxing program for path and writes the key block; false (nothing left
 * running) when it cannot be started or the key cannot be handed over. */
bool mux_start_pipe(struct ffmpeg_mux_instance *stream, const char *path);

/* Writes the header records of every track; false after a failed write (the failure
 * path has run). */
bool mux_send_headers(struct ffmpeg_mux_instance *stream);

/* Writes one packet record and its payload; false after a failed write (the failure
 * path has run). */
bool mux_write_packet(struct ffmpeg_mux_instance *stream, struct encoder_packet *packet);

/* Fixes the timestamp offsets of a track on its first packet of a file. */
void mux_update_offsets(struct ffmpeg_mux_instance *stream, const struct encoder_packet *packet);

/* After a failed write: the process's error text becomes the last error, the output
 * deactivates and stops with -6 (the program exited with MUX_EXIT_UNSUPPORTED), -5 for a
 * network output, else -8. */
void mux_signal_failure(struct ffmpeg_mux_instance *stream);

/* Closes the pipe (waiting for the program) and ends the run with code; returns the
 * program's exit code as a signed byte, or -1 when the output was not active. */
int mux_deactivate(struct ffmpeg_mux_instance *stream, int code);

/* Sets stop_ts from ts (ns); the stop happens at the first packet at or after it. */
void ffmpeg_mux_stop(void *data, uint64_t ts);
uint64_t ffmpeg_mux_total_bytes(void *data);

/* Writes into path a new file name from "directory", "format", "extension" and
 * "allow_spaces", creating its folders; without overwrite an existing name gets " (n)"
 * or "_n" before its extension, n from 2 up. */
void mux_generate_filename(struct ffmpeg_mux_instance *stream, struct dstr *path, bool overwrite);

/* Releases every packet of the list and empties it. */
void mux_release_packets(std::vector<struct encoder_packet> &list);

/* Frees the instance's strings and the record itself. */
void mux_free_instance(struct ffmpeg_mux_instance *stream);

/* Hooks for tests: the program the outputs start (null: "zub-ffmpeg-mux" beside the
 * running program) and the clock of save requests (null: os_gettime_ns). */
void mux_set_program_path(const char *path);
void mux_set_clock(uint64_t (*clock_ns)(void));
uint64_t mux_now_ns(void);

/* ---------------------------------------------------------------------------------------
 * Per type, for the tests that drive an instance without the core's encoders */

bool mux_start_target(struct ffmpeg_mux_instance *stream);
void ffmpeg_mux_encoded_packet(void *data, struct encoder_packet *packet);
bool mux_change_file(struct ffmpeg_mux_instance *stream, struct encoder_packet *packet);

void replay_buffer_encoded_packet(void *data, struct encoder_packet *packet);
void replay_buffer_purge(struct ffmpeg_mux_instance *stream, struct encoder_packet *packet);
void replay_buffer_request_save(struct ffmpeg_mux_instance *stream);
void replay_buffer_join(struct ffmpeg_mux_instance *stream);

bool ffmpeg_hls_mux_start_pipe(struct ffmpeg_mux_instance *stream);
void ffmpeg_hls_mux_encoded_packet(void *data, struct encoder_packet *packet);
void ffmpeg_hls_drop_frames(struct ffmpeg_mux_instance *stream, int priority);
