/* The FFmpeg output's format tables (pixel formats: media-io/video-format-av.h): colour description and the
 * core sample format an audio encoder takes.  Pure functions; any thread. */
#pragma once

#include "media-io/audio-format.h"
#include "media-io/video-format-av.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

/* Colour description (H.273 code points) of the pipeline's colour space; a value outside
 * the known spaces gives primaries and transfer 0 (reserved) and the matrix 1 for YUV
 * formats, 0 (RGB) for the others. */
struct ffmpeg_output_colour {
	int primaries;
	int transfer;
	int matrix;
};
struct ffmpeg_output_colour ffmpeg_output_colour_of(enum video_colorspace space,
						    enum video_format format);

/* FFmpeg's colour range for the pipeline's: 2 (full) for full range, else 1 (limited). */
enum AVColorRange ffmpeg_output_range(enum video_range_type range);

/* The core sample format matching an encoder's sample format (16-bit for anything
 * without a counterpart). */
enum audio_format ffmpeg_output_audio_format(enum AVSampleFormat format);
