/* What the files of the media source share: the instance record and the steps that more
 * than one of them calls (opening, starting, the reconnect thread). */
#pragma once

#include "ffmpeg-source.h"
#include "media-playback.h"

#include "zub-hotkey.h"
#include "util/base.h"
#include "util/threading.h"

#include <atomic>
#include <pthread.h>

/* Log lines of an instance carry its source's name. */
#define FF_BLOG(level, format, ...)                                                                \
	blog(level, "[Media Source '%s']: " format, zub_source_get_name(s->source), ##__VA_ARGS__)

/* How long closing the engine waits for its thread.  A thread held longer (in a read of
 * a device or a network input that nothing interrupts) is left to end by itself, so a
 * settings change, a scene change or the quit never hangs on it. */
#define FFMPEG_SOURCE_CLOSE_BOUND_MS 2000

struct ffmpeg_source_instance {
	/* The engine (mp_media_create) while media_valid, else null.  The control slots
	 * read it from other threads. */
	std::atomic<struct mp_media *> media;
	/* The engine is open.  Read by the engine's stop callback, so atomic. */
	std::atomic<bool> media_valid;
	/* Set by the stop callback (engine thread); the next video tick closes the engine
	 * and, for a network input or a looping local file that could not be read,
	 * reconnects. */
	std::atomic<bool> destroy_media;
	/* Set by the engine's failure callback: the input could not be opened or read. */
	std::atomic<bool> media_failed;
	/* A start asked to show the preloaded first picture and the engine has delivered no
	 * picture of the play since: a preload that arrives now (the engine was still opening
	 * when the start came) is shown as it arrives. */
	std::atomic<bool> show_preload_pending;

	enum video_range_type range;
	bool is_linear_alpha;
	zub_source_t *source;
	zub_hotkey_id hotkey;

	char *input;
	char *input_format; /* null for local files */
	int buffering_mb;
	int speed_percent;
	bool is_looping;
	bool is_local_file;
	bool is_hw_decoding;
	bool is_clear_on_media_end;
	bool restart_on_activate;
	bool close_when_inactive;
	bool seekable;

	/* The delayed reconnect.  reconnect_thread_valid: a thread was started and not yet
	 * joined (it may have finished).  stop_event wakes its wait early. */
	pthread_t reconnect_thread;
	bool reconnect_thread_valid;
	std::atomic<bool> stop_reconnect;
	os_event_t *stop_event;
	int reconnect_delay_sec;
	/* A network input (or a looping local file) was lost and has not delivered anything
	 * since. */
	std::atomic<bool> reconnecting;

	std::atomic<int> state; /* enum ffmpeg_source_media_state */
	zub_hotkey_pair_id play_pause_hotkey;
	zub_hotkey_id stop_hotkey;
};

/* Opens the engine from the settings (nothing when the input is empty). */
void ffmpeg_source_open(struct ffmpeg_source_instance *s);
/* Opens the engine when needed and plays from the start. */
void ffmpeg_source_start(struct ffmpeg_source_instance *s);
/* Closes an open engine. */
void ffmpeg_source_close(struct ffmpeg_source_instance *s);

/* Starts the delayed reconnect thread, after joining an earlier one. */
void ffmpeg_source_start_reconnect(struct ffmpeg_source_instance *s);
/* Tells a reconnect thread to give up, and joins it.  Nothing when none was started. */
void ffmpeg_source_stop_reconnect(struct ffmpeg_source_instance *s);

/* Hotkeys, procedures and the media-control slots. */
void ffmpeg_source_register_controls(struct ffmpeg_source_instance *s);
void ffmpeg_source_media_play_pause(void *data, bool pause);
void ffmpeg_source_media_restart(void *data);
void ffmpeg_source_media_stop(void *data);
int64_t ffmpeg_source_media_get_duration(void *data);
int64_t ffmpeg_source_media_get_time(void *data);
void ffmpeg_source_media_set_time(void *data, int64_t ms);
int32_t ffmpeg_source_media_get_state(void *data);
zub_missing_files_t *ffmpeg_source_missing_files(void *data);

/* The settings form. */
zub_properties_t *ffmpeg_source_get_properties(void *data);
