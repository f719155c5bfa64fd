/* The FFmpeg output's life cycle: create, start thread and connect, the write thread,
 * stop and deactivation. */
#include "ffmpeg-output.h"
#include "ffmpeg-media.h"
#include "ffmpeg-output-formats.h"
#include "ffmpeg-output-internal.h"
#include "ffmpeg-video-common.h"
#include "mp-log.h"

#include "util/base.h"
#include "util/platform.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace
{

/* FFmpeg's own lines, down to info, arrive at debug level with every URL in them
 * masked: av_dump_format and network errors print the target, which may hold a key. */
void ffmpeg_output_log_callback(void *, int level, const char *format, va_list args)
{
	if (level > AV_LOG_INFO)
		return;
	char line[4096];
	vsnprintf(line, sizeof(line), format, args);
	size_t len = strlen(line);
	while (len && (line[len - 1] == '\n' || line[len - 1] == '\r'))
		line[--len] = '\0';
	if (len)
		blog(LOG_DEBUG, "%s", mp_redact_line(line).c_str());
}

const char *ffmpeg_output_getname(void *)
{
	return ffmpeg_text("FFmpegOutput");
}

void free_queue(struct ffmpeg_output_instance *output)
{
	pthread_mutex_lock(&output->write_mutex);
	for (size_t i = 0; i < output->packets.num; i++)
		av_packet_free(&output->packets.array[i]);
	da_free(output->packets);
	pthread_mutex_unlock(&output->write_mutex);
}

AVPacket *pop_packet(struct ffmpeg_output_instance *output)
{
	AVPacket *packet = nullptr;
	pthread_mutex_lock(&output->write_mutex);
	if (output->packets.num) {
		packet = output->packets.array[0];
		da_erase(output->packets, 0);
	}
	pthread_mutex_unlock(&output->write_mutex);
	return packet;
}

/* The packet's time on the core's clock, for comparing with the stop time. */
uint64_t packet_time(struct ffmpeg_output_instance *output, const AVPacket *packet)
{
	struct ffmpeg_output_data *data = &output->ff_data;
	const bool video = data->video && packet->stream_index == data->video->index;
	const AVStream *stream = video ? data->video : data->audio[0].stream;
	const int64_t ns = av_rescale_q(packet->pts, stream->time_base, AVRational{1, 1000000000});
	const uint64_t start =
	    video ? output->video_start_ts.load() : output->audio_start_ts.load();
	return (uint64_t)ns + start + zub_output_get_pause_offset(output->output);
}

/* Writes (or, past the stop time, skips) one packet, which is freed either way.  0 or
 * FFmpeg's error. */
int process_packet(struct ffmpeg_output_instance *output, AVPacket *packet)
{
	if (output->stopping && packet_time(output, packet) >= output->stop_ts) {
		av_packet_free(&packet);
		return 0;
	}
	output->total_bytes += (uint64_t)packet->size;
	const int ret = av_interleaved_write_frame(output->ff_data.output, packet);
	av_packet_free(&packet);
	return ret;
}

void drain_queue(struct ffmpeg_output_instance *output);

void ffmpeg_deactivate(struct ffmpeg_output_instance *output)
{
	/* Whoever clears write_thread_active owns the thread: a stop joins it, a failing
	 * write thread leaves itself to be joined later. */
	pthread_mutex_lock(&output->deactivate_mutex);
	const bool join = output->write_thread_active;
	output->write_thread_active = false;
	pthread_mutex_unlock(&output->deactivate_mutex);
	if (join) {
		os_event_signal(output->stop_event);
		os_sem_post(output->write_sem);
		pthread_join(output->write_thread, nullptr);
	}

	pthread_mutex_lock(&output->deactivate_mutex);
	pthread_rwlock_wrlock(&output->data_lock);
	if (join) {
		/* What the queue and the encoders still hold goes in before the trailer. */
		ffmpeg_output_flush_encoders(output);
		drain_queue(output);
	}
	free_queue(output);
	ffmpeg_data_free(&output->ff_data);
	pthread_rwlock_unlock(&output->data_lock);
	pthread_mutex_unlock(&output->deactivate_mutex);
}

/* A failed write ends the run: the output stops with the matching code and is
 * deactivated.  When a stop is already joining the thread, the stop does the rest.  The
 * thread is left to be joined by the next start or by destroy rather than detached: it
 * still touches the instance after the stop signal, which may lead straight to
 * destroy. */
void write_failed(struct ffmpeg_output_instance *output, int err)
{
	pthread_mutex_lock(&output->write_mutex);
	ffmpeg_log_error(&output->ff_data, "process_packet: Error writing packet: %s",
			 ffmpeg_error_text(err).c_str());
	pthread_mutex_unlock(&output->write_mutex);

	pthread_mutex_lock(&output->deactivate_mutex);
	const bool own = output->write_thread_active;
	if (own) {
		output->write_thread_active = false;
		output->write_thread_joinable = true;
	}
	pthread_mutex_unlock(&output->deactivate_mutex);
	if (!own)
		return;

	const int code = err == AVERROR(ENOSPC) ? ZUB_OUTPUT_NO_SPACE : ZUB_OUTPUT_ERROR;
	zub_output_signal_stop(output->output, code);
	ffmpeg_deactivate(output);
}

/* On a stop, every packet still queued is written (or skipped past the stop time), so
 * the trailer follows the last of them. */
void drain_queue(struct ffmpeg_output_instance *output)
{
	while (AVPacket *packet = pop_packet(output)) {
		const int ret = process_packet(output, packet);
		if (ret < 0) {
			blog(LOG_WARNING, "process_packet: Error writing packet: %s",
			     ffmpeg_error_text(ret).c_str());
			break;
		}
	}
}

void *write_thread(void *param)
{
	auto *output = static_cast<struct ffmpeg_output_instance *>(param);
	os_set_thread_name("ffmpeg-output: write thread");

	while (os_sem_wait(output->write_sem) == 0) {
		if (os_event_try(output->stop_event) == 0)
			break;
		AVPacket *packet = pop_packet(output);
		if (!packet)
			continue;
		const int ret = process_packet(output, packet);
		if (ret < 0) {
			write_failed(output, ret);
			break;
		}
	}
	output->active = false;
	return nullptr;
}

int mix_count(size_t mask)
{
	int count = 0;
	for (int i = 0; i < FFMPEG_OUTPUT_MAX_MIXES; i++)
		if (mask & ((size_t)1 << i))
			count++;
	return count;
}

/* The configuration of one run from the settings (read now) and the core. */
bool read_config(struct ffmpeg_output_instance *output, struct ffmpeg_output_config *config)
{
	zub_data_t *settings = zub_output_get_settings(output->output);
	zub_data_set_default_int(settings, "gop_size", 120);
	config->url = zub_data_get_string(settings, "url");
	config->format_name = zub_data_get_string(settings, "format_name");
	config->format_mime_type = zub_data_get_string(settings, "format_mime_type");
	config->muxer_settings = zub_data_get_string(settings, "muxer_settings");
	config->video_bitrate = (int)zub_data_get_int(settings, "video_bitrate");
	config->audio_bitrate = (int)zub_data_get_int(settings, "audio_bitrate");
	config->gop_size = (int)zub_data_get_int(settings, "gop_size");
	config->video_encoder = zub_data_get_string(settings, "video_encoder");
	config->video_encoder_id = (int)zub_data_get_int(settings, "video_encoder_id");
	config->audio_encoder = zub_data_get_string(settings, "audio_encoder");
	config->audio_encoder_id = (int)zub_data_get_int(settings, "audio_encoder_id");
	config->video_settings = zub_data_get_string(settings, "video_settings");
	config->audio_settings = zub_data_get_string(settings, "audio_settings");
	config->scale_width = (int)zub_data_get_int(settings, "scale_width");
	config->scale_height = (int)zub_data_get_int(settings, "scale_height");
	zub_data_release(settings);

	config->width = (int)zub_output_get_width(output->output);
	config->height = (int)zub_output_get_height(output->output);
	config->audio_mixes = zub_output_get_mixers(output->output);
	config->audio_mix_count = mix_count(config->audio_mixes);
	config->hdr_nominal_peak_level = zub_get_video_hdr_nominal_peak_level();

	const struct video_output_info *voi =
	    video_output_get_info(zub_output_video(output->output));
	if (voi) {
		config->video_info = *voi;
		config->has_video_info = true;
	}
	const struct audio_output_info *aoi =
	    audio_output_get_info(zub_output_audio(output->output));
	if (aoi) {
		config->audio_info = *aoi;
		config->has_audio_info = true;
	}

	config->format = video_format_to_av(voi ? voi->format : VIDEO_FORMAT_NONE);
	if (config->format == AV_PIX_FMT_NONE) {
		blog(LOG_DEBUG, "invalid pixel format used for FFmpeg output");
		return false;
	}
	const struct ffmpeg_output_colour colour =
	    ffmpeg_output_colour_of(voi->colorspace, voi->format);
	config->color_primaries = (AVColorPrimaries)colour.primaries;
	config->color_trc = (AVColorTransferCharacteristic)colour.transfer;
	config->colorspace = (AVColorSpace)colour.matrix;
	config->color_range = ffmpeg_output_range(voi->range);

	if (!config->scale_width)
		config->scale_width = config->width;
	if (!config->scale_height)
		config->scale_height = config->height;
	return true;
}

bool ffmpeg_output_connect(struct ffmpeg_output_instance *output)
{
	struct ffmpeg_output_config config;
	if (!read_config(output, &config))
		return false;

	if (!ffmpeg_data_init(&output->ff_data, &config)) {
		if (!output->ff_data.last_error.empty())
			zub_output_set_last_error(output->output,
						  output->ff_data.last_error.c_str());
		ffmpeg_data_free(&output->ff_data);
		return false;
	}

	struct audio_convert_info aci = {};
	aci.format = output->ff_data.audio_format;
	output->active = true;

	if (!zub_output_can_begin_data_capture(output->output, 0)) {
		ffmpeg_deactivate(output);
		output->active = false;
		return false;
	}

	output->write_thread_active = true;
	if (pthread_create(&output->write_thread, nullptr, write_thread, output) != 0) {
		output->write_thread_active = false;
		ffmpeg_log_error(&output->ff_data,
				 "ffmpeg_output_start: failed to create write thread.");
		zub_output_set_last_error(output->output, output->ff_data.last_error.c_str());
		zub_output_end_data_capture(output->output);
		ffmpeg_deactivate(output);
		output->active = false;
		return false;
	}

	zub_output_set_audio_conversion(output->output, &aci);
	zub_output_begin_data_capture(output->output, 0);
	return true;
}

void *start_thread(void *param)
{
	auto *output = static_cast<struct ffmpeg_output_instance *>(param);
	if (!ffmpeg_output_connect(output))
		zub_output_signal_stop(output->output, ZUB_OUTPUT_CONNECT_FAILED);
	output->connecting = false;
	return nullptr;
}

/* Joins a write thread that ended on a failed write. */
void join_failed_write_thread(struct ffmpeg_output_instance *output)
{
	if (output->write_thread_joinable) {
		pthread_join(output->write_thread, nullptr);
		output->write_thread_joinable = false;
	}
}

void ffmpeg_output_destroy(void *data);

void *ffmpeg_output_create(zub_data_t *, zub_output_t *zoutput)
{
	auto *output = new ffmpeg_output_instance();
	output->output = zoutput;
	const bool mutexes = pthread_mutex_init(&output->write_mutex, nullptr) == 0 &&
			     pthread_mutex_init(&output->deactivate_mutex, nullptr) == 0 &&
			     pthread_rwlock_init(&output->data_lock, nullptr) == 0;
	if (!mutexes || os_event_init(&output->stop_event, OS_EVENT_TYPE_AUTO) != 0 ||
	    os_sem_init(&output->write_sem, 0) != 0) {
		ffmpeg_output_destroy(output);
		return nullptr;
	}
	av_log_set_callback(ffmpeg_output_log_callback);
	return output;
}

void ffmpeg_output_destroy(void *data)
{
	auto *output = static_cast<struct ffmpeg_output_instance *>(data);
	if (!output)
		return;
	if (output->start_thread_joinable)
		pthread_join(output->start_thread, nullptr);
	if (output->active) {
		zub_output_end_data_capture(output->output);
		ffmpeg_deactivate(output);
	}
	join_failed_write_thread(output);
	pthread_rwlock_destroy(&output->data_lock);
	pthread_mutex_destroy(&output->deactivate_mutex);
	pthread_mutex_destroy(&output->write_mutex);
	os_sem_destroy(output->write_sem);
	os_event_destroy(output->stop_event);
	delete output;
}

bool ffmpeg_output_start(void *data)
{
	auto *output = static_cast<struct ffmpeg_output_instance *>(data);
	if (output->connecting)
		return false;
	if (output->start_thread_joinable) {
		pthread_join(output->start_thread, nullptr);
		output->start_thread_joinable = false;
	}
	join_failed_write_thread(output);

	output->stopping = false;
	output->audio_start_ts = 0;
	output->video_start_ts = 0;
	output->total_bytes = 0;

	/* Marked before the thread runs, which clears it when it ends. */
	output->connecting = true;
	if (pthread_create(&output->start_thread, nullptr, start_thread, output) != 0) {
		output->connecting = false;
		return false;
	}
	output->start_thread_joinable = true;
	return true;
}

void ffmpeg_output_stop(void *data, uint64_t ts)
{
	auto *output = static_cast<struct ffmpeg_output_instance *>(data);
	/* A stop that comes while the start thread still connects waits for it: the run it
	 * begins is ended below, and no capture starts behind the stop. */
	if (output->start_thread_joinable) {
		pthread_join(output->start_thread, nullptr);
		output->start_thread_joinable = false;
	}
	/* Nothing runs (the start failed, or a failed write ended the run): the core still
	 * waits for this stop to be answered. */
	if (!output->active) {
		zub_output_signal_stop(output->output, ZUB_OUTPUT_SUCCESS);
		return;
	}
	if (ts > 0) {
		output->stop_ts = ts;
		output->stopping = true;
	}
	zub_output_end_data_capture(output->output);
	ffmpeg_deactivate(output);
}

uint64_t ffmpeg_output_total_bytes(void *data)
{
	return static_cast<struct ffmpeg_output_instance *>(data)->total_bytes;
}

struct zub_output_info make_info()
{
	struct zub_output_info info = {};
	info.id = "ffmpeg_output";
	info.flags =
	    ZUB_OUTPUT_AUDIO | ZUB_OUTPUT_VIDEO | ZUB_OUTPUT_MULTI_TRACK | ZUB_OUTPUT_CAN_PAUSE;
	info.get_name = ffmpeg_output_getname;
	info.create = ffmpeg_output_create;
	info.destroy = ffmpeg_output_destroy;
	info.start = ffmpeg_output_start;
	info.stop = ffmpeg_output_stop;
	info.raw_video = receive_video;
	info.raw_audio2 = ffmpeg_output_raw_audio2;
	info.get_total_bytes = ffmpeg_output_total_bytes;
	return info;
}

} // namespace

const struct zub_output_info ffmpeg_output_info = make_info();
