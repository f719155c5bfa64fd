/* The noise suppression filter's audio path: cutting blocks into 10 ms segments,
 * running the chosen method on each, and handing the audio on one block later. */
#include "noise-suppress-internal.h"
#include "util/base.h"
#include "util/bmem.h"

#include <algorithm>
#include <cstring>

// Turns incoming blocks of any size into fixed segments and back again through per-channel queues.
// noise_suppress_filter_audio queues each block with a record of its size and time,
// process_segment moves complete segments from the input to the output queues, and a block leaves
// once enough processed audio is there for the oldest record. The methods rewrite copy_buffers in
// place, so one that returns early passes its segment on unchanged. RNNoise and NVAFX work at 48
// kHz and share the fill and drain helpers.
static void process_speex(struct noise_suppress_data *ng)
{
	for (size_t c = 0; c < ng->channels; c++)
		speex_preprocess_ctl(ng->spx_states[c], SPEEX_PREPROCESS_SET_NOISE_SUPPRESS,
				     &ng->suppress_level);

	for (size_t c = 0; c < ng->channels; c++) {
		for (size_t i = 0; i < ng->frames; i++) {
			// Limited before the cast because a float outside the 16-bit range has no defined
			// conversion; a sample of 1.5 becomes 1.0 and then 32767.
			const float s = std::clamp(ng->copy_buffers[c][i], -1.0f, 1.0f);
			ng->spx_segment_buffers[c][i] = (spx_int16_t)(s * 32767.0f);
		}
	}

	for (size_t c = 0; c < ng->channels; c++)
		speex_preprocess_run(ng->spx_states[c], ng->spx_segment_buffers[c]);

	for (size_t c = 0; c < ng->channels; c++) {
		for (size_t i = 0; i < ng->frames; i++)
			ng->copy_buffers[c][i] = (float)ng->spx_segment_buffers[c][i] / 32768.0f;
	}
}

/* Fills each channel's 480-sample frame from its segment copy, through the resampler
 * when the output rate is not 48 kHz (keeping the last 480 resampled samples). */
static void fill_48k_frames(struct noise_suppress_data *ng, audio_resampler_t *to_48k,
			    float *const frames[], float scale)
{
	const size_t n = NS_RNNOISE_FRAME_SIZE;
	if (!to_48k) {
		// Reading 480 samples from the copy is within bounds here, since a missing resampler means
		// 48 kHz and 48000 / 100 = 480.
		for (size_t c = 0; c < ng->channels; c++)
			for (size_t i = 0; i < n; i++)
				frames[c][i] = ng->copy_buffers[c][i] * scale;
		return;
	}

	uint8_t *out[MAX_AV_PLANES] = {};
	uint32_t out_frames = 0;
	uint64_t ts_offset;
	if (!audio_resampler_resample(to_48k, out, &out_frames, &ts_offset,
				      reinterpret_cast<const uint8_t *const *>(ng->copy_buffers),
				      (uint32_t)ng->frames))
		out_frames = 0;

	for (size_t c = 0; c < ng->channels; c++) {
		const float *src = reinterpret_cast<const float *>(out[c]);
		for (size_t i = 0; i < n; i++) {
			// Signed arithmetic, because the index may fall below zero. With 470 resampled frames
			// the first 10 samples become 0 and the rest follow; with 500 the first 20 are
			// dropped.
			const ptrdiff_t idx = (ptrdiff_t)out_frames - (ptrdiff_t)n + (ptrdiff_t)i;
			frames[c][i] = idx >= 0 ? src[idx] * scale : 0.0f;
		}
	}
}

/* The way back: the segment copy takes the last frames samples of the frames brought
 * back to the output rate. */
static void drain_48k_frames(struct noise_suppress_data *ng, audio_resampler_t *from_48k,
			     float *const frames[], float scale)
{
	if (!from_48k) {
		for (size_t c = 0; c < ng->channels; c++)
			for (size_t i = 0; i < ng->frames; i++)
				ng->copy_buffers[c][i] = frames[c][i] * scale;
		return;
	}

	uint8_t *out[MAX_AV_PLANES] = {};
	uint32_t out_frames = 0;
	uint64_t ts_offset;
	if (!audio_resampler_resample(from_48k, out, &out_frames, &ts_offset,
				      reinterpret_cast<const uint8_t *const *>(frames),
				      NS_RNNOISE_FRAME_SIZE))
		out_frames = 0;

	for (size_t c = 0; c < ng->channels; c++) {
		const float *src = reinterpret_cast<const float *>(out[c]);
		for (size_t i = 0; i < ng->frames; i++) {
			// The same alignment to the end as in fill_48k_frames, now with the segment size: at
			// 44100 Hz, 445 returned frames fill 441 samples by dropping the first 4.
			const ptrdiff_t idx =
			    (ptrdiff_t)out_frames - (ptrdiff_t)ng->frames + (ptrdiff_t)i;
			ng->copy_buffers[c][i] = idx >= 0 ? src[idx] * scale : 0.0f;
		}
	}
}

static void process_rnnoise(struct noise_suppress_data *ng)
{
	// RNNoise expects floats in the range of 16-bit samples, not -1 to 1, so the audio is scaled
	// up here and down again on the way back.
	fill_48k_frames(ng, ng->rnn_resampler, ng->rnn_segment_buffers, 32768.0f);
	for (size_t c = 0; c < ng->channels; c++)
		rnnoise_process_frame(ng->rnn_states[c], ng->rnn_segment_buffers[c],
				      ng->rnn_segment_buffers[c]);
	drain_48k_frames(ng, ng->rnn_resampler_back, ng->rnn_segment_buffers, 1.0f / 32768.0f);
}

static void process_nvafx(struct noise_suppress_data *ng)
{
	// While the effects are still loading this returns early, and the segment goes out
	// unprocessed.
	if (!ng->use_nvafx || !ng->nvafx_initialized)
		return;

	fill_48k_frames(ng, ng->nvafx_resampler, ng->nvafx_segment_buffers, 1.0f);
	for (size_t c = 0; c < ng->channels; c++) {
		const float *in = ng->nvafx_segment_buffers[c];
		float *out = ng->nvafx_segment_buffers[c];
		NvAFX_Status err = nvafx.Run(ng->handle[c], &in, &out, ng->num_samples_per_frame,
					     ng->num_channels);
		// A failed channel is only logged; the others still run, and all are drained together so
		// the channels keep the same length.
		if (err != NVAFX_STATUS_SUCCESS)
			blog(LOG_ERROR, "[noise suppress: '%s'] NvAFX_Run() failed, error %i",
			     zub_source_get_name(ng->source), err);
	}
	drain_48k_frames(ng, ng->nvafx_resampler_back, ng->nvafx_segment_buffers, 1.0f);
}

static void process_segment(struct noise_suppress_data *ng)
{
	const size_t segment_bytes = ng->frames * sizeof(float);

	// Takes the same amount from each channel that is pushed back at the end, which keeps the
	// queues aligned whichever method runs.
	for (size_t c = 0; c < ng->channels; c++)
		circular_buffer_pop_front(&ng->input_buffers[c], ng->copy_buffers[c],
					  segment_bytes);

	if (ng->use_rnnoise) {
		process_rnnoise(ng);
	} else if (ng->use_nvafx) {
		if (nvafx.available)
			process_nvafx(ng);
	} else {
		process_speex(ng);
	}

	for (size_t c = 0; c < ng->channels; c++)
		circular_buffer_push_back(&ng->output_buffers[c], ng->copy_buffers[c],
					  segment_bytes);
}

// All three kinds of queue are emptied together. A record left behind would wait for audio that no
// longer exists and shift the blocks after it.
static void reset_queues(struct noise_suppress_data *ng)
{
	for (size_t c = 0; c < ng->channels; c++) {
		circular_buffer_pop_front(&ng->input_buffers[c], nullptr,
					  ng->input_buffers[c].size);
		circular_buffer_pop_front(&ng->output_buffers[c], nullptr,
					  ng->output_buffers[c].size);
	}
	circular_buffer_pop_front(&ng->info_buffer, nullptr, ng->info_buffer.size);
}

// Subtracts the smaller from the larger value, as the unsigned difference would wrap when time
// runs backwards. Exactly one second does not yet count as a jump.
static bool jumped(uint64_t last, uint64_t now)
{
	const uint64_t diff = now > last ? now - last : last - now;
	return diff > 1000000000ULL;
}

struct zub_audio_data *noise_suppress_filter_audio(void *data, struct zub_audio_data *audio)
{
	auto *ng = static_cast<noise_suppress_data *>(data);
	const size_t segment_bytes = ng->frames * sizeof(float);

	// The states are missing until ns_allocate has run. Leaving here also keeps a segment size of
	// zero away from the loop below, which would never end.
	if (!ng->spx_states[0] || !ng->rnn_states[0])
		return audio;

	if (ng->last_timestamp && jumped(ng->last_timestamp, audio->timestamp))
		reset_queues(ng);

	ng->last_timestamp = audio->timestamp;
	const ns_block_info info = {audio->frames, audio->timestamp};
	circular_buffer_push_back(&ng->info_buffer, &info, sizeof(info));

	const size_t in_bytes = (size_t)audio->frames * sizeof(float);
	for (size_t c = 0; c < ng->channels; c++)
		circular_buffer_push_back(&ng->input_buffers[c], audio->data[c], in_bytes);

	// Channel 0 stands for all, since each channel receives equal amounts. With 480-sample
	// segments a block of 1024 gives two segments and leaves 64 samples waiting.
	while (ng->input_buffers[0].size >= segment_bytes)
		process_segment(ng);

	ns_block_info out_info;
	// Only looked at, not removed: if the output is still short, the record must stay for the next
	// call. In the example above 960 samples are ready for a block of 1024, so the first call
	// returns null and the second one delivers the first block.
	circular_buffer_peek_front(&ng->info_buffer, &out_info, sizeof(out_info));
	const size_t out_bytes = (size_t)out_info.frames * sizeof(float);
	if (ng->output_buffers[0].size < out_bytes)
		return nullptr;

	circular_buffer_pop_front(&ng->info_buffer, nullptr, sizeof(out_info));
	const size_t needed = out_bytes * ng->channels;
	// The buffer only grows and is reused, so the returned audio is valid until the next call
	// overwrites it.
	if (ng->output_capacity < needed) {
		ng->output_data = static_cast<uint8_t *>(brealloc(ng->output_data, needed));
		ng->output_capacity = needed;
	}
	for (size_t c = 0; c < ng->channels; c++) {
		ng->output_audio.data[c] = ng->output_data + c * out_bytes;
		circular_buffer_pop_front(&ng->output_buffers[c], ng->output_audio.data[c],
					  out_bytes);
	}
	ng->output_audio.frames = out_info.frames;
	ng->output_audio.timestamp = out_info.timestamp - ng->latency;
	return &ng->output_audio;
}
