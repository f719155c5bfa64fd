// Output objects: creation and destruction, type queries, encoders, service, media and
// the other settings of an output, and the figures it reports.
#include "zub-output-internal.h"
#include "zub-service-internal.h"
#include "zub-properties.h"

#include <mutex>

// Creates output objects from registered types, holds what they are bound to, and passes questions
// about them on to the type's callbacks. Creation copies the type's record into the output, so
// later calls go through output->info and the instance in context.data, which is null when the
// type is unknown or its create failed. The public setters and getters check the pointer first and
// fall back to null, 0 or, for the connect time, -1. Bindings to encoders and services have two
// sides, and both sides must change together. Destruction undoes creation in a fixed order: stop,
// unbind, free queues, then locks and context.
static const char *output_signals[] = {
    "void start(ptr output)",
    "void stop(ptr output, int code)",
    "void pause(ptr output)",
    "void unpause(ptr output)",
    "void starting(ptr output)",
    "void stopping(ptr output)",
    "void activate(ptr output)",
    "void deactivate(ptr output)",
    "void reconnect(ptr output)",
    "void reconnect_success(ptr output)",
    nullptr,
};

// Declared ahead because zub_output_create hands it to the context as the destroy callback.
static void output_destroy(void *obj);

/* ---------------------------------------------------------------------------------------
 * Type queries */

uint32_t zub_get_output_flags(const char *id)
{
	// An unknown id gives 0, just like a type without flags, so the result cannot tell whether the
	// id exists.
	const struct zub_output_info *info = find_output(id);
	return info ? info->flags : 0;
}

zub_data_t *zub_output_defaults(const char *id)
{
	return zub_type_defaults(find_output(id));
}

zub_properties_t *zub_get_output_properties(const char *id)
{
	return zub_type_properties(find_output(id));
}

const char *zub_output_get_display_name(const char *id)
{
	return zub_type_display_name(find_output(id));
}

/* Encoders sharing an output can be destroyed at once, one on the thread that stops
 * the output and one on the thread releasing it: the slots they clear are written under
 * this lock (taken last: around the slot writes, and around the copy of a slot's
 * encoder's last error, whose own lock is a leaf). */
static std::mutex encoder_slots_mutex;

/* ---------------------------------------------------------------------------------------
 * Creation and destruction */

static bool init_output_locks(zub_output_t *output)
{
	// Each failure jumps to the label that undoes only what was already set up. On false nothing
	// is left initialised, and the caller has only the memory to free.
	if (pthread_mutex_init(&output->interleaved_mutex, nullptr) != 0)
		return false;
	if (pthread_mutex_init(&output->delay_mutex, nullptr) != 0)
		goto fail_delay;
	if (pthread_mutex_init(&output->caption_mutex, nullptr) != 0)
		goto fail_caption;
	if (!pause_window_init(&output->pause))
		goto fail_pause;
	// A manual event stays signalled until it is reset, so a finished stop lets through each
	// waiter, not just the first.
	if (os_event_init(&output->stopping_event, OS_EVENT_TYPE_MANUAL) != 0)
		goto fail_event;
	return true;

// The labels fall through in reverse order of setup. If pause_window_init fails, for example, the
// jump to fail_pause destroys the caption, delay and interleaved mutexes but leaves the pause
// window alone.
fail_event:
	pause_window_free(&output->pause);
fail_pause:
	pthread_mutex_destroy(&output->caption_mutex);
fail_caption:
	pthread_mutex_destroy(&output->delay_mutex);
fail_delay:
	pthread_mutex_destroy(&output->interleaved_mutex);
	return false;
}

zub_output_t *zub_output_create(const char *id, const char *name, zub_data_t *settings,
				zub_data_t *hotkey_data)
{
	if (!zub || !id)
		return nullptr;

	// The zeroed memory matters: empty encoder slots, a null service, null instance data and
	// owns_info_id being false are all relied on later without being set here.
	zub_output_t *output = static_cast<zub_output_t *>(bzalloc(sizeof(zub_output_t)));
	if (!init_output_locks(output)) {
		bfree(output);
		return nullptr;
	}
	// Both failures share one cleanup, so zub_context_free must also cope with a context whose
	// init failed. The reconnect event is not destroyed here because it is created further down.
	if (!zub_context_init(&output->context, ZUB_OBJ_TYPE_OUTPUT, settings, name, hotkey_data,
			      false) ||
	    !signal_handler_add_array(output->context.signals, output_signals)) {
		zub_context_free(&output->context);
		os_event_destroy(output->stopping_event);
		pause_window_free(&output->pause);
		pthread_mutex_destroy(&output->caption_mutex);
		pthread_mutex_destroy(&output->delay_mutex);
		pthread_mutex_destroy(&output->interleaved_mutex);
		bfree(output);
		return nullptr;
	}
	// Signalled from the start, so that waiting for a stop to end does not block on an output that
	// never started.
	os_event_signal(output->stopping_event);

	const struct zub_output_info *info = find_output(id);
	if (info) {
		// Copied by value, but the id inside still points to the type's own string, so
		// owns_info_id stays false and destruction leaves that string alone.
		output->info = *info;
	} else {
		// An unknown type still yields an output, with its settings kept and its callbacks null.
		// It needs its own copy of the id, since there is no type record to borrow one from.
		blog(LOG_ERROR, "Output ID '%s' not found", id);
		output->info.id = bstrdup(id);
		output->owns_info_id = true;
	}

	// The core's global video and audio are only the starting choice; zub_output_set_media
	// replaces them.
	output->video = zub_get_video();
	output->audio = zub_get_audio();
	// Defaults go in before the type's create runs, so create already reads complete settings.
	if (output->info.get_defaults)
		output->info.get_defaults(output->context.settings);

	os_event_init(&output->reconnect_stop_event, OS_EVENT_TYPE_MANUAL);
	output->reconnect_retry_sec = 2;
	output->reconnect_retry_max = 20;
	output->valid = true;

	// The reference control is set up before linking, because once the output is in the list other
	// code can find it.
	zub_context_init_control(&output->context, output, output_destroy);
	zub_context_link(&output->context, &zub->data.outputs_mutex, &zub->data.first_output);

	// The type's create gets the output itself as well, so everything above has to be in place by
	// now.
	if (info)
		output->context.data = info->create(output->context.settings, output);
	// A failed create is only logged and the caller still gets a non-null output. The figures
	// below then report their fallback values because context.data is null. An unknown id logs
	// both errors.
	if (!output->context.data)
		blog(LOG_ERROR, "Failed to create output '%s'!", name);

	blog(LOG_DEBUG, "output '%s' (%s) created", name, id);
	return output;
}

static void output_destroy(void *obj)
{
	zub_output_t *output = static_cast<zub_output_t *>(obj);
	// Leaves the global list first, so that nobody can look up an output that is being taken
	// apart.
	zub_context_unlink(&output->context);
	blog(LOG_DEBUG, "output '%s' destroyed", output->context.name);

	// Streaming and reconnecting must both be over before the type's instance, the packets and the
	// locks they use are freed below.
	output_stop_and_wait(output);
	output_join_reconnect_thread(output);

	// The service holds a plain pointer back to this output without a reference, so it would
	// dangle if it were not cleared here.
	if (output->service)
		service_clear_output_link(output->service, output);
	// Null for an unknown type or a failed create; in the first case info.destroy is null too, so
	// this test guards both.
	if (output->context.data)
		output->info.destroy(output->context.data);

	// da_free gives back only the array's storage, so each packet still waiting has to be released
	// first.
	for (size_t i = 0; i < output->interleaved_packets.num; i++)
		zub_encoder_packet_release(&output->interleaved_packets.array[i]);
	da_free(output->interleaved_packets);

	// Empty slots are passed too, so encoder_detach_output has to accept a null encoder.
	encoder_detach_output(output->video_encoder, output);
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++)
		encoder_detach_output(output->audio_encoders[i], output);

	output_free_raw_audio(output);
	output_clear_delay_queue(output);
	circular_buffer_free(&output->delay_data);
	output_free_caption_texts(output);
	circular_buffer_free(&output->caption_data);

	// Locks and events go only after the queues have been emptied, and the context after them.
	os_event_destroy(output->stopping_event);
	os_event_destroy(output->reconnect_stop_event);
	pause_window_free(&output->pause);
	pthread_mutex_destroy(&output->caption_mutex);
	pthread_mutex_destroy(&output->delay_mutex);
	pthread_mutex_destroy(&output->interleaved_mutex);
	zub_context_free(&output->context);
	// The id is freed only if it was duplicated for an unknown type; otherwise it belongs to the
	// type's record.
	if (output->owns_info_id)
		bfree((void *)output->info.id);
	bfree(output->last_error);
	bfree(output);
}

void zub_output_release(zub_output_t *output)
{
	// With the core gone there is nothing to release into, so the call warns and returns, even for
	// a null output.
	if (!zub) {
		blog(LOG_WARNING, "Tried to release an output when the ZUB core is shut down!");
		return;
	}
	// Drops one reference; output_destroy, registered at creation, does the actual teardown once
	// none is left.
	if (output)
		zub_ref_release(&output->context);
}

/* ---------------------------------------------------------------------------------------
 * Settings */

void zub_output_update(zub_output_t *output, zub_data_t *settings)
{
	if (!zub_output_valid(output, "zub_output_update"))
		return;
	// The new settings are stored even if there is no instance to tell. The type's update then
	// receives the output's own settings object, not the one passed in.
	zub_data_apply(output->context.settings, settings);
	if (output->info.update && output->context.data)
		output->info.update(output->context.data, output->context.settings);
}

zub_data_t *zub_output_get_settings(const zub_output_t *output)
{
	if (!zub_output_valid(output, "zub_output_get_settings"))
		return nullptr;
	// The caller gets a reference of its own and has to release it.
	zub_data_addref(output->context.settings);
	return output->context.settings;
}

zub_properties_t *zub_output_properties(const zub_output_t *output)
{
	if (!zub_output_valid(output, "zub_output_properties") || !output->info.get_properties)
		return nullptr;
	// The instance may be null here when create failed, so a type's get_properties must not count
	// on having one.
	zub_properties_t *props = output->info.get_properties(output->context.data);
	zub_properties_apply_settings(props, output->context.settings);
	return props;
}

/* ---------------------------------------------------------------------------------------
 * Encoders */

size_t output_num_audio_encoders(const zub_output_t *output)
{
	// A type without multi-track uses slot 0 alone.
	if (!(output->info.flags & ZUB_OUTPUT_MULTI_TRACK))
		return output->audio_encoders[0] ? 1 : 0;
	// Counts up to the first empty slot, not all filled ones: with encoders in slots 0, 1 and 3
	// the result is 2. Tracks must therefore be filled without gaps.
	size_t count = 0;
	while (count < MAX_AUDIO_MIXES && output->audio_encoders[count])
		count++;
	return count;
}

// A null encoder is accepted and empties the slot. The checks run first, so a refused call leaves
// the old binding untouched.
void zub_output_set_video_encoder(zub_output_t *output, zub_encoder_t *encoder)
{
	if (!zub_output_valid(output, "zub_output_set_video_encoder"))
		return;
	if (encoder && encoder->info.type != ZUB_ENCODER_VIDEO) {
		blog(LOG_WARNING,
		     "zub_output_set_video_encoder: encoder passed is not a video encoder");
		return;
	}
	if (zub_output_active(output)) {
		blog(LOG_WARNING,
		     "%s: tried to set video encoder on output \"%s\" while the output is still "
		     "active!",
		     "zub_output_set_video_encoder", output->context.name);
		return;
	}
	// Setting the same encoder again must not detach and reattach it.
	if (output->video_encoder == encoder)
		return;

	// The encoders' side of the link is changed before the slot, and outside the slot lock,
	// because that lock has to be the last one taken.
	encoder_detach_output(output->video_encoder, output);
	encoder_attach_output(encoder, output);
	{
		std::lock_guard<std::mutex> lock(encoder_slots_mutex);
		output->video_encoder = encoder;
	}

	// Hands a size that was preferred before this encoder arrived on to it. Both sides must be
	// non-zero: 1280x0 leaves the encoder's size alone.
	if (encoder && output->scaled_width && output->scaled_height)
		zub_encoder_set_scaled_size(encoder, output->scaled_width, output->scaled_height);
}

void zub_output_set_audio_encoder(zub_output_t *output, zub_encoder_t *encoder, size_t idx)
{
	if (!zub_output_valid(output, "zub_output_set_audio_encoder"))
		return;
	if (encoder && encoder->info.type != ZUB_ENCODER_AUDIO) {
		blog(LOG_WARNING,
		     "zub_output_set_audio_encoder: encoder passed is not an audio encoder");
		return;
	}
	if (zub_output_active(output)) {
		blog(LOG_WARNING,
		     "%s: tried to set audio encoder %d on output \"%s\" while the output is "
		     "still active!",
		     "zub_output_set_audio_encoder", (int)idx, output->context.name);
		return;
	}
	// Without multi-track the limit is 1, so index 0 is accepted and index 1 is ignored without a
	// warning.
	const size_t max = (output->info.flags & ZUB_OUTPUT_MULTI_TRACK) ? MAX_AUDIO_MIXES : 1;
	if (idx >= max || output->audio_encoders[idx] == encoder)
		return;

	// Same order as for video: relink the encoders first, then write the slot under the lock.
	encoder_detach_output(output->audio_encoders[idx], output);
	encoder_attach_output(encoder, output);
	{
		std::lock_guard<std::mutex> lock(encoder_slots_mutex);
		output->audio_encoders[idx] = encoder;
	}
}

zub_encoder_t *zub_output_get_video_encoder(const zub_output_t *output)
{
	// No reference is added, so the pointer is only good while the encoder is kept alive
	// elsewhere.
	return zub_output_valid(output, "zub_output_get_video_encoder") ? output->video_encoder
									: nullptr;
}

zub_encoder_t *zub_output_get_audio_encoder(const zub_output_t *output, size_t idx)
{
	if (!zub_output_valid(output, "zub_output_get_audio_encoder"))
		return nullptr;
	const size_t max = (output->info.flags & ZUB_OUTPUT_MULTI_TRACK) ? MAX_AUDIO_MIXES : 1;
	// An index beyond what the type can use gives null, the same as an empty slot.
	return idx < max ? output->audio_encoders[idx] : nullptr;
}

void zub_output_remove_encoder(zub_output_t *output, zub_encoder_t *encoder)
{
	if (!zub_output_valid(output, "zub_output_remove_encoder"))
		return;
	// Only the slots are cleared; the encoder's own record of its outputs is not touched, unlike
	// when a setter is called with null.
	std::lock_guard<std::mutex> lock(encoder_slots_mutex);
	if (output->video_encoder == encoder)
		output->video_encoder = nullptr;
	// Goes through every slot without stopping at a match, since the setter does not prevent one
	// encoder from filling several.
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
		if (output->audio_encoders[i] == encoder)
			output->audio_encoders[i] = nullptr;
	}
}

/* ---------------------------------------------------------------------------------------
 * Service, media, mixes and sizes */

void zub_output_set_service(zub_output_t *output, zub_service_t *service)
{
	if (!zub_output_valid(output, "zub_output_set_service"))
		return;
	// Refused silently while either side is active. A null service is ignored too, so this call
	// can replace a service but not remove it.
	if (zub_output_active(output) || !service || service->active)
		return;

	// A service belongs to one output at a time, so its former output loses it. If that is this
	// same output, its service becomes null here, the next test is skipped, and the pair is bound
	// again below.
	if (service->output)
		service->output->service = nullptr;
	/* The old service must not think it is still bound here: its destruction would cut the
	 * new binding. */
	if (output->service && output->service->output == output)
		output->service->output = nullptr;
	// Both pointers are plain links without references, which is why output_destroy clears the
	// service's side.
	output->service = service;
	service->output = output;
}

zub_service_t *zub_output_get_service(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_get_service") ? output->service : nullptr;
}

void zub_output_set_media(zub_output_t *output, video_t *video, audio_t *audio)
{
	if (!zub_output_valid(output, "zub_output_set_media"))
		return;
	output->video = video;
	output->audio = audio;
}

video_t *zub_output_video(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_video") ? output->video : nullptr;
}

audio_t *zub_output_audio(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_audio") ? output->audio : nullptr;
}

void zub_output_set_mixer(zub_output_t *output, size_t mixer_idx)
{
	if (!zub_output_valid(output, "zub_output_set_mixer"))
		return;
	// Replaces the whole mask with a single bit: mix 2 gives mask 4, and mixes chosen earlier are
	// dropped.
	if (!zub_output_active(output))
		output->mixer_mask = (size_t)1 << mixer_idx;
}

size_t zub_output_get_mixer(const zub_output_t *output)
{
	if (!zub_output_valid(output, "zub_output_get_mixer"))
		return 0;
	// With several mixes set the lowest wins: mask 6 has bits 1 and 2, so the result is 1.
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
		if (output->mixer_mask & ((size_t)1 << i))
			return i;
	}
	// An empty mask also reads as 0, so this cannot be told apart from mix 0;
	// zub_output_get_mixers can tell.
	return 0;
}

void zub_output_set_mixers(zub_output_t *output, size_t mixers)
{
	if (zub_output_valid(output, "zub_output_set_mixers"))
		output->mixer_mask = mixers;
}

size_t zub_output_get_mixers(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_get_mixers") ? output->mixer_mask : 0;
}

void zub_output_set_preferred_size(zub_output_t *output, uint32_t width, uint32_t height)
{
	if (!zub_output_valid(output, "zub_output_set_preferred_size"))
		return;
	if (!(output->info.flags & ZUB_OUTPUT_VIDEO))
		return;
	if (zub_output_active(output)) {
		blog(LOG_WARNING,
		     "output '%s': Cannot set the preferred resolution while the output is active",
		     output->context.name);
		return;
	}
	// Kept even when no encoder is set yet; zub_output_set_video_encoder applies it later.
	output->scaled_width = width;
	output->scaled_height = height;
	if ((output->info.flags & ZUB_OUTPUT_ENCODED) && output->video_encoder)
		zub_encoder_set_scaled_size(output->video_encoder, width, height);
}

static uint32_t output_size(const zub_output_t *output, bool width)
{
	if (!(output->info.flags & ZUB_OUTPUT_VIDEO))
		return 0;
	// For encoded outputs the encoder's size is what counts, not the preferred size stored here.
	if (output->info.flags & ZUB_OUTPUT_ENCODED)
		return width ? zub_encoder_get_width(output->video_encoder)
			     : zub_encoder_get_height(output->video_encoder);
	// Each side falls back on its own: a preferred 1280x0 on a 1920x1080 video reports 1280x1080.
	const uint32_t scaled = width ? output->scaled_width : output->scaled_height;
	if (scaled)
		return scaled;
	return width ? video_output_get_width(output->video)
		     : video_output_get_height(output->video);
}

uint32_t zub_output_get_width(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_get_width") ? output_size(output, true) : 0;
}

uint32_t zub_output_get_height(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_get_height") ? output_size(output, false) : 0;
}

void zub_output_set_video_conversion(zub_output_t *output,
				     const struct video_scale_info *conversion)
{
	if (!zub_output_valid(output, "zub_output_set_video_conversion") ||
	    !zub_ptr_valid(conversion, "zub_output_set_video_conversion", "conversion"))
		return;
	// Copied, so the caller's struct need not outlive the call. The flag records that a conversion
	// was chosen, which zeroed fields alone could not show.
	output->video_conversion = *conversion;
	output->video_conversion_set = true;
}

void zub_output_set_audio_conversion(zub_output_t *output,
				     const struct audio_convert_info *conversion)
{
	if (!zub_output_valid(output, "zub_output_set_audio_conversion") ||
	    !zub_ptr_valid(conversion, "zub_output_set_audio_conversion", "conversion"))
		return;
	// Copied and flagged in the same way as the video conversion.
	output->audio_conversion = *conversion;
	output->audio_conversion_set = true;
}

/* ---------------------------------------------------------------------------------------
 * Errors, fields and figures */

void zub_output_set_last_error(zub_output_t *output, const char *message)
{
	if (!zub_output_valid(output, "zub_output_set_last_error"))
		return;
	bfree(output->last_error);
	// Null clears the output's own message, after which the getters fall back to the encoders'
	// errors.
	output->last_error = message ? bstrdup(message) : nullptr;
}

char *output_dup_last_error(zub_output_t *output)
{
	// The output's own message comes before those of its encoders. The result is a copy that the
	// caller must free with bfree.
	if (output->last_error)
		return bstrdup(output->last_error);
	/* An encoder still in a slot is not freed yet: its destroy clears the slot first. */
	std::lock_guard<std::mutex> lock(encoder_slots_mutex);
	char *error = encoder_dup_last_error(output->video_encoder);
	// Runs only while nothing has been found, so the video encoder's error wins, then the audio
	// slot with the lowest index.
	for (size_t i = 0; !error && i < MAX_AUDIO_MIXES; i++)
		error = encoder_dup_last_error(output->audio_encoders[i]);
	return error;
}

const char *zub_output_get_last_error(zub_output_t *output)
{
	if (!zub_output_valid(output, "zub_output_get_last_error"))
		return nullptr;
	// Looks in the same order as output_dup_last_error but returns the stored string itself. It
	// must not be freed, and the output's own message is gone after the next
	// zub_output_set_last_error.
	if (output->last_error)
		return output->last_error;
	if (output->video_encoder && output->video_encoder->last_error)
		return output->video_encoder->last_error;
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
		zub_encoder_t *encoder = output->audio_encoders[i];
		if (encoder && encoder->last_error)
			return encoder->last_error;
	}
	return nullptr;
}

uint32_t zub_output_get_flags(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_get_flags") ? output->info.flags : 0;
}

const char *zub_output_get_id(const zub_output_t *output)
{
	// For an unknown type this is the output's own copy, which is freed with the output.
	return zub_output_valid(output, "zub_output_get_id") ? output->info.id : nullptr;
}

const char *zub_output_get_name(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_get_name") ? output->context.name : nullptr;
}

void *zub_output_get_type_data(zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_get_type_data") ? output->info.type_data
								    : nullptr;
}

const char *zub_output_get_supported_video_codecs(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_get_supported_video_codecs")
		   ? output->info.encoded_video_codecs
		   : nullptr;
}

const char *zub_output_get_supported_audio_codecs(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_get_supported_audio_codecs")
		   ? output->info.encoded_audio_codecs
		   : nullptr;
}

signal_handler_t *zub_output_get_signal_handler(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_get_signal_handler") ? output->context.signals
									 : nullptr;
}

proc_handler_t *zub_output_get_proc_handler(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_get_proc_handler") ? output->context.procs
								       : nullptr;
}

int zub_output_get_total_frames(const zub_output_t *output)
{
	// Relaxed is enough for a lone counter: the read is not torn, and no other data is ordered by
	// it.
	return zub_output_valid(output, "zub_output_get_total_frames")
		   ? __atomic_load_n(&output->total_frames, __ATOMIC_RELAXED)
		   : 0;
}

uint64_t zub_output_get_total_bytes(const zub_output_t *output)
{
	if (!zub_output_valid(output, "zub_output_get_total_bytes") ||
	    !output->info.get_total_bytes || !output->context.data)
		return 0;
	// While a delay is active but not yet capturing, the type is not asked and the figure stays at
	// 0.
	if (output->delay_active && !output->delay_capturing)
		return 0;
	return output->info.get_total_bytes(output->context.data);
}

int zub_output_get_frames_dropped(const zub_output_t *output)
{
	// 0 also stands for a type that does not count drops, so it does not prove that none happened.
	if (!zub_output_valid(output, "zub_output_get_frames_dropped") ||
	    !output->info.get_dropped_frames || !output->context.data)
		return 0;
	return output->info.get_dropped_frames(output->context.data);
}

float zub_output_get_congestion(zub_output_t *output)
{
	if (!zub_output_valid(output, "zub_output_get_congestion") ||
	    !output->info.get_congestion || !output->context.data)
		return 0.0f;
	const float value = output->info.get_congestion(output->context.data);
	// Keeps the type's figure within 0 to 1: 1.3 becomes 1 and -0.2 becomes 0.
	return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

int zub_output_get_connect_time_ms(zub_output_t *output)
{
	// -1 means there is no figure, because 0 could be a real connect time.
	if (!zub_output_valid(output, "zub_output_get_connect_time_ms") ||
	    !output->info.get_connect_time_ms || !output->context.data)
		return -1;
	return output->info.get_connect_time_ms(output->context.data);
}
