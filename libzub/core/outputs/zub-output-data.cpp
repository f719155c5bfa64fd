// What flows into a raw output: video frames and audio blocks, re-framed to 1024-frame
// blocks per mix.
#include "zub-output-internal.h"

/* ---------------------------------------------------------------------------------------
 * Raw video */

void output_on_raw_frame(void *param, struct video_data *frame)
{
	zub_output_t *output = static_cast<zub_output_t *>(param);
	// The pause check comes ahead of the data_active test, so it sees each frame, including those
	// that arrive while the output takes no data. Frames dropped on either test are not counted in
	// total_frames.
	if (pause_window_check(&output->pause, frame->timestamp))
		return;
	if (__atomic_load_n(&output->data_active, __ATOMIC_ACQUIRE)) {
		output->info.raw_video(output->context.data, frame);
		__atomic_add_fetch(&output->total_frames, 1, __ATOMIC_RELAXED);
	}
}

/* ---------------------------------------------------------------------------------------
 * Raw audio */

void output_free_raw_audio(zub_output_t *output)
{
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		for (size_t i = 0; i < MAX_AV_PLANES; i++)
			circular_buffer_free(&output->audio_buffer[mix][i]);
	}
	for (size_t i = 0; i < MAX_AV_PLANES; i++) {
		bfree(output->audio_data[i]);
		// Nulled so that a second call cannot free the same plane again.
		output->audio_data[i] = nullptr;
	}
}

void output_reset_raw_audio(zub_output_t *output)
{
	output_free_raw_audio(output);

	const struct audio_output_info *aoi = audio_output_get_info(output->audio);
	struct audio_convert_info info = {};
	if (aoi) {
		info.samples_per_sec = aoi->samples_per_sec;
		info.format = aoi->format;
		info.speakers = aoi->speakers;
	}
	// The conversion overrides the mixer's format field by field, and a zero field keeps the
	// mixer's value: a 48000 Hz stereo mixer with a conversion that sets only samples_per_sec to
	// 44100 gives 44100 Hz stereo.
	if (output->audio_conversion_set) {
		const struct audio_convert_info &conv = output->audio_conversion;
		if (conv.samples_per_sec)
			info.samples_per_sec = conv.samples_per_sec;
		if (conv.format)
			info.format = conv.format;
		if (conv.speakers)
			info.speakers = conv.speakers;
	}

	output->sample_rate = info.samples_per_sec;
	output->planes = get_audio_planes(info.format, info.speakers);
	output->audio_size = get_audio_block_size(info.format, info.speakers);
	// Block timestamps are computed from these counts at the current rate, so a changed rate must
	// not inherit old counts.
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
		output->total_audio_frames[mix] = 0;

	/* The scratch planes are float-sized; a wider frame gets room of its own size. */
	const size_t frame_bytes =
	    output->audio_size > sizeof(float) ? output->audio_size : sizeof(float);
	for (size_t i = 0; i < output->planes && i < MAX_AV_PLANES; i++)
		output->audio_data[i] =
		    static_cast<float *>(bmalloc(AUDIO_OUTPUT_FRAMES * frame_bytes));
}

static uint64_t video_start_of(zub_output_t *output)
{
	// Zero means no start is known yet, so the next audio block asks again. The first non-zero
	// value is kept, and later calls skip the lock.
	if (!output->video_start_ts) {
		pthread_mutex_lock(&output->pause.mutex);
		output->video_start_ts = output->pause.last_video_ts;
		pthread_mutex_unlock(&output->pause.mutex);
	}
	return output->video_start_ts;
}

void output_on_raw_audio(void *param, size_t mix_idx, struct audio_data *block)
{
	zub_output_t *output = static_cast<zub_output_t *>(param);
	if (!__atomic_load_n(&output->data_active, __ATOMIC_ACQUIRE))
		return;

	/* Raw audio starts only once the output has seen a video frame. */
	const uint64_t video_start = video_start_of(output);
	if (!video_start)
		return;

	// Only the struct is copied, not the samples: the cuts below move the copy's plane pointers
	// and leave the caller's block as it was.
	struct audio_data data = *block;
	if (data.timestamp < video_start) {
		const uint64_t end =
		    data.timestamp + audio_frames_to_ns(output->sample_rate, data.frames);
		if (end <= video_start)
			return;
		// At 48000 Hz, a 1024-frame block that begins 10 ms before the video start loses 480
		// frames, keeps 544 and is stamped with the video start.
		const uint64_t cut =
		    ns_to_audio_frames(output->sample_rate, video_start - data.timestamp);
		for (size_t i = 0; i < output->planes; i++)
			data.data[i] += cut * output->audio_size;
		data.frames -= (uint32_t)cut;
		data.timestamp = video_start;
	}

	if (audio_block_pause_trim(&output->pause, &data, output->sample_rate))
		return;
	// Set after both cuts, so it is the time of the first sample kept. The mixes share it, while
	// each has its own frame count.
	if (!output->audio_start_ts)
		output->audio_start_ts = data.timestamp;

	struct circular_buffer *buffers = output->audio_buffer[mix_idx];
	const size_t block_bytes = AUDIO_OUTPUT_FRAMES * output->audio_size;
	for (size_t i = 0; i < output->planes; i++)
		circular_buffer_push_back(&buffers[i], data.data[i],
					  data.frames * output->audio_size);

	// The comparison is strict, so exactly one full block stays queued until more samples arrive.
	// Testing plane 0 is enough because the planes are filled and drained by equal amounts.
	while (buffers[0].size > block_bytes) {
		struct audio_data out = {};
		for (size_t i = 0; i < output->planes; i++) {
			circular_buffer_pop_front(&buffers[i], output->audio_data[i], block_bytes);
			out.data[i] = reinterpret_cast<uint8_t *>(output->audio_data[i]);
		}
		out.frames = AUDIO_OUTPUT_FRAMES;
		// Time follows the frames sent, not the incoming stamps: after three blocks at 48000 Hz,
		// 3072 frames put the next one 64 ms after the start. Blocks dropped for a pause never
		// reach the count, hence the added offset.
		out.timestamp =
		    output->audio_start_ts +
		    audio_frames_to_ns(output->sample_rate, output->total_audio_frames[mix_idx]) +
		    pause_window_offset(&output->pause);
		output->total_audio_frames[mix_idx] += AUDIO_OUTPUT_FRAMES;

		// raw_audio has no mix argument, so only raw_audio2 can tell the mixes apart.
		if (output->info.raw_audio2)
			output->info.raw_audio2(output->context.data, mix_idx, &out);
		else
			output->info.raw_audio(output->context.data, &out);
	}
}
