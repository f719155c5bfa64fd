/* What the FFmpeg video encoders and the FFmpeg output share: the colour description of a
 * pipeline colour space, the keyframe interval in frames, an encoder context's picture and
 * the frame it takes, and the copy of raw planes into an FFmpeg frame. */
#pragma once

#include "media-io/video-format.h"

#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFrame;
struct video_output_info;

/* H.273 code points (FFmpeg's numbering) for a pipeline colour space: default and 709 ->
 * 1/1/1, 601 -> 6/6/6, sRGB -> 1/13/1, 2100 PQ -> 9/16/9, 2100 HLG -> 9/18/9.  False, with
 * the outputs untouched, for any other value.  Pure; any thread. */
bool ffmpeg_colour_description(enum video_colorspace space, int *primaries, int *transfer,
			       int *matrix);

/* Frames between keyframes for keyint_sec seconds at fps_num / fps_den, integer
 * arithmetic; 0 when keyint_sec is 0 (the caller's default then applies). */
int ffmpeg_keyint_frames(int keyint_sec, uint32_t fps_num, uint32_t fps_den);

/* Sets an encoder context's picture for the pipeline's video: width x height, one tick a
 * frame at voi's rate, voi's range, and voi's colour description where it has one (the
 * context's own otherwise).  The pixel format is the caller's. */
void ffmpeg_set_context_picture(struct AVCodecContext *context, int width, int height,
				const struct video_output_info *voi);

/* Gives frame a picture buffer of its own in the opened context's pixel format, size,
 * colour space and range (the caller frees it with av_freep on data[0]).  0, or FFmpeg's
 * negative error code. */
int ffmpeg_alloc_context_picture(struct AVFrame *frame, const struct AVCodecContext *context);

/* An opened encoder's frame (with its picture, as above) and packet, stored in *frame and
 * *packet.  "" on success, else the warning that says what failed (what was made stays in
 * *frame and *packet for the caller's clean-up). */
std::string ffmpeg_alloc_encode_buffers(const struct AVCodecContext *context,
					struct AVFrame **frame, struct AVPacket **packet);

/* Copies every plane that src has (a non-null pointer, at most 8) into dst row by row:
 * plane 0 has height rows, the others height shifted right by dst's vertical chroma
 * shift; each row copies the smaller of the two line sizes.  dst must be writable and in
 * a format with as many planes. */
void ffmpeg_copy_planes(struct AVFrame *dst, uint8_t *const src[], const uint32_t linesize[],
			int height);

/* FFmpeg's text for an error code. */
std::string ffmpeg_error_text(int err);
