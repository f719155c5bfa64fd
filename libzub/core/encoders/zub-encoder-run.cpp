// Running encoders: receivers, connection to raw media, the raw video and audio
// receivers with pairing and pausing, encoding, timestamps, delivery and SEI bytes.
#include "zub-encoder-internal.h"
#include "zub-output-internal.h"
#include "zub-gpu-encode.h"

#include <string.h>

// Takes raw video frames and audio blocks from the media outputs, encodes them and hands the
// packets to the registered receivers. zub_encoder_start needs an instance made by
// encoder_prepare_instance; the first receiver connects the media, and removing the last one
// disconnects it and drops the instance. The raw callbacks hold media back until a paired audio
// and video encoder can begin at a common time, then go through encoder_encode_one to
// encoder_deliver_packet, which stamps times and calls the receivers. A failed encode ends the
// whole run through encoder_fail. Start and stop take init_mutex before callbacks_mutex.
static sei_provider_callback sei_provider = nullptr;

// One provider serves all video encoders of the process, and null turns it off. The release store
// pairs with the acquire load in send_later_keyframe.
void zub_encoder_set_get_sei_callback(sei_provider_callback provider)
{
	__atomic_store_n(&sei_provider, provider, __ATOMIC_RELEASE);
}

/* ---------------------------------------------------------------------------------------
 * Formats wanted from the raw outputs */

void encoder_audio_info(zub_encoder_t *encoder, struct audio_convert_info *info)
{
	const struct audio_output_info *aoi =
	    audio_output_get_info(static_cast<audio_t *>(encoder->media));
	// Only fields the caller left 0 are filled, so a format set beforehand wins over the raw
	// output's; the type's hook comes last and may change either.
	if (aoi) {
		if (!info->format)
			info->format = aoi->format;
		if (!info->samples_per_sec)
			info->samples_per_sec = aoi->samples_per_sec;
		if (!info->speakers)
			info->speakers = aoi->speakers;
	}
	if (encoder->info.get_audio_info)
		encoder->info.get_audio_info(encoder->context.data, info);
}

void encoder_video_info(zub_encoder_t *encoder, struct video_scale_info *info)
{
	const struct video_output_info *voi =
	    video_output_get_info(static_cast<video_t *>(encoder->media));
	info->format = voi->format;
	info->colorspace = voi->colorspace;
	info->range = voi->range;
	info->width = zub_encoder_get_width(encoder);
	info->height = zub_encoder_get_height(encoder);
	if (encoder->info.get_video_info)
		encoder->info.get_video_info(encoder->context.data, info);

	// Keeps the size the type settled on, so that zub_encoder_get_width and zub_encoder_get_height
	// report it. With a 1920x1080 output and a hook that asks for 1280x720, the scaled size
	// becomes 1280x720. zub_encoder_set_scaled_size refuses an active encoder, so this has an
	// effect only before active is set.
	if (info->width != voi->width || info->height != voi->height)
		zub_encoder_set_scaled_size(encoder, info->width, info->height);
}

/* ---------------------------------------------------------------------------------------
 * Receivers of raw media */

/* Guards both sides' paired_encoder: a partner may stop, and be freed, while this side's
 * thread still waits for it. */
static pthread_mutex_t pair_mutex = PTHREAD_MUTEX_INITIALIZER;

void encoder_pair(zub_encoder_t *audio, zub_encoder_t *video)
{
	pthread_mutex_lock(&pair_mutex);
	audio->paired_encoder = video;
	video->paired_encoder = audio;
	pthread_mutex_unlock(&pair_mutex);
}

void encoder_unpair(zub_encoder_t *encoder)
{
	pthread_mutex_lock(&pair_mutex);
	zub_encoder_t *pair = encoder->paired_encoder;
	// The partner may meanwhile be paired with another encoder, and that link must stay.
	if (pair && pair->paired_encoder == encoder)
		pair->paired_encoder = nullptr;
	encoder->paired_encoder = nullptr;
	pthread_mutex_unlock(&pair_mutex);
}

// Holds video until the partner's audio reaches back to the frame: with first_raw_ts at 100 ms, a
// frame at 90 ms waits and one at 100 ms goes on. After this encoder's first delivered packet the
// partner is no longer asked.
bool encoder_waits_for_pair(zub_encoder_t *encoder, uint64_t ts)
{
	if (encoder->first_received)
		return false;
	/* The partner's fields are written on its own thread. */
	pthread_mutex_lock(&pair_mutex);
	zub_encoder_t *pair = encoder->paired_encoder;
	const bool waits = pair && (!__atomic_load_n(&pair->first_received, __ATOMIC_ACQUIRE) ||
				    __atomic_load_n(&pair->first_raw_ts, __ATOMIC_ACQUIRE) > ts);
	pthread_mutex_unlock(&pair_mutex);
	return waits;
}

void encoder_apply_pending_update(zub_encoder_t *encoder)
{
	if (!__atomic_load_n(&encoder->reconfigure_requested, __ATOMIC_ACQUIRE) ||
	    !encoder->context.data)
		return;
	pthread_mutex_lock(&encoder->settings_mutex);
	// The flag is cleared under the lock that zub_encoder_update takes, so settings changed after
	// this raise it again and are applied before a later encode. The type's update runs with
	// settings_mutex held and must not call zub_encoder_update on the same encoder.
	__atomic_store_n(&encoder->reconfigure_requested, false, __ATOMIC_RELEASE);
	encoder->info.update(encoder->context.data, encoder->context.settings);
	pthread_mutex_unlock(&encoder->settings_mutex);
}

static bool encoder_encode_one(zub_encoder_t *encoder, struct encoder_frame *frame)
{
	profile_start("do_encode");
	// Built once from the name of that moment and kept, so a later rename does not change it.
	if (!encoder->profile_encoder_encode_name)
		encoder->profile_encoder_encode_name = profile_store_name(
		    zub_get_profiler_name_store(), "encode(%s)", encoder->context.name);
	profile_start(encoder->profile_encoder_encode_name);

	encoder_apply_pending_update(encoder);

	struct encoder_packet pkt = {};
	bool received = false;
	pkt.tb_num = encoder->timebase_num;
	pkt.tb_den = encoder->timebase_den;
	pkt.encoder = encoder;

	// An encoder may take a frame and have no packet yet; that is success with received still
	// false, and the caller's pts advances all the same.
	const bool success = encoder->info.encode(encoder->context.data, frame, &pkt, &received);
	encoder_deliver_packet(encoder, success, received, &pkt);

	profile_end(encoder->profile_encoder_encode_name);
	profile_end("do_encode");
	return success;
}

static void encoder_on_raw_frame(void *param, struct video_data *frame)
{
	zub_encoder_t *encoder = static_cast<zub_encoder_t *>(param);

	profile_start("receive_video");
	// The pairing test comes first, so frames held back for audio are not noted in the pause
	// window.
	if (!encoder_waits_for_pair(encoder, frame->timestamp) &&
	    !pause_window_check(&encoder->pause, frame->timestamp)) {
		// The first frame kept sets the start time to which encoder_queue_audio aligns the paired
		// audio.
		if (!encoder->start_ts)
			__atomic_store_n(&encoder->start_ts, frame->timestamp, __ATOMIC_RELEASE);

		struct encoder_frame enc_frame = {};
		for (size_t i = 0; i < MAX_AV_PLANES; i++) {
			enc_frame.data[i] = frame->data[i];
			enc_frame.linesize[i] = frame->linesize[i];
		}
		enc_frame.frames = 1;
		enc_frame.pts = encoder->cur_pts;

		// At 30000/1001 fps the timebase is 1001/30000, so pts runs 0, 1001, 2002. Frames dropped
		// above do not advance it, and so a pause leaves no gap in pts.
		if (encoder_encode_one(encoder, &enc_frame))
			encoder->cur_pts += encoder->timebase_num;
	}
	profile_end("receive_video");
}

static void clear_audio_input(zub_encoder_t *encoder)
{
	for (size_t i = 0; i < MAX_AV_PLANES; i++)
		circular_buffer_free(&encoder->audio_input_buffer[i]);
}

static void push_audio(zub_encoder_t *encoder, const struct audio_data *data, size_t size,
		       size_t offset)
{
	// With nothing left to add, size - offset would be 0 or wrap around.
	if (offset >= size)
		return;
	for (size_t i = 0; i < encoder->planes; i++)
		circular_buffer_push_back(&encoder->audio_input_buffer[i], data->data[i] + offset,
					  size - offset);
}

/* Re-appends what is buffered, without its first cut_bytes on every plane. */
static void trim_buffered_audio(zub_encoder_t *encoder, size_t cut_bytes)
{
	for (size_t i = 0; i < encoder->planes; i++) {
		struct circular_buffer *buf = &encoder->audio_input_buffer[i];
		// A cut longer than the buffered bytes just empties the plane.
		const size_t cut = cut_bytes < buf->size ? cut_bytes : buf->size;
		circular_buffer_pop_front(buf, nullptr, cut);
	}
}

/* Buffers the block; false while a paired encoder waits for its video to start. */
static bool encoder_queue_audio(zub_encoder_t *encoder, struct audio_data *data)
{
	profile_start("buffer_audio");
	const size_t size = data->frames * encoder->blocksize;
	size_t offset = 0;
	bool started = true;

	bool paired = false;
	uint64_t v_start = 0;
	// The partner matters only until start_ts is set. Its start time is copied under pair_mutex,
	// because the partner may be parted and freed once the lock is released.
	if (!encoder->start_ts) {
		pthread_mutex_lock(&pair_mutex);
		if (encoder->paired_encoder) {
			paired = true;
			v_start =
			    __atomic_load_n(&encoder->paired_encoder->start_ts, __ATOMIC_ACQUIRE);
		}
		pthread_mutex_unlock(&pair_mutex);
	}

	if (encoder->start_ts) {
		push_audio(encoder, data, size, 0);
	} else if (!paired) {
		encoder->start_ts = data->timestamp;
		push_audio(encoder, data, size, 0);
	} else {
		const uint64_t t = data->timestamp;
		const uint64_t end = t + audio_frames_to_ns(encoder->samplerate, data->frames);

		// Video has not started, or starts no earlier than this block's end. The block is kept,
		// since video may still report a start time that lies inside the buffered audio.
		if (!v_start || end <= v_start) {
			push_audio(encoder, data, size, 0);
			started = false;
		} else {
			// Cuts the part before the video start: at 48000 Hz, with a block at 100 ms and video
			// at 110 ms, 480 frames are skipped, or 1920 bytes per plane at a blocksize of 4.
			if (t < v_start)
				offset = ns_to_audio_frames(encoder->samplerate, v_start - t) *
					 encoder->blocksize;
			// All that was buffered earlier lies before the video start.
			if (t <= v_start)
				clear_audio_input(encoder);
			encoder->start_ts = v_start;

			// Video started before this block, so its matching audio is already buffered,
			// beginning at first_raw_ts. With first at 80 ms and v_start at 90 ms, 480 frames are
			// cut at 48000 Hz. If audio itself began at or after v_start, nothing is cut.
			if (v_start < t) {
				const uint64_t first = encoder->first_raw_ts;
				if (first < v_start)
					trim_buffered_audio(encoder,
							    ns_to_audio_frames(encoder->samplerate,
									       v_start - first) *
								encoder->blocksize);
			}
			push_audio(encoder, data, size, offset);
		}
	}
	profile_end("buffer_audio");
	return started;
}

static void encoder_on_raw_audio(void *param, size_t mix_idx, struct audio_data *block)
{
	UNUSED_PARAMETER(mix_idx);
	zub_encoder_t *encoder = static_cast<zub_encoder_t *>(param);
	// The pause trim moves the plane pointers and the time, so it works on a copy and the caller's
	// block stays as it came.
	struct audio_data data = *block;

	profile_start("receive_audio");
	if (!encoder->first_received) {
		// The time must be stored before the flag, because encoder_waits_for_pair reads the flag
		// first and relies on the time once the flag is set.
		__atomic_store_n(&encoder->first_raw_ts, data.timestamp, __ATOMIC_RELEASE);
		__atomic_store_n(&encoder->first_received, true, __ATOMIC_RELEASE);
		clear_audio_input(encoder);
	}

	if (audio_block_pause_trim(&encoder->pause, &data, encoder->samplerate) ||
	    !encoder_queue_audio(encoder, &data))
		goto end;

	// Blocks and encoder frames need not match in size. With a framesize of 960 and a blocksize of
	// 4, a block of 1024 frames brings 4096 bytes, of which 3840 are encoded and 256 wait for the
	// next block. Plane 0 stands for the others, as they are filled and emptied by equal amounts.
	while (encoder->audio_input_buffer[0].size >= encoder->framesize_bytes) {
		struct encoder_frame frame = {};
		for (size_t i = 0; i < encoder->planes; i++) {
			circular_buffer_pop_front(&encoder->audio_input_buffer[i],
						  encoder->audio_output_buffer[i],
						  encoder->framesize_bytes);
			frame.data[i] = encoder->audio_output_buffer[i];
			frame.linesize[i] = (uint32_t)encoder->framesize_bytes;
		}
		frame.frames = (uint32_t)encoder->framesize;
		frame.pts = encoder->cur_pts;

		// By now encoder_fail has dropped the receivers, so encoding the rest would serve nobody.
		if (!encoder_encode_one(encoder, &frame))
			break;
		encoder->cur_pts += encoder->framesize;
	}

end:
	profile_end("receive_audio");
}

/* ---------------------------------------------------------------------------------------
 * Connection to the media */

void encoder_connect_media(zub_encoder_t *encoder)
{
	if (encoder->info.type == ZUB_ENCODER_AUDIO) {
		struct audio_convert_info info = {};
		encoder_audio_info(encoder, &info);
		audio_output_connect(static_cast<audio_t *>(encoder->media), encoder->mixer_idx,
				     &info, encoder_on_raw_audio, encoder);
		return;
	}

	/* A video encoder never given a raw output has nothing to connect to. */
	if (!encoder->media)
		return;

	struct video_scale_info info = {};
	encoder_video_info(encoder, &info);

	// The texture path needs both the type's capability and an active NV12 or P010 texture;
	// otherwise frames arrive through encoder_on_raw_frame. The flag set here tells
	// encoder_disconnect_media which connection to undo.
	if ((encoder->info.caps & ZUB_ENCODER_CAP_PASS_TEXTURE) &&
	    (zub_nv12_tex_active() || zub_p010_tex_active())) {
		encoder->gpu_attached = zub_gpu_encode_add(encoder);
	} else {
		zub_connect_raw_video(static_cast<video_t *>(encoder->media), &info,
				      encoder_on_raw_frame, encoder);
		encoder->raw_connected = true;
	}
}

void encoder_disconnect_media(zub_encoder_t *encoder)
{
	if (encoder->info.type == ZUB_ENCODER_AUDIO) {
		audio_output_disconnect(static_cast<audio_t *>(encoder->media), encoder->mixer_idx,
					encoder_on_raw_audio, encoder);
		return;
	}
	/* An encode failure and a stop may both get here; only one disconnects. */
	if (__atomic_exchange_n(&encoder->gpu_attached, false, __ATOMIC_ACQ_REL)) {
		zub_gpu_encode_release(encoder);
	} else if (__atomic_exchange_n(&encoder->raw_connected, false, __ATOMIC_ACQ_REL)) {
		zub_disconnect_raw_video(static_cast<video_t *>(encoder->media),
					 encoder_on_raw_frame, encoder);
	}
}

/* ---------------------------------------------------------------------------------------
 * Start and stop */

static size_t find_receiver(zub_encoder_t *encoder,
			    void (*new_packet)(void *param, struct encoder_packet *packet),
			    void *param)
{
	// The caller holds callbacks_mutex, and the index is valid only while it does.
	for (size_t i = 0; i < encoder->callbacks.num; i++) {
		const struct packet_receiver &cb = encoder->callbacks.array[i];
		if (cb.new_packet == new_packet && cb.param == param)
			return i;
	}
	return DARRAY_INVALID;
}

// A receiver is the pair of function and param, and adding the same pair twice has no effect.
// Without an instance the call returns silently, so encoder_prepare_instance must have succeeded
// before.
void zub_encoder_start(zub_encoder_t *encoder,
		       void (*new_packet)(void *param, struct encoder_packet *packet), void *param)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_start") ||
	    !zub_ptr_valid((const void *)new_packet, "zub_encoder_start", "new_packet"))
		return;

	pthread_mutex_lock(&encoder->init_mutex);
	if (!encoder->context.data) {
		pthread_mutex_unlock(&encoder->init_mutex);
		return;
	}

	pthread_mutex_lock(&encoder->callbacks_mutex);
	const bool first = encoder->callbacks.num == 0;
	if (find_receiver(encoder, new_packet, param) == DARRAY_INVALID) {
		struct packet_receiver cb = {false, new_packet, param};
		da_push_back(encoder->callbacks, &cb);
	}
	pthread_mutex_unlock(&encoder->callbacks_mutex);

	if (first) {
		// The resets come before the connection, since media may arrive on another thread as soon
		// as it is made. active is set after it, because encoder_video_info may still have to
		// store the scaled size.
		__atomic_store_n(&encoder->paused, false, __ATOMIC_RELEASE);
		pause_window_clear(&encoder->pause);
		encoder->cur_pts = 0;
		encoder_connect_media(encoder);
		__atomic_store_n(&encoder->active, true, __ATOMIC_RELEASE);
	}
	pthread_mutex_unlock(&encoder->init_mutex);
}

void zub_encoder_stop(zub_encoder_t *encoder,
		      void (*new_packet)(void *param, struct encoder_packet *packet), void *param)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_stop") ||
	    !zub_ptr_valid((const void *)new_packet, "zub_encoder_stop", "new_packet"))
		return;

	pthread_mutex_lock(&encoder->init_mutex);
	pthread_mutex_lock(&encoder->callbacks_mutex);
	const size_t idx = find_receiver(encoder, new_packet, param);
	bool last = false;
	if (idx != DARRAY_INVALID) {
		da_erase(encoder->callbacks, idx);
		last = encoder->callbacks.num == 0;
	}
	pthread_mutex_unlock(&encoder->callbacks_mutex);

	// An unknown receiver, or one of several, leaves the encoder running.
	if (!last) {
		pthread_mutex_unlock(&encoder->init_mutex);
		return;
	}

	// Media must stop before the instance goes, or a raw callback could encode with a destroyed
	// one. callbacks_mutex is already released, because a delivery under way needs it to finish.
	encoder_disconnect_media(encoder);
	encoder_drop_instance(encoder);
	__atomic_store_n(&encoder->active, false, __ATOMIC_RELEASE);
	encoder->initialized = false;

	// Read while init_mutex is held; the record is freed after the unlock because the mutex is
	// part of it.
	const bool destroy = encoder->destroy_on_stop;
	pthread_mutex_unlock(&encoder->init_mutex);
	if (destroy)
		encoder_destroy_now(encoder);
}

/* ---------------------------------------------------------------------------------------
 * Delivery */

/* Sends a copy of the packet whose bytes are prefix followed by the packet's own. */
static void send_with_prefix(struct packet_receiver *cb, struct encoder_packet *packet,
			     const uint8_t *prefix, size_t prefix_size)
{
	// These bytes have no reference count in front and are freed when the callback returns, so a
	// receiver that keeps the packet must duplicate it, not take a reference.
	const size_t size = prefix_size + packet->size;
	uint8_t *data = static_cast<uint8_t *>(bmalloc(size ? size : 1));
	if (prefix_size)
		memcpy(data, prefix, prefix_size);
	if (packet->size)
		memcpy(data + prefix_size, packet->data, packet->size);

	struct encoder_packet copy = *packet;
	copy.data = data;
	copy.size = size;
	cb->new_packet(cb->param, &copy);
	bfree(data);
}

static void send_first_video_packet(zub_encoder_t *encoder, struct packet_receiver *cb,
				    struct encoder_packet *packet)
{
	uint8_t *sei = nullptr;
	size_t sei_size = 0;

	if (encoder->info.get_sei_data &&
	    encoder->info.get_sei_data(encoder->context.data, &sei, &sei_size) && sei && sei_size)
		send_with_prefix(cb, packet, sei, sei_size);
	else
		cb->new_packet(cb->param, packet);
}

static void send_later_keyframe(struct packet_receiver *cb, struct encoder_packet *packet)
{
	sei_provider_callback provider = __atomic_load_n(&sei_provider, __ATOMIC_ACQUIRE);
	if (!provider) {
		send_with_prefix(cb, packet, nullptr, 0);
		return;
	}

	uint8_t *sei = nullptr;
	uint32_t sei_size = 0;
	// A nonzero result or an empty answer means there is nothing to add, and the packet goes out
	// unchanged.
	if (provider(&sei, &sei_size) != 0 || !sei || !sei_size) {
		cb->new_packet(cb->param, packet);
		return;
	}
	send_with_prefix(cb, packet, sei, sei_size);
}

static void encoder_hand_packet(zub_encoder_t *encoder, struct packet_receiver *cb,
				struct encoder_packet *packet)
{
	profile_start("send_packet");
	if (encoder->info.type == ZUB_ENCODER_AUDIO) {
		cb->new_packet(cb->param, packet);
	} else if (!cb->sent_first_packet) {
		// Packets before the first keyframe are dropped, since decoding cannot begin with them.
		// The flag belongs to the receiver, so one that joins late waits for its own keyframe.
		if (packet->keyframe) {
			send_first_video_packet(encoder, cb, packet);
			cb->sent_first_packet = true;
		}
	} else if (!packet->keyframe) {
		cb->new_packet(cb->param, packet);
	} else {
		send_later_keyframe(cb, packet);
	}
	profile_end("send_packet");
}

// Runs on the encoding thread. With the receivers gone, a later zub_encoder_stop finds no entry
// and returns early; the instance stays until encoder_prepare_instance, seeing initialized false,
// drops it.
static void encoder_fail(zub_encoder_t *encoder)
{
	blog(LOG_ERROR, "Error encoding with encoder '%s'", encoder->context.name);

	pthread_mutex_lock(&encoder->outputs_mutex);
	for (size_t i = 0; i < encoder->outputs.num; i++)
		output_encoder_failed(encoder->outputs.array[i]);
	pthread_mutex_unlock(&encoder->outputs_mutex);

	pthread_mutex_lock(&encoder->callbacks_mutex);
	da_free(encoder->callbacks);
	pthread_mutex_unlock(&encoder->callbacks_mutex);

	/* Shutting the instance down here could deadlock against an output ending its capture;
	 * the next initialisation does it. */
	encoder_disconnect_media(encoder);
	__atomic_store_n(&encoder->active, false, __ATOMIC_RELEASE);
	encoder->initialized = false;
}

void encoder_deliver_packet(zub_encoder_t *encoder, bool success, bool received,
			    struct encoder_packet *packet)
{
	if (!success) {
		encoder_fail(encoder);
		return;
	}
	if (!received)
		return;

	// dts counts units of 1/tb_den second, as pts advances by tb_num per video frame: dts 1001 at
	// a tb_den of 30000 is 33366 us.
	const int64_t pkt_usec = packet->tb_den ? packet->dts * 1000000 / packet->tb_den : 0;
	if (!encoder->first_received) {
		encoder->offset_usec = pkt_usec;
		encoder->first_received = true;
	}

	// Counts from the first packet's dts, which may be negative. With start_ts at 5 s and first
	// dts -2002 at a tb_den of 30000, the first packet gets 5000000 us and the next, dts -1001,
	// gets 5033367 us.
	packet->clock_dts_us =
	    (int64_t)(encoder->start_ts / 1000) + pkt_usec - encoder->offset_usec;
	// Puts the paused time back: after a pause offset of 2 s, this is 2000000 us ahead of
	// clock_dts_us.
	packet->wall_dts_us =
	    packet->clock_dts_us + (int64_t)(pause_window_offset(&encoder->pause) / 1000);

	pthread_mutex_lock(&encoder->callbacks_mutex);
	// Going from the end, an entry erased at the current index shifts only entries already served.
	for (size_t i = encoder->callbacks.num; i > 0; i--)
		encoder_hand_packet(encoder, &encoder->callbacks.array[i - 1], packet);
	pthread_mutex_unlock(&encoder->callbacks_mutex);
}
