// Duplication of a source: a copy of its type, settings, private settings, audio
// settings, flags and filters, or a new reference where copies are not made.
#include "zub-source-internal.h"
#include "zub-scene.h"

#include <string.h>

/* The audio settings a copy keeps; volume and muted are what the audio thread applied
 * from timed changes, so they are read and written under the change locks. */
static void copy_audio_state(zub_source_t *copy, zub_source_t *source)
{
	struct zub_source_audio_state &to = copy->audio;
	const struct zub_source_audio_state &from = source->audio;
	to.mixers = from.mixers;
	to.sync_offset = from.sync_offset;
	to.user_volume = from.user_volume.load();
	to.user_muted = from.user_muted.load();

	pthread_mutex_lock(&source->audio.change_mutex);
	float volume = from.volume;
	bool muted = from.muted;
	pthread_mutex_unlock(&source->audio.change_mutex);
	pthread_mutex_lock(&to.change_mutex);
	to.volume = volume;
	to.muted = muted;
	pthread_mutex_unlock(&to.change_mutex);
}

static zub_source_t *copy_source(zub_source_t *source, const char *new_name, bool private_)
{
	zub_data_t *settings = zub_data_create();
	pthread_mutex_lock(&source->settings_mutex);
	zub_data_apply(settings, source->context.settings);
	pthread_mutex_unlock(&source->settings_mutex);

	zub_source_t *copy = zub_source_create_internal(
	    source->info.id, new_name, settings, nullptr, private_, ZUB_SOURCE_CURRENT_VERSION);
	if (copy) {
		copy_audio_state(copy, source);
		copy->flags = source->flags;
		zub_data_apply(copy->private_settings, source->private_settings);
		if (source->info.type != ZUB_SOURCE_TYPE_FILTER)
			zub_source_duplicate_filters(copy, source, private_);
	}

	zub_data_release(settings);
	return copy;
}

zub_source_t *zub_source_duplicate(zub_source_t *source, const char *new_name, bool create_private)
{
	CHECK_SOURCE(nullptr);

	if (source->info.type == ZUB_SOURCE_TYPE_SCENE) {
		/* Public scenes are shared, never copied. */
		if (zub_source_is_scene(source) && !create_private)
			return zub_source_get_ref(source);
		if (!zub_source_is_scene(source) && !zub_source_is_group(source))
			return nullptr;
		zub_scene_t *copy =
		    zub_scene_duplicate(static_cast<zub_scene_t *>(source->context.data), new_name,
					create_private ? 2 : 0);
		return copy ? zub_scene_get_source(copy) : nullptr;
	}

	if (source->info.output_flags & ZUB_SOURCE_DO_NOT_DUPLICATE)
		return zub_source_get_ref(source);

	return copy_source(source, new_name, create_private);
}
