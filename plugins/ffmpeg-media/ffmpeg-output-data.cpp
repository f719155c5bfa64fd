/* Setting up and tearing down the FFmpeg side of the FFmpeg output: format guess,
 * encoders and streams, and the opened muxer. */
#include "ffmpeg-output-data.h"
#include "ffmpeg-output-formats.h"
#include "ffmpeg-video-common.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/dstr.h"
#include "util/redact.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/opt.h>
}

#include <cstdarg>

namespace
{

// Null means "not given" to av_guess_format. The pointer belongs to text and lasts only while that
// string lives unchanged.
const char *or_null(const std::string &text)
{
	return text.empty() ? nullptr : text.c_str();
}

/* "name=value" entries separated by spaces, applied with child-object search.  Returns
 * false when any entry was refused (each one reported). */
bool apply_encoder_settings(struct ffmpeg_output_data *data, AVCodecContext *context,
			    const std::string &settings)
{
	AVDictionary *dict = nullptr;
	bool all_set = true;
	if (!settings.empty() && av_dict_parse_string(&dict, settings.c_str(), "=", " ", 0) >= 0) {
		const AVDictionaryEntry *entry = nullptr;
		// An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so handing back the
		// previous one walks the whole dictionary.
		while ((entry = av_dict_get(dict, "", entry, AV_DICT_IGNORE_SUFFIX))) {
			// The child search reaches the encoder's private options, which are not fields of the
			// context itself. A refused entry does not stop the ones after it.
			if (av_opt_set(context, entry->key, entry->value, AV_OPT_SEARCH_CHILDREN) <
			    0) {
				ffmpeg_log_error(data, "Failed to set %s=%s", entry->key,
						 entry->value);
				all_set = false;
			}
		}
	}
	av_dict_free(&dict);
	return all_set;
}

// True for the two BT.2100 transfer curves, PQ (SMPTE 2084) and HLG (ARIB STD-B67).
bool bt2100(int transfer)
{
	return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

/* The mastering display of a BT.2100 picture: BT.2020 primaries, D65 white and the
 * core's nominal peak level. */
bool add_mastering_metadata(AVStream *stream, float peak_nits)
{
	// The side data belongs to the stream and is freed with it.
	auto *mdm = (AVMasteringDisplayMetadata *)av_stream_new_side_data(
	    stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, sizeof(AVMasteringDisplayMetadata));
	if (!mdm)
		return false;
	// Pairs of x and y for red, green and blue: 0.680 and 0.320, 0.265 and 0.690, 0.150 and 0.060,
	// which are the P3 corner points.
	mdm->display_primaries[0][0] = av_make_q(17, 25);
	mdm->display_primaries[0][1] = av_make_q(8, 25);
	mdm->display_primaries[1][0] = av_make_q(53, 200);
	mdm->display_primaries[1][1] = av_make_q(69, 100);
	mdm->display_primaries[2][0] = av_make_q(3, 20);
	mdm->display_primaries[2][1] = av_make_q(3, 50);
	mdm->white_point[0] = av_make_q(3127, 10000);
	mdm->white_point[1] = av_make_q(329, 1000);
	mdm->min_luminance = av_make_q(0, 1);
	// The cast drops a fraction: a peak of 1000.5 is written as 1000.
	mdm->max_luminance = av_make_q((int)peak_nits, 1);
	mdm->has_primaries = 1;
	mdm->has_luminance = 1;
	return true;
}

const AVCodec *find_encoder(struct ffmpeg_output_data *data, const std::string &name,
			    enum AVCodecID id)
{
	// A configured encoder name wins; the codec id is used for the search only when the name is
	// empty.
	const AVCodec *codec =
	    name.empty() ? avcodec_find_encoder(id) : avcodec_find_encoder_by_name(name.c_str());
	if (!codec)
		ffmpeg_log_error(data, "Couldn't find encoder '%s'", avcodec_get_name(id));
	return codec;
}

AVStream *new_stream(struct ffmpeg_output_data *data, const AVCodec *codec, enum AVCodecID id)
{
	AVStream *stream = avformat_new_stream(data->output, codec);
	if (!stream) {
		ffmpeg_log_error(data, "Couldn't create stream for encoder '%s'",
				 avcodec_get_name(id));
		return nullptr;
	}
	// nb_streams already counts the new stream, so the first one gets id 0.
	stream->id = (int)data->output->nb_streams - 1;
	return stream;
}

bool open_video_codec(struct ffmpeg_output_data *data)
{
	AVCodecContext *context = data->video_ctx;
	const bool x264 = strcmp(data->vcodec->name, "libx264") == 0;
	// Set before the user's settings, so that a preset among them replaces this one.
	if (x264)
		av_opt_set(context->priv_data, "preset", "veryfast", 0);
	// Refused settings do not stop the opening; they are logged, and for libx264 a hint on the
	// syntax follows.
	if (!apply_encoder_settings(data, context, data->config.video_settings) && x264)
		ffmpeg_log_error(data, "If you're trying to set x264 parameters, use "
				       "x264-params=name=value:name=value");

	int ret = avcodec_open2(context, data->vcodec, nullptr);
	if (ret < 0) {
		ffmpeg_log_error(data, "Failed to open video codec: %s",
				 ffmpeg_error_text(ret).c_str());
		return false;
	}

	data->vframe = av_frame_alloc();
	if (!data->vframe) {
		ffmpeg_log_error(data, "Failed to allocate video frame");
		return false;
	}
	data->vframe->format = context->pix_fmt;
	data->vframe->width = context->width;
	data->vframe->height = context->height;
	data->vframe->colorspace = data->config.colorspace;
	data->vframe->color_primaries = data->config.color_primaries;
	data->vframe->color_trc = data->config.color_trc;
	data->vframe->color_range = data->config.color_range;
	// Format, width and height must be set by now, because av_frame_get_buffer works out the plane
	// sizes from them.
	ret = av_frame_get_buffer(data->vframe, base_get_alignment());
	if (ret < 0) {
		ffmpeg_log_error(data, "Failed to allocate vframe: %s",
				 ffmpeg_error_text(ret).c_str());
		return false;
	}
	// Copied after the open, since an encoder fills in its extra data only there and the muxer may
	// need it for the file header.
	avcodec_parameters_from_context(data->video->codecpar, context);
	return true;
}

// Converts from the source size and format to the output size and the pixel format chosen for the
// encoder, so video_ctx must be set up first.
bool init_swscale(struct ffmpeg_output_data *data)
{
	const struct ffmpeg_output_config &c = data->config;
	data->swscale =
	    sws_getContext(c.width, c.height, c.format, c.scale_width, c.scale_height,
			   data->video_ctx->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
	if (!data->swscale) {
		ffmpeg_log_error(data, "Could not initialize swscale");
		return false;
	}
	return true;
}

bool create_video_stream(struct ffmpeg_output_data *data, enum AVCodecID id)
{
	const struct ffmpeg_output_config &c = data->config;
	if (!c.has_video_info) {
		ffmpeg_log_error(data, "No active video");
		return false;
	}
	data->vcodec = find_encoder(data, c.video_encoder, id);
	if (!data->vcodec)
		return false;
	data->video = new_stream(data, data->vcodec, id);
	if (!data->video)
		return false;

	// The metadata has to be on the stream before open_output writes the container header.
	if (bt2100(c.color_trc) && !add_mastering_metadata(data->video, c.hdr_nominal_peak_level))
		return false;

	enum AVPixelFormat format = c.format;
	// An encoder that lists its pixel formats gets the listed one closest to the source; without a
	// list the source format is used as it is.
	if (data->vcodec->pix_fmts)
		format =
		    avcodec_find_best_pix_fmt_of_list(data->vcodec->pix_fmts, c.format, 0, nullptr);

	AVCodecContext *context = avcodec_alloc_context3(data->vcodec);
	// Stored before anything else can fail, so that ffmpeg_data_free finds the context and
	// releases it.
	data->video_ctx = context;
	if (!context)
		return false;
	context->bit_rate = (int64_t)c.video_bitrate * 1000;
	context->width = c.scale_width;
	context->height = c.scale_height;
	// The time base is the frame rate turned over, one tick per frame: 30000/1001 frames per
	// second give 1001/30000 of a second.
	context->time_base = AVRational{(int)c.video_info.fps_den, (int)c.video_info.fps_num};
	// Only a wish: avformat_write_header may choose another time base for the stream, so packet
	// times must be rescaled to the one it holds afterwards.
	data->video->time_base = context->time_base;
	context->gop_size = c.gop_size;
	context->pix_fmt = format;
	context->color_range = c.color_range;
	context->color_primaries = c.color_primaries;
	context->color_trc = c.color_trc;
	context->colorspace = c.colorspace;
	// 0 leaves the number of threads to the encoder.
	context->thread_count = 0;
	// These containers keep the codec headers in one place instead of repeating them in the
	// stream. The flag has an effect only if set before the codec opens.
	if (data->output->oformat->flags & AVFMT_GLOBALHEADER)
		context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

	if (!open_video_codec(data))
		return false;
	// When format and size already match, swscale stays null.
	if (format != c.format || c.scale_width != c.width || c.scale_height != c.height)
		return init_swscale(data);
	return true;
}

void default_layout(AVChannelLayout *layout, enum speaker_layout speakers, int channels)
{
	// FFmpeg's default layout for five channels is 5.0, so 4.1 has to be asked for by its mask.
	if (speakers == SPEAKERS_4POINT1)
		av_channel_layout_from_mask(layout, AV_CH_LAYOUT_4POINT1);
	else
		av_channel_layout_default(layout, channels);
}

bool open_audio_codec(struct ffmpeg_output_data *data, struct ffmpeg_audio_track *track)
{
	AVCodecContext *context = track->context;
	apply_encoder_settings(data, context, data->config.audio_settings);

	track->frame = av_frame_alloc();
	if (!track->frame) {
		ffmpeg_log_error(data, "Failed to allocate audio frame");
		return false;
	}
	track->frame->format = context->sample_fmt;
	av_channel_layout_copy(&track->frame->ch_layout, &context->ch_layout);
	track->frame->sample_rate = context->sample_rate;

	// -2 is FFmpeg's experimental level, which allows encoders marked as experimental. Coming
	// after the user's settings, it overrides a "strict" value given there.
	context->strict_std_compliance = -2;
	int ret = avcodec_open2(context, data->acodec, nullptr);
	if (ret < 0) {
		ffmpeg_log_error(data, "Failed to open audio codec: %s",
				 ffmpeg_error_text(ret).c_str());
		return false;
	}

	// An encoder that accepts any number of samples reports a frame size of 0; 1024 is used then.
	// The value is shared by the tracks, which are opened with the same encoder and settings.
	data->frame_size = context->frame_size ? context->frame_size : 1024;
	// Allocates one block for all planes. samples[0] owns it, and the other entries point into it,
	// so only samples[0] is freed later.
	ret = av_samples_alloc(track->samples, nullptr, context->ch_layout.nb_channels,
			       data->frame_size, context->sample_fmt, 0);
	if (ret < 0) {
		ffmpeg_log_error(data, "Failed to create audio buffer: %s",
				 ffmpeg_error_text(ret).c_str());
		return false;
	}
	avcodec_parameters_from_context(track->stream->codecpar, context);
	return true;
}

bool create_audio_stream(struct ffmpeg_output_data *data, enum AVCodecID id, int idx)
{
	const struct ffmpeg_output_config &c = data->config;
	if (!c.has_audio_info) {
		ffmpeg_log_error(data, "No active audio");
		return false;
	}
	data->acodec = find_encoder(data, c.audio_encoder, id);
	if (!data->acodec)
		return false;

	struct ffmpeg_audio_track *track = &data->audio[idx];
	track->stream = new_stream(data, data->acodec, id);
	if (!track->stream)
		return false;
	data->num_audio_streams = idx + 1;

	AVCodecContext *context = avcodec_alloc_context3(data->acodec);
	track->context = context;
	if (!context)
		return false;
	const int channels = (int)get_audio_channels(c.audio_info.speakers);
	context->bit_rate = (int64_t)c.audio_bitrate * 1000;
	context->time_base = AVRational{1, (int)c.audio_info.samples_per_sec};
	track->stream->time_base = context->time_base;
	context->sample_rate = (int)c.audio_info.samples_per_sec;
	default_layout(&context->ch_layout, c.audio_info.speakers, channels);
	// Takes the first sample format the encoder lists, or planar float when it lists none.
	context->sample_fmt =
	    data->acodec->sample_fmts ? data->acodec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
	if (data->output->oformat->flags & AVFMT_GLOBALHEADER)
		context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

	data->audio_samplerate = context->sample_rate;
	data->audio_format = ffmpeg_output_audio_format(context->sample_fmt);
	// audio_size is the number of bytes one sample frame takes in each plane. Stereo planar float
	// gives 2 planes of 4 bytes; stereo interleaved 16-bit gives 1 plane, also of 4 bytes.
	const bool planar = av_sample_fmt_is_planar(context->sample_fmt);
	const size_t bytes = (size_t)av_get_bytes_per_sample(context->sample_fmt);
	data->audio_planes = planar ? (size_t)channels : 1;
	data->audio_size = planar ? bytes : bytes * (size_t)channels;

	return open_audio_codec(data, track);
}

std::string dict_entries(const AVDictionary *dict)
{
	std::string text;
	const AVDictionaryEntry *entry = nullptr;
	while ((entry = av_dict_get(dict, "", entry, AV_DICT_IGNORE_SUFFIX))) {
		text += "\n\t";
		text += entry->key;
		text += "=";
		text += entry->value;
	}
	return text;
}

// One dictionary serves both the I/O layer and the muxer. Each call takes out the options it
// recognises, so what is left at the end was known to neither and is logged as invalid.
bool open_output(struct ffmpeg_output_data *data)
{
	const struct ffmpeg_output_config &c = data->config;
	const std::string shown_url = ffmpeg_output_redacted(c.url);
	AVDictionary *dict = nullptr;
	int ret = av_dict_parse_string(&dict, c.muxer_settings.c_str(), "=", " ", 0);
	if (ret < 0) {
		ffmpeg_log_error(data, "Failed to parse muxer settings: %s\n%s",
				 ffmpeg_error_text(ret).c_str(), c.muxer_settings.c_str());
		av_dict_free(&dict);
		return false;
	}
	if (av_dict_count(dict) > 0)
		blog(LOG_INFO, "Using muxer settings: %s", dict_entries(dict).c_str());

	// Formats with AVFMT_NOFILE do their own I/O, so no file or connection is opened for them
	// here.
	if (!(data->output->oformat->flags & AVFMT_NOFILE)) {
		ret = avio_open2(&data->output->pb, c.url.c_str(), AVIO_FLAG_WRITE, nullptr, &dict);
		if (ret < 0) {
			ffmpeg_log_error(data, "Couldn't open '%s', %s", shown_url.c_str(),
					 ffmpeg_error_text(ret).c_str());
			av_dict_free(&dict);
			return false;
		}
	}

	ret = avformat_write_header(data->output, &dict);
	if (ret < 0) {
		ffmpeg_log_error(data, "Error opening '%s': %s", shown_url.c_str(),
				 ffmpeg_error_text(ret).c_str());
		av_dict_free(&dict);
		return false;
	}

	if (av_dict_count(dict) > 0)
		blog(LOG_INFO, "Invalid muxer settings: %s", dict_entries(dict).c_str());
	av_dict_free(&dict);
	return true;
}

// Video is created first and so becomes stream 0 when present. AV_CODEC_ID_NONE leaves a medium
// out without an error, and the first failure ends the setup.
bool init_streams(struct ffmpeg_output_data *data, enum AVCodecID vcodec, enum AVCodecID acodec)
{
	if (vcodec != AV_CODEC_ID_NONE && !create_video_stream(data, vcodec))
		return false;
	if (acodec != AV_CODEC_ID_NONE) {
		for (int i = 0; i < data->config.audio_mix_count; i++)
			if (!create_audio_stream(data, acodec, i))
				return false;
	}
	return true;
}

// A nonzero id wins. With id 0 the encoder's name decides, so "libx264" gives H.264; no name or an
// unknown one gives AV_CODEC_ID_NONE, which means no such stream.
enum AVCodecID codec_of(int id, const std::string &encoder_name)
{
	if (id)
		return (enum AVCodecID)id;
	if (!encoder_name.empty()) {
		const AVCodec *codec = avcodec_find_encoder_by_name(encoder_name.c_str());
		if (codec)
			return codec->id;
	}
	return AV_CODEC_ID_NONE;
}

} // namespace

std::string ffmpeg_output_redacted(const std::string &url)
{
	char *masked = zub_redact_url(url.c_str());
	// The masked text is copied into the string before it is freed; a null result becomes an empty
	// string.
	std::string text = masked ? masked : "";
	bfree(masked);
	return text;
}

void ffmpeg_log_error(struct ffmpeg_output_data *data, const char *format, ...)
{
	// Longer messages are cut to 4095 characters. last_error holds just the latest message, so a
	// later one replaces the first cause.
	char text[4096];
	va_list args;
	va_start(args, format);
	vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	data->last_error = text;
	blog(LOG_WARNING, "%s", text);
}

bool ffmpeg_data_init(struct ffmpeg_output_data *data, const struct ffmpeg_output_config *config)
{
	// From here on the code uses the copy inside data, so the caller's config need not outlive the
	// call.
	data->config = *config;
	const struct ffmpeg_output_config &c = data->config;
	if (c.url.empty())
		return false;
	avformat_network_init();

	const bool rtmp = astrcmpi_n(c.url.c_str(), "rtmp://", 7) == 0;
	const char *name = rtmp ? "flv" : or_null(c.format_name);
	const char *mime = rtmp ? nullptr : or_null(c.format_mime_type);

	bool ok = false;
	const AVOutputFormat *format = av_guess_format(name, c.url.c_str(), mime);
	if (!format) {
		ffmpeg_log_error(data,
				 "Couldn't find matching output format with parameters: name=%s, "
				 "url=%s, mime=%s",
				 name ? name : "(NULL)", ffmpeg_output_redacted(c.url).c_str(),
				 mime ? mime : "(NULL)");
	} else if (avformat_alloc_output_context2(&data->output, format, nullptr, c.url.c_str()) <
		       0 ||
		   !data->output) {
		ffmpeg_log_error(data, "Couldn't create avformat context");
	} else {
		enum AVCodecID vcodec, acodec;
		// RTMP fixes the codecs to H.264 and AAC. A named format takes them from the
		// configuration, and a format guessed from the URL or MIME type uses its own defaults.
		if (rtmp) {
			vcodec = AV_CODEC_ID_H264;
			acodec = AV_CODEC_ID_AAC;
		} else if (name) {
			vcodec = codec_of(c.video_encoder_id, c.video_encoder);
			acodec = codec_of(c.audio_encoder_id, c.audio_encoder);
		} else {
			vcodec = format->video_codec;
			acodec = format->audio_codec;
		}
		// The streams must be complete before open_output, because the container header describes
		// them.
		ok = init_streams(data, vcodec, acodec) && open_output(data);
	}

	if (ok) {
		av_dump_format(data->output, 0, ffmpeg_output_redacted(c.url).c_str(), 1);
		// Set only after the header has been written; ffmpeg_data_free writes a trailer on this
		// condition alone.
		data->initialized = true;
	} else {
		blog(LOG_WARNING, "ffmpeg_data_init failed");
	}
	return ok;
}

// Also takes what a failed ffmpeg_data_init left half built. It ends by resetting data to a fresh
// object, so a second call finds nothing to release.
void ffmpeg_data_free(struct ffmpeg_output_data *data)
{
	// The trailer comes first, while the streams and the I/O context still exist.
	if (data->initialized)
		av_write_trailer(data->output);

	avcodec_free_context(&data->video_ctx);
	av_frame_free(&data->vframe);
	for (struct ffmpeg_audio_track &track : data->audio) {
		avcodec_free_context(&track.context);
		av_frame_free(&track.frame);
		av_freep(&track.samples[0]);
		for (struct circular_buffer &buf : track.excess)
			circular_buffer_free(&buf);
	}
	sws_freeContext(data->swscale);

	if (data->output) {
		// avformat_free_context does not close the I/O context, so what avio_open2 opened is
		// closed before it.
		if (!(data->output->oformat->flags & AVFMT_NOFILE))
			avio_closep(&data->output->pb);
		avformat_free_context(data->output);
	}
	*data = ffmpeg_output_data();
}
