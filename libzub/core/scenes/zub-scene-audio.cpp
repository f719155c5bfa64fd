// The audio of scenes and groups: each tick mixes the items' audio and applies the
// queued show and hide moments of audio items at the frame they fall on.
#include "zub-scene-internal.h"
#include "zub-scene-audio-mix.h"
#include "zub-source-audio-internal.h"

static bool item_audio_visible(const zub_sceneitem_t *item)
{
	return __atomic_load_n(&item->visible, __ATOMIC_ACQUIRE);
}

/* A running show transition of an audible item, or a running hide transition of a silent
 * one, is heard in place of the item's source. */
static zub_source_t *item_audio_source(const zub_sceneitem_t *item)
{
	zub_source_t *transition = sceneitem_running_transition(item, item_audio_visible(item));
	return transition ? transition : item->source;
}

/* Whether the item is silent but its hide transition still fades it out. */
static bool hiding(const zub_sceneitem_t *item)
{
	return !item_audio_visible(item) && sceneitem_running_transition(item, false);
}

void sceneitem_apply_visibility_actions(zub_sceneitem_t *item, float *factors, uint64_t T,
					size_t sample_rate)
{
	struct zub_visibility_fill fill = {factors, 0, item_audio_visible(item)};
	size_t hidden = 0;

	pthread_mutex_lock(&item->actions_mutex);
	while (item->audio_actions.num) {
		struct sceneitem_visibility_action action = item->audio_actions.array[0];
		if (!zub_visibility_apply(&fill, action.visible, action.timestamp, T, sample_rate))
			break;
		da_erase(item->audio_actions, 0);
		__atomic_store_n(&item->visible, action.visible, __ATOMIC_RELEASE);
		if (!action.visible)
			hidden++;
	}
	zub_visibility_finish(&fill);
	pthread_mutex_unlock(&item->actions_mutex);

	/* The hidden source stays active until the tick that silences it has been mixed. */
	for (size_t i = 0; i < hidden; i++) {
		if (__atomic_sub_fetch(&item->active_refs, 1, __ATOMIC_ACQ_REL) == 0 &&
		    item->parent)
			zub_source_remove_active_child(item->parent->source, item->source);
	}
}

static bool actions_pending(zub_sceneitem_t *item)
{
	pthread_mutex_lock(&item->actions_mutex);
	bool pending = item->audio_actions.num != 0;
	pthread_mutex_unlock(&item->actions_mutex);
	return pending;
}

/* Whether the item's first queued action falls before the end of the tick at T. */
static bool action_in_tick(zub_sceneitem_t *item, uint64_t T, size_t sample_rate)
{
	uint64_t end = T + 1024000000000ULL / sample_rate;
	pthread_mutex_lock(&item->actions_mutex);
	bool in_tick = item->audio_actions.num && item->audio_actions.array[0].timestamp < end;
	pthread_mutex_unlock(&item->actions_mutex);
	return in_tick;
}

static uint64_t scene_audio_start(const zub_scene_t *scene)
{
	uint64_t T = 0;
	for (zub_sceneitem_t *item = scene->first_item; item; item = item->next) {
		zub_source_t *source = item_audio_source(item);
		if ((!item_audio_visible(item) && !hiding(item)) ||
		    zub_source_audio_pending(source))
			continue;
		uint64_t ts = zub_source_get_audio_timestamp(source);
		if (ts && (!T || ts < T))
			T = ts;
	}
	return T;
}

bool scene_audio_render(void *data, uint64_t *ts_out, struct zub_source_audio_mix *mix,
			uint32_t mixers, size_t channels, size_t sample_rate)
{
	auto *scene = static_cast<zub_scene_t *>(data);
	if (!sample_rate)
		return false;

	pthread_mutex_lock(&scene->audio_mutex);
	uint64_t T = scene_audio_start(scene);
	if (!T) {
		/* Nothing is heard, so every queued moment has passed as far as the mix goes. */
		for (zub_sceneitem_t *item = scene->first_item; item; item = item->next) {
			while (actions_pending(item))
				sceneitem_apply_visibility_actions(item, nullptr, 0, sample_rate);
		}
		pthread_mutex_unlock(&scene->audio_mutex);
		return false;
	}

	float factors[AUDIO_OUTPUT_FRAMES];
	for (zub_sceneitem_t *item = scene->first_item; item; item = item->next) {
		bool apply = action_in_tick(item, T, sample_rate);
		if (apply)
			sceneitem_apply_visibility_actions(item, factors, T, sample_rate);

		zub_source_t *source = item_audio_source(item);
		uint64_t ts = zub_source_get_audio_timestamp(source);
		if (zub_source_audio_pending(source) || !ts)
			continue;
		/* Audio older than the tick's start has no frame in it. */
		if (ts < T)
			continue;
		if (!apply && !item_audio_visible(item) && !hiding(item))
			continue;

		uint64_t pos = zub_audio_frames(ts - T, sample_rate);
		struct zub_source_audio_mix child;
		zub_source_get_audio_mix(source, &child);
		zub_audio_add_child_mix(mix, &child, mixers, channels, pos,
					apply ? factors : nullptr);
	}

	*ts_out = T;
	pthread_mutex_unlock(&scene->audio_mutex);
	return true;
}
