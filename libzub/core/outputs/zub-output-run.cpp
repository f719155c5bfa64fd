// The run of an output: start, data capture, stop requests, the end-of-capture thread,
// signalled stops, pausing and the reaction to a failing encoder.
#include "zub-output-internal.h"
#include "zub-service-internal.h"
#include "util/platform.h"

#include <errno.h>

// Takes an output from start to stop: a start runs the type's start callback, begin_data_capture
// connects encoders or raw sources and sets active, and output_finish_capture undoes that on an
// end thread. The stopping_event is signalled while no stop is in progress and reset while one is;
// starts wait for it. With a delay, the encoders run ahead of the type, so capture is begun twice,
// the second call only opening the gate to the type. Disconnects go through
// zub_output_signal_stop, which ends the capture quietly and schedules a retry or ends the run
// with a stop signal.
static void emit_stop_now(zub_output_t *output);

// The parameters live in a fixed 128-byte stack buffer that holds one pointer, so nothing needs
// freeing afterwards. Handlers run on the calling thread, so callers must not hold a lock a
// handler may need.
void output_emit_signal(zub_output_t *output, const char *name)
{
	uint8_t stack[128];
	calldata_t params;
	calldata_init_fixed(&params, stack, sizeof(stack));
	calldata_set_ptr(&params, "output", output);
	signal_handler_signal(output->context.signals, name, &params);
}

/* last_error is passed in: an encoder's error text may be freed by the end-of-capture
 * thread while the signal is under way, so callers hand over a copy. The code is passed in
 * too: once that thread has run, a new start may already own the output's stop code. */
static void emit_stop(zub_output_t *output, int code, const char *last_error)
{
	// Heap-backed, unlike in output_emit_signal, because the error text can be of any length;
	// hence the calldata_free below.
	calldata_t params;
	calldata_init(&params);
	calldata_set_string(&params, "last_error", last_error);
	calldata_set_int(&params, "code", code);
	calldata_set_ptr(&params, "output", output);
	signal_handler_signal(output->context.signals, "stop", &params);
	calldata_free(&params);
}

/* For stops with no end-of-capture thread running. */
static void emit_stop_now(zub_output_t *output)
{
	char *error = output_dup_last_error(output);
	emit_stop(output, output->stop_code, error);
	bfree(error);
}

// A request for media the type lacks drops out: asking an audio-only type for video gives 0 here,
// and the callers then skip both media.
uint32_t output_masked_flags(const zub_output_t *output, uint32_t flags)
{
	return flags ? flags & output->info.flags : output->info.flags;
}

static bool is_encoded(const zub_output_t *output)
{
	return (output->info.flags & ZUB_OUTPUT_ENCODED) != 0;
}

// The event is signalled at rest and reset during a stop, so EAGAIN (not signalled) means a stop
// is in progress.
static bool stopping(const zub_output_t *output)
{
	return os_event_try(output->stopping_event) == EAGAIN;
}

// May be called repeatedly: the flag is cleared after the join, so later calls return at once. It
// must not run on the end thread itself, as a thread cannot join itself.
void output_join_end_thread(zub_output_t *output)
{
	if (!output->end_thread_joinable)
		return;
	pthread_join(output->end_data_capture_thread, nullptr);
	output->end_thread_joinable = false;
}

/* True when nothing of a run is left that would end a stop: no data capture, no end
 * thread, no reconnecting and no delay. */
static bool run_ended(const zub_output_t *output)
{
	return !__atomic_load_n(&output->active, __ATOMIC_ACQUIRE) &&
	       !__atomic_load_n(&output->end_data_capture_thread_active, __ATOMIC_ACQUIRE) &&
	       !__atomic_load_n(&output->reconnecting, __ATOMIC_ACQUIRE) && !output->delay_active;
}

/* A stop of an output whose run has already ended (a start the type refused, a connect
 * that failed, an error that ended the run, a run stopped before) is answered here when
 * the type did not answer it: no thread of the type is left to do so, and a stop that is
 * never answered would hold every later start and the destruction for good. */
static void answer_stop_of_ended_run(zub_output_t *output)
{
	if (!stopping(output) || !run_ended(output))
		return;
	// The run ended earlier for its own reason; this answer reports a plain stop with code 0, not
	// the code left over from that end.
	output->stop_code = 0;
	emit_stop_now(output);
	// Signalled last, so a start waiting for the stop goes on only after the stop handlers have
	// returned.
	os_event_signal(output->stopping_event);
}

/* Waits until no stop is in progress.  The end thread signals the event; an ended run
 * whose stop went unanswered is answered here, so the wait ends with the run. */
static void wait_for_stop_end(zub_output_t *output)
{
	// The wait is cut into 50 ms slices because nobody may be left to signal the event. If it is
	// already signalled, the first wait returns without sleeping.
	while (os_event_timedwait(output->stopping_event, 50) == OS_EVENT_TIMEDOUT) {
		if (run_ended(output)) {
			// This checks the event again, so a stop that was answered just after the timeout does
			// not get a second stop signal.
			answer_stop_of_ended_run(output);
			break;
		}
	}
}

void output_stop_and_wait(zub_output_t *output)
{
	if (output->valid && zub_output_active(output))
		zub_output_force_stop(output);
	wait_for_stop_end(output);
	// The end thread signals the event before its last write to the output, so only the join
	// proves that it no longer uses it.
	output_join_end_thread(output);
}

// An output waiting to reconnect counts as active although it may have no capture; code here that
// means the capture alone reads output->active directly.
bool zub_output_active(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_active") &&
	       (__atomic_load_n(&output->active, __ATOMIC_ACQUIRE) ||
		__atomic_load_n(&output->reconnecting, __ATOMIC_ACQUIRE));
}

bool zub_output_reconnecting(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_reconnecting") &&
	       __atomic_load_n(&output->reconnecting, __ATOMIC_ACQUIRE);
}

/* ---------------------------------------------------------------------------------------
 * Start */

bool output_run_type_start(zub_output_t *output)
{
	// Both a first start and each retry come through here. A stop still in progress must end
	// first; then the code and error text are cleared, so that what is reported later comes from
	// this attempt.
	wait_for_stop_end(output);
	output->stop_code = 0;
	bfree(output->last_error);
	output->last_error = nullptr;

	if (!output->context.data)
		return false;
	const bool success = output->info.start(output->context.data);
	// Baselines for log_frame_info, which subtracts them from the global counters: 10000 drawn now
	// and 13000 at the end is logged as 3000.
	if (success && output->video) {
		output->starting_drawn_count = zub_get_total_frames();
		output->starting_lagged_count = zub_get_lagged_frames();
	}
	// Takes back one reference that zub_output_signal_stop added for a reconnect under a delay,
	// whether or not the start succeeded. A failed exchange loads the current count into refs, so
	// the loop tests it again and never goes below 0: 1 becomes 0, and 0 stays.
	int refs = __atomic_load_n(&output->delay_restart_refs, __ATOMIC_ACQUIRE);
	while (refs > 0 &&
	       !__atomic_compare_exchange_n(&output->delay_restart_refs, &refs, refs - 1, false,
					    __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
		;

	/* Every run's video time starts at 0 again, so the caption times do too. */
	pthread_mutex_lock(&output->caption_mutex);
	output->caption_timestamp = 0;
	output->last_caption_data_ts = 0;
	// A null destination discards the data; popping the whole size empties the buffer.
	circular_buffer_pop_front(&output->caption_data, nullptr, output->caption_data.size);
	pthread_mutex_unlock(&output->caption_mutex);
	return success;
}

// The service is initialized before the type is asked to start. The "starting" signal follows the
// type's start, so a type that begins its capture inside that call has "start" sent first. With a
// delay, zub_output_begin_data_capture sends "starting" instead.
bool zub_output_start(zub_output_t *output)
{
	if (!zub_output_valid(output, "zub_output_start") || !output->context.data)
		return false;

	if ((output->info.flags & ZUB_OUTPUT_SERVICE) &&
	    !zub_service_initialize(output->service, output))
		return false;

	if (is_encoded(output) && output->delay_sec)
		return output_start_delayed(output);
	if (!output_run_type_start(output))
		return false;
	output_emit_signal(output, "starting");
	return true;
}

/* ---------------------------------------------------------------------------------------
 * Data capture */

bool zub_output_can_begin_data_capture(const zub_output_t *output, uint32_t flags)
{
	if (!zub_output_valid(output, "zub_output_can_begin_data_capture"))
		return false;
	// With a delay the encoders already run and active is set, yet the type still has to be
	// allowed to begin its own capture.
	if (output->delay_active)
		return true;
	if (__atomic_load_n(&output->active, __ATOMIC_ACQUIRE))
		return false;

	// The end thread clears active before it finishes, so it can still be running here. The cast
	// is needed because the join updates the output.
	output_join_end_thread(const_cast<zub_output_t *>(output));

	flags = output_masked_flags(output, flags);
	const bool encoded = is_encoded(output);

	if (flags & ZUB_OUTPUT_VIDEO) {
		if (encoded ? !output->video_encoder : !output->video)
			return false;
	}
	if (flags & ZUB_OUTPUT_AUDIO) {
		// Tracks are counted up to the first empty slot, so an encoder in slot 2 with slot 0 empty
		// counts as no audio.
		if (encoded ? output_num_audio_encoders(output) == 0 : !output->audio)
			return false;
	}
	if ((flags & ZUB_OUTPUT_SERVICE) && !output->service)
		return false;
	return true;
}

bool zub_output_initialize_encoders(zub_output_t *output, uint32_t flags)
{
	if (!zub_output_valid(output, "zub_output_initialize_encoders"))
		return false;
	// While capture runs, only a delayed output gets true: its encoders are already going, and the
	// type merely asks again on its later start.
	if (__atomic_load_n(&output->active, __ATOMIC_ACQUIRE))
		return output->delay_active;
	if (!is_encoded(output))
		return false;

	flags = output_masked_flags(output, flags);

	if ((flags & ZUB_OUTPUT_VIDEO) && !encoder_prepare_instance(output->video_encoder)) {
		// The encoder's error is copied to the output, where the caller of a failed start looks
		// for it. Encoders prepared before the failing one are left as they are.
		char *error = encoder_dup_last_error(output->video_encoder);
		zub_output_set_last_error(output, error);
		bfree(error);
		return false;
	}
	if (flags & ZUB_OUTPUT_AUDIO) {
		const size_t count = output_num_audio_encoders(output);
		for (size_t i = 0; i < count; i++) {
			if (!encoder_prepare_instance(output->audio_encoders[i])) {
				char *error = encoder_dup_last_error(output->audio_encoders[i]);
				zub_output_set_last_error(output, error);
				bfree(error);
				return false;
			}
		}
	}
	return true;
}

// Pairs the video encoder with the first audio encoder that is idle and unpaired. Without such a
// pair nothing happens and the encoders start unpaired.
static void pair_encoders(zub_output_t *output)
{
	zub_encoder_t *video = output->video_encoder;
	zub_encoder_t *audio = nullptr;
	const size_t count = output_num_audio_encoders(output);
	for (size_t i = 0; i < count; i++) {
		zub_encoder_t *candidate = output->audio_encoders[i];
		// Read without a lock, so this only picks a candidate; the conditions are tested again
		// below under both locks.
		if (!candidate->active && !candidate->paired_encoder) {
			audio = candidate;
			break;
		}
	}
	if (!video || !audio)
		return;

	// Audio is locked before video. Code that holds both init mutexes needs the same order, or two
	// threads could block each other.
	pthread_mutex_lock(&audio->init_mutex);
	pthread_mutex_lock(&video->init_mutex);
	if (!audio->active && !video->active && !video->paired_encoder && !audio->paired_encoder)
		encoder_pair(audio, video);
	pthread_mutex_unlock(&video->init_mutex);
	pthread_mutex_unlock(&audio->init_mutex);
}

// Interleaving needs both media bits in the type's own flags; audio-only and video-only types get
// their packets directly. The flags requested at begin play no part.
static void (*packet_receiver_of(const zub_output_t *output))(void *, struct encoder_packet *)
{
	return (output->info.flags & ZUB_OUTPUT_AV) == ZUB_OUTPUT_AV ? output_on_interleaved_packet
								     : output_on_packet;
}

/* Puts the delay queue in front of the real receiver; returns the queue's receiver. */
static void (*start_delay(zub_output_t *output))(void *, struct encoder_packet *)
{
	const bool av = (output->info.flags & ZUB_OUTPUT_AV) == ZUB_OUTPUT_AV;
	pthread_mutex_lock(&output->delay_mutex);
	// A delay of 20 seconds becomes 20000000000 ns, which would not fit in 32 bits.
	output->active_delay_ns = (uint64_t)output->delay_sec * 1000000000ULL;
	pthread_mutex_unlock(&output->delay_mutex);
	output->active_delay_flags = output->delay_flags;
	// The sink behind the receiver that packet_receiver_of would have chosen, so delayed packets
	// end up on the same path as undelayed ones.
	output->delay_callback = av ? output_interleave_packet : output_pass_packet;
	// Capturing stays off until the type itself begins its capture; until then the encoders run
	// for the queue alone.
	output->delay_capturing = false;
	output->delay_active = true;
	blog(LOG_INFO, "Output '%s': %u second delay active, preserve on disconnect is %s",
	     output->context.name, output->delay_sec,
	     (output->delay_flags & ZUB_OUTPUT_DELAY_PRESERVE) ? "on" : "off");
	return output_on_delayed_packet;
}

// Returns whether frames need converting and fills the conversion only then. An explicitly set
// conversion wins over the scaled size, and a zero width or height in it is replaced by the
// output's own.
static bool output_video_conversion(zub_output_t *output, struct video_scale_info *conversion)
{
	if (output->video_conversion_set) {
		*conversion = output->video_conversion;
		if (!conversion->width)
			conversion->width = zub_output_get_width(output);
		if (!conversion->height)
			conversion->height = zub_output_get_height(output);
		return true;
	}

	// Both sides must be set and at least one must differ from the source: 1280x720 on a 1920x1080
	// video converts, while 1920x1080 passes the frames on unconverted.
	if (output->scaled_width && output->scaled_height &&
	    (output->scaled_width != video_output_get_width(output->video) ||
	     output->scaled_height != video_output_get_height(output->video))) {
		*conversion = {};
		conversion->format = video_output_get_format(output->video);
		conversion->width = output->scaled_width;
		conversion->height = output->scaled_height;
		return true;
	}
	return false;
}

/* Calls fn(output, mix) for every mix the raw output takes. */
static void for_each_raw_mix(zub_output_t *output, void (*fn)(zub_output_t *, size_t))
{
	// One bit per mix: a mask of 5 (binary 101) takes mixes 0 and 2. Disconnecting walks the same
	// mask, so it must not change between connect and disconnect.
	if (output->info.raw_audio2) {
		for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
			if (output->mixer_mask & ((size_t)1 << mix))
				fn(output, mix);
		}
	} else {
		fn(output, zub_output_get_mixer(output));
	}
}

static void connect_raw_mix(zub_output_t *output, size_t mix)
{
	audio_output_connect(output->audio, mix,
			     output->audio_conversion_set ? &output->audio_conversion : nullptr,
			     output_on_raw_audio, output);
}

static void disconnect_raw_mix(zub_output_t *output, size_t mix)
{
	audio_output_disconnect(output->audio, mix, output_on_raw_audio, output);
}

static void output_connect_sources(zub_output_t *output, uint32_t flags)
{
	if (is_encoded(output)) {
		// The interleaver is emptied before any encoder starts, so packets left from the previous
		// run cannot mix with the new ones.
		pthread_mutex_lock(&output->interleaved_mutex);
		output_reset_interleaver(output);
		pthread_mutex_unlock(&output->interleaved_mutex);

		auto receiver = packet_receiver_of(output);
		if (output->delay_sec)
			receiver = start_delay(output);
		output->started_receiver = receiver;
		if (flags & ZUB_OUTPUT_AUDIO) {
			const size_t count = output_num_audio_encoders(output);
			for (size_t i = 0; i < count; i++)
				zub_encoder_start(output->audio_encoders[i], receiver, output);
		}
		if (flags & ZUB_OUTPUT_VIDEO)
			zub_encoder_start(output->video_encoder, receiver, output);
		return;
	}

	if (flags & ZUB_OUTPUT_VIDEO) {
		struct video_scale_info conversion;
		const bool convert = output_video_conversion(output, &conversion);
		zub_connect_raw_video(output->video, convert ? &conversion : nullptr,
				      output_on_raw_frame, output);
	}
	if (flags & ZUB_OUTPUT_AUDIO)
		for_each_raw_mix(output, connect_raw_mix);
}

bool zub_output_begin_data_capture(zub_output_t *output, uint32_t flags)
{
	if (!zub_output_valid(output, "zub_output_begin_data_capture"))
		return false;

	// The second begin of a delayed run: the encoders were connected by the first, so only the
	// gate to the type is opened.
	if (output->delay_active) {
		if (output->delay_capturing)
			return false;
		// The reset and the flag change happen in one hold of the lock, so no holder of it sees
		// one without the other.
		pthread_mutex_lock(&output->interleaved_mutex);
		output_reset_interleaver(output);
		output->delay_capturing = true;
		pthread_mutex_unlock(&output->interleaved_mutex);
		if (__atomic_load_n(&output->reconnecting, __ATOMIC_ACQUIRE)) {
			// Sent before the flag is cleared, so handlers still see the output as reconnecting.
			output_emit_signal(output, "reconnect_success");
			__atomic_store_n(&output->reconnecting, false, __ATOMIC_RELEASE);
		} else {
			output_emit_signal(output, "start");
		}
		return true;
	}

	if (__atomic_load_n(&output->active, __ATOMIC_ACQUIRE))
		return false;

	__atomic_store_n(&output->total_frames, 0, __ATOMIC_RELAXED);
	if (!is_encoded(output)) {
		output_reset_raw_audio(output);
		output->audio_start_ts = 0;
		output->video_start_ts = 0;
		pause_window_clear(&output->pause);
	}

	if (!zub_output_can_begin_data_capture(output, flags))
		return false;

	// Masked only now because zub_output_can_begin_data_capture masks its own copy.
	flags = output_masked_flags(output, flags);
	if (is_encoded(output) && (flags & ZUB_OUTPUT_AV) == ZUB_OUTPUT_AV)
		pair_encoders(output);

	// Set before the sources are connected, because packets and frames can arrive from other
	// threads as soon as they are.
	__atomic_store_n(&output->data_active, true, __ATOMIC_RELEASE);
	output_connect_sources(output, flags);

	if (flags & ZUB_OUTPUT_SERVICE)
		zub_service_activate(output->service);

	output_emit_signal(output, "activate");
	__atomic_store_n(&output->active, true, __ATOMIC_RELEASE);

	// A reconnect reports success, the first begin of a delayed run only "starting" (its "start"
	// follows when the type begins), and a plain run "start".
	if (__atomic_load_n(&output->reconnecting, __ATOMIC_ACQUIRE)) {
		output_emit_signal(output, "reconnect_success");
		__atomic_store_n(&output->reconnecting, false, __ATOMIC_RELEASE);
	} else if (output->delay_active) {
		output_emit_signal(output, "starting");
	} else {
		output_emit_signal(output, "start");
	}
	return true;
}

/* ---------------------------------------------------------------------------------------
 * End of capture */

static void *output_teardown_thread(void *param)
{
	zub_output_t *output = static_cast<zub_output_t *>(param);
	const uint32_t flags = output->info.flags;

	// Read from the receiver because output_finish_capture has already cleared delay_active by the
	// time this runs.
	const bool delayed = output->started_receiver == output_on_delayed_packet;
	if (is_encoded(output)) {
		auto receiver = output->started_receiver;
		if (flags & ZUB_OUTPUT_VIDEO)
			zub_encoder_stop(output->video_encoder, receiver, output);
		if (flags & ZUB_OUTPUT_AUDIO) {
			const size_t count = output_num_audio_encoders(output);
			for (size_t i = 0; i < count; i++)
				zub_encoder_stop(output->audio_encoders[i], receiver, output);
		}
	} else {
		if (flags & ZUB_OUTPUT_VIDEO)
			zub_disconnect_raw_video(output->video, output_on_raw_frame, output);
		if (flags & ZUB_OUTPUT_AUDIO)
			for_each_raw_mix(output, disconnect_raw_mix);
	}

	if (flags & ZUB_OUTPUT_SERVICE)
		zub_service_deactivate(output->service, false);
	// Only after the encoders have been told to stop, so that the emptied queue is not filled
	// again.
	if (delayed)
		output_clear_delay_queue(output);

	// The order matters: "deactivate" goes out while the output is still active, and active is
	// cleared before the event so that a start it wakes finds the output free. The thread flag
	// goes last, so run_ended stays false until the work is over.
	output_emit_signal(output, "deactivate");
	__atomic_store_n(&output->active, false, __ATOMIC_RELEASE);
	os_event_signal(output->stopping_event);
	__atomic_store_n(&output->end_data_capture_thread_active, false, __ATOMIC_RELEASE);
	return nullptr;
}

static void log_frame_info(zub_output_t *output)
{
	const char *name = output->context.name;
	// Unsigned subtraction stays right when the counter wraps: from 4294967290 to 10 gives 16.
	const uint32_t drawn = zub_get_total_frames() - output->starting_drawn_count;
	const uint32_t lagged = zub_get_lagged_frames() - output->starting_lagged_count;
	const int dropped = zub_output_get_frames_dropped(output);
	const int total = __atomic_load_n(&output->total_frames, __ATOMIC_RELAXED);

	blog(LOG_INFO, "Output '%s': stopping", name);
	// The total includes dropped frames: 1000 with 50 dropped is logged as 950 (1000 attempted),
	// and below as 5.0%.
	if (!dropped || !total)
		blog(LOG_INFO, "Output '%s': Total frames output: %d", name, total);
	else
		blog(LOG_INFO, "Output '%s': Total frames output: %d (%d attempted)", name,
		     total - dropped, total);

	// Testing for zero also keeps the percentage below from dividing by zero.
	if (!lagged || !drawn) {
		blog(LOG_INFO, "Output '%s': Total drawn frames: %u", name, drawn);
	} else {
		blog(LOG_INFO, "Output '%s': Total drawn frames: %u (%u attempted)", name,
		     drawn - lagged, drawn);
		blog(LOG_INFO,
		     "Output '%s': Number of lagged frames due to rendering lag/stalls: %u "
		     "(%0.1f%%)",
		     name, lagged, (double)lagged / (double)drawn * 100.0);
	}
	if (total && dropped)
		blog(LOG_INFO,
		     "Output '%s': Number of dropped frames due to insufficient "
		     "bandwidth/connection "
		     "stalls: %d (%0.1f%%)",
		     name, dropped, (double)dropped / (double)total * 100.0);
}

// Ends the capture, with a stop signal when the run is over or silently when a reconnect follows.
// The teardown runs on its own thread, so the caller does not wait for the encoders to stop.
void output_finish_capture(zub_output_t *output, bool emit_stop_signal)
{
	// No capture to end, or its end is already under way: data_active is cleared below, while
	// active lasts until the teardown is done. A requested stop signal is then sent at once.
	if (!__atomic_load_n(&output->active, __ATOMIC_ACQUIRE) ||
	    !__atomic_load_n(&output->data_active, __ATOMIC_ACQUIRE)) {
		if (emit_stop_signal) {
			emit_stop_now(output);
			output->stop_code = 0;
			os_event_signal(output->stopping_event);
		}
		return;
	}

	if (output->delay_active) {
		output->delay_capturing = false;
		// A pending restart keeps the encoders and the queue running and only detaches the type.
		// The event must still be signalled, because the retry waits for it in
		// output_run_type_start.
		if (!output->delay_restart_refs) {
			output->delay_active = false;
		} else {
			os_event_signal(output->stopping_event);
			return;
		}
	}

	__atomic_store_n(&output->data_active, false, __ATOMIC_RELEASE);
	if (output->video)
		log_frame_info(output);

	// The handle is about to be reused, so an earlier end thread has to be joined first.
	output_join_end_thread(output);

	char *error = emit_stop_signal ? output_dup_last_error(output) : nullptr;
	/* The code is taken and cleared before the end-of-capture thread starts: that thread
	 * lets a new start through, which resets the code and may set its own. */
	const int code = output->stop_code;
	if (emit_stop_signal)
		output->stop_code = 0;
	// Set before the thread exists: set afterwards, it could overwrite the thread's own clearing
	// and stay true for good.
	__atomic_store_n(&output->end_data_capture_thread_active, true, __ATOMIC_RELEASE);
	if (pthread_create(&output->end_data_capture_thread, nullptr, output_teardown_thread,
			   output) == 0) {
		output->end_thread_joinable = true;
	} else {
		blog(LOG_WARNING, "Failed to create end_data_capture_thread for output '%s'!",
		     output->context.name);
		// Without a thread the teardown runs right here, and end_thread_joinable stays false so
		// that nobody joins a thread that never started.
		output_teardown_thread(output);
	}

	// The teardown may still be running, so handlers cannot assume that the encoders have stopped
	// or that active is clear.
	if (emit_stop_signal)
		emit_stop(output, code, error);
	bfree(error);
}

void zub_output_end_data_capture(zub_output_t *output)
{
	if (zub_output_valid(output, "zub_output_end_data_capture"))
		output_finish_capture(output, true);
}

/* ---------------------------------------------------------------------------------------
 * Stops */

void output_run_type_stop(zub_output_t *output, bool force, uint64_t ts)
{
	// A second ordinary stop is ignored while one is in progress; a forced one goes through and
	// overrides it.
	if (stopping(output) && !force)
		return;

	// Ends a pause while the capture is still active, which zub_output_pause requires; this also
	// clears the paused flags of the encoders.
	zub_output_pause(output, false);

	/* The reconnect thread is cancelled and joined before the stop is marked in progress:
	 * an attempt it is just starting waits for that mark to clear and would never end. */
	const bool was_reconnecting =
	    __atomic_load_n(&output->reconnecting, __ATOMIC_ACQUIRE) && !output->delay_active;
	if (__atomic_load_n(&output->reconnecting, __ATOMIC_ACQUIRE))
		os_event_signal(output->reconnect_stop_event);
	output_join_reconnect_thread(output);
	os_event_reset(output->stopping_event);

	bool call_type = true;
	if (force && output->delay_active) {
		// The type is stopped only if it had begun its capture, which must be read before the flag
		// is cleared below.
		call_type = output->delay_capturing;
		// Cleared before output_finish_capture, which would otherwise keep the encoders running
		// for a pending restart.
		output->delay_active = false;
		output->delay_capturing = false;
		output->stop_code = 0;
		output_finish_capture(output, true);
		os_event_signal(output->stopping_event);
	}

	if (output->context.data && call_type) {
		output->info.stop(output->context.data, ts);
		/* A reconnecting run has no capture left: its stop ends it here. */
		if (was_reconnecting)
			__atomic_store_n(&output->reconnecting, false, __ATOMIC_RELEASE);
		answer_stop_of_ended_run(output);
	} else if (was_reconnecting) {
		// The type's stop was not called, so the waiting retry is ended and the stop answered
		// here.
		output->stop_code = 0;
		__atomic_store_n(&output->reconnecting, false, __ATOMIC_RELEASE);
		emit_stop_now(output);
		os_event_signal(output->stopping_event);
	} else {
		answer_stop_of_ended_run(output);
	}
	// Caption texts still waiting belong to this run and must not show up in the next one.
	output_free_caption_texts(output);
}

// Picks the way to stop: a reconnecting output is forced, a delayed one goes through the delay
// queue, and a plain one is stopped with the current time. A plain stop already in progress is not
// repeated.
void zub_output_stop(zub_output_t *output)
{
	if (!zub_output_valid(output, "zub_output_stop") || !output->context.data)
		return;
	if (!zub_output_active(output))
		return;

	if (__atomic_load_n(&output->reconnecting, __ATOMIC_ACQUIRE)) {
		zub_output_force_stop(output);
		return;
	}
	if (is_encoded(output) && output->delay_active) {
		output_stop_delayed(output);
		return;
	}
	if (!stopping(output)) {
		output_emit_signal(output, "stopping");
		output_run_type_stop(output, false, os_gettime_ns());
	}
}

void zub_output_force_stop(zub_output_t *output)
{
	if (!zub_output_valid(output, "zub_output_force_stop"))
		return;
	// Forcing a stop that is already in progress sends no second "stopping" signal and keeps its
	// code.
	if (!stopping(output)) {
		output->stop_code = 0;
		output_emit_signal(output, "stopping");
	}
	output_run_type_stop(output, true, 0);
}

void zub_stop_running_outputs(void)
{
	DARRAY(zub_output_t *) running;
	da_init(running);
	pthread_mutex_lock(&zub->data.outputs_mutex);
	for (struct zub_context_data *context = zub->data.first_output; context;
	     context = context->next) {
		// Valid because the context is the first member of zub_output, so both have the same
		// address.
		zub_output_t *output = reinterpret_cast<zub_output_t *>(context);
		// The reference keeps the output alive once the list lock is released; it is given back
		// after the stop below.
		if (zub_output_active(output) && zub_output_get_ref(output))
			da_push_back(running, &output);
	}
	pthread_mutex_unlock(&zub->data.outputs_mutex);

	/* Stopped outside the list lock: the stop signals' handlers may walk the outputs. */
	for (size_t i = 0; i < running.num; i++) {
		zub_output_t *output = running.array[i];
		blog(LOG_WARNING, "Output '%s' was still running at shutdown: stopping it",
		     output->context.name);
		output_stop_and_wait(output);
		zub_output_release(output);
	}
	da_free(running);
}

void zub_output_signal_stop(zub_output_t *output, int code)
{
	if (!zub_output_valid(output, "zub_output_signal_stop"))
		return;

	output->stop_code = code;
	// While reconnecting, any code but success leads to another attempt. Otherwise only a
	// disconnect does, and only with retries allowed: with reconnect_retry_max at 0 a disconnect
	// ends the run.
	const bool reconnect =
	    (__atomic_load_n(&output->reconnecting, __ATOMIC_ACQUIRE) &&
	     code != ZUB_OUTPUT_SUCCESS) ||
	    (output->reconnect_retry_max != 0 && code == ZUB_OUTPUT_DISCONNECTED);
	if (reconnect) {
		// Counted before output_finish_capture, which reads it to keep the encoders and the queue
		// alive; output_run_type_start takes it back.
		if (output->delay_active)
			__atomic_add_fetch(&output->delay_restart_refs, 1, __ATOMIC_ACQ_REL);
		// No stop signal here, as the run goes on: output_schedule_retry sends "reconnect", or the
		// stop once the retries are used up.
		output_finish_capture(output, false);
		output_schedule_retry(output);
	} else {
		// With no restart to come, clearing the delay makes the next call tear everything down.
		output->delay_active = false;
		output_finish_capture(output, true);
	}
}

void output_encoder_failed(zub_output_t *output)
{
	zub_output_force_stop(output);

	// Held because the interleaver delivers under the same lock, so the null packet cannot overlap
	// with an interleaved one.
	pthread_mutex_lock(&output->interleaved_mutex);
	if (output->context.data)
		output->info.encoded_packet(output->context.data, nullptr);
	pthread_mutex_unlock(&output->interleaved_mutex);
}

/* ---------------------------------------------------------------------------------------
 * Pausing */

struct pause_set {
	// Both arrays share an index: encoders[i] owns windows[i], and is null for the raw output's
	// own window. The size fits one video encoder and every audio slot.
	struct pause_window *windows[1 + MAX_AUDIO_MIXES];
	zub_encoder_t *encoders[1 + MAX_AUDIO_MIXES];
	size_t count;
};

// Video comes first because apply_pause takes the time of the last frame from window 0. An encoded
// output without a video encoder has no such time and cannot be paused.
static bool collect_windows(zub_output_t *output, struct pause_set *set)
{
	set->count = 0;
	if (!is_encoded(output)) {
		set->windows[0] = &output->pause;
		set->encoders[0] = nullptr;
		set->count = 1;
		return true;
	}
	if (!output->video_encoder)
		return false;
	set->windows[set->count] = &output->video_encoder->pause;
	set->encoders[set->count++] = output->video_encoder;
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
		zub_encoder_t *encoder = output->audio_encoders[i];
		if (!encoder)
			continue;
		set->windows[set->count] = &encoder->pause;
		set->encoders[set->count++] = encoder;
	}
	return true;
}

static bool apply_pause(struct pause_set *set, bool pause, uint64_t interval)
{
	const uint64_t last = set->windows[0]->last_video_ts;
	const uint64_t now = os_gettime_ns();
	// A point on the frame grid more than one and at most two intervals after now, which leaves
	// time to act on it. With last 1000, interval 20 and now 1050: (50 + 40) / 20 = 4, so 1080.
	// All windows get this same time, which keeps audio and video together.
	const uint64_t closest = last + ((now - last + 2 * interval) / interval) * interval;

	// Every window is checked before any is changed, so a refusal leaves none half paused. A
	// window whose earlier pause has an end still set refuses a new one.
	for (size_t i = 0; i < set->count; i++) {
		const struct pause_window *w = set->windows[i];
		const bool allowed =
		    pause ? (!w->ts_start && !w->ts_end) : (w->ts_start && !w->ts_end);
		if (!allowed)
			return false;
	}

	for (size_t i = 0; i < set->count; i++) {
		struct pause_window *w = set->windows[i];
		if (set->encoders[i])
			__atomic_store_n(&set->encoders[i]->paused, pause, __ATOMIC_RELEASE);
		if (pause) {
			w->ts_start = closest;
		} else if (!w->ts_end) {
			w->ts_end = closest;
			// Pauses add up: one from 1080 to 1580 adds 500 to the offset.
			w->ts_offset += w->ts_end - w->ts_start;
		}
	}
	return true;
}

bool zub_output_pause(zub_output_t *output, bool pause)
{
	if (!zub_output_valid(output, "zub_output_pause"))
		return false;
	if (!(output->info.flags & ZUB_OUTPUT_CAN_PAUSE) ||
	    !__atomic_load_n(&output->active, __ATOMIC_ACQUIRE))
		return false;
	// Already in the wanted state: this succeeds without a signal, so repeated calls are harmless.
	if (output->paused == pause)
		return true;

	/* Before any video reset there is no frame grid to place the pause on. */
	const uint64_t interval = zub_get_frame_interval_ns();
	if (!interval)
		return false;

	struct pause_set set;
	if (!collect_windows(output, &set))
		return false;

	// All windows are locked together, video first and then audio by slot, so no encoder meets the
	// pause while another's window lacks it.
	for (size_t i = 0; i < set.count; i++)
		pthread_mutex_lock(&set.windows[i]->mutex);
	const bool success = apply_pause(&set, pause, interval);
	for (size_t i = set.count; i > 0; i--)
		pthread_mutex_unlock(&set.windows[i - 1]->mutex);

	// The signal goes out after the locks are released, so a handler can pause or unpause again
	// without blocking on them.
	if (success) {
		output->paused = pause;
		output_emit_signal(output, pause ? "pause" : "unpause");
		blog(LOG_INFO, "output %s %spaused", output->context.name, pause ? "" : "un");
	}
	return success;
}

bool zub_output_paused(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_paused") &&
	       __atomic_load_n(&output->paused, __ATOMIC_ACQUIRE);
}

bool zub_output_can_pause(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_can_pause") &&
	       (output->info.flags & ZUB_OUTPUT_CAN_PAUSE) != 0;
}

// Reads the output's own window, the one that raw outputs pause; an encoded output's pauses are
// recorded in the windows of its encoders.
uint64_t zub_output_get_pause_offset(zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_get_pause_offset")
		   ? pause_window_offset(&output->pause)
		   : 0;
}
