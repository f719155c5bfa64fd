/* The file output "ffmpeg_muxer" (one file, or several split by size or time) and the
 * stream output "ffmpeg_mpegts_muxer" (MPEG-TS to the service's URL), both written by
 * the muxing program. */
#include "ffmpeg-mux.h"
#include "ffmpeg-media.h"

#include "zub-encoder.h"
#include "zub-properties.h"
#include "zub-service.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"
#include "util/redact.h"

#include <cstdio>

// Expects a local named `stream` in the calling function.
#define do_log(level, format, ...)                                                                 \
	blog(level, "[ffmpeg muxer: '%s'] " format, zub_output_get_name(stream->output),           \
	     ##__VA_ARGS__)

namespace
{

const char *ffmpeg_mux_getname(void *)
{
	return ffmpeg_text("FFmpegMuxer");
}

const char *ffmpeg_mpegts_mux_getname(void *)
{
	return ffmpeg_text("FFmpegMpegtsMuxer");
}

void *ffmpeg_mux_create(zub_data_t *, zub_output_t *output)
{
	struct ffmpeg_mux_instance *stream = new ffmpeg_mux_instance();
	stream->output = output;
	// Both outputs share this constructor. The service flag set in make_info tells them apart and
	// later selects the branch in mux_start_target.
	stream->is_network = (zub_output_get_flags(output) & ZUB_OUTPUT_SERVICE) != 0;
	// Declared up front so that listeners can connect before mux_change_file first emits it.
	signal_handler_add(zub_output_get_signal_handler(output),
			   "void file_changed(string next_file)");
	return stream;
}

void ffmpeg_mux_destroy(void *data)
{
	struct ffmpeg_mux_instance *stream = static_cast<struct ffmpeg_mux_instance *>(data);
	// Held packets own references, which must be released before the instance is freed. They can
	// still be here when the output ended while waiting for a file change.
	mux_release_packets(stream->mux_packets);
	if (stream->pipe)
		os_process_pipe_destroy(stream->pipe);
	mux_free_instance(stream);
}

/* A file target must be writable before the program is started for it. */
bool check_path(struct ffmpeg_mux_instance *stream)
{
	// Opening for writing is the test itself. It empties a file already at this path, and the
	// unlink below then removes it, so the program starts without one.
	FILE *file = os_fopen(stream->path.array, "wb");
	if (!file) {
		struct dstr error = {};
		dstr_copy(&error, ffmpeg_text("UnableToWritePath"));
		dstr_replace(&error, "%1", stream->path.array);
		zub_output_set_last_error(stream->output, error.array);
		dstr_free(&error);
		return false;
	}
	fclose(file);
	os_unlink(stream->path.array);
	return true;
}

bool ffmpeg_mux_start(void *data)
{
	struct ffmpeg_mux_instance *stream = static_cast<struct ffmpeg_mux_instance *>(data);
	if (!zub_output_can_begin_data_capture(stream->output, 0) ||
	    !zub_output_initialize_encoders(stream->output, 0))
		return false;
	// The target must be running before capture begins, because packets may arrive right after it.
	if (!mux_start_target(stream))
		return false;
	zub_output_begin_data_capture(stream->output, 0);
	return true;
}

void ffmpeg_mux_encoded(void *data, struct encoder_packet *packet)
{
	ffmpeg_mux_encoded_packet(data, packet);
}

zub_properties_t *ffmpeg_mux_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_text(props, "path", ffmpeg_text("FilePath"), ZUB_TEXT_DEFAULT);
	return props;
}

int ffmpeg_mpegts_mux_connect_time(void *)
{
	return 0;
}

/* Takes one more reference to the packet into the held list. */
void hold_packet(struct ffmpeg_mux_instance *stream, struct encoder_packet *packet)
{
	struct encoder_packet held;
	zub_encoder_packet_ref(&held, packet);
	stream->mux_packets.push_back(held);
}

// Tells whether this packet should start a new file. Only a video keyframe can, as a file that
// begins with any other frame could not be decoded from its start.
bool limit_reached(struct ffmpeg_mux_instance *stream, struct encoder_packet *packet)
{
	if (packet->type != ZUB_ENCODER_VIDEO || !packet->keyframe)
		return false;
	// The incoming packet counts too, so the file is closed before it would reach the limit. With
	// a limit of 100 MB (104857600 bytes), 104000000 bytes written and a keyframe of 900000, the
	// sum is 104900000 and a new file begins. A limit of 0 is off.
	if (stream->max_size > 0 && stream->cur_size + (int64_t)packet->size >= stream->max_size)
		return true;
	// cur_time is the clock dts of the packet that began the current file. With 60 s set, the
	// first keyframe at least 60000000 µs later starts the next one.
	return stream->max_time > 0 && packet->clock_dts_us - stream->cur_time >= stream->max_time;
}

bool write_one(struct ffmpeg_mux_instance *stream, struct encoder_packet *packet)
{
	// The offsets must be updated before the write. They only matter when a recording is split and
	// each file is to start from its own zero time.
	if (stream->split_file && stream->reset_timestamps)
		mux_update_offsets(stream, packet);
	return mux_write_packet(stream, packet);
}

} // namespace

// Reads the target, resets what an earlier run left behind and starts the program. The stream
// becomes active only at the end, so packets are ignored after a failed start.
bool mux_start_target(struct ffmpeg_mux_instance *stream)
{
	zub_data_t *settings = zub_output_get_settings(stream->output);
	if (stream->is_network) {
		zub_service_t *service = zub_output_get_service(stream->output);
		if (!service) {
			zub_data_release(settings);
			return false;
		}
		dstr_copy(&stream->path, zub_service_get_url(service));
		// A stream to a service is one continuous target, so neither splitting nor timestamp
		// resets apply.
		stream->split_file = false;
		stream->reset_timestamps = false;
	} else {
		dstr_copy(&stream->path, zub_data_get_string(settings, "path"));
		// Limits are converted to the units used for comparison: 60 s becomes 60000000 µs and 2 MB
		// becomes 2097152 bytes. Either one above zero turns splitting on.
		stream->max_time = zub_data_get_int(settings, "max_time_sec") * 1000000LL;
		stream->max_size = zub_data_get_int(settings, "max_size_mb") * (1024LL * 1024LL);
		stream->split_file = stream->max_time > 0 || stream->max_size > 0;
		stream->reset_timestamps = zub_data_get_bool(settings, "reset_timestamps");
		stream->allow_overwrite = zub_data_get_bool(settings, "allow_overwrite");
		stream->cur_size = 0;
		stream->sent_headers = false;
	}
	// The settings reference is released on both ways out: here and in the early return when there
	// is no service.
	zub_data_release(settings);
	if (!stream->path.array)
		dstr_copy(&stream->path, "");

	stream->found_video = false;
	stream->video_ts_offset = 0;
	for (int i = 0; i < MUX_MAX_AUDIO_TRACKS; i++) {
		stream->found_audio[i] = false;
		stream->audio_ts_offset[i] = 0;
	}
	// Packets still held from an earlier run would otherwise be written into the new target.
	mux_release_packets(stream->mux_packets);
	stream->split_file_ready = false;

	// Only for files: a network URL cannot be opened as a local path.
	if (!stream->is_network && !check_path(stream))
		return false;

	if (!mux_start_pipe(stream, stream->path.array)) {
		zub_output_set_last_error(stream->output, ffmpeg_text("HelperProcessFailed"));
		do_log(LOG_WARNING, "Failed to create process pipe");
		return false;
	}

	stream->active = true;
	stream->capturing = true;
	stream->stopping = false;
	stream->total_bytes = 0;

	/* A network target may carry credentials in its URL. */
	char *shown =
	    stream->is_network ? zub_redact_url(stream->path.array) : bstrdup(stream->path.array);
	do_log(LOG_INFO, "Writing file '%s'...", shown);
	bfree(shown);
	return true;
}

// Moves the running program on to the next file without restarting it. `packet` is the one that
// will begin that file, and its clock dts becomes the start for the time limit. Returns false when
// the pipe fails.
bool mux_change_file(struct ffmpeg_mux_instance *stream, struct encoder_packet *packet)
{
	mux_generate_filename(stream, &stream->path, stream->allow_overwrite);
	do_log(LOG_INFO, "Changing output file to '%s'", stream->path.array);

	// The program gets a record with the length first, then exactly that many path bytes without a
	// terminator. The second write is skipped if the first fails.
	struct mux_packet_record rec = {};
	rec.type = MUX_PACKET_CHANGE_FILE;
	rec.size = (uint32_t)stream->path.len;
	const bool info_ok =
	    os_process_pipe_write(stream->pipe, (const uint8_t *)&rec, sizeof(rec)) == sizeof(rec);
	const bool path_ok =
	    info_ok && os_process_pipe_write(stream->pipe, (const uint8_t *)stream->path.array,
					     stream->path.len) == stream->path.len;
	if (!path_ok) {
		if (!info_ok)
			do_log(LOG_WARNING, "os_process_pipe_write for info structure failed");
		else
			do_log(LOG_WARNING, "os_process_pipe_write for packet data failed");
		mux_signal_failure(stream);
		do_log(LOG_WARNING, "Failed to send new file name");
		return false;
	}

	// Announced only after the program has been sent the new name, so listeners do not hear of a
	// file whose name never got through.
	calldata_t cd = {};
	calldata_set_string(&cd, "next_file", stream->path.array);
	signal_handler_signal(zub_output_get_signal_handler(stream->output), "file_changed", &cd);
	calldata_free(&cd);

	// The new file needs its own headers, and they have to precede its first packet. sent_headers
	// stays true, so ffmpeg_mux_encoded_packet does not send them a second time.
	if (!mux_send_headers(stream))
		return false;

	// Size, start time and timestamp offsets all belong to one file. Clearing the found flags as
	// well lets the first packet of each track set new offsets.
	stream->cur_size = 0;
	stream->cur_time = packet->clock_dts_us;
	stream->found_video = false;
	stream->video_ts_offset = 0;
	for (int i = 0; i < MUX_MAX_AUDIO_TRACKS; i++) {
		stream->found_audio[i] = false;
		stream->audio_ts_offset[i] = 0;
	}
	return true;
}

// Decides first whether the packet ends the current file, then sends headers if needed, checks for
// a stop, writes held packets and at last the packet itself. The order keeps held packets in front
// of the one that released them.
void ffmpeg_mux_encoded_packet(void *data, struct encoder_packet *packet)
{
	struct ffmpeg_mux_instance *stream = static_cast<struct ffmpeg_mux_instance *>(data);
	if (!stream->active)
		return;
	if (!packet) {
		mux_deactivate(stream, ZUB_OUTPUT_ENCODE_ERROR);
		return;
	}

	if (stream->split_file) {
		if (!stream->mux_packets.empty()) {
			/* A keyframe waits for the first audio at or after it, so that earlier
			 * audio still ends the current file. */
			const struct encoder_packet &first = stream->mux_packets.front();
			// Example: a keyframe at 60.00 s is held. Audio at 59.98 s is earlier and goes on into
			// the old file, video at 60.03 s is held as well, and audio at 60.01 s triggers the
			// change. packet_time_us gives audio and video one common scale.
			if (packet_time_us(packet->pts, packet) >=
			    packet_time_us(first.pts, &first)) {
				if (packet->type != ZUB_ENCODER_AUDIO) {
					hold_packet(stream, packet);
					return;
				}
				// The new file begins with the oldest held packet, not with the audio that just
				// arrived, so that one supplies the start time.
				if (!mux_change_file(stream, &stream->mux_packets.front()))
					return;
				stream->split_file_ready = true;
			}
		} else if (limit_reached(stream, packet)) {
			// With an audio track the change is put off until its audio catches up with the
			// keyframe. Without one there is nothing to wait for, and the file changes at once.
			if (zub_output_get_audio_encoder(stream->output, 0)) {
				hold_packet(stream, packet);
				return;
			}
			if (!mux_change_file(stream, packet))
				return;
			stream->split_file_ready = true;
		}
	}

	if (!stream->sent_headers) {
		if (!mux_send_headers(stream))
			return;
		// Set only on success, so that no packet is written ahead of the headers. The first packet
		// also starts the clock for the first file's time limit.
		stream->sent_headers = true;
		if (stream->split_file)
			stream->cur_time = packet->clock_dts_us;
	}

	// Stopping is not immediate: packets from before the stop time are still written, and the
	// first one at or after it ends the output.
	if (stream->stopping && packet->wall_dts_us >= stream->stop_ts) {
		mux_deactivate(stream, 0);
		return;
	}

	if (stream->split_file_ready) {
		// Written in the order they were held, so the keyframe comes first. Once the stream is
		// inactive the rest are skipped, and all references are released below whether or not the
		// packets were written.
		for (struct encoder_packet &held : stream->mux_packets) {
			if (stream->active && !write_one(stream, &held))
				break;
		}
		mux_release_packets(stream->mux_packets);
		stream->split_file_ready = false;
		if (!stream->active)
			return;
	}

	write_one(stream, packet);
}

namespace
{

// One record for both outputs. Only the file output can pause; the network one needs a service and
// is limited to the listed codecs.
struct zub_output_info make_info(bool network)
{
	struct zub_output_info info = {};
	info.id = network ? "ffmpeg_mpegts_muxer" : "ffmpeg_muxer";
	info.flags = ZUB_OUTPUT_AV | ZUB_OUTPUT_ENCODED | ZUB_OUTPUT_MULTI_TRACK |
		     (network ? ZUB_OUTPUT_SERVICE : ZUB_OUTPUT_CAN_PAUSE);
	if (network) {
		info.encoded_video_codecs = "h264;av1";
		info.encoded_audio_codecs = "aac";
		info.get_connect_time_ms = ffmpeg_mpegts_mux_connect_time;
	}
	info.get_name = network ? ffmpeg_mpegts_mux_getname : ffmpeg_mux_getname;
	info.create = ffmpeg_mux_create;
	info.destroy = ffmpeg_mux_destroy;
	info.start = ffmpeg_mux_start;
	info.stop = ffmpeg_mux_stop;
	info.encoded_packet = ffmpeg_mux_encoded;
	info.get_properties = ffmpeg_mux_properties;
	info.get_total_bytes = ffmpeg_mux_total_bytes;
	return info;
}

} // namespace

const struct zub_output_info ffmpeg_muxer_info = make_info(false);
const struct zub_output_info ffmpeg_mpegts_muxer_info = make_info(true);
