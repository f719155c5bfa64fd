// The saved object of one source and the source made from it again: version, name, ids,
// settings, audio state, flags, hotkeys, deinterlacing, monitoring, private settings,
// transition state and filters.
#include "zub-source-internal.h"
#include "zub-source-saved-internal.h"
#include "zub-transition-internal.h"
#include "zub-hotkey.h"
#include "util/base.h"

/* Saved objects older than 23.2.2 did not store monitoring for types that monitor by
 * default; such sources are set to monitor only on all six mixes. */
#define ZUB_SOURCE_MONITOR_UPGRADE_VERSION 0x17020002u
// Six low bits set, one for each mix. It is also the mask a source gets when its saved object has
// no usable "mixers" key.
#define ZUB_ALL_MIXERS 0x3F

/* The hotkey bindings as they stand now, kept as the source's stored hotkey data. */
static zub_data_t *refresh_hotkey_data(zub_source_t *source)
{
	zub_data_t *hotkeys = zub_hotkeys_save_source(source);
	// When nothing comes back, the stored data stays as it was and is what gets saved.
	if (hotkeys) {
		zub_data_release(source->context.hotkey_data);
		source->context.hotkey_data = hotkeys;
	}
	// The source keeps this reference, so the caller must not release the result.
	return source->context.hotkey_data;
}

// The "filters" key is written only when there is at least one filter; an empty list leaves no key
// at all.
static void save_filters(zub_source_t *source, zub_data_t *saved)
{
	pthread_mutex_lock(&source->filter_mutex);
	if (source->filters.num) {
		/* The list keeps the newest filter first; the array lists them oldest first,
		 * so that adding them again in array order rebuilds the same list. */
		zub_data_array_t *filters = zub_data_array_create();
		// The test compares before it decrements, so with three filters i runs 2, 1, 0 and the
		// unsigned index never wraps inside the body.
		for (size_t i = source->filters.num; i-- > 0;) {
			// This calls zub_save_source again, so a filter's object has the same keys as any
			// source's. The filter lock stays held meanwhile, which keeps the list from changing
			// under the index.
			zub_data_t *filter = zub_save_source(source->filters.array[i]);
			zub_data_array_push_back(filters, filter);
			zub_data_release(filter);
		}
		zub_data_set_array(saved, "filters", filters);
		zub_data_array_release(filters);
	}
	pthread_mutex_unlock(&source->filter_mutex);
}

/* Without its plug-in a source has no audio, yet the saved mask must survive until the
 * plug-in is back; the loader keeps it in the record for that. */
static uint32_t saved_mixers(zub_source_t *source)
{
	return source->type_missing ? source->audio.mixers : zub_source_get_audio_mixers(source);
}

static void load_mixers(zub_source_t *source, uint32_t mixers)
{
	// The mask goes straight into the record, past the setter, so that saved_mixers reads the same
	// field back at the next save.
	if (source->type_missing)
		source->audio.mixers = mixers;
	else
		zub_source_set_audio_mixers(source, mixers);
}

// Returns a new object that the caller must release. The keys written here are the ones
// load_source reads, apart from the transition state, so a key added on one side needs its
// counterpart on the other and an entry in source_keys.
zub_data_t *zub_save_source(zub_source_t *source)
{
	CHECK_SOURCE(nullptr);

	zub_data_t *saved = zub_data_create();
	zub_data_t *settings = zub_source_get_settings(source);

	// Runs before the fields below are read, so that what it changes in them still goes into this
	// object.
	zub_source_save(source);
	zub_data_t *hotkeys = refresh_hotkey_data(source);

	// Comes back through load_source as last_zub_ver, which load_monitoring uses to recognise old
	// objects.
	zub_data_set_int(saved, "prev_ver", ZUB_SOURCE_CURRENT_VERSION);
	zub_data_set_string(saved, "name", source->context.name);
	// Both ids are kept: loading prefers versioned_id and falls back to id when the former is
	// missing or empty.
	zub_data_set_string(saved, "id", source->info.unversioned_id);
	zub_data_set_string(saved, "versioned_id", source->info.id);
	zub_data_set_obj(saved, "settings", settings);
	zub_data_set_int(saved, "mixers", saved_mixers(source));
	zub_data_set_int(saved, "sync", zub_source_get_sync_offset(source));
	zub_data_set_int(saved, "flags", source->flags);
	zub_data_set_double(saved, "volume", zub_source_get_volume(source));
	zub_data_set_double(saved, "balance", zub_source_get_balance_value(source));
	zub_data_set_bool(saved, "enabled", source->enabled);
	zub_data_set_bool(saved, "muted", zub_source_muted(source));
	zub_data_set_bool(saved, "push-to-mute", zub_source_push_to_mute_enabled(source));
	// The delay is unsigned and is stored as a signed number; load_audio_and_state casts it back
	// to uint64_t.
	zub_data_set_int(saved, "push-to-mute-delay",
			 (long long)zub_source_get_push_to_mute_delay(source));
	zub_data_set_bool(saved, "push-to-talk", zub_source_push_to_talk_enabled(source));
	zub_data_set_int(saved, "push-to-talk-delay",
			 (long long)zub_source_get_push_to_talk_delay(source));
	// Borrowed from the source, like private_settings below, so neither is released at the end;
	// only settings is.
	zub_data_set_obj(saved, "hotkeys", hotkeys);
	zub_data_set_int(saved, "deinterlace_mode", source->deinterlace_mode);
	zub_data_set_int(saved, "deinterlace_field_order",
			 zub_source_get_deinterlace_field_order(source));
	zub_data_set_int(saved, "monitoring_type", zub_source_get_monitoring_type(source));
	zub_data_set_obj(saved, "private_settings", source->private_settings);

	// load_source does not read this state back. zub_load_sources does so in its second pass, when
	// the sources a transition may refer to exist.
	if (source->info.type == ZUB_SOURCE_TYPE_TRANSITION)
		transition_save_state(source, saved);

	save_filters(source, saved);

	zub_data_release(settings);
	return saved;
}

static void load_deinterlacing(zub_source_t *source, zub_data_t *saved)
{
	zub_data_set_default_int(saved, "deinterlace_mode", ZUB_DEINTERLACE_MODE_DISABLE);
	// Kept as long long until the range check is done: narrowed first, a value such as 4294967296
	// could turn into 0 and pass. A refused value leaves the mode the source was created with.
	long long mode = zub_data_get_int(saved, "deinterlace_mode");
	if (saved_in_range(source->context.name, "deinterlace_mode", mode,
			   ZUB_DEINTERLACE_MODE_YADIF_2X))
		zub_source_set_deinterlace_mode(source, (enum zub_deinterlace_mode)mode);

	zub_data_set_default_int(saved, "deinterlace_field_order", ZUB_DEINTERLACE_FIELD_ORDER_TOP);
	long long order = zub_data_get_int(saved, "deinterlace_field_order");
	if (saved_in_range(source->context.name, "deinterlace_field_order", order,
			   ZUB_DEINTERLACE_FIELD_ORDER_BOTTOM))
		zub_source_set_deinterlace_field_order(source,
						       (enum zub_deinterlace_field_order)order);
}

static void load_monitoring(zub_source_t *source, zub_data_t *saved)
{
	zub_data_set_default_int(saved, "monitoring_type", ZUB_MONITORING_TYPE_NONE);
	long long type = zub_data_get_int(saved, "monitoring_type");

	// The version holds major, minor and patch as 0x17, 0x02 and 0x0002. An object from 23.2.1
	// (0x17020001) is still changed here, while one from 23.2.2 (0x17020002) keeps its saved type.
	if (source->last_zub_ver < ZUB_SOURCE_MONITOR_UPGRADE_VERSION &&
	    (source->info.output_flags & ZUB_SOURCE_MONITOR_BY_DEFAULT) != 0) {
		// Replaces the mask that load_audio_and_state set a moment ago, so this must run after the
		// mixers are loaded.
		load_mixers(source, ZUB_ALL_MIXERS);
		type = ZUB_MONITORING_TYPE_MONITOR_ONLY;
	}

	if (saved_in_range(source->context.name, "monitoring_type", type,
			   ZUB_MONITORING_TYPE_MONITOR_AND_OUTPUT))
		zub_source_set_monitoring_type(source, (enum zub_monitoring_type)type);
}

/* Each key first gets its default in the saved object, so that a missing key reads as it. */
static void load_audio_and_state(zub_source_t *source, zub_data_t *saved)
{
	zub_data_set_default_double(saved, "volume", 1.0);
	zub_source_set_volume(source, (float)zub_data_get_double(saved, "volume"));
	zub_data_set_default_double(saved, "balance", 0.5);
	zub_source_set_balance_value(source, (float)zub_data_get_double(saved, "balance"));
	zub_data_set_default_int(saved, "sync", 0);
	zub_source_set_sync_offset(source, zub_data_get_int(saved, "sync"));
	zub_data_set_default_int(saved, "mixers", ZUB_ALL_MIXERS);
	load_mixers(source, (uint32_t)zub_data_get_int(saved, "mixers"));
	// The default is what the type asked for during creation, so an object without flags leaves
	// the type's own choice in place.
	zub_data_set_default_int(saved, "flags", source->default_flags);
	zub_source_set_flags(source, (uint32_t)zub_data_get_int(saved, "flags"));
	zub_data_set_default_bool(saved, "enabled", true);
	zub_source_set_enabled(source, zub_data_get_bool(saved, "enabled"));
	zub_data_set_default_bool(saved, "muted", false);
	zub_source_set_muted(source, zub_data_get_bool(saved, "muted"));
	zub_data_set_default_bool(saved, "push-to-mute", false);
	zub_source_enable_push_to_mute(source, zub_data_get_bool(saved, "push-to-mute"));
	zub_data_set_default_int(saved, "push-to-mute-delay", 0);
	zub_source_set_push_to_mute_delay(source,
					  (uint64_t)zub_data_get_int(saved, "push-to-mute-delay"));
	zub_data_set_default_bool(saved, "push-to-talk", false);
	zub_source_enable_push_to_talk(source, zub_data_get_bool(saved, "push-to-talk"));
	zub_data_set_default_int(saved, "push-to-talk-delay", 0);
	zub_source_set_push_to_talk_delay(source,
					  (uint64_t)zub_data_get_int(saved, "push-to-talk-delay"));
	load_deinterlacing(source, saved);
	// Has to follow the "mixers" step above, since for old objects it overrides that mask.
	load_monitoring(source, saved);
}

static void load_filters(zub_source_t *source, zub_data_array_t *filters)
{
	size_t count = zub_data_array_count(filters);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *saved = zub_data_array_item(filters, i);
		// The filter is loaded through load_source too, so filters of its own would be restored
		// the same way. A filter whose type is unknown still gives a source and keeps its place in
		// the list; a null result skips just that entry.
		zub_source_t *filter = zub_load_private_source(saved);
		if (filter) {
			zub_source_filter_add(source, filter);
			// The list holds its own reference, which destroy_first_stage drops later; this one
			// came from loading.
			zub_source_release_internal(filter);
		}
		zub_data_release(saved);
	}
}

// The kinds the loader expects. A key read below but absent here would skip the kind check. The
// name is not listed because load_source checks it separately, before this table.
static const struct saved_key source_keys[] = {
    {"prev_ver", ZUB_DATA_VALUE_NUMBER},
    {"id", ZUB_DATA_VALUE_STRING},
    {"versioned_id", ZUB_DATA_VALUE_STRING},
    {"settings", ZUB_DATA_VALUE_OBJECT},
    {"mixers", ZUB_DATA_VALUE_NUMBER},
    {"sync", ZUB_DATA_VALUE_NUMBER},
    {"flags", ZUB_DATA_VALUE_NUMBER},
    {"volume", ZUB_DATA_VALUE_NUMBER},
    {"balance", ZUB_DATA_VALUE_NUMBER},
    {"enabled", ZUB_DATA_VALUE_BOOL},
    {"muted", ZUB_DATA_VALUE_BOOL},
    {"push-to-mute", ZUB_DATA_VALUE_BOOL},
    {"push-to-mute-delay", ZUB_DATA_VALUE_NUMBER},
    {"push-to-talk", ZUB_DATA_VALUE_BOOL},
    {"push-to-talk-delay", ZUB_DATA_VALUE_NUMBER},
    {"hotkeys", ZUB_DATA_VALUE_OBJECT},
    {"deinterlace_mode", ZUB_DATA_VALUE_NUMBER},
    {"deinterlace_field_order", ZUB_DATA_VALUE_NUMBER},
    {"monitoring_type", ZUB_DATA_VALUE_NUMBER},
    {"private_settings", ZUB_DATA_VALUE_OBJECT},
    {"filters", ZUB_DATA_VALUE_ARRAY},
};

// Returns a source whose reference the caller owns, or null when there is no object or creation
// failed. The saved object is changed on the way: mistyped keys are removed and defaults are set
// in it.
static zub_source_t *load_source(zub_data_t *saved, bool private_)
{
	if (!saved)
		return nullptr;

	// The name is checked first because the second call uses it to say which source its warnings
	// are about.
	static const struct saved_key name_key = {"name", ZUB_DATA_VALUE_STRING};
	saved_drop_mistyped(saved, "", &name_key, 1);
	saved_drop_mistyped(saved, zub_data_get_string(saved, "name"), source_keys,
			    sizeof(source_keys) / sizeof(source_keys[0]));

	// Read only after the mistyped keys are gone. The array and the two objects are references to
	// release here; the strings belong to saved, which must outlive their use.
	zub_data_array_t *filters = zub_data_get_array(saved, "filters");
	const char *name = zub_data_get_string(saved, "name");
	const char *id = zub_data_get_string(saved, "id");
	const char *versioned_id = zub_data_get_string(saved, "versioned_id");
	zub_data_t *settings = zub_data_get_obj(saved, "settings");
	zub_data_t *hotkeys = zub_data_get_obj(saved, "hotkeys");
	uint32_t prev_ver = (uint32_t)zub_data_get_int(saved, "prev_ver");

	zub_source_t *source =
	    source_create_with_last_version(versioned_id && *versioned_id ? versioned_id : id, name,
					    settings, hotkeys, prev_ver, private_);
	zub_data_release(hotkeys);

	if (source) {
		// For an unknown type, creation copies the id it was given into both id fields. With id
		// "foo" and versioned_id "foo_v2", unversioned_id would be "foo_v2" and the next save
		// would lose "foo".
		if (source->type_missing) {
			/* A later save writes back the id the plug-in had. */
			bfree((char *)source->info.unversioned_id);
			source->info.unversioned_id = bstrdup(id);
		}

		load_audio_and_state(source, saved);

		// Creation made an empty object; the saved one takes its place and its reference stays
		// with the source. Without the fallback below the pointer could be null after loading.
		zub_data_release(source->private_settings);
		source->private_settings = zub_data_get_obj(saved, "private_settings");
		if (!source->private_settings)
			source->private_settings = zub_data_create();

		load_filters(source, filters);
	}

	// Reached on failure as well, so the references taken above are dropped either way.
	zub_data_array_release(filters);
	zub_data_release(settings);
	return source;
}

zub_source_t *zub_load_source(zub_data_t *data)
{
	return load_source(data, false);
}

// Creation ignores saved hotkeys for a private source and sends no global source_create signal for
// it.
zub_source_t *zub_load_private_source(zub_data_t *data)
{
	return load_source(data, true);
}
