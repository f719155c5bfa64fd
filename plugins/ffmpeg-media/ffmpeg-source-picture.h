/* The media source's still picture: one video frame of a file at a start time written as a
 * 24-bit BMP, with the file's duration.  Serves the source's "get_picture" procedure, which
 * the live-service client uses for play-list thumbnails. */
#pragma once

#include <cstdint>

/* What a grab found.  ok is false when nothing was written; duration_ms is then 0. */
struct ffmpeg_picture_result {
	bool ok = false;
	int64_t width = 0;
	int64_t height = 0;
	int64_t duration_ms = 0;
};

/* Largest picture side a grab accepts; larger pictures are refused before any frame
 * buffer is allocated. */
constexpr int FFMPEG_PICTURE_MAX_SIDE = 16384;

/* Opens input, seeks to start_ms, decodes the first video frame at or after it (the last
 * frame of the file when it ends first) and writes it to output as a bottom-up 24-bit BMP.
 * output must end in ".bmp" and lie in an existing folder; it is written to a temporary
 * file beside it that is renamed only after the whole picture was written and synced, so a
 * failure leaves no file.  A file without a decodable video stream, a picture over
 * FFMPEG_PICTURE_MAX_SIDE pixels a side or a size the decoder cannot give fails.  Any
 * thread; blocks while it decodes. */
ffmpeg_picture_result ffmpeg_grab_picture(const char *input, const char *output, int64_t start_ms);
