// The interleaver of an output that takes video and audio: one queue in decode-time order,
// a common start for every track rebased to 0, and packets handed on only once no earlier
// packet can still arrive.  The plain receiver for outputs that take one kind is here too.
#include "zub-output-internal.h"

#include <algorithm>

/* ---------------------------------------------------------------------------------------
 * Plain receiver */

size_t output_audio_track_of(const zub_output_t *output, const zub_encoder_t *encoder)
{
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
		if (output->audio_encoders[i] == encoder)
			return i;
	}
	return 0;
}

void output_pass_packet(zub_output_t *output, struct encoder_packet *packet, bool owned)
{
	if (__atomic_load_n(&output->data_active, __ATOMIC_ACQUIRE)) {
		if (packet->type == ZUB_ENCODER_AUDIO)
			packet->track_no = output_audio_track_of(output, packet->encoder);
		output->info.encoded_packet(output->context.data, packet);
		if (packet->type == ZUB_ENCODER_VIDEO)
			__atomic_add_fetch(&output->total_frames, 1, __ATOMIC_RELAXED);
	}
	if (owned)
		zub_encoder_packet_release(packet);
}

void output_on_packet(void *param, struct encoder_packet *packet)
{
	output_pass_packet(static_cast<zub_output_t *>(param), packet, false);
}

/* ---------------------------------------------------------------------------------------
 * Queue helpers (interleave lock held) */

namespace
{

using packet_queue = decltype(zub_output::interleaved_packets);

const size_t kNone = DARRAY_INVALID;

/* Decode time in µs on the rebased clock.  The time base's numerator counts: video at
 * 30000/1001 fps has tb_num 1001. */
int64_t rebased_clock_us(const struct encoder_packet &packet)
{
	return packet.dts * (int64_t)packet.tb_num * 1000000 / (int64_t)packet.tb_den;
}

/* True when packet belongs in front of queued: video goes ahead of anything of the same
 * time, audio behind it. */
bool goes_before(const struct encoder_packet &packet, const struct encoder_packet &queued)
{
	if (packet.clock_dts_us != queued.clock_dts_us)
		return packet.clock_dts_us < queued.clock_dts_us;
	return packet.type == ZUB_ENCODER_VIDEO && queued.type != ZUB_ENCODER_VIDEO;
}

void insert_sorted(packet_queue &queue, const struct encoder_packet &packet)
{
	/* Packets mostly arrive in order, so the place is found from the back. */
	size_t idx = queue.num;
	while (idx > 0) {
		const struct encoder_packet &prev = queue.array[idx - 1];
		const bool before = packet.type == ZUB_ENCODER_VIDEO
					? prev.clock_dts_us >= packet.clock_dts_us
					: prev.clock_dts_us > packet.clock_dts_us;
		if (!before)
			break;
		idx--;
	}
	da_insert(queue, idx, &packet);
}

void discard_front(packet_queue &queue, size_t count)
{
	for (size_t i = 0; i < count; i++)
		zub_encoder_packet_release(&queue.array[i]);
	da_erase_range(queue, 0, count);
}

size_t first_video(const packet_queue &queue)
{
	for (size_t i = 0; i < queue.num; i++) {
		if (queue.array[i].type == ZUB_ENCODER_VIDEO)
			return i;
	}
	return kNone;
}

/* The index of the first video keyframe; kNone when none is queued. */
size_t first_keyframe(const packet_queue &queue)
{
	for (size_t i = 0; i < queue.num; i++) {
		if (queue.array[i].type == ZUB_ENCODER_VIDEO && queue.array[i].keyframe)
			return i;
	}
	return kNone;
}

size_t first_audio(const packet_queue &queue, size_t track)
{
	for (size_t i = 0; i < queue.num; i++) {
		const struct encoder_packet &p = queue.array[i];
		if (p.type == ZUB_ENCODER_AUDIO && p.track_no == track)
			return i;
	}
	return kNone;
}

size_t last_audio(const packet_queue &queue, size_t track)
{
	for (size_t i = queue.num; i > 0; i--) {
		const struct encoder_packet &p = queue.array[i - 1];
		if (p.type == ZUB_ENCODER_AUDIO && p.track_no == track)
			return i - 1;
	}
	return kNone;
}

/* The first video packet and the first audio packet of every track in use; on a missing
 * one the matching received flag is cleared so that the start waits for more. */
struct first_packets {
	size_t video;
	size_t audio[MAX_AUDIO_MIXES];
	size_t tracks;
};

bool find_first_packets(zub_output_t *output, struct first_packets *first)
{
	packet_queue &queue = output->interleaved_packets;
	first->video = first_video(queue);
	if (first->video == kNone) {
		output->received_video = false;
		return false;
	}
	first->tracks = output_num_audio_encoders(output);
	for (size_t t = 0; t < first->tracks; t++) {
		first->audio[t] = first_audio(queue, t);
		if (first->audio[t] == kNone) {
			output->received_audio = false;
			return false;
		}
	}
	return first->tracks > 0;
}

/* The smaller of the first video packet's index and that of the audio packet (any track)
 * nearest to it in time, the earliest on ties. */
size_t start_index(const packet_queue &queue, size_t video_idx)
{
	const int64_t video_ts = queue.array[video_idx].clock_dts_us;
	size_t closest = kNone;
	int64_t closest_diff = 0;
	for (size_t i = 0; i < queue.num; i++) {
		const struct encoder_packet &p = queue.array[i];
		if (p.type != ZUB_ENCODER_AUDIO)
			continue;
		const int64_t diff = std::llabs(p.clock_dts_us - video_ts);
		if (closest == kNone || diff < closest_diff) {
			closest = i;
			closest_diff = diff;
		}
	}
	return closest == kNone ? video_idx : std::min(closest, video_idx);
}

bool trim_start(zub_output_t *output)
{
	packet_queue &queue = output->interleaved_packets;
	struct first_packets first;
	if (!find_first_packets(output, &first))
		return false;

	const struct encoder_packet &video = queue.array[first.video];
	const int64_t frame_us = (int64_t)video.tb_num * 1000000 / (int64_t)video.tb_den;
	size_t highest = first.video;
	for (size_t t = 0; t < first.tracks; t++)
		highest = std::max(highest, first.audio[t]);

	const int64_t diff =
	    queue.array[first.audio[first.tracks - 1]].clock_dts_us - video.clock_dts_us;
	if (diff <= frame_us) {
		discard_front(queue, start_index(queue, first.video));
		return true;
	}

	/* Audio begins well after the first picture: what came before it goes, the picture
	 * with it.  The stream still has to open on a keyframe, so pictures left after the
	 * cut that no decoder could use go as well; with no keyframe queued yet the start
	 * waits for the next one. */
	discard_front(queue, highest + 1);
	const size_t keyframe = first_keyframe(queue);
	if (keyframe != kNone) {
		discard_front(queue, keyframe);
		return true;
	}
	if (first_video(queue) != kNone) {
		discard_front(queue, queue.num);
		output->received_video = false;
		output->received_audio = false;
		return false;
	}
	return true;
}

void apply_offset(zub_output_t *output, struct encoder_packet &packet)
{
	const int64_t offset = packet.type == ZUB_ENCODER_VIDEO
				   ? output->video_offset
				   : output->audio_offsets[packet.track_no];
	packet.dts -= offset;
	packet.pts -= offset;
	packet.clock_dts_us = rebased_clock_us(packet);
}

bool set_start_offsets(zub_output_t *output)
{
	packet_queue &queue = output->interleaved_packets;
	struct first_packets first;
	if (!find_first_packets(output, &first))
		return false;

	const int64_t video_ts = queue.array[first.video].clock_dts_us;
	for (size_t t = 0; t < first.tracks; t++) {
		if (queue.array[last_audio(queue, t)].clock_dts_us < video_ts) {
			output->received_audio = false;
			return false;
		}
	}

	const size_t start = start_index(queue, first.video);
	if (start) {
		discard_front(queue, start);
		if (!find_first_packets(output, &first))
			return false;
	}

	output->video_offset = queue.array[first.video].pts;
	for (size_t t = 0; t < first.tracks; t++)
		output->audio_offsets[t] = queue.array[first.audio[t]].dts;

	output->highest_audio_ts -= queue.array[first.audio[0]].clock_dts_us;
	output->highest_video_ts -= queue.array[first.video].clock_dts_us;

	for (size_t i = 0; i < queue.num; i++)
		apply_offset(output, queue.array[i]);
	return true;
}

void send_queue_head(zub_output_t *output)
{
	packet_queue &queue = output->interleaved_packets;
	if (!queue.num)
		return;

	struct encoder_packet packet = queue.array[0];
	const int64_t other_highest =
	    packet.type == ZUB_ENCODER_VIDEO ? output->highest_audio_ts : output->highest_video_ts;
	if (other_highest <= packet.clock_dts_us)
		return;
	da_erase(queue, 0);

	if (packet.type == ZUB_ENCODER_VIDEO) {
		__atomic_add_fetch(&output->total_frames, 1, __ATOMIC_RELAXED);
		pthread_mutex_lock(&output->caption_mutex);
		output_caption_on_video(output, &packet);
		pthread_mutex_unlock(&output->caption_mutex);
	}
	output->info.encoded_packet(output->context.data, &packet);
	zub_encoder_packet_release(&packet);
}

} // namespace

/* ---------------------------------------------------------------------------------------
 * Interleaving */

void output_reset_interleaver(zub_output_t *output)
{
	output->received_video = false;
	output->received_audio = false;
	output->highest_audio_ts = 0;
	output->highest_video_ts = 0;
	output->video_offset = 0;
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++)
		output->audio_offsets[i] = 0;
	discard_front(output->interleaved_packets, output->interleaved_packets.num);
}

void output_interleave_packet(zub_output_t *output, struct encoder_packet *packet, bool owned)
{
	if (!__atomic_load_n(&output->data_active, __ATOMIC_ACQUIRE)) {
		if (owned)
			zub_encoder_packet_release(packet);
		return;
	}

	struct encoder_packet queued;
	if (owned)
		queued = *packet;
	else
		zub_duplicate_encoder_packet(&queued, packet);
	if (queued.type == ZUB_ENCODER_AUDIO)
		queued.track_no = output_audio_track_of(output, queued.encoder);

	pthread_mutex_lock(&output->interleaved_mutex);
	packet_queue &queue = output->interleaved_packets;

	/* The stream starts at a keyframe; whatever came before it is of no use. */
	if (queued.type == ZUB_ENCODER_VIDEO && !output->received_video && !queued.keyframe) {
		size_t count = 0;
		while (count < queue.num && queue.array[count].clock_dts_us < queued.clock_dts_us)
			count++;
		discard_front(queue, count);
		zub_encoder_packet_release(&queued);
		pthread_mutex_unlock(&output->interleaved_mutex);
		return;
	}

	const bool was_started = output->received_audio && output->received_video;
	if (was_started)
		apply_offset(output, queued);
	else if (queued.type == ZUB_ENCODER_VIDEO)
		output->received_video = true;
	else
		output->received_audio = true;

	insert_sorted(queue, queued);

	if (queued.type == ZUB_ENCODER_VIDEO)
		output->highest_video_ts = std::max(output->highest_video_ts, queued.clock_dts_us);
	else
		output->highest_audio_ts = std::max(output->highest_audio_ts, queued.clock_dts_us);

	if (output->received_audio && output->received_video) {
		if (was_started) {
			send_queue_head(output);
		} else if (trim_start(output) && set_start_offsets(output)) {
			std::stable_sort(queue.array, queue.array + queue.num,
					 [](const encoder_packet &a, const encoder_packet &b) {
						 return goes_before(a, b);
					 });
			send_queue_head(output);
		}
	}
	pthread_mutex_unlock(&output->interleaved_mutex);
}

void output_on_interleaved_packet(void *param, struct encoder_packet *packet)
{
	output_interleave_packet(static_cast<zub_output_t *>(param), packet, false);
}
