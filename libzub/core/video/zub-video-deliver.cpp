// Raw frames leaving the GPU: mapping the staged slot, locking a frame of the raw video
// output and copying the planes into it row by row or in one block, or converting RGBA
// rows into it on the CPU; a frame whose read-back failed goes out as the last good picture
// again (or black), never from memory that was not written.
#include "zub-internal.h"
#include "media-io/video-frame.h"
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

/* n 16-bit words of value from out on. */
static void fill_words(uint8_t *out, size_t n, uint16_t value)
{
	for (size_t i = 0; i < n; i++)
		memcpy(out + i * 2, &value, 2);
}

/* Black in the frame's format: the conversion's own black (the offsets of its matrix) for
 * the YUV formats, opaque black for the RGB ones. */
static void fill_black(const struct zub_core_video *video, const struct video_output_info *info,
		       struct video_frame *frame)
{
	const uint32_t h = info->height, ch = (h + 1) / 2;
	const float *m = video->color_matrix;
	const uint8_t y8 = (uint8_t)(m[3] * 255.0f + 0.5f);
	const uint8_t u8 = (uint8_t)(m[7] * 255.0f + 0.5f);
	const uint8_t v8 = (uint8_t)(m[11] * 255.0f + 0.5f);
	const uint16_t y10 = (uint16_t)(m[3] * 1023.0f + 0.5f);
	const uint16_t c10 = (uint16_t)(m[7] * 1023.0f + 0.5f);

	switch (info->format) {
	case VIDEO_FORMAT_NV12:
		memset(frame->data[0], y8, (size_t)frame->linesize[0] * h);
		for (size_t i = 0; i + 1 < (size_t)frame->linesize[1] * ch; i += 2) {
			frame->data[1][i] = u8;
			frame->data[1][i + 1] = v8;
		}
		break;
	case VIDEO_FORMAT_I420:
	case VIDEO_FORMAT_I444:
		memset(frame->data[0], y8, (size_t)frame->linesize[0] * h);
		for (int c = 1; c < 3; c++) {
			const uint32_t rows = info->format == VIDEO_FORMAT_I420 ? ch : h;
			memset(frame->data[c], c == 1 ? u8 : v8, (size_t)frame->linesize[c] * rows);
		}
		break;
	case VIDEO_FORMAT_I010:
		fill_words(frame->data[0], (size_t)frame->linesize[0] / 2 * h, y10);
		for (int c = 1; c < 3; c++)
			fill_words(frame->data[c], (size_t)frame->linesize[c] / 2 * ch, c10);
		break;
	case VIDEO_FORMAT_P010:
		fill_words(frame->data[0], (size_t)frame->linesize[0] / 2 * h,
			   (uint16_t)(y10 << 6));
		fill_words(frame->data[1], (size_t)frame->linesize[1] / 2 * ch,
			   (uint16_t)(c10 << 6));
		break;
	default:
		for (uint32_t y = 0; y < h && frame->data[0]; y++) {
			uint8_t *row = frame->data[0] + (size_t)y * frame->linesize[0];
			memset(row, 0, frame->linesize[0]);
			if (info->format == VIDEO_FORMAT_RGBA || info->format == VIDEO_FORMAT_BGRA ||
			    info->format == VIDEO_FORMAT_BGRX)
				for (uint32_t x = 0; x < info->width; x++)
					row[x * 4 + 3] = 0xFF;
		}
		break;
	}
}

/* The picture of a frame whose read-back failed: the last good one again, else black. */
static void repeat_last_good(struct zub_core_video *video, const struct video_output_info *info,
			     struct video_frame *frame)
{
	if (!video->last_good_frame.data[0])
		fill_black(video, info, frame);
	else if (video->last_good_frame.data[0] != frame->data[0])
		video_frame_copy(frame, &video->last_good_frame, info->format, info->height);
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
		if (!input_frame) {
			repeat_last_good(video, info, &output_frame);
		} else if (convert) {
			zub_cpu_convert(video, input_frame, &output_frame);
		} else if (video->gpu_conversion) {
			zub_copy_converted_planes(info, input_frame, &output_frame);
		} else {
			zub_copy_plane(info->width * 4, info->height, input_frame->linesize[0],
				       output_frame.linesize[0], input_frame->data[0],
				       output_frame.data[0]);
		}
		/* Black is no picture to repeat: a later failure stays black until a good
		 * frame came. */
		if (input_frame || video->last_good_frame.data[0])
			video->last_good_frame = output_frame;
		video_output_unlock_frame(video->video);
	}
	pthread_mutex_unlock(&video->video_output_stop_mutex);
}

void zub_note_frame_readback(struct zub_core_video *video, bool failed, int count)
{
	if (failed) {
		/* A late cycle's frame stands for several intervals; the viewers see each. */
		const uint32_t n = count > 1 ? (uint32_t)count : 1;
		__atomic_add_fetch(&video->failed_frames, n, __ATOMIC_RELAXED);
		const bool first = video->failing_run == 0;
		video->failing_run += n;
		if (first)
			blog(LOG_ERROR, "A rendered frame could not be read back from the GPU: "
					"the output repeats the last good picture until rendering "
					"recovers");
	} else if (video->failing_run) {
		blog(LOG_INFO, "Rendered frames are read back again after %u failed frames",
		     video->failing_run);
		video->failing_run = 0;
	}
}
