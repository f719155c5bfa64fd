// Raw frames leaving the GPU: mapping the staged slot, locking a frame of the raw video
// output and copying the planes into it row by row or in one block, or converting RGBA
// rows into it on the CPU.
#include "zub-internal.h"
#include "util/base.h"

#include <string.h>

bool zub_download_frame(struct zub_core_video *video, int slot, struct video_data *frame)
{
	if (!video->textures_copied[slot])
		return false;

	for (int c = 0; c < ZUB_NUM_CHANNELS; c++) {
		gs_stagesurf_t *surface = video->active_copy_surfaces[slot][c];
		if (!surface)
			continue;
		if (!gs_stagesurface_map(surface, &frame->data[c], &frame->linesize[c]))
			return false;
		video->mapped_surfaces[c] = surface;
	}
	return true;
}

const uint8_t *zub_copy_plane(uint32_t bytes_per_row, uint32_t rows, uint32_t in_linesize,
			      uint32_t out_linesize, const uint8_t *in, uint8_t *out)
{
	if (bytes_per_row == in_linesize && bytes_per_row == out_linesize) {
		size_t size = (size_t)bytes_per_row * rows;
		memcpy(out, in, size);
		return in + size;
	}

	for (uint32_t y = 0; y < rows; y++) {
		memcpy(out, in, bytes_per_row);
		in += in_linesize;
		out += out_linesize;
	}
	return in;
}

/* The second plane of a two-plane format: its own mapping, or the rows after the first
 * plane of one mapped two-plane surface. */
static void copy_second_plane(uint32_t bytes_per_row, uint32_t rows, const uint8_t *after_first,
			      const struct video_data *input, struct video_frame *output)
{
	if (input->linesize[1])
		zub_copy_plane(bytes_per_row, rows, input->linesize[1], output->linesize[1],
			       input->data[1], output->data[1]);
	else
		zub_copy_plane(bytes_per_row, rows, input->linesize[0], output->linesize[1],
			       after_first, output->data[1]);
}

void zub_copy_converted_planes(const struct video_output_info *info, const struct video_data *input,
			       struct video_frame *output)
{
	uint32_t w = info->width, h = info->height;
	const uint8_t *after;

	switch (info->format) {
	case VIDEO_FORMAT_I420:
		zub_copy_plane(w, h, input->linesize[0], output->linesize[0], input->data[0],
			       output->data[0]);
		for (int c = 1; c < 3; c++)
			zub_copy_plane(w / 2, h / 2, input->linesize[c], output->linesize[c],
				       input->data[c], output->data[c]);
		break;
	case VIDEO_FORMAT_NV12:
		after = zub_copy_plane(w, h, input->linesize[0], output->linesize[0],
				       input->data[0], output->data[0]);
		copy_second_plane(w, h / 2, after, input, output);
		break;
	case VIDEO_FORMAT_I444:
		for (int c = 0; c < 3; c++)
			zub_copy_plane(w, h, input->linesize[c], output->linesize[c],
				       input->data[c], output->data[c]);
		break;
	case VIDEO_FORMAT_I010:
		zub_copy_plane(w * 2, h, input->linesize[0], output->linesize[0], input->data[0],
			       output->data[0]);
		for (int c = 1; c < 3; c++)
			zub_copy_plane(w, h / 2, input->linesize[c], output->linesize[c],
				       input->data[c], output->data[c]);
		break;
	case VIDEO_FORMAT_P010:
		after = zub_copy_plane(w * 2, h, input->linesize[0], output->linesize[0],
				       input->data[0], output->data[0]);
		copy_second_plane(w * 2, h / 2, after, input, output);
		break;
	default:
		break;
	}
}

void zub_output_video_data(struct zub_core_video *video, struct video_data *input_frame,
			   uint64_t timestamp, int count, bool convert)
{
	const struct video_output_info *info = video_output_get_info(video->video);
	struct video_frame output_frame;

	/* The lock is held until the frame is published: stopping the output destroys the
	 * locks that publishing uses, so a stop must not come between. */
	pthread_mutex_lock(&video->video_output_stop_mutex);
	if (!video_output_stopped(video->video) &&
	    video_output_lock_frame(video->video, &output_frame, count, timestamp)) {
		if (convert) {
			zub_cpu_convert(video, input_frame, &output_frame);
		} else if (video->gpu_conversion) {
			zub_copy_converted_planes(info, input_frame, &output_frame);
		} else {
			zub_copy_plane(info->width * 4, info->height, input_frame->linesize[0],
				       output_frame.linesize[0], input_frame->data[0],
				       output_frame.data[0]);
		}
		video_output_unlock_frame(video->video);
	}
	pthread_mutex_unlock(&video->video_output_stop_mutex);
}
