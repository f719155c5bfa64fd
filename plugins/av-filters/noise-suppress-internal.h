/* The noise suppression filter's instance, shared by its settings file, its audio path
 * and the tests.
 *
 * Threads: filter_audio runs on the audio thread; create, update, get_properties and
 * destroy on the thread that manages the source; the runtime's effect initialisation on
 * its own thread.  The audio thread reads use_rnnoise, use_nvafx and nvafx_initialized
 * without a lock (atomics) and touches the effect handles only once initialised.  The
 * work buffers, the speex and RNNoise states and the resamplers are made once, by the
 * first update, and live until destroy. */
#pragma once

#include "zub.h"
#include "zub-source-audio.h"
#include "zub-video.h"
#include "media-io/audio-io.h"
#include "nvafx-loader.h"
#include "util/circlebuf.h"
#include "util/threading.h"
#include "media-io/audio-resampler.h"

#include <atomic>
#include <speex/speex_preprocess.h>
#include <rnnoise.h>

#define NS_MAX_PREPROC_CHANNELS 8
#define NS_RNNOISE_FRAME_SIZE 480
#define NS_NVAFX_FRAME_SIZE 480

struct noise_suppress_data {
	zub_source_t *source;
	int suppress_level;

	uint64_t last_timestamp;
	uint64_t latency;

	/* Samples per channel of one 10 ms segment, and the channel count.  Fixed once the
	 * work buffers exist. */
	size_t frames;
	size_t channels;

	struct circular_buffer info_buffer;
	struct circular_buffer input_buffers[NS_MAX_PREPROC_CHANNELS];
	struct circular_buffer output_buffers[NS_MAX_PREPROC_CHANNELS];

	std::atomic<bool> use_rnnoise;
	std::atomic<bool> use_nvafx;
	bool nvafx_enabled;

	SpeexPreprocessState *spx_states[NS_MAX_PREPROC_CHANNELS];
	DenoiseState *rnn_states[NS_MAX_PREPROC_CHANNELS];
	NvAFX_Handle handle[NS_MAX_PREPROC_CHANNELS];

	audio_resampler_t *rnn_resampler;
	audio_resampler_t *rnn_resampler_back;
	audio_resampler_t *nvafx_resampler;
	audio_resampler_t *nvafx_resampler_back;

	unsigned int sample_rate;
	float intensity_ratio;
	unsigned int num_samples_per_frame;
	unsigned int num_channels;
	char *model;
	std::atomic<bool> nvafx_initialized;
	bool nvafx_loading;
	pthread_t nvafx_thread;
	pthread_mutex_t nvafx_mutex;

	/* Work buffers, one slice per channel. */
	float *copy_buffers[NS_MAX_PREPROC_CHANNELS];
	spx_int16_t *spx_segment_buffers[NS_MAX_PREPROC_CHANNELS];
	float *rnn_segment_buffers[NS_MAX_PREPROC_CHANNELS];
	float *nvafx_segment_buffers[NS_MAX_PREPROC_CHANNELS];
	void *segment_storage;

	struct zub_audio_data output_audio;
	uint8_t *output_data;
	size_t output_capacity;
};

/* One record of the info queue per incoming block. */
struct ns_block_info {
	uint32_t frames;
	uint64_t timestamp;
};

/* Audio thread: the filter_audio slot. */
struct zub_audio_data *noise_suppress_filter_audio(void *data, struct zub_audio_data *audio);
