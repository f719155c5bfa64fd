/* The output handler's choices from the profile's words, as plain functions: which
 * encoder type a "StreamEncoder" or "RecEncoder" value names, which output type streams
 * to a service URL, the recording's quality value and container. */
#pragma once

#include <string>

/* The H.264 encoder type of a "StreamEncoder" value (compared exactly): "qsv" →
 * "zub_qsv11", "amd" → "amd_amf_h264", "nvenc" → "zox_nvenc" when have_zox_nvenc else
 * "ffmpeg_nvenc", anything else → "zub_x264". */
const char *StreamEncoderType(const std::string &choice, bool have_zox_nvenc);

/* The H.264 encoder type of a "RecEncoder" value: "x264" and "x264_lowcpu" →
 * "zub_x264", "qsv", "amd" and "nvenc" as for the stream; null for any other value (no
 * recording video encoder). */
const char *RecordingEncoderType(const std::string &choice, bool have_zox_nvenc);

/* The output type for a service without one of its own, by its URL: null or empty →
 * "rtmp_output", "ftl…" → "ftl_output", "rtmp…" → "rtmp_output", else
 * "ffmpeg_mpegts_muxer". */
const char *OutputTypeForUrl(const char *url);

/* The recording's quality value q: 23 ("HQ": 16), 2 less for the low-CPU x264, less the
 * truncated (1 − min(2000, diagonal) / 2000) × 10 of the output size. */
int RecordingQuality(const std::string &rec_quality, bool low_cpu_x264, unsigned output_cx,
		     unsigned output_cy);

/* The recording's container: "avi" for the lossless output, else rec_format with "mp4"
 * turned into "mkv" when auto_remux. */
std::string RecordingContainer(const std::string &rec_format, bool auto_remux, bool lossless);
