/* The source record (inputs, filters, transitions, scenes and groups).  It starts with the
 * object context and the copy of its type record; the source parts add their state.
 * Audio buffers, asynchronous frames, transitions and monitoring add their fields here
 * when they are built; the fields below are those of the life cycle, the filter chain,
 * ticking and rendering. */
#pragma once

#include "zub-internal.h"
#include "util/base.h"

#include <atomic>
#include <vector>
#include "zub-source-object.h"
#include "zub-source-filters.h"
#include "zub-source-media.h"
#include "zub-missing-files.h"
#include "zub-source-audio-internal.h"
#include "zub-source-async.h"
#include "zub-source-async-internal.h"
#include "zub-transition-internal.h"

/* The core version packed as major << 24 | minor << 16 | patch (27.2.4). */
#define ZUB_SOURCE_CURRENT_VERSION 0x1B020004u

struct zub_source {
	struct zub_context_data context;
	struct zub_source_info info;

	uint32_t flags;
	uint32_t default_flags;
	uint32_t last_zub_ver;
	/* No type of the id is registered.  Either way info.id and info.unversioned_id are the
	 * source's own copies: shutdown frees the type table before the sources it still
	 * has, and their last log lines name the type. */
	bool type_missing;

	volatile int32_t defer_update_count;
	volatile int32_t show_refs;
	volatile int32_t activate_refs;
	volatile int32_t destroying;

	bool removed;
	bool hidden;
	/* The state the last tick applied. */
	bool active;
	bool showing;
	/* Switched on the UI thread; the render decision, the size and the audio mix read it
	 * on their own threads. */
	std::atomic<bool> enabled;
	bool texcoords_centered;

	/* Links of the core's audio-source list (sources with audio only). */
	struct zub_source *next_audio_source;
	struct zub_source **prev_next_audio_source;

	/* Cleared by every tick; the async frame and deinterlace paths set them. */
	bool async_rendered;
	bool deinterlace_rendered;
	/* Set while async video is shown; the async size and rotation come with it.  Written
	 * under the async lock, read by the graphics thread without it; the size is also
	 * asked for from any thread. */
	std::atomic<bool> async_active;
	std::atomic<uint32_t> async_width;
	std::atomic<uint32_t> async_height;
	int32_t async_rotation;

	/* Set from any thread (the mode inside the graphics context); read by the tick under
	 * the async lock and by the draw in the graphics context. */
	std::atomic<enum zub_deinterlace_mode> deinterlace_mode;
	std::atomic<bool> deinterlace_top_first;

	/* Frames pushed by an async type, their selection and their textures. */
	struct zub_source_async async_video;

	/* The filter chain: position 0 is rendered first and applied last.  The links are
	 * written under the parent's filter lock with atomic stores, as the graphics thread
	 * reads them without it. */
	struct zub_source *filter_parent;
	struct zub_source *filter_target;
	DARRAY(struct zub_source *) filters;
	pthread_mutex_t filter_mutex; /* recursive */
	gs_texrender_t *filter_texrender;
	enum zub_allow_direct_render allow_direct;
	bool rendering_filter;
	bool filter_bypass_active;

	gs_texrender_t *color_space_texrender;

	/* Mute pair, push-to-mute and push-to-talk hotkeys; (size_t)-1 when none. */
	size_t mute_unmute_key;
	size_t push_to_mute_key;
	size_t push_to_talk_key;

	/* Pushed audio, its buffers and the audio state; see zub-source-audio-internal.h. */
	struct zub_source_audio_state audio;

	/* Slots, timing and textures of a transition (kind transition only). */
	struct zub_transition_state transition;

	zub_data_t *private_settings;
	/* Held while the settings object is changed through the source (apply, reset), while
	 * the type's update, save and load callbacks run with it, and while it is copied or
	 * read into properties: a video type's update runs on the graphics thread while the
	 * interface thread changes the settings.  Recursive, as an update may update its own
	 * source. */
	mutable pthread_mutex_t settings_mutex;
	/* Which locks exist, so that a record whose creation failed frees only those. */
	bool filter_mutex_valid;
	bool settings_mutex_valid;
};

/* Null-parameter check shared by the source operations: logs "%s: Null '%s' parameter"
 * at debug level and answers false for null. */
static inline bool zub_source_valid(const void *obj, const char *f, const char *name)
{
	if (!obj) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", f, name);
		return false;
	}
	return true;
}

/* The filter chain's links, as read outside the parent's filter lock. */
static inline struct zub_source *filter_parent_of(const struct zub_source *source)
{
	return __atomic_load_n(&source->filter_parent, __ATOMIC_ACQUIRE);
}

static inline struct zub_source *filter_target_of(const struct zub_source *source)
{
	return __atomic_load_n(&source->filter_target, __ATOMIC_ACQUIRE);
}

/* The check at the head of an operation whose source parameter is named "source". */
#define CHECK_SOURCE(result)                                                                       \
	do {                                                                                       \
		if (!zub_source_valid(source, __func__, "source"))                                 \
			return result;                                                             \
	} while (false)

/* Drops an internal temporary reference the way zub_source_release does. */
void zub_source_release_internal(zub_source_t *source);

/* Creation behind the three entries (public, private, loader). */
zub_source_t *zub_source_create_internal(const char *id, const char *name, zub_data_t *settings,
					 zub_data_t *hotkey_data, bool private_,
					 uint32_t last_zub_ver);

/* Takes filter out of source's chain (links cleared, signals and the type's filter_remove
 * callback run); true when it was there.  The chain's reference is not released. */
bool zub_source_filter_remove_refless(zub_source_t *source, zub_source_t *filter);

/* Strong references to every filter of source in list order (position 0 first), taken
 * under the filter lock, so that callers can run callbacks and signals without it.
 * Filters being destroyed are skipped.  Release each with zub_source_release_internal. */
std::vector<zub_source_t *> zub_source_hold_filters(zub_source_t *source);

/* Duplicates every filter of src onto dst, private or not, keeping their order. */
void zub_source_duplicate_filters(zub_source_t *dst, zub_source_t *src, bool private_);

/* Whether a filter whose type has filter_flags may be attached to a source with
 * source_flags. */
bool zub_filter_fits(uint32_t filter_flags, uint32_t source_flags);

/* Size through the filter chain: the base size of the first filter, or of the source. */
uint32_t zub_source_base_width(zub_source_t *source);
uint32_t zub_source_base_height(zub_source_t *source);

/* The show, hide, activate and deactivate steps of the tick. */
void zub_source_show_step(zub_source_t *source, bool show);
void zub_source_activate_step(zub_source_t *source, bool activate);

/* Emits signal on the source's own handler with "source" as the only parameter. */
void zub_source_signal(zub_source_t *source, const char *signal);
/* Emits the core-wide signal (public sources only) and then the source's own one, both
 * with "source" as the only parameter. */
void zub_source_signal_both(zub_source_t *source, const char *global_signal, const char *signal);
