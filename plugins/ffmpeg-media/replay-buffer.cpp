/* The "replay_buffer" output: keeps the most recent packets in memory, bounded by time
 * and size in whole keyframe groups, and on request writes them to a new file through
 * the muxing program on a writer thread while buffering goes on. */
#include "ffmpeg-mux.h"
#include "ffmpeg-media.h"

#include "zub-encoder.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"

#include <cstring>

// Encoded packets enter through replay_buffer_encoded_packet, which trims the ring, appends the
// packet and, once a requested moment is reached, starts a save. A save takes its own references
// to the buffered packets, shifts their times to start near zero, sorts them and leaves them to a
// writer thread, so the ring can go on changing meanwhile. The muxing flag allows one save at a
// time, and the previous thread is joined before the next one starts. Requests from the hotkey or
// the "save" procedure only note a time in save_ts.
#define do_log(level, format, ...)                                                                 \
	blog(level, "[ffmpeg muxer: '%s'] " format, zub_output_get_name(stream->output),           \
	     ##__VA_ARGS__)

namespace
{

const char *replay_buffer_getname(void *)
{
	return ffmpeg_text("ReplayBuffer");
}

void replay_buffer_hotkey(void *data, zub_hotkey_id, zub_hotkey_t *, bool pressed)
{
	if (pressed)
		replay_buffer_request_save(static_cast<struct ffmpeg_mux_instance *>(data));
}

void save_proc(void *data, calldata_t *)
{
	replay_buffer_request_save(static_cast<struct ffmpeg_mux_instance *>(data));
}

// Leaves "path" untouched while a save is running, since the writer may be replacing last_replay.
// Before the first successful save it sets "path" to empty data.
void get_last_replay(void *data, calldata_t *cd)
{
	struct ffmpeg_mux_instance *stream = static_cast<struct ffmpeg_mux_instance *>(data);
	if (stream->muxing)
		return;
	if (dstr_is_empty(&stream->last_replay))
		calldata_set_data(cd, "path", nullptr, 0);
	else
		calldata_set_string(cd, "path", stream->last_replay.array);
}

void *replay_buffer_create(zub_data_t *, zub_output_t *output)
{
	struct ffmpeg_mux_instance *stream = new ffmpeg_mux_instance();
	stream->output = output;
	stream->hotkey = zub_hotkey_register_output(output, "ReplayBuffer.Save",
						    ffmpeg_text("ReplayBuffer.Save"),
						    replay_buffer_hotkey, stream);

	// The instance is passed as the data of both procedures, which is why they can cast it back.
	proc_handler_t *ph = zub_output_get_proc_handler(output);
	proc_handler_add(ph, "void save()", save_proc, stream);
	proc_handler_add(ph, "void get_last_replay(out string path)", get_last_replay, stream);
	signal_handler_add(zub_output_get_signal_handler(output), "void saved()");
	return stream;
}

// Releases the ring's references and resets the totals with them; size, oldest time and keyframe
// count must match the packets held, or the purge decides wrongly.
void free_ring(struct ffmpeg_mux_instance *stream)
{
	for (struct encoder_packet &packet : stream->packets)
		zub_encoder_packet_release(&packet);
	stream->packets.clear();
	stream->cur_size = 0;
	stream->cur_time = 0;
	stream->keyframes = 0;
}

void replay_buffer_destroy(void *data)
{
	struct ffmpeg_mux_instance *stream = static_cast<struct ffmpeg_mux_instance *>(data);
	// The hotkey goes first, so that a key press no longer reaches an instance being taken apart.
	if (stream->hotkey != ZUB_INVALID_HOTKEY_ID)
		zub_hotkey_unregister(stream->hotkey);
	free_ring(stream);
	// The writer uses mux_packets, the pipe and the instance, so it must have finished before
	// these are freed. The ring can go earlier because the writer holds its own references.
	replay_buffer_join(stream);
	mux_release_packets(stream->mux_packets);
	if (stream->pipe)
		os_process_pipe_destroy(stream->pipe);
	mux_free_instance(stream);
}

bool replay_buffer_start(void *data)
{
	struct ffmpeg_mux_instance *stream = static_cast<struct ffmpeg_mux_instance *>(data);
	if (!zub_output_can_begin_data_capture(stream->output, 0) ||
	    !zub_output_initialize_encoders(stream->output, 0))
		return false;

	zub_data_t *settings = zub_output_get_settings(stream->output);
	// Limits are kept in the units of the packets: 15 s becomes 15000000 us and 500 MB becomes
	// 524288000 bytes.
	stream->max_time = zub_data_get_int(settings, "max_time_sec") * 1000000LL;
	stream->max_size = zub_data_get_int(settings, "max_size_mb") * (1024LL * 1024LL);
	zub_data_release(settings);

	free_ring(stream);
	stream->save_ts = 0;
	stream->stopping = false;
	// Set before the capture begins, because replay_buffer_encoded_packet discards what arrives
	// while the output is inactive.
	stream->active = true;
	stream->capturing = true;
	stream->total_bytes = 0;
	zub_output_begin_data_capture(stream->output, 0);
	return true;
}

void replay_buffer_defaults(zub_data_t *settings)
{
	zub_data_set_default_int(settings, "max_time_sec", 15);
	zub_data_set_default_int(settings, "max_size_mb", 500);
	zub_data_set_default_string(settings, "format", "%CCYY-%MM-%DD %hh-%mm-%ss");
	zub_data_set_default_string(settings, "extension", "mp4");
	zub_data_set_default_bool(settings, "allow_spaces", true);
}

// Audio packets do not count, whatever their keyframe flag says, so groups are divided by video
// alone.
bool is_keyframe(const struct encoder_packet &packet)
{
	return packet.type == ZUB_ENCODER_VIDEO && packet.keyframe;
}

/* Removes the oldest packet and, when it opened a keyframe group, the rest of the group. */
void drop_group(struct ffmpeg_mux_instance *stream)
{
	bool opened_group = false;
	// With K V A V K in the ring, the first four go and the second K becomes the oldest. If the
	// ring starts with a packet other than a keyframe, just that one goes.
	do {
		struct encoder_packet packet = stream->packets.front();
		stream->packets.pop_front();
		if (is_keyframe(packet)) {
			stream->keyframes--;
			opened_group = true;
		}
		stream->cur_size -= (int64_t)packet.size;
		zub_encoder_packet_release(&packet);
		if (stream->packets.empty()) {
			stream->cur_size = 0;
			stream->cur_time = 0;
			return;
		}
		const struct encoder_packet &oldest = stream->packets.front();
		stream->cur_time = oldest.clock_dts_us;
	} while (opened_group && !is_keyframe(stream->packets.front()));
}

// Holds the purge back while the ring has at most two keyframes, so a save finds something to
// start from even if a limit is exceeded.
bool too_few_keyframes(const struct ffmpeg_mux_instance *stream)
{
	return stream->packets.empty() || stream->keyframes <= 2;
}

/* Writes the sorted packets of a save and hands the file to the muxing program. */
void *replay_buffer_write_thread(void *data)
{
	struct ffmpeg_mux_instance *stream = static_cast<struct ffmpeg_mux_instance *>(data);
	os_set_thread_name("replay-buffer: writer");
	bool success = false;

	if (!mux_start_pipe(stream, stream->path.array)) {
		do_log(LOG_WARNING, "Failed to create process pipe");
	} else if (!mux_send_headers(stream)) {
		do_log(LOG_WARNING, "Could not write headers for file '%s'", stream->path.array);
	} else {
		success = true;
		/* After a failed write the output is stopped; the rest is dropped and no
		 * "saved" follows, since the file is incomplete. */
		for (struct encoder_packet &packet : stream->mux_packets) {
			if (success && !mux_write_packet(stream, &packet))
				success = false;
			zub_encoder_packet_release(&packet);
		}
		if (success)
			do_log(LOG_INFO, "Wrote replay buffer to '%s'", stream->path.array);
	}

	if (stream->pipe) {
		// The low byte of the exit status is read as a signed number, so 255 becomes -1. Anything
		// but 0 means that the file was not finished.
		const int code = (int8_t)(uint8_t)os_process_pipe_destroy(stream->pipe);
		stream->pipe = nullptr;
		if (success && code != 0) {
			do_log(LOG_WARNING, "Could not finish file '%s'", stream->path.array);
			success = false;
		}
	}
	mux_release_packets(stream->mux_packets);
	if (success)
		dstr_copy_dstr(&stream->last_replay, &stream->path);
	// Cleared after last_replay is set and before "saved" is signalled, so a handler of that
	// signal can already ask get_last_replay for the new path.
	stream->muxing = false;

	if (success)
		signal_handler_signal(zub_output_get_signal_handler(stream->output), "saved",
				      nullptr);
	return nullptr;
}

/* Inserts after the last entry whose decode time is smaller, so equal times keep the
 * newest first. */
void insert_sorted(std::vector<struct encoder_packet> &list, const struct encoder_packet &packet)
{
	const int64_t t = packet.clock_dts_us;
	// Searches from the end because packets arrive almost in order and seldom move far. Inserting
	// 20 into 10, 20, 30 puts it at index 1, before the other 20.
	size_t at = list.size();
	while (at > 0 && list[at - 1].clock_dts_us >= t)
		at--;
	list.insert(list.begin() + (std::ptrdiff_t)at, packet);
}

void replay_buffer_save(struct ffmpeg_mux_instance *stream)
{
	mux_release_packets(stream->mux_packets);
	stream->mux_packets.reserve(stream->packets.size());

	bool found_video = false;
	int64_t video_pts = 0, video_us = 0;
	bool found_audio[MUX_MAX_AUDIO_TRACKS] = {};
	int64_t audio_dts[MUX_MAX_AUDIO_TRACKS] = {}, audio_us[MUX_MAX_AUDIO_TRACKS] = {};
	// The first pass finds where video and each audio track start. It has to finish before
	// anything is shifted, as the tracks may begin at different places in the ring.
	for (const struct encoder_packet &packet : stream->packets) {
		if (packet.type == ZUB_ENCODER_VIDEO) {
			if (!found_video) {
				found_video = true;
				video_pts = packet.pts;
				video_us = packet_time_us(packet.pts, &packet);
			}
		} else if (packet.track_no < MUX_MAX_AUDIO_TRACKS &&
			   !found_audio[packet.track_no]) {
			found_audio[packet.track_no] = true;
			audio_dts[packet.track_no] = packet.dts;
			audio_us[packet.track_no] = packet.clock_dts_us;
		}
	}

	for (struct encoder_packet &packet : stream->packets) {
		struct encoder_packet copy;
		zub_encoder_packet_ref(&copy, &packet);
		if (copy.type == ZUB_ENCODER_VIDEO) {
			// The presentation time of the first video packet becomes zero for both times. With
			// pts 60 and dts 58 it ends up at 0 and -2, so the decode time may be negative while
			// their distance is kept.
			copy.pts -= video_pts;
			copy.dts -= video_pts;
			copy.clock_dts_us -= video_us;
		} else {
			const size_t track = copy.track_no % MUX_MAX_AUDIO_TRACKS;
			// Audio is shifted by the first decode time of its own track, so each track starts at
			// zero.
			copy.pts -= audio_dts[track];
			copy.dts -= audio_dts[track];
			copy.clock_dts_us -= audio_us[track];
		}
		insert_sorted(stream->mux_packets, copy);
	}

	mux_generate_filename(stream, &stream->path, true);
	// Set before the thread exists, because the thread clears it when done; setting it afterwards
	// could overwrite that and block later saves.
	stream->muxing = true;
	if (pthread_create(&stream->mux_thread, nullptr, replay_buffer_write_thread, stream) != 0) {
		do_log(LOG_WARNING, "Failed to create muxer thread");
		mux_release_packets(stream->mux_packets);
		stream->muxing = false;
		return;
	}
	stream->mux_thread_joinable = true;
}

void replay_buffer_encoded(void *data, struct encoder_packet *packet)
{
	replay_buffer_encoded_packet(data, packet);
}

struct zub_output_info make_info()
{
	struct zub_output_info info = {};
	info.id = "replay_buffer";
	info.flags =
	    ZUB_OUTPUT_AV | ZUB_OUTPUT_ENCODED | ZUB_OUTPUT_MULTI_TRACK | ZUB_OUTPUT_CAN_PAUSE;
	info.get_name = replay_buffer_getname;
	info.create = replay_buffer_create;
	info.destroy = replay_buffer_destroy;
	info.start = replay_buffer_start;
	info.stop = ffmpeg_mux_stop;
	info.encoded_packet = replay_buffer_encoded;
	info.get_defaults = replay_buffer_defaults;
	info.get_total_bytes = ffmpeg_mux_total_bytes;
	return info;
}

} // namespace

// Can be called again at any time, since the flag ensures that a thread is joined only once.
void replay_buffer_join(struct ffmpeg_mux_instance *stream)
{
	if (stream->mux_thread_joinable) {
		pthread_join(stream->mux_thread, nullptr);
		stream->mux_thread_joinable = false;
	}
}

// Does no writing itself. It notes the present time in microseconds, and the save happens when a
// packet of that time or later arrives, so the file reaches up to the request. A second request
// before then just moves the moment. Requests are ignored while the output is inactive or its
// video encoder is paused.
void replay_buffer_request_save(struct ffmpeg_mux_instance *stream)
{
	if (!stream->active)
		return;
	zub_encoder_t *venc = zub_output_get_video_encoder(stream->output);
	if (venc && zub_encoder_paused(venc)) {
		do_log(LOG_INFO, "Could not save buffer because encoders paused");
		return;
	}
	stream->save_ts = (int64_t)(mux_now_ns() / 1000);
}

void replay_buffer_purge(struct ffmpeg_mux_instance *stream, struct encoder_packet *packet)
{
	// A max_size of 0 means no size limit. Otherwise the incoming packet is counted in advance:
	// groups go until the ring and the packet fit together or the ring is empty.
	if (stream->max_size) {
		if (too_few_keyframes(stream))
			return;
		while (!stream->packets.empty() &&
		       stream->cur_size + (int64_t)packet->size > stream->max_size)
			drop_group(stream);
	}
	if (too_few_keyframes(stream))
		return;
	// With max_time 15000000 and a packet at 40000000, groups starting at 20000000 and 24000000
	// are dropped, and one at 26000000 stays because it is 14000000 old.
	const int64_t t = packet->clock_dts_us;
	while (!stream->packets.empty() && t - stream->cur_time > stream->max_time)
		drop_group(stream);
}

void replay_buffer_encoded_packet(void *data, struct encoder_packet *packet)
{
	struct ffmpeg_mux_instance *stream = static_cast<struct ffmpeg_mux_instance *>(data);
	if (!stream->active)
		return;

	bool end = false;
	// A null packet reports an encoder failure. An ordinary stop waits until a packet reaches
	// stop_ts, so packets from before the stop are still buffered.
	if (!packet) {
		zub_output_signal_stop(stream->output, ZUB_OUTPUT_ENCODE_ERROR);
		end = true;
	} else if (stream->stopping && packet->wall_dts_us >= stream->stop_ts) {
		zub_output_end_data_capture(stream->output);
		end = true;
	}
	if (end) {
		stream->active = false;
		stream->sent_headers = false;
		stream->stopping = false;
		// Ending the output empties the ring and forgets a save still waiting for its packet; a
		// save already being written keeps its own references.
		free_ring(stream);
		stream->max_size = 0;
		stream->max_time = 0;
		stream->save_ts = 0;
		return;
	}

	struct encoder_packet held;
	// The ring needs a reference of its own, as it keeps the packet after this call returns.
	// free_ring or drop_group gives it back.
	zub_encoder_packet_ref(&held, packet);
	replay_buffer_purge(stream, &held);
	// Only the first packet of an empty ring sets the oldest time; after that drop_group moves it
	// forward.
	if (stream->packets.empty())
		stream->cur_time = held.clock_dts_us;
	stream->cur_size += (int64_t)held.size;
	stream->packets.push_back(held);
	if (is_keyframe(held))
		stream->keyframes++;

	const int64_t save_ts = stream->save_ts;
	// While an earlier save is being written, save_ts stays set, so the new save starts with the
	// first packet after the writer has finished. The join then collects that thread before
	// mux_thread is used again.
	if (save_ts && packet->wall_dts_us >= save_ts && !stream->muxing) {
		replay_buffer_join(stream);
		stream->save_ts = 0;
		replay_buffer_save(stream);
	}
}

const struct zub_output_info replay_buffer_info = make_info();
