/* What every muxer output shares: the muxing program's command line, its start with the
 * key block, packet records, headers, the failure path, deactivation and stop. */
#include "ffmpeg-mux.h"
#include "ffmpeg-media.h"

#include "zub.h"
#include "zub-encoder.h"
#include "zub-video.h"
#include "media-io/audio-io.h"
#include "media-io/video-io.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/enum-bits.h"
#include "util/platform.h"
#include "util/redact.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

// Builds the command line for a separate muxing process, starts it and feeds it records followed
// by payload bytes through a pipe. The key block goes out first in mux_start_pipe, then come
// header records, then packets, and all records share one write routine. A failed record write
// runs mux_signal_failure, which collects the error text, closes the pipe through mux_deactivate
// and signals the stop, so callers need only return. The instance carries the state between calls:
// the pipe, the run flags, the timestamp offsets and the byte counts.
#define do_log(level, format, ...)                                                                 \
	blog(level, "[ffmpeg muxer: '%s'] " format, zub_output_get_name(stream->output),           \
	     ##__VA_ARGS__)

namespace
{

// Empty selects the default program. Neither override is locked, so both have to be set before
// outputs run on other threads.
std::string program_override;
uint64_t (*clock_override)(void) = nullptr;

// MuxFile::open casts the first three numbers straight to libavutil's colour enumerations, so they
// must keep those values. A max_luminance of 0 marks a picture that is not HDR and makes the
// receiver leave out the HDR metadata.
struct colour_tokens {
	int primaries, transfer, matrix, max_luminance;
};

/* The space is read from the pipeline's settings as the number it holds: one outside the
 * enumeration gets the unspecified codes. */
colour_tokens colour_of(const enum video_colorspace *space)
{
	switch (enum_bits(space)) {
	case VIDEO_CS_DEFAULT:
	case VIDEO_CS_709:
		return {1, 1, 1, 0};
	case VIDEO_CS_601:
		return {6, 6, 6, 0};
	case VIDEO_CS_SRGB:
		return {1, 13, 1, 0};
	case VIDEO_CS_2100_PQ:
		return {9, 16, 9, (int)zub_get_video_hdr_nominal_peak_level()};
	case VIDEO_CS_2100_HLG:
		return {9, 18, 9, (int)zub_get_video_hdr_nominal_peak_level()};
	}
	return {2, 2, 2, 0};
}

long long encoder_int(zub_encoder_t *encoder, const char *key)
{
	zub_data_t *settings = zub_encoder_get_settings(encoder);
	const long long value = zub_data_get_int(settings, key);
	zub_data_release(settings);
	return value;
}

void add_video(struct ffmpeg_mux_instance *stream, struct dstr *cmd, zub_encoder_t *venc)
{
	/* The output's pipeline, else the one its encoder was given. */
	const video_t *video = zub_output_video(stream->output);
	if (!video)
		video = zub_encoder_video(venc);
	const struct video_output_info *info = video_output_get_info(video);
	const enum video_colorspace fallback = VIDEO_CS_DEFAULT;
	const colour_tokens colour = colour_of(info ? &info->colorspace : &fallback);
	// 2 is full range and 1 limited in libavutil's numbering; missing info counts as limited.
	const int range = info && info->range == VIDEO_RANGE_FULL ? 2 : 1;

	// The order must match parse_video token for token. A 6000 kbps h264 track of 1920x1080 in 709
	// at 60000/1001 fps gives "h264 6000 1920 1080 1 1 1 1 0 60000 1001 ".
	dstr_catf(cmd, "%s %lld %u %u %d %d %d %d %d %u %u ", zub_encoder_get_codec(venc),
		  encoder_int(venc, "bitrate"), zub_output_get_width(stream->output),
		  zub_output_get_height(stream->output), colour.primaries, colour.transfer,
		  colour.matrix, range, colour.max_luminance, info ? info->fps_num : 0,
		  info ? info->fps_den : 0);
}

void add_audio(struct ffmpeg_mux_instance *stream, struct dstr *cmd, size_t tracks)
{
	/* The tracks share one codec: the first encoder's, in lower case. */
	std::string codec = zub_encoder_get_codec(zub_output_get_audio_encoder(stream->output, 0));
	// The cast matters because tolower is undefined for negative char values.
	for (char &c : codec)
		c = (char)tolower((unsigned char)c);
	dstr_catf(cmd, "%s ", codec.c_str());

	const audio_t *audio = zub_output_audio(stream->output);
	if (!audio)
		audio = zub_encoder_audio(zub_output_get_audio_encoder(stream->output, 0));
	const size_t channels = audio_output_get_channels(audio);
	// Each track adds five tokens in parse_audio's order, for example "Track 1" 160 48000 1024 2.
	// Only the name is quoted, since it may hold spaces. The channel count is the same for all
	// tracks.
	for (size_t i = 0; i < tracks; i++) {
		zub_encoder_t *aenc = zub_output_get_audio_encoder(stream->output, i);
		mux_quote_token(cmd, zub_encoder_get_name(aenc));
		dstr_catf(cmd, " %lld %u %zu %zu ", encoder_int(aenc, "bitrate"),
			  zub_encoder_get_sample_rate(aenc), zub_encoder_get_frame_size(aenc),
			  channels);
	}
}

void log_muxer_settings(struct ffmpeg_mux_instance *stream, const char *settings)
{
	// The dictionary serves the log only; the muxing program parses the text again for itself, so
	// a parse error here does not stop the start.
	AVDictionary *dict = nullptr;
	const int ret = av_dict_parse_string(&dict, settings, "=", " ", 0);
	if (ret < 0) {
		char text[AV_ERROR_MAX_STRING_SIZE] = {};
		av_strerror(ret, text, sizeof(text));
		do_log(LOG_WARNING, "Failed to parse muxer settings: %s\n%s", text, settings);
	} else if (av_dict_count(dict) > 0) {
		struct dstr list = {};
		const AVDictionaryEntry *entry = nullptr;
		// An empty key with the ignore-suffix flag matches every entry, which turns the lookup
		// into an iteration.
		while ((entry = av_dict_get(dict, "", entry, AV_DICT_IGNORE_SUFFIX)))
			dstr_catf(&list, "\n\t%s=%s", entry->key, entry->value);
		do_log(LOG_INFO, "Using muxer settings:%s", list.array);
		dstr_free(&list);
	}
	// A failed parse can leave the entries read before the error, so the dictionary is freed on
	// every path.
	av_dict_free(&dict);
}

bool write_all(struct ffmpeg_mux_instance *stream, const void *data, size_t size)
{
	// A short write counts as a failure, because the reader could no longer tell where the next
	// record begins.
	return os_process_pipe_write(stream->pipe, static_cast<const uint8_t *>(data), size) ==
	       size;
}

bool write_record(struct ffmpeg_mux_instance *stream, const struct mux_packet_record &rec,
		  const uint8_t *payload)
{
	// The record goes first because its size field says how many payload bytes follow. After a
	// failure the pipe may already be gone, so nothing more may be written.
	if (!write_all(stream, &rec, sizeof(rec))) {
		do_log(LOG_WARNING, "os_process_pipe_write for info structure failed");
		mux_signal_failure(stream);
		return false;
	}
	if (rec.size && !write_all(stream, payload, rec.size)) {
		do_log(LOG_WARNING, "os_process_pipe_write for packet data failed");
		mux_signal_failure(stream);
		return false;
	}
	return true;
}

bool send_header(struct ffmpeg_mux_instance *stream, zub_encoder_t *encoder, int32_t type,
		 uint32_t index)
{
	uint8_t *extra = nullptr;
	size_t size = 0;
	// An encoder without extra data still gets its record, with size 0 and no payload, so each
	// track has exactly one header.
	if (!zub_encoder_get_extra_data(encoder, &extra, &size)) {
		extra = nullptr;
		size = 0;
	}
	struct mux_packet_record rec = {};
	rec.type = type;
	rec.index = index;
	rec.size = (uint32_t)size;
	return write_record(stream, rec, extra);
}

} // namespace

int64_t packet_time_us(int64_t time, const struct encoder_packet *packet)
{
	/* The numerator counts too: video at 30000/1001 fps has a time base of 1001/30000. */
	const int64_t num = packet->tb_num ? packet->tb_num : 1;
	// Multiplying before dividing keeps the fraction: 30 ticks of 1001/30000 give 30 * 1000000 *
	// 1001 / 30000 = 1001000 µs. A zero denominator yields 0 instead of a division by zero.
	return packet->tb_den ? time * 1000000 * num / packet->tb_den : 0;
}

void mux_set_program_path(const char *path)
{
	program_override = path ? path : "";
}

void mux_set_clock(uint64_t (*clock_ns)(void))
{
	clock_override = clock_ns;
}

uint64_t mux_now_ns(void)
{
	return clock_override ? clock_override() : os_gettime_ns();
}

void mux_quote_token(struct dstr *cmd, const char *arg)
{
	dstr_cat(cmd, "\"");
	// Counts a run of backslashes that is held back until the next character shows whether it must
	// be doubled. In a\"b the single backslash becomes two, followed by the escaped quote; in
	// C:\dir it stays single.
	size_t slashes = 0;
	for (const char *p = arg ? arg : ""; *p; p++) {
		if (*p == '\\') {
			slashes++;
			continue;
		}
		/* Backslashes that end up before a quote are doubled to stay literal. */
		for (size_t i = 0; i < (*p == '"' ? slashes * 2 : slashes); i++)
			dstr_cat_ch(cmd, '\\');
		slashes = 0;
		if (*p == '"')
			dstr_cat(cmd, "\\\"");
		else
			dstr_cat_ch(cmd, *p);
	}
	// A run at the end stands before the closing quote, so it is doubled too; otherwise the last
	// backslash would escape that quote.
	for (size_t i = 0; i < slashes * 2; i++)
		dstr_cat_ch(cmd, '\\');
	dstr_cat(cmd, "\"");
}

void mux_build_command_line(struct ffmpeg_mux_instance *stream, struct dstr *cmd, const char *path)
{
	// Frees any earlier text, so cmd must be zeroed or hold a valid string on entry.
	dstr_free(cmd);
	char *program = program_override.empty() ? os_get_executable_path_ptr("zub-ffmpeg-mux")
						 : bstrdup(program_override.c_str());
	mux_quote_token(cmd, program);
	bfree(program);
	dstr_cat(cmd, " ");
	mux_quote_token(cmd, path);
	dstr_cat(cmd, " ");

	zub_encoder_t *venc = zub_output_get_video_encoder(stream->output);
	size_t tracks = 0;
	// Counting stops at the first empty slot, as mux_send_headers does, so the announced count and
	// the header records agree.
	while (tracks < MUX_MAX_AUDIO_TRACKS &&
	       zub_output_get_audio_encoder(stream->output, tracks))
		tracks++;
	dstr_catf(cmd, "%d %zu ", venc ? 1 : 0, tracks);
	if (venc)
		add_video(stream, cmd, venc);
	if (tracks)
		add_audio(stream, cmd, tracks);

	/* The key goes through the pipe: any local user can read a command line. */
	dstr_cat(cmd, "\"\" ");

	// Held until the token is written, because the muxer settings string may belong to this
	// object.
	zub_data_t *settings = zub_output_get_settings(stream->output);
	const char *muxer_settings = !dstr_is_empty(&stream->muxer_settings)
					 ? stream->muxer_settings.array
					 : zub_data_get_string(settings, "muxer_settings");
	log_muxer_settings(stream, muxer_settings ? muxer_settings : "");
	mux_quote_token(cmd, muxer_settings);
	dstr_cat(cmd, " ");
	zub_data_release(settings);
}

bool mux_start_pipe(struct ffmpeg_mux_instance *stream, const char *path)
{
	struct dstr cmd = {};
	mux_build_command_line(stream, &cmd, path);
	// Success does not set active. The caller has to do that before records are sent, since
	// mux_deactivate closes the pipe only while active is set.
	stream->pipe = os_process_pipe_create(cmd.array, "w");
	dstr_free(&cmd);
	if (!stream->pipe)
		return false;

	const uint32_t key_size = (uint32_t)stream->stream_key.len;
	// The block is a 32-bit length in native byte order, then the key without a terminator; an
	// empty key sends just the zero length. An oversized key is refused before anything is
	// written. Failure here signals no stop and leaves that to the caller.
	if (key_size > MUX_KEY_MAX || !write_all(stream, &key_size, sizeof(key_size)) ||
	    (key_size && !write_all(stream, stream->stream_key.array, key_size))) {
		os_process_pipe_destroy(stream->pipe);
		stream->pipe = nullptr;
		return false;
	}
	return true;
}

bool mux_send_headers(struct ffmpeg_mux_instance *stream)
{
	// Video comes first, then audio by track number, which is also the order in which
	// MuxFile::open consumes the extra data.
	zub_encoder_t *venc = zub_output_get_video_encoder(stream->output);
	if (venc && !send_header(stream, venc, MUX_PACKET_VIDEO, 0))
		return false;
	for (uint32_t i = 0; i < MUX_MAX_AUDIO_TRACKS; i++) {
		zub_encoder_t *aenc = zub_output_get_audio_encoder(stream->output, i);
		if (!aenc)
			break;
		if (!send_header(stream, aenc, MUX_PACKET_AUDIO, i))
			return false;
	}
	return true;
}

void mux_update_offsets(struct ffmpeg_mux_instance *stream, const struct encoder_packet *packet)
{
	if (packet->type == ZUB_ENCODER_VIDEO) {
		if (!stream->found_video) {
			// Video is anchored on pts so the first picture shows at 0. With a first pts of 2 and
			// dts of 0, the dts goes out as -2.
			stream->video_ts_offset = packet->pts;
			stream->found_video = true;
		}
		return;
	}
	const size_t track = packet->track_no;
	if (track < MUX_MAX_AUDIO_TRACKS && !stream->found_audio[track]) {
		stream->audio_ts_offset[track] = packet->dts;
		stream->found_audio[track] = true;
	}
}

bool mux_write_packet(struct ffmpeg_mux_instance *stream, struct encoder_packet *packet)
{
	const bool video = packet->type == ZUB_ENCODER_VIDEO;
	struct mux_packet_record rec = {};
	rec.pts = packet->pts;
	rec.dts = packet->dts;
	rec.size = (uint32_t)packet->size;
	rec.index = video ? 0 : (uint32_t)packet->track_no;
	rec.type = video ? MUX_PACKET_VIDEO : MUX_PACKET_AUDIO;
	rec.keyframe = packet->keyframe ? 1 : 0;

	// One offset is taken from both times, so their distance is kept: with offset 900, pts 905 and
	// dts 903 become 5 and 3. Only the record changes; the packet keeps its own times.
	if (stream->split_file && stream->reset_timestamps) {
		const int64_t offset =
		    video ? stream->video_ts_offset
			  : stream->audio_ts_offset[rec.index % MUX_MAX_AUDIO_TRACKS];
		rec.pts -= offset;
		rec.dts -= offset;
	}

	if (!write_record(stream, rec, packet->data))
		return false;
	// Only payload bytes of packets written in full count, not records or headers.
	stream->total_bytes += packet->size;
	if (stream->split_file)
		stream->cur_size += (int64_t)packet->size;
	return true;
}

void mux_signal_failure(struct ffmpeg_mux_instance *stream)
{
	// The error text must be read before mux_deactivate destroys the pipe. One byte is kept back
	// for the terminator.
	char error[1024];
	const size_t len =
	    os_process_pipe_read_err(stream->pipe, (uint8_t *)error, sizeof(error) - 1);
	if (len > 0) {
		error[len] = 0;
		do_log(LOG_WARNING, "ffmpeg-mux: %s", error);
		zub_output_set_last_error(stream->output, error);
	}

	// Code 0 keeps mux_deactivate from signalling a stop, because the right code depends on the
	// exit status it returns.
	const int ret = mux_deactivate(stream, 0);
	if (len == 0) {
		/* A program that was killed leaves no text; the stop still needs a reason. */
		snprintf(error, sizeof(error), "zub-ffmpeg-mux ended with exit status %d",
			 ret & 0xff);
		do_log(LOG_WARNING, "ffmpeg-mux: %s", error);
		zub_output_set_last_error(stream->output, error);
	}

	// An unsupported format outranks a lost connection, so a network output reports it as such
	// too.
	int code = ZUB_OUTPUT_ENCODE_ERROR;
	if (ret == MUX_EXIT_UNSUPPORTED)
		code = ZUB_OUTPUT_UNSUPPORTED;
	else if (stream->is_network)
		code = ZUB_OUTPUT_DISCONNECTED;
	zub_output_signal_stop(stream->output, code);
	stream->capturing = false;
}

int mux_deactivate(struct ffmpeg_mux_instance *stream, int code)
{
	int ret = -1;

	// The writer thread must have ended before the pipe is destroyed below. When that thread
	// itself gets here it cannot join itself, so the joinable flag stays set for a later call from
	// another thread.
	if (stream->is_hls && stream->mux_thread_joinable &&
	    !pthread_equal(pthread_self(), stream->mux_thread)) {
		// Signalled before the post, so a thread woken by the semaphore already finds the stop
		// event set.
		os_event_signal(stream->stop_event);
		os_sem_post(stream->write_sem);
		pthread_join(stream->mux_thread, nullptr);
		stream->mux_thread_joinable = false;
	}

	if (stream->active) {
		/* Exit codes arrive as 0-255; the program's negative codes are signed bytes. */
		ret = (int8_t)(uint8_t)os_process_pipe_destroy(stream->pipe);
		stream->pipe = nullptr;
		stream->active = false;
		stream->sent_headers = false;
		/* A network target may carry credentials in its URL. */
		char *shown = !dstr_is_empty(&stream->printable_path)
				  ? bstrdup(stream->printable_path.array)
			      : stream->is_network ? zub_redact_url(stream->path.array)
						   : bstrdup(stream->path.array);
		do_log(LOG_INFO, "Output of file '%s' stopped", shown);
		bfree(shown);
	}

	// With code 0 and no stop pending neither branch runs, and ending the run is left to the
	// caller.
	if (code)
		zub_output_signal_stop(stream->output, code);
	else if (stream->stopping)
		zub_output_end_data_capture(stream->output);

	if (stream->is_hls) {
		pthread_mutex_lock(&stream->mutex);
		for (struct encoder_packet &packet : stream->packets)
			zub_encoder_packet_release(&packet);
		stream->packets.clear();
		pthread_mutex_unlock(&stream->mutex);
	}

	// Cleared only now because the choice above still reads it.
	stream->stopping = false;
	return ret;
}

void ffmpeg_mux_stop(void *data, uint64_t ts)
{
	struct ffmpeg_mux_instance *stream = static_cast<struct ffmpeg_mux_instance *>(data);
	// A ts of 0 stops at once, even when nothing is being captured. A later timed stop is ignored
	// once capturing is false, so it cannot move the stop time.
	if (stream->capturing || ts == 0) {
		// Stored before the atomic stopping flag is raised, so a thread that sees the flag also
		// sees the time. It turns ns into µs: 5000000000 becomes 5000000.
		stream->stop_ts = (int64_t)(ts / 1000);
		stream->stopping = true;
		stream->capturing = false;
	}
}

uint64_t ffmpeg_mux_total_bytes(void *data)
{
	return static_cast<struct ffmpeg_mux_instance *>(data)->total_bytes;
}

void mux_generate_filename(struct ffmpeg_mux_instance *stream, struct dstr *path, bool overwrite)
{
	zub_data_t *settings = zub_output_get_settings(stream->output);
	const char *directory = zub_data_get_string(settings, "directory");
	const char *format = zub_data_get_string(settings, "format");
	const char *extension = zub_data_get_string(settings, "extension");
	const bool space = zub_data_get_bool(settings, "allow_spaces");

	char *name = os_generate_formatted_filename(extension, space, format);
	dstr_copy(path, directory ? directory : "");
	dstr_replace(path, "\\", "/");
	if (dstr_is_empty(path) || dstr_end(path) != '/')
		dstr_cat_ch(path, '/');
	dstr_cat(path, name);
	bfree(name);

	// A slash is certain to be found, since one was just ensured after the directory. Searching
	// the whole path also covers folders that come from the format.
	const char *slash = strrchr(path->array, '/');
	std::string folders(path->array, (size_t)(slash - path->array));
	if (!folders.empty())
		os_mkdirs(folders.c_str());

	if (!overwrite && os_file_exists(path->array)) {
		// The dot counts only after the last slash, so in /rec.d/clip the number goes at the end.
		// A taken /v/clip.mkv becomes /v/clip (2).mkv with spaces allowed, else /v/clip_2.mkv.
		const char *dot = strrchr(path->array, '.');
		const char *last_slash = strrchr(path->array, '/');
		const size_t cut =
		    dot && dot > last_slash ? (size_t)(dot - path->array) : path->len;
		const std::string base(path->array, cut);
		const std::string ext(path->array + cut);
		for (int n = 2;; n++) {
			struct dstr candidate = {};
			dstr_printf(&candidate, space ? "%s (%d)%s" : "%s_%d%s", base.c_str(), n,
				    ext.c_str());
			const bool taken = os_file_exists(candidate.array);
			if (!taken) {
				// The buffer passes to path, so only rejected candidates are freed.
				dstr_move(path, &candidate);
				break;
			}
			dstr_free(&candidate);
		}
	}
	zub_data_release(settings);
}

void mux_release_packets(std::vector<struct encoder_packet> &list)
{
	for (struct encoder_packet &packet : list)
		zub_encoder_packet_release(&packet);
	list.clear();
}

void mux_free_instance(struct ffmpeg_mux_instance *stream)
{
	// Packets, the thread, the mutex, the semaphore and the event are not touched here, so the
	// caller must wind them down first.
	dstr_free(&stream->path);
	dstr_free(&stream->printable_path);
	dstr_free(&stream->muxer_settings);
	dstr_free(&stream->stream_key);
	dstr_free(&stream->last_replay);
	delete stream;
}
