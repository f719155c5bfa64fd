/* The raw video output's users: frame receivers with their scalers, and the encoders fed
 * from textures that share the output's frame counters. */
#include "video-io-internal.h"
#include "../util/base.h"
#include "../util/bmem.h"

namespace
{

// The caller must hold input_mutex, because connecting and disconnecting change the array. Both
// callback and param must match, so one callback can serve several receivers that differ in param.
size_t find_input(const video_t *video, video_output_callback_t callback, void *param)
{
	for (size_t i = 0; i < video->inputs.num; i++) {
		const struct video_input *input = &video->inputs.array[i];
		if (input->callback == callback && input->param == param)
			return i;
	}
	return DARRAY_INVALID;
}

bool frames_allocated(const struct video_input *input)
{
	for (const struct video_frame &frame : input->frame)
		if (!frame.data[0])
			return false;
	return true;
}

// Leaves scaler null when size and format equal the output's; deliver_to_inputs takes a null
// scaler to mean that the cached planes are passed on directly. Zero sizes in conversion must be
// replaced beforehand, or the comparison would ask for a scaler.
bool video_input_init(struct video_input *input, video_t *video)
{
	const struct video_output_info *info = &video->info;
	if (input->conversion.width == info->width && input->conversion.height == info->height &&
	    input->conversion.format == info->format)
		return true;

	struct video_scale_info from = {info->format, info->width, info->height, info->range,
					info->colorspace};
	int ret = video_scaler_create(&input->scaler, &input->conversion, &from,
				      VIDEO_SCALE_FAST_BILINEAR);
	if (ret != VIDEO_SCALER_SUCCESS) {
		if (ret == VIDEO_SCALER_BAD_CONVERSION)
			blog(LOG_ERROR, "video_input_init: Bad scale conversion type");
		else
			blog(LOG_ERROR, "video_input_init: Failed to create scaler");
		return false;
	}

	for (struct video_frame &frame : input->frame)
		video_frame_init(&frame, input->conversion.format, input->conversion.width,
				 input->conversion.height);
	if (!frames_allocated(input)) {
		blog(LOG_ERROR, "video_input_init: Failed to create scaler");
		// Releases the scaler and whichever of the three frames did get memory, so a refused
		// receiver leaves nothing allocated.
		video_input_free(input);
		return false;
	}
	return true;
}

void reset_frames(video_t *video)
{
	video->skipped_frames = 0;
	video->total_frames = 0;
}

} // namespace

void video_input_free(struct video_input *input)
{
	for (struct video_frame &frame : input->frame) {
		// data[0] starts the single block holding every plane, so one bfree per frame is enough;
		// clearing the frame drops the other pointers into that block.
		bfree(frame.data[0]);
		frame = {};
	}
	video_scaler_destroy(input->scaler);
	input->scaler = nullptr;
}

void video_output_log_skipped_frames(video_t *video)
{
	// Each counter is read once, so the percentage agrees with the two printed numbers: 3 skipped
	// of 120 gives 2.5%.
	const int32_t skipped = video->skipped_frames;
	const int32_t total = video->total_frames;
	if (skipped)
		blog(LOG_INFO,
		     "Video stopped, number of skipped frames due to encoding lag: %ld/%ld "
		     "(%0.1f%%)",
		     (long)skipped, (long)total, (double)skipped / (double)total * 100.0);
}

bool video_output_connect(video_t *video, const struct video_scale_info *conversion,
			  video_output_callback_t callback, void *param)
{
	if (!video || !callback)
		return false;

	bool success = false;
	pthread_mutex_lock(&video->input_mutex);
	if (find_input(video, callback, param) == DARRAY_INVALID) {
		struct video_input input = {};
		input.callback = callback;
		input.param = param;

		if (conversion) {
			input.conversion = *conversion;
		} else {
			input.conversion.format = video->info.format;
			input.conversion.width = video->info.width;
			input.conversion.height = video->info.height;
		}
		// Must precede video_input_init: on a 1920 x 1080 output a request for 1280 x 0 becomes
		// 1280 x 1080, and 0 x 0 in the output's format needs no scaler.
		if (input.conversion.width == 0)
			input.conversion.width = video->info.width;
		if (input.conversion.height == 0)
			input.conversion.height = video->info.height;

		success = video_input_init(&input, video);
		if (success) {
			if (video->inputs.num == 0) {
				// Attached GPU encoders count into the same totals, so a first receiver must not
				// wipe them.
				if (!video->gpu_refs)
					reset_frames(video);
				video->raw_active = true;
			}
			// The list entry now owns the scaler and frames; disconnecting or closing frees them.
			da_push_back(video->inputs, &input);
		}
	}
	pthread_mutex_unlock(&video->input_mutex);
	return success;
}

void video_output_disconnect(video_t *video, video_output_callback_t callback, void *param)
{
	if (!video || !callback)
		return;

	// Delivery holds this lock for a whole entry, so once another thread gets it, no callback is
	// running.
	pthread_mutex_lock(&video->input_mutex);
	const size_t idx = find_input(video, callback, param);
	if (idx != DARRAY_INVALID) {
		video_input_free(&video->inputs.array[idx]);
		da_erase(video->inputs, idx);

		if (video->inputs.num == 0) {
			video->raw_active = false;
			if (!video->gpu_refs)
				video_output_log_skipped_frames(video);
		}
	}
	pthread_mutex_unlock(&video->input_mutex);
}

bool video_output_active(video_t *video)
{
	return video ? video->raw_active.load() : false;
}

void video_output_gpu_encoder_attach(video_t *video)
{
	// The post-increment yields the old count, so only the step from 0 to 1 can reset, and not
	// while receivers are using the counters.
	if (video->gpu_refs++ == 0 && !video->raw_active)
		reset_frames(video);
}

void video_output_gpu_encoder_detach(video_t *video)
{
	if (--video->gpu_refs == 0 && !video->raw_active)
		video_output_log_skipped_frames(video);
}

void video_output_count_gpu_frame(video_t *video)
{
	video->total_frames++;
}

void video_output_count_gpu_skipped(video_t *video)
{
	video->skipped_frames++;
}
