// Encoder objects: creation, type queries, settings, sizes and formats, rerouting and
// destruction.  Running an encoder (start, stop, encode, delivery) is in zub-encoder-run.
#include "zub-encoder-internal.h"
#include "zub-output-internal.h"
#include "zub-properties.h"

#include <strings.h>

// Creates, describes, configures and frees encoder records, and makes or drops the type instance a
// record runs with. Creation copies the registered type into info and orig_info;
// encoder_prepare_instance later restores info from orig_info, calls create and, for audio, sizes
// the buffers. During create a type may hand over to another through zub_encoder_create_rerouted,
// which replaces info; can_reroute is true only on the thread inside that call. The settings, the
// last error, the outputs list and the instance each have their own mutex. Destruction happens at
// once without receivers, or else is left to the last zub_encoder_stop.
static thread_local bool can_reroute = false;

static void encoder_destroy_or_defer(void *obj);

/* ---------------------------------------------------------------------------------------
 * Creation */

static bool init_encoder_locks(zub_encoder_t *encoder)
{
	// Each failure undoes the locks already made, so on false none is left and encoder_new has
	// only the context and the record to free. A new lock needs a line in every later failure
	// branch and in encoder_destroy_now.
	if (init_recursive_mutex(&encoder->init_mutex) != 0)
		return false;
	if (init_recursive_mutex(&encoder->callbacks_mutex) != 0) {
		pthread_mutex_destroy(&encoder->init_mutex);
		return false;
	}
	if (pthread_mutex_init(&encoder->outputs_mutex, nullptr) != 0) {
		pthread_mutex_destroy(&encoder->callbacks_mutex);
		pthread_mutex_destroy(&encoder->init_mutex);
		return false;
	}
	if (pthread_mutex_init(&encoder->error_mutex, nullptr) != 0) {
		pthread_mutex_destroy(&encoder->outputs_mutex);
		pthread_mutex_destroy(&encoder->callbacks_mutex);
		pthread_mutex_destroy(&encoder->init_mutex);
		return false;
	}
	if (pthread_mutex_init(&encoder->settings_mutex, nullptr) != 0) {
		pthread_mutex_destroy(&encoder->error_mutex);
		pthread_mutex_destroy(&encoder->outputs_mutex);
		pthread_mutex_destroy(&encoder->callbacks_mutex);
		pthread_mutex_destroy(&encoder->init_mutex);
		return false;
	}
	if (!pause_window_init(&encoder->pause)) {
		pthread_mutex_destroy(&encoder->settings_mutex);
		pthread_mutex_destroy(&encoder->error_mutex);
		pthread_mutex_destroy(&encoder->outputs_mutex);
		pthread_mutex_destroy(&encoder->callbacks_mutex);
		pthread_mutex_destroy(&encoder->init_mutex);
		return false;
	}
	return true;
}

static zub_encoder_t *encoder_new(const char *id, enum zub_encoder_type type, const char *name,
				  zub_data_t *settings, size_t mixer_idx, zub_data_t *hotkey_data)
{
	// An id registered for the other kind is refused before anything is allocated. An unknown id
	// is not: it gives an encoder that keeps its settings but has no create function, so
	// encoder_prepare_instance returns false for it.
	const struct zub_encoder_info *ei = find_encoder(id);
	if (ei && ei->type != type)
		return nullptr;

	zub_encoder_t *encoder = static_cast<zub_encoder_t *>(bzalloc(sizeof(zub_encoder_t)));
	encoder->mixer_idx = mixer_idx;

	if (ei) {
		encoder->info = *ei;
	} else {
		blog(LOG_ERROR, "Encoder ID '%s' not found", id);
		// The copy of the id is owned by the record, and info and orig_info point to the same
		// string, so it is freed once, through info. Other encoders borrow the id from the
		// registered type.
		encoder->info.id = bstrdup(id);
		encoder->info.type = type;
		encoder->owns_info_id = true;
	}
	encoder->orig_info = encoder->info;

	if (!zub_context_init(&encoder->context, ZUB_OBJ_TYPE_ENCODER, settings, name, hotkey_data,
			      false))
		goto fail_context;
	if (!init_encoder_locks(encoder))
		goto fail_locks;

	if (encoder->orig_info.get_defaults)
		encoder->orig_info.get_defaults(encoder->context.settings);
	if (encoder->orig_info.get_defaults2)
		encoder->orig_info.get_defaults2(encoder->context.settings,
						 encoder->orig_info.type_data);

	zub_context_init_control(&encoder->context, encoder, encoder_destroy_or_defer);
	// Linking comes last, so other threads find the encoder in the global list only when its locks
	// and settings are ready.
	zub_context_link(&encoder->context, &zub->data.encoders_mutex, &zub->data.first_encoder);

	blog(LOG_DEBUG, "encoder '%s' (%s) created", name, id);
	return encoder;

// The labels fall through, undoing the steps in reverse order.
fail_locks:
	zub_context_free(&encoder->context);
fail_context:
	blog(LOG_ERROR, "creating encoder '%s' (%s) failed", name, id);
	if (encoder->owns_info_id)
		bfree((void *)encoder->info.id);
	bfree(encoder);
	return nullptr;
}

zub_encoder_t *zub_video_encoder_create(const char *id, const char *name, zub_data_t *settings,
					zub_data_t *hotkey_data)
{
	if (!zub || !id || !name)
		return nullptr;
	// Video encoders have no mixer, so the index is 0.
	return encoder_new(id, ZUB_ENCODER_VIDEO, name, settings, 0, hotkey_data);
}

zub_encoder_t *zub_audio_encoder_create(const char *id, const char *name, zub_data_t *settings,
					size_t mixer_idx, zub_data_t *hotkey_data)
{
	if (!zub || !id || !name)
		return nullptr;
	return encoder_new(id, ZUB_ENCODER_AUDIO, name, settings, mixer_idx, hotkey_data);
}

/* ---------------------------------------------------------------------------------------
 * Type queries */

static zub_data_t *defaults_of(const struct zub_encoder_info *info)
{
	// Both hooks run if the type has both, the second over the results of the first. The caller
	// owns the returned settings and must release them.
	zub_data_t *settings = zub_data_create();
	if (info->get_defaults)
		info->get_defaults(settings);
	if (info->get_defaults2)
		info->get_defaults2(settings, info->type_data);
	return settings;
}

static zub_properties_t *properties_of(const struct zub_encoder_info *info, void *data)
{
	// The variant that takes type_data wins if a type has both. data is the instance, or null when
	// only the type is being asked.
	if (info->get_properties2)
		return info->get_properties2(data, info->type_data);
	if (info->get_properties)
		return info->get_properties(data);
	return nullptr;
}

zub_data_t *zub_encoder_defaults(const char *id)
{
	const struct zub_encoder_info *info = find_encoder(id);
	return info ? defaults_of(info) : nullptr;
}

zub_properties_t *zub_get_encoder_properties(const char *id)
{
	const struct zub_encoder_info *info = find_encoder(id);
	if (!info)
		return nullptr;

	zub_properties_t *props = properties_of(info, nullptr);
	if (props) {
		// The defaults are needed only to set the state of the properties, so they are released
		// here and the caller receives props alone.
		zub_data_t *defaults = defaults_of(info);
		zub_properties_apply_settings(props, defaults);
		zub_data_release(defaults);
	}
	return props;
}

const char *zub_encoder_get_display_name(const char *id)
{
	const struct zub_encoder_info *info = find_encoder(id);
	return info ? info->get_name(info->type_data) : nullptr;
}

uint32_t zub_get_encoder_caps(const char *id)
{
	const struct zub_encoder_info *info = find_encoder(id);
	return info ? info->caps : 0;
}

const char *zub_get_encoder_codec(const char *id)
{
	const struct zub_encoder_info *info = find_encoder(id);
	return info ? info->codec : nullptr;
}

enum zub_encoder_type zub_get_encoder_type(const char *id)
{
	const struct zub_encoder_info *info = find_encoder(id);
	// An unknown id also gives the audio type, so the result does not tell whether the id exists.
	return info ? info->type : ZUB_ENCODER_AUDIO;
}

/* ---------------------------------------------------------------------------------------
 * Instance fields */

void zub_encoder_release(zub_encoder_t *encoder)
{
	// Without the core the reference is not dropped, only reported.
	if (!zub) {
		blog(LOG_WARNING, "Tried to release an encoder when the ZUB core is shut down!");
		return;
	}
	if (encoder)
		zub_ref_release(&encoder->context);
}

const char *zub_encoder_get_name(const zub_encoder_t *encoder)
{
	return zub_encoder_valid(encoder, "zub_encoder_get_name") ? encoder->context.name : nullptr;
}

void zub_encoder_set_name(zub_encoder_t *encoder, const char *name)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_set_name"))
		return;
	// A null, empty or unchanged name is ignored.
	if (name && *name && (!encoder->context.name || strcmp(name, encoder->context.name) != 0))
		zub_context_set_name(&encoder->context, name);
}

const char *zub_encoder_get_id(const zub_encoder_t *encoder)
{
	// The id, caps and type data come from orig_info, so a rerouted encoder still answers as the
	// type it was created with. The codec and kind come from info, and rerouting requires these to
	// match, the codec without regard to case.
	return zub_encoder_valid(encoder, "zub_encoder_get_id") ? encoder->orig_info.id : nullptr;
}

const char *zub_encoder_get_codec(const zub_encoder_t *encoder)
{
	return zub_encoder_valid(encoder, "zub_encoder_get_codec") ? encoder->info.codec : nullptr;
}

enum zub_encoder_type zub_encoder_get_type(const zub_encoder_t *encoder)
{
	return zub_encoder_valid(encoder, "zub_encoder_get_type") ? encoder->info.type
								  : ZUB_ENCODER_AUDIO;
}

uint32_t zub_encoder_get_caps(const zub_encoder_t *encoder)
{
	return zub_encoder_valid(encoder, "zub_encoder_get_caps") ? encoder->orig_info.caps : 0;
}

void *zub_encoder_get_type_data(zub_encoder_t *encoder)
{
	return zub_encoder_valid(encoder, "zub_encoder_get_type_data")
		   ? encoder->orig_info.type_data
		   : nullptr;
}

zub_data_t *zub_encoder_get_settings(const zub_encoder_t *encoder)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_get_settings"))
		return nullptr;
	// The caller gets a reference of its own and must release it. The object is the live one, not
	// a copy.
	zub_data_addref(encoder->context.settings);
	return encoder->context.settings;
}

void zub_encoder_update(zub_encoder_t *encoder, zub_data_t *settings)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_update"))
		return;
	// Merges the new values under the lock that create and the type's update also run under. The
	// running instance is not touched here: the flag makes encoder_apply_pending_update pass the
	// settings on before the next encode. Without an update hook they count only when the next
	// instance is created.
	pthread_mutex_lock(&encoder->settings_mutex);
	zub_data_apply(encoder->context.settings, settings);
	if (encoder->info.update)
		__atomic_store_n(&encoder->reconfigure_requested, true, __ATOMIC_RELEASE);
	pthread_mutex_unlock(&encoder->settings_mutex);
}

zub_data_t *zub_encoder_get_defaults(const zub_encoder_t *encoder)
{
	return zub_encoder_valid(encoder, "zub_encoder_get_defaults")
		   ? defaults_of(&encoder->orig_info)
		   : nullptr;
}

zub_properties_t *zub_encoder_properties(const zub_encoder_t *encoder)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_properties"))
		return nullptr;
	// The instance may be null if the encoder has not been prepared, and the type's hook must cope
	// with that.
	zub_properties_t *props = properties_of(&encoder->orig_info, encoder->context.data);
	if (props)
		zub_properties_apply_settings(props, encoder->context.settings);
	return props;
}

bool zub_encoder_get_extra_data(const zub_encoder_t *encoder, uint8_t **extra_data, size_t *size)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_get_extra_data"))
		return false;
	// Without an instance there is no extra data, so callers must ask after
	// encoder_prepare_instance.
	if (!encoder->info.get_extra_data || !encoder->context.data)
		return false;
	return encoder->info.get_extra_data(encoder->context.data, extra_data, size);
}

/* ---------------------------------------------------------------------------------------
 * Sizes and formats */

static bool is_kind(const zub_encoder_t *encoder, enum zub_encoder_type type, const char *func)
{
	if (encoder->info.type == type)
		return true;
	blog(LOG_WARNING, "%s: encoder '%s' is not %s encoder", func, encoder->context.name,
	     type == ZUB_ENCODER_VIDEO ? "a video" : "an audio");
	return false;
}

// A width or height of 0 means the raw output's own value. While the encoder is active the call
// changes nothing but the log.
void zub_encoder_set_scaled_size(zub_encoder_t *encoder, uint32_t width, uint32_t height)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_set_scaled_size"))
		return;
	if (!is_kind(encoder, ZUB_ENCODER_VIDEO, "zub_encoder_set_scaled_size"))
		return;
	if (encoder->active) {
		blog(LOG_WARNING,
		     "encoder '%s': Cannot set the scaled resolution while the encoder is active",
		     encoder->context.name);
		return;
	}
	encoder->scaled_width = width;
	encoder->scaled_height = height;
}

bool zub_encoder_scaling_enabled(const zub_encoder_t *encoder)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_scaling_enabled"))
		return false;
	return encoder->scaled_width || encoder->scaled_height;
}

uint32_t zub_encoder_get_width(const zub_encoder_t *encoder)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_get_width") ||
	    !is_kind(encoder, ZUB_ENCODER_VIDEO, "zub_encoder_get_width") || !encoder->media)
		return 0;
	// Width and height fall back separately: with a 1920x1080 output, a scaled width of 1280 and a
	// scaled height of 0 give 1280x1080.
	return encoder->scaled_width
		   ? encoder->scaled_width
		   : video_output_get_width(static_cast<const video_t *>(encoder->media));
}

uint32_t zub_encoder_get_height(const zub_encoder_t *encoder)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_get_height") ||
	    !is_kind(encoder, ZUB_ENCODER_VIDEO, "zub_encoder_get_height") || !encoder->media)
		return 0;
	return encoder->scaled_height
		   ? encoder->scaled_height
		   : video_output_get_height(static_cast<const video_t *>(encoder->media));
}

uint32_t zub_encoder_get_sample_rate(const zub_encoder_t *encoder)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_get_sample_rate") ||
	    !is_kind(encoder, ZUB_ENCODER_AUDIO, "zub_encoder_get_sample_rate"))
		return 0;
	// samplerate is the rate the type settled on and is set by set_up_audio_format; before that
	// the raw output's rate is the answer.
	if (encoder->samplerate)
		return encoder->samplerate;
	return encoder->media
		   ? audio_output_get_sample_rate(static_cast<const audio_t *>(encoder->media))
		   : 0;
}

size_t zub_encoder_get_frame_size(const zub_encoder_t *encoder)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_get_frame_size") ||
	    !is_kind(encoder, ZUB_ENCODER_AUDIO, "zub_encoder_get_frame_size"))
		return 0;
	// Stays 0 until the first instance has been created, because the type's instance decides it.
	return encoder->framesize;
}

void zub_encoder_set_video(zub_encoder_t *encoder, video_t *video)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_set_video") ||
	    !is_kind(encoder, ZUB_ENCODER_VIDEO, "zub_encoder_set_video") || !video)
		return;
	const struct video_output_info *voi = video_output_get_info(video);
	encoder->media = video;
	// The timebase is the inverse of the frame rate: 30000/1001 fps gives 1001/30000, so each
	// frame advances pts by timebase_num. A null video leaves the earlier media in place.
	encoder->timebase_num = voi->fps_den;
	encoder->timebase_den = voi->fps_num;
}

void zub_encoder_set_audio(zub_encoder_t *encoder, audio_t *audio)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_set_audio") ||
	    !is_kind(encoder, ZUB_ENCODER_AUDIO, "zub_encoder_set_audio") || !audio)
		return;
	encoder->media = audio;
	// One tick is one sample frame, which is why encoder_on_raw_audio advances pts by framesize.
	encoder->timebase_num = 1;
	encoder->timebase_den = audio_output_get_sample_rate(audio);
}

video_t *zub_encoder_video(const zub_encoder_t *encoder)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_video") ||
	    !is_kind(encoder, ZUB_ENCODER_VIDEO, "zub_encoder_video"))
		return nullptr;
	return static_cast<video_t *>(encoder->media);
}

audio_t *zub_encoder_audio(const zub_encoder_t *encoder)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_audio") ||
	    !is_kind(encoder, ZUB_ENCODER_AUDIO, "zub_encoder_audio"))
		return nullptr;
	return static_cast<audio_t *>(encoder->media);
}

void zub_encoder_set_preferred_video_format(zub_encoder_t *encoder, enum video_format format)
{
	if (encoder && encoder->info.type == ZUB_ENCODER_VIDEO)
		encoder->preferred_format = format;
}

enum video_format zub_encoder_get_preferred_video_format(const zub_encoder_t *encoder)
{
	if (encoder && encoder->info.type == ZUB_ENCODER_VIDEO)
		return encoder->preferred_format;
	return VIDEO_FORMAT_NONE;
}

bool zub_encoder_active(const zub_encoder_t *encoder)
{
	return zub_encoder_valid(encoder, "zub_encoder_active") &&
	       __atomic_load_n(&encoder->active, __ATOMIC_ACQUIRE);
}

bool zub_encoder_paused(const zub_encoder_t *encoder)
{
	return zub_encoder_valid(encoder, "zub_encoder_paused") &&
	       __atomic_load_n(&encoder->paused, __ATOMIC_ACQUIRE);
}

const char *zub_encoder_get_last_error(zub_encoder_t *encoder)
{
	// Returns the stored string itself, which the next zub_encoder_set_last_error or
	// encoder_drop_instance frees. encoder_dup_last_error gives a copy that outlives both.
	return zub_encoder_valid(encoder, "zub_encoder_get_last_error") ? encoder->last_error
									: nullptr;
}

void zub_encoder_set_last_error(zub_encoder_t *encoder, const char *message)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_set_last_error"))
		return;
	// Null clears the error.
	pthread_mutex_lock(&encoder->error_mutex);
	bfree(encoder->last_error);
	encoder->last_error = message ? bstrdup(message) : nullptr;
	pthread_mutex_unlock(&encoder->error_mutex);
}

char *encoder_dup_last_error(zub_encoder_t *encoder)
{
	if (!encoder)
		return nullptr;
	pthread_mutex_lock(&encoder->error_mutex);
	char *copy = encoder->last_error ? bstrdup(encoder->last_error) : nullptr;
	pthread_mutex_unlock(&encoder->error_mutex);
	return copy;
}

/* ---------------------------------------------------------------------------------------
 * Instances and rerouting */

void encoder_drop_instance(zub_encoder_t *encoder)
{
	// init_mutex is recursive, so zub_encoder_stop and encoder_prepare_instance can call this
	// while holding it.
	pthread_mutex_lock(&encoder->init_mutex);
	if (encoder->context.data) {
		encoder->info.destroy(encoder->context.data);
		encoder->context.data = nullptr;
		// Parting and the resets let the next run align its start afresh: start_ts 0 makes audio
		// look for the video start again, and first_received false makes the next first packet set
		// the offset.
		encoder_unpair(encoder);
		encoder->first_received = false;
		encoder->offset_usec = 0;
		/* The paired audio encoder reads it on the audio thread. */
		__atomic_store_n(&encoder->start_ts, 0, __ATOMIC_RELEASE);
	}
	// The error goes even when there was no instance. encoder_prepare_instance calls this before
	// create, so a message set by a failing create survives for the outputs to read.
	zub_encoder_set_last_error(encoder, nullptr);
	pthread_mutex_unlock(&encoder->init_mutex);
}

static void free_audio_output_buffers(zub_encoder_t *encoder)
{
	for (size_t i = 0; i < MAX_AV_PLANES; i++) {
		bfree(encoder->audio_output_buffer[i]);
		encoder->audio_output_buffer[i] = nullptr;
	}
}

static void set_up_audio_format(zub_encoder_t *encoder)
{
	// Runs only after create, since the type's hooks for format and frame size are given the
	// instance.
	struct audio_convert_info info = {};
	encoder_audio_info(encoder, &info);

	encoder->samplerate = info.samples_per_sec;
	encoder->planes = get_audio_planes(info.format, info.speakers);
	encoder->blocksize = get_audio_block_size(info.format, info.speakers);
	encoder->framesize = encoder->info.get_frame_size(encoder->context.data);
	// Bytes per plane for one encoder call: a blocksize of 4 and a framesize of 1024 give 4096.
	encoder->framesize_bytes = encoder->blocksize * encoder->framesize;

	// Each new instance may have other sizes, so the buffers of the previous one are replaced.
	free_audio_output_buffers(encoder);
	for (size_t i = 0; i < encoder->planes && i < MAX_AV_PLANES; i++)
		encoder->audio_output_buffer[i] =
		    static_cast<uint8_t *>(bmalloc(encoder->framesize_bytes));
}

bool encoder_prepare_instance(zub_encoder_t *encoder)
{
	if (!zub_encoder_valid(encoder, "encoder_prepare_instance"))
		return false;

	pthread_mutex_lock(&encoder->init_mutex);
	// Repeated calls are cheap and keep the instance, so several outputs can prepare the same
	// encoder.
	if (encoder->active || encoder->initialized) {
		pthread_mutex_unlock(&encoder->init_mutex);
		return true;
	}

	// After a failed encode the old instance is still there with initialized false; it must go
	// before create overwrites the pointer.
	encoder_drop_instance(encoder);

	if (encoder->orig_info.create) {
		/* The instance is made from the settings, and the record it runs with is set
		 * (a reroute replaces it), under the lock updates take: another thread may be
		 * updating the encoder while an output starts it. */
		pthread_mutex_lock(&encoder->settings_mutex);
		can_reroute = true;
		// Undoes an earlier reroute. This must come before create, which may replace info again
		// through zub_encoder_create_rerouted. settings_mutex is not recursive, so create must not
		// call zub_encoder_update on this encoder.
		encoder->info = encoder->orig_info;
		encoder->context.data =
		    encoder->orig_info.create(encoder->context.settings, encoder);
		can_reroute = false;
		pthread_mutex_unlock(&encoder->settings_mutex);
	}

	if (!encoder->context.data) {
		pthread_mutex_unlock(&encoder->init_mutex);
		return false;
	}

	// Rerouting keeps the kind, so orig_info is enough to tell audio from video.
	if (encoder->orig_info.type == ZUB_ENCODER_AUDIO)
		set_up_audio_format(encoder);

	// Set only once the audio buffers exist; a failed create leaves it false, and the next call
	// tries again.
	encoder->initialized = true;
	pthread_mutex_unlock(&encoder->init_mutex);
	return true;
}

void *zub_encoder_create_rerouted(zub_encoder_t *encoder, const char *reroute_id)
{
	if (!zub_encoder_valid(encoder, "zub_encoder_create_rerouted") ||
	    !zub_ptr_valid(reroute_id, "zub_encoder_create_rerouted", "reroute_id"))
		return nullptr;
	// Refused unless this thread is inside the create call made by encoder_prepare_instance, which
	// also holds the locks that guard info.
	if (!can_reroute)
		return nullptr;

	const struct zub_encoder_info *ei = find_encoder(reroute_id);
	// The target must be of the same kind and codec. An encoder with an unregistered id has no
	// codec and is refused here, so its owned id in info is not replaced.
	if (!ei || ei->type != encoder->orig_info.type || !ei->codec || !encoder->orig_info.codec ||
	    strcasecmp(ei->codec, encoder->orig_info.codec) != 0)
		return nullptr;

	// info is replaced before create so that the later encode, update and destroy calls go to the
	// type that made the instance. The calling create function must return this instance as its
	// own. If this create fails, the next encoder_prepare_instance restores info.
	encoder->info = *ei;
	return encoder->info.create(encoder->context.settings, encoder);
}

/* ---------------------------------------------------------------------------------------
 * Outputs list and destruction */

void encoder_attach_output(zub_encoder_t *encoder, zub_output_t *output)
{
	if (!encoder)
		return;
	pthread_mutex_lock(&encoder->outputs_mutex);
	// Adds without looking for an earlier entry, so each attach needs a detach of its own.
	da_push_back(encoder->outputs, &output);
	pthread_mutex_unlock(&encoder->outputs_mutex);
}

void encoder_detach_output(zub_encoder_t *encoder, zub_output_t *output)
{
	if (!encoder)
		return;
	pthread_mutex_lock(&encoder->outputs_mutex);
	da_erase_item(encoder->outputs, &output);
	pthread_mutex_unlock(&encoder->outputs_mutex);
}

// Needs an encoder without receivers and a caller that holds none of its locks, since the locks
// are destroyed here.
void encoder_destroy_now(zub_encoder_t *encoder)
{
	pthread_mutex_lock(&encoder->outputs_mutex);
	// Outputs drop their pointers to the encoder before it is freed. outputs_mutex is held
	// meanwhile and is not recursive, and encoder_detach_output takes it too.
	for (size_t i = 0; i < encoder->outputs.num; i++)
		zub_output_remove_encoder(encoder->outputs.array[i], encoder);
	da_free(encoder->outputs);
	pthread_mutex_unlock(&encoder->outputs_mutex);

	blog(LOG_DEBUG, "encoder '%s' destroyed", encoder->context.name);
	// Afterwards the partner's thread can no longer reach this record through paired_encoder.
	encoder_unpair(encoder);

	free_audio_output_buffers(encoder);
	for (size_t i = 0; i < MAX_AV_PLANES; i++)
		circular_buffer_free(&encoder->audio_input_buffer[i]);

	// An instance that was prepared but not started, or left by a failed encode, is still here. It
	// is destroyed through info, which names the type that made it even after a reroute.
	if (encoder->context.data)
		encoder->info.destroy(encoder->context.data);
	da_free(encoder->callbacks);

	pthread_mutex_destroy(&encoder->init_mutex);
	pthread_mutex_destroy(&encoder->callbacks_mutex);
	pthread_mutex_destroy(&encoder->outputs_mutex);
	pthread_mutex_destroy(&encoder->error_mutex);
	pthread_mutex_destroy(&encoder->settings_mutex);
	pause_window_free(&encoder->pause);
	zub_context_free(&encoder->context);
	if (encoder->owns_info_id)
		bfree((void *)encoder->info.id);
	bfree(encoder->last_error);
	bfree(encoder);
}

static void encoder_destroy_or_defer(void *obj)
{
	zub_encoder_t *encoder = static_cast<zub_encoder_t *>(obj);
	// Taken off the global list first, so a destruction left for later does not keep the encoder
	// visible there.
	zub_context_unlink(&encoder->context);

	// zub_encoder_stop holds init_mutex from removing a receiver until it has read
	// destroy_on_stop. So either it sees the flag and frees the record, or the receivers are
	// already gone here and this call frees it, but not both.
	pthread_mutex_lock(&encoder->init_mutex);
	pthread_mutex_lock(&encoder->callbacks_mutex);
	const bool in_use = encoder->callbacks.num > 0;
	if (in_use)
		encoder->destroy_on_stop = true;
	pthread_mutex_unlock(&encoder->callbacks_mutex);
	pthread_mutex_unlock(&encoder->init_mutex);

	// Runs outside the locks, because encoder_destroy_now destroys them.
	if (!in_use)
		encoder_destroy_now(encoder);
}
