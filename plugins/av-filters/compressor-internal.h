/* The compressor's instance and side-chain plumbing, shared by its filter file, its
 * side-chain file and the tests.
 *
 * Locks: update_mutex guards sidechain_name, weak_sidechain and sidechain_check_time
 * (update, video_tick, filter_audio); sidechain_mutex guards the side-chain queues and
 * max_sidechain_frames (capture callback on the audio thread, fetch in filter_audio).
 * No path holds both. */
#pragma once

#include "zub.h"
#include "zub-source-audio.h"
#include "zub-video.h"
#include "media-io/audio-io.h"
#include "util/circlebuf.h"
#include "util/threading.h"

struct compressor_data {
	zub_source_t *source;

	float *envelope_buf;
	size_t envelope_buf_len;

	float ratio, threshold, attack_gain, release_gain, output_gain, slope;
	size_t num_channels;
	uint32_t sample_rate;
	float envelope;

	pthread_mutex_t update_mutex;
	uint64_t sidechain_check_time;
	zub_weak_source_t *weak_sidechain;
	char *sidechain_name;

	pthread_mutex_t sidechain_mutex;
	struct circular_buffer sidechain_data[MAX_AV_PLANES];
	float *sidechain_buf[MAX_AV_PLANES];
	size_t max_sidechain_frames;
};

/* Seconds between look-ups of a side-chain source that does not exist (yet). */
#define COMPRESSOR_SIDECHAIN_RETRY_NS 3000000000ULL

/* The clock of side-chain look-ups (os_gettime_ns unless a test sets another; null
 * restores it).  Set before any instance exists. */
void compressor_set_clock(uint64_t (*now)(void));
uint64_t compressor_now(void);

/* Audio thread: queues a block of the side-chain source (zeros when muted). */
void compressor_sidechain_capture(void *param, zub_source_t *source, const struct audio_data *audio,
				  bool muted);
/* Audio thread: fills the side-chain buffers with envelope_buf_len frames from the
 * queues, or with silence when the side chain has delivered too little. */
void compressor_sidechain_fetch(struct compressor_data *cd, uint32_t frames);
/* Graphics thread: looks up and attaches a named side-chain source, at most every
 * COMPRESSOR_SIDECHAIN_RETRY_NS while it is missing. */
void compressor_sidechain_tick(struct compressor_data *cd);
/* Detaches from the source behind weak (if it still exists) and drops weak. */
void compressor_sidechain_detach(struct compressor_data *cd, zub_weak_source_t *weak);
