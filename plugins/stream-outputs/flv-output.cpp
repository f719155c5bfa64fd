/* The FLV file output "flv_output": writes the H.264 and AAC packets of a running output to
 * a file and rewrites the metadata's duration and size when the file ends.
 *
 * A file that cannot be written to ends the run like a stop does (the metadata is
 * rewritten where the file still allows it) and stops the output with "no space" for a
 * full disk, else "error"; an output destroyed while its file is open closes it the same
 * way. */
#include "stream-outputs.h"
#include "flv-mux.h"

#include "zub-avc.h"
#include "zub-encoder.h"
#include "zub-module.h"
#include "zub-properties.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/dstr.h"
#include "util/platform.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <pthread.h>

namespace
{

struct flv_output_data {
	zub_output_t *output;
	struct dstr path;
	FILE *file;
	std::atomic<bool> active;
	std::atomic<bool> stopping;
	std::atomic<int64_t> stop_ts; /* microseconds */
	bool sent_headers;
	int64_t last_packet_ts; /* milliseconds */
	pthread_mutex_t mutex;
	bool got_first_video;
	int32_t start_dts_offset; /* milliseconds */
	int write_errno;          /* errno of the first failed write of this file, else 0 */
};

#define do_log(level, format, ...)                                                                 \
	blog(level, "[flv output: '%s'] " format, zub_output_get_name(flv->output), ##__VA_ARGS__)

int64_t packet_ms(int64_t time, const struct encoder_packet *packet)
{
	return time * 1000 / packet->tb_den;
}

void write_bytes(flv_output_data *flv, const uint8_t *data, size_t size)
{
	if (flv->write_errno || !size)
		return;
	if (fwrite(data, 1, size, flv->file) != size)
		flv->write_errno = errno ? errno : EIO;
}

/* Writes and frees a built tag. */
void write_tag(flv_output_data *flv, uint8_t *tag, size_t size)
{
	write_bytes(flv, tag, size);
	bfree(tag);
}

/* Rewrites the metadata and closes the file; false when that or any earlier write of the
 * file failed (write_errno then says why).  Under mutex. */
bool close_file(flv_output_data *flv)
{
	if (!flv->file)
		return true;

	if (!flv->write_errno && fflush(flv->file) != 0)
		flv->write_errno = errno ? errno : EIO;
	const int64_t size = os_ftelli64(flv->file);
	if (!flv_write_file_info(flv->file, flv->last_packet_ts, size < 0 ? 0 : size) &&
	    !flv->write_errno)
		flv->write_errno = errno ? errno : EIO;
	if (fclose(flv->file) != 0 && !flv->write_errno)
		flv->write_errno = errno ? errno : EIO;
	flv->file = nullptr;
	return flv->write_errno == 0;
}

int stop_code_for(int error)
{
	return error == ENOSPC ? ZUB_OUTPUT_NO_SPACE : ZUB_OUTPUT_ERROR;
}

/* Keeps why the file failed as the output's last error, so the host can say it. */
void set_file_error(flv_output_data *flv, const char *what, int error)
{
	struct dstr text = {};
	dstr_printf(&text, "%s '%s': %s", what, flv->path.array ? flv->path.array : "",
		    strerror(error));
	zub_output_set_last_error(flv->output, text.array);
	dstr_free(&text);
}

/* Ends the run because the file could not be written.  Under mutex, active cleared. */
void fail_write(flv_output_data *flv)
{
	const int error = flv->write_errno;
	close_file(flv);
	do_log(LOG_WARNING, "Failed to write FLV file '%s': %s", flv->path.array, strerror(error));
	set_file_error(flv, "Failed to write FLV file", error);
	zub_output_signal_stop(flv->output, stop_code_for(error));
}

void write_headers(flv_output_data *flv)
{
	uint8_t *tag;
	size_t size;

	flv_build_meta_tag(flv->output, &tag, &size, true);
	write_tag(flv, tag, size);

	zub_encoder_t *venc = zub_output_get_video_encoder(flv->output);
	uint8_t *extra = nullptr;
	size_t extra_size = 0;
	if (venc && zub_encoder_get_extra_data(venc, &extra, &extra_size)) {
		struct encoder_packet header = {};
		header.type = ZUB_ENCODER_VIDEO;
		header.tb_num = 1;
		header.tb_den = 1;
		header.keyframe = true;
		header.size = zub_parse_avc_header(&header.data, extra, extra_size);
		flv->last_packet_ts = 0;
		flv_build_packet_tag(&header, 0, &tag, &size, true);
		write_tag(flv, tag, size);
		bfree(header.data);
	}

	zub_encoder_t *aenc = zub_output_get_audio_encoder(flv->output, 0);
	if (aenc && zub_encoder_get_extra_data(aenc, &extra, &extra_size)) {
		struct encoder_packet header = {};
		header.type = ZUB_ENCODER_AUDIO;
		header.tb_num = 1;
		header.tb_den = 1;
		header.data = extra;
		header.size = extra_size;
		flv->last_packet_ts = 0;
		flv_build_packet_tag(&header, 0, &tag, &size, true);
		write_tag(flv, tag, size);
	}
}

void write_packet(flv_output_data *flv, struct encoder_packet *packet)
{
	uint8_t *tag;
	size_t size;

	if (packet->type == ZUB_ENCODER_VIDEO) {
		if (!flv->got_first_video) {
			flv->got_first_video = true;
			flv->start_dts_offset = (int32_t)packet_ms(packet->dts, packet);
		}
		struct encoder_packet parsed = {};
		zub_parse_avc_packet(&parsed, packet);
		flv->last_packet_ts = packet_ms(parsed.dts, &parsed);
		flv_build_packet_tag(&parsed, flv->start_dts_offset, &tag, &size, false);
		write_tag(flv, tag, size);
		zub_encoder_packet_release(&parsed);
	} else {
		flv->last_packet_ts = packet_ms(packet->dts, packet);
		flv_build_packet_tag(packet, flv->start_dts_offset, &tag, &size, false);
		write_tag(flv, tag, size);
	}
}

const char *flv_output_get_name(void *)
{
	return module_text("FLVOutput");
}

void *flv_output_create(zub_data_t *, zub_output_t *output)
{
	flv_output_data *flv = new flv_output_data();
	flv->output = output;
	pthread_mutex_init(&flv->mutex, nullptr);
	return flv;
}

void flv_output_destroy(void *data)
{
	flv_output_data *flv = static_cast<flv_output_data *>(data);
	pthread_mutex_lock(&flv->mutex);
	if (flv->file && !close_file(flv))
		do_log(LOG_WARNING, "Failed to finish FLV file '%s': %s", flv->path.array,
		       strerror(flv->write_errno));
	pthread_mutex_unlock(&flv->mutex);
	pthread_mutex_destroy(&flv->mutex);
	dstr_free(&flv->path);
	delete flv;
}

bool flv_output_start(void *data)
{
	flv_output_data *flv = static_cast<flv_output_data *>(data);

	if (!zub_output_can_begin_data_capture(flv->output, 0))
		return false;
	if (!zub_output_initialize_encoders(flv->output, 0))
		return false;

	pthread_mutex_lock(&flv->mutex);
	flv->got_first_video = false;
	flv->sent_headers = false;
	flv->stopping = false;
	/* A file the last run never ended is finished before a new one truncates it. */
	close_file(flv);
	flv->write_errno = 0;
	flv->last_packet_ts = 0;

	zub_data_t *settings = zub_output_get_settings(flv->output);
	dstr_copy(&flv->path, zub_data_get_string(settings, "path"));
	zub_data_release(settings);

	flv->file = os_fopen(flv->path.array ? flv->path.array : "", "wb");
	const int open_error = errno;
	pthread_mutex_unlock(&flv->mutex);
	if (!flv->file) {
		do_log(LOG_WARNING, "Unable to open FLV file '%s'", flv->path.array);
		set_file_error(flv, "Unable to open FLV file", open_error);
		return false;
	}

	flv->active = true;
	zub_output_begin_data_capture(flv->output, 0);
	do_log(LOG_INFO, "Writing FLV file '%s'...", flv->path.array);
	return true;
}

void flv_output_stop(void *data, uint64_t ts)
{
	flv_output_data *flv = static_cast<flv_output_data *>(data);
	flv->stop_ts = (int64_t)(ts / 1000);
	flv->stopping = true;
}

/* Under mutex. */
void handle_packet(flv_output_data *flv, struct encoder_packet *packet)
{
	if (!flv->active)
		return;

	if (!packet) {
		flv->active = false;
		if (close_file(flv))
			do_log(LOG_INFO, "FLV file output complete");
		else
			do_log(LOG_WARNING, "Failed to finish FLV file '%s': %s", flv->path.array,
			       strerror(flv->write_errno));
		zub_output_signal_stop(flv->output, ZUB_OUTPUT_ENCODE_ERROR);
		return;
	}

	/* The stop time is on the system clock; clock_dts_us of an interleaved packet counts
	 * from the stream's start, the wall time still from the system clock's origin. */
	if (flv->stopping && packet->wall_dts_us >= flv->stop_ts) {
		flv->active = false;
		if (!close_file(flv)) {
			fail_write(flv);
			return;
		}
		zub_output_end_data_capture(flv->output);
		do_log(LOG_INFO, "FLV file output complete");
		return;
	}

	if (!flv->sent_headers) {
		write_headers(flv);
		flv->sent_headers = true;
	}
	write_packet(flv, packet);

	if (flv->write_errno) {
		flv->active = false;
		fail_write(flv);
	}
}

void flv_output_encoded_packet(void *data, struct encoder_packet *packet)
{
	flv_output_data *flv = static_cast<flv_output_data *>(data);
	pthread_mutex_lock(&flv->mutex);
	handle_packet(flv, packet);
	pthread_mutex_unlock(&flv->mutex);
}

zub_properties_t *flv_output_get_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_text(props, "path", module_text("FLVOutput.FilePath"), ZUB_TEXT_DEFAULT);
	return props;
}

struct zub_output_info make_flv_output_info()
{
	struct zub_output_info info = {};
	info.id = "flv_output";
	info.flags = ZUB_OUTPUT_AV | ZUB_OUTPUT_ENCODED;
	info.encoded_video_codecs = "h264";
	info.encoded_audio_codecs = "aac";
	info.get_name = flv_output_get_name;
	info.create = flv_output_create;
	info.destroy = flv_output_destroy;
	info.start = flv_output_start;
	info.stop = flv_output_stop;
	info.encoded_packet = flv_output_encoded_packet;
	info.get_properties = flv_output_get_properties;
	return info;
}

} // namespace

const struct zub_output_info flv_output_info = make_flv_output_info();
