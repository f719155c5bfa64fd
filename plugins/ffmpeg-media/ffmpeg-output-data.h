/* The FFmpeg state of one run of the FFmpeg output: the configuration taken from the
 * settings and the core, the encoders and streams, and the opened muxer.
 *
 * ffmpeg_data_init and ffmpeg_data_free run on the output's start thread or where it is
 * stopped; once set up, the encoders are used from the raw media threads and the format
 * context only by the write thread. */
#pragma once

#include "media-io/audio-io.h"
#include "media-io/video-io.h"
#include "util/circlebuf.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <string>

#define FFMPEG_OUTPUT_MAX_MIXES 6

struct ffmpeg_output_config {
	std::string url;
	std::string format_name;
	std::string format_mime_type;
	std::string muxer_settings;
	int gop_size = 120;
	int video_bitrate = 0; /* kbit/s */
	int audio_bitrate = 0; /* kbit/s */
	std::string video_encoder;
	int video_encoder_id = 0;
	std::string audio_encoder;
	int audio_encoder_id = 0;
	std::string video_settings;
	std::string audio_settings;
	size_t audio_mixes = 0;  /* mixer mask */
	int audio_mix_count = 0; /* set bits among the six lowest */
	enum AVPixelFormat format = AV_PIX_FMT_NONE;
	enum AVColorRange color_range = AVCOL_RANGE_UNSPECIFIED;
	enum AVColorPrimaries color_primaries = AVCOL_PRI_RESERVED0;
	enum AVColorTransferCharacteristic color_trc = AVCOL_TRC_RESERVED0;
	enum AVColorSpace colorspace = AVCOL_SPC_RGB;
	int scale_width = 0;
	int scale_height = 0;
	int width = 0;
	int height = 0;

	/* From the core: the pipelines' parameters (null when none is active), the
	 * speaker layout and the nominal HDR peak level in nits. */
	struct video_output_info video_info = {};
	bool has_video_info = false;
	struct audio_output_info audio_info = {};
	bool has_audio_info = false;
	float hdr_nominal_peak_level = 1000.0f;
};

struct ffmpeg_audio_track {
	AVStream *stream = nullptr;
	AVCodecContext *context = nullptr;
	AVFrame *frame = nullptr;
	uint8_t *samples[MAX_AV_PLANES] = {}; /* one encoder frame, per plane */
	struct circular_buffer excess[MAX_AV_PLANES] = {};
	int64_t total_samples = 0;
};

struct ffmpeg_output_data {
	AVStream *video = nullptr;
	AVCodecContext *video_ctx = nullptr;
	const AVCodec *vcodec = nullptr;
	AVFrame *vframe = nullptr;
	int frame_size = 0; /* audio samples per encoder frame */

	struct ffmpeg_audio_track audio[FFMPEG_OUTPUT_MAX_MIXES];
	int num_audio_streams = 0;
	const AVCodec *acodec = nullptr;

	AVFormatContext *output = nullptr;
	struct SwsContext *swscale = nullptr;

	int64_t total_frames = 0;
	int audio_samplerate = 0;
	enum audio_format audio_format = AUDIO_FORMAT_UNKNOWN;
	size_t audio_planes = 0;
	size_t audio_size = 0; /* bytes per sample block */

	uint64_t start_timestamp = 0;

	struct ffmpeg_output_config config;
	bool initialized = false;
	std::string last_error;
};

/* Sets up encoders, streams and the opened output for config.  On failure the reason is
 * in data->last_error (also logged as a warning, with "ffmpeg_data_init failed") and
 * the caller frees data.  The URL is redacted in every text. */
bool ffmpeg_data_init(struct ffmpeg_output_data *data, const struct ffmpeg_output_config *config);

/* Writes the trailer when initialised, frees everything, closes the file and resets data
 * to its empty state. */
void ffmpeg_data_free(struct ffmpeg_output_data *data);

/* Formats an error, stores it as data->last_error and logs it as a warning. */
void ffmpeg_log_error(struct ffmpeg_output_data *data, const char *format, ...);

/* url with its secrets masked, for log lines and error texts. */
std::string ffmpeg_output_redacted(const std::string &url);
