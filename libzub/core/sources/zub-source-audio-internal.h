/* The audio part of the source record and the steps the audio thread runs on it: the
 * per-period tick, volume at a moment and the time source used for muting. */
#pragma once

#include "util/c99defs.h"
#include "util/circlebuf.h"
#include "util/darray.h"
#include "util/threading.h"
#include "zub-source-audio.h"
#include "media-io/audio-resampler.h"

#include <atomic>

/* Timestamps further apart than this are a jump, not jitter. */
#define ZUB_AUDIO_JUMP_NS 2000000000ULL
/* Gaps and overlaps below this are smoothed away. */
#define ZUB_AUDIO_SMOOTH_NS 70000000ULL
/* Bytes one channel's input buffer may hold (1000 periods). */
#define ZUB_AUDIO_INPUT_LIMIT 4096000

enum zub_audio_change_kind {
	ZUB_AUDIO_CHANGE_VOLUME,
	ZUB_AUDIO_CHANGE_MUTE,
	ZUB_AUDIO_CHANGE_PTT,
	ZUB_AUDIO_CHANGE_PTM,
};

/* A volume, mute or push-key change waiting for the period that holds its time. */
struct audio_monitor;

struct zub_audio_change {
	uint64_t timestamp;
	enum zub_audio_change_kind kind;
	float volume;
	bool value;
};

struct zub_audio_capture_entry {
	zub_source_audio_capture_t callback;
	void *param;
};

struct zub_caption_entry {
	zub_source_caption_t callback;
	void *param;
};

/* One push key (push-to-mute or push-to-talk). */
struct zub_push_key {
	bool enabled;
	bool pressed;      /* follows the timed changes */
	bool user_pressed; /* set by the hotkey at once */
	uint64_t delay_ms;
	uint64_t stop_time;
};

struct zub_source_audio_state {
	struct audio_convert_info input_format;
	audio_resampler_t *resampler;
	uint64_t resample_offset;
	bool failed;

	/* The last block in the core's format; the planes grow only for larger blocks. */
	uint8_t *converted[MAX_AV_PLANES];
	size_t converted_capacity;
	uint32_t converted_frames;
	uint64_t converted_ts;

	struct circular_buffer input[MAX_AUDIO_CHANNELS];
	uint64_t audio_ts;
	uint64_t last_audio_ts;
	uint64_t next_audio_ts;
	uint64_t next_audio_sys_ts;
	/* The audio's offset to the system clock: set by the pushing thread, by the graphics
	 * thread from each shown frame, and by the mix when it restarts the audio. */
	std::atomic<int64_t> timing_adjust;
	std::atomic<bool> timing_set;
	size_t last_input_size;

	/* 6 mixes x 8 channels x 1024 floats in one block. */
	float *output_block;
	struct zub_source_audio_mix output;
	/* 8 x 1024 floats, for types with audio_mix. */
	float *mix_planes;

	bool pending;
	bool pending_stop;

	uint32_t mixers;
	/* Set on the interface thread; the audio push, mix and monitor threads read them. */
	std::atomic<float> user_volume;
	float volume;
	std::atomic<bool> user_muted;
	bool muted;
	float balance;
	int64_t sync_offset;
	int64_t last_sync_offset;
	struct zub_push_key push_to_mute;
	struct zub_push_key push_to_talk;

	DARRAY(struct zub_audio_change) changes;
	pthread_mutex_t change_mutex;
	DARRAY(struct zub_audio_capture_entry) callbacks;
	pthread_mutex_t callback_mutex;
	DARRAY(struct zub_caption_entry) captions;
	pthread_mutex_t caption_mutex;
	pthread_mutex_t mutex;     /* serialises pushes */
	pthread_mutex_t buf_mutex; /* input buffers and timing */
	bool locks_valid;

	enum zub_monitoring_type monitoring_type;
	/* Exists exactly while the monitoring type is not none. */
	struct audio_monitor *monitor;
	volatile bool active;
};

/* The audio timestamp as the audio thread reads it: the push thread moves it under the
 * buffer lock, so it is read under that lock too (which the caller must not hold). */
static inline uint64_t zub_source_audio_ts(struct zub_source_audio_state &a)
{
	pthread_mutex_lock(&a.buf_mutex);
	const uint64_t ts = a.audio_ts;
	pthread_mutex_unlock(&a.buf_mutex);
	return ts;
}

/* Makes the locks and planes and sets the defaults (mixers 0xFF, volume 1, balance 0.5,
 * active); false when a lock cannot be made.  Creation, before the type's create. */
bool zub_source_audio_init(zub_source_t *source);
/* Empties the input buffers; the audio timestamp and the next audio system timestamp
 * become t (0: the next block is placed afresh).  The caller holds buf_mutex. */
void zub_source_audio_reset_input(zub_source_t *source, uint64_t t);
/* Registers the mute pair and push key hotkeys of a public audio source. */
void zub_source_audio_register_hotkeys(zub_source_t *source);
/* Frees what zub_source_audio_init and the pushes made. */
void zub_source_audio_free(zub_source_t *source);

/* Prepares the source's output planes for one period (size: bytes per plane).  Audio
 * thread.  Exported for the mixer's tests. */
EXPORT void source_render_audio_tick(zub_source_t *source, uint32_t mixers, size_t channels,
				     size_t sample_rate, size_t size);

/* The volume in force at moment ts from the timed flags (0 when silent); refreshes the
 * push keys' stop times. */
float zub_source_audio_volume_at(zub_source_t *source, uint64_t ts);
/* Whether the source is silent at moment ts by the flags the user set (for the capture
 * callbacks); refreshes the stop times likewise. */
bool zub_source_audio_muted_at(zub_source_t *source, uint64_t ts);

/* The clock of the push path, the preloaded picture's audio restart, the setters and
 * the audio hotkeys. */
extern uint64_t (*zub_audio_clock)(void);
/* Replaces that clock (null: os_gettime_ns again), so that tests can date pushes and
 * changes.  Call it only while no source pushes or changes. */
EXPORT void zub_audio_set_clock(uint64_t (*clock)(void));

/* The core's audio format as the sources convert to it; 0 when audio is not set up. */
uint32_t zub_audio_core_rate(void);
size_t zub_audio_core_channels(void);
/* Sets that format: the audio reset does, and tests that drive the mixer themselves
 * without a raw audio output. */
EXPORT void zub_audio_set_core_format(uint32_t samples_per_sec, enum speaker_layout speakers);

/* Frames in d ns at rate, and ns of f frames (128-bit products). */
static inline uint64_t zub_audio_frames(uint64_t d, uint64_t rate)
{
	return rate ? (uint64_t)((unsigned __int128)d * rate / 1000000000ULL) : 0;
}
static inline uint64_t zub_audio_ns(uint64_t f, uint64_t rate)
{
	return rate ? (uint64_t)((unsigned __int128)f * 1000000000ULL / rate) : 0;
}
