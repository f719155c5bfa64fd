// The saved object of one source and the source made from it again: version, name, ids,
// settings, flags, enabled state, deinterlacing, private settings and filters.
#include "zub-source-internal.h"
#include "util/base.h"

// Filters go through this same function, so a filter's saved object has the same keys as its
// parent's and may hold filters of its own. The caller gets a reference to the result and must
// release it.
zub_data_t *zub_save_source(zub_source_t *source)
{
	CHECK_SOURCE(nullptr);

	zub_data_t *saved = zub_data_create();
	zub_data_t *settings = zub_source_get_settings(source);

	// Must run before the values below are read, so that anything it changes in the source still
	// gets into the saved object.
	zub_source_save(source);

	zub_data_set_int(saved, "prev_ver", ZUB_SOURCE_CURRENT_VERSION);
	zub_data_set_string(saved, "name", source->context.name);
	zub_data_set_string(saved, "id", source->info.unversioned_id);
	zub_data_set_string(saved, "versioned_id", source->info.id);
	zub_data_set_obj(saved, "settings", settings);
	zub_data_set_int(saved, "flags", source->flags);
	zub_data_set_bool(saved, "enabled", source->enabled);
	zub_data_set_int(saved, "deinterlace_mode", source->deinterlace_mode);
	zub_data_set_int(saved, "deinterlace_field_order",
			 zub_source_get_deinterlace_field_order(source));
	zub_data_set_obj(saved, "private_settings", source->private_settings);

	// Held until the last filter is written, so the list cannot change during the walk; each
	// nested call locks that filter's own mutex.
	pthread_mutex_lock(&source->filter_mutex);
	if (source->filters.num) {
		zub_data_array_t *filters = zub_data_array_create();
		// Writes the last array entry first: with three filters the order is 2, 1, 0. load_filters
		// adds them in this written order, so the two loops must change together. Testing before
		// the decrement ends the loop at 0 without the unsigned index wrapping.
		for (size_t i = source->filters.num; i-- > 0;) {
			zub_data_t *filter = zub_save_source(source->filters.array[i]);
			zub_data_array_push_back(filters, filter);
			zub_data_release(filter);
		}
		zub_data_set_array(saved, "filters", filters);
		zub_data_array_release(filters);
	}
	pthread_mutex_unlock(&source->filter_mutex);

	zub_data_release(settings);
	return saved;
}

/* A saved choice is used only when it is one of the defined values, since the value
 * picks what draws the source. */
static bool saved_in_range(zub_source_t *source, const char *key, long long value, long long max)
{
	// Both ends are allowed. The test uses the full long long, before the callers cast to an enum,
	// so 4294967296 is refused rather than cut down to 0.
	if (value >= 0 && value <= max)
		return true;
	blog(LOG_WARNING, "Source '%s': saved %s %lld refused", source->context.name, key, value);
	return false;
}

// Mode and field order are checked separately; a refused one leaves the source's present value and
// does not stop the other.
static void load_deinterlacing(zub_source_t *source, zub_data_t *saved)
{
	long long mode = zub_data_get_int(saved, "deinterlace_mode");
	if (saved_in_range(source, "deinterlace_mode", mode, ZUB_DEINTERLACE_MODE_YADIF_2X))
		zub_source_set_deinterlace_mode(source, (enum zub_deinterlace_mode)mode);

	long long order = zub_data_get_int(saved, "deinterlace_field_order");
	if (saved_in_range(source, "deinterlace_field_order", order,
			   ZUB_DEINTERLACE_FIELD_ORDER_BOTTOM))
		zub_source_set_deinterlace_field_order(source,
						       (enum zub_deinterlace_field_order)order);
}

static void load_filters(zub_source_t *source, zub_data_array_t *filters)
{
	size_t count = zub_data_array_count(filters);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *saved = zub_data_array_item(filters, i);
		// A filter that cannot be made is skipped and the rest still load.
		zub_source_t *filter = zub_load_private_source(saved);
		if (filter) {
			zub_source_filter_add(source, filter);
			zub_source_release_internal(filter);
		}
		zub_data_release(saved);
	}
}

static zub_source_t *load_source(zub_data_t *saved, bool private_)
{
	if (!saved)
		return nullptr;

	zub_data_array_t *filters = zub_data_get_array(saved, "filters");
	const char *name = zub_data_get_string(saved, "name");
	const char *id = zub_data_get_string(saved, "id");
	const char *versioned_id = zub_data_get_string(saved, "versioned_id");
	zub_data_t *settings = zub_data_get_obj(saved, "settings");
	zub_data_t *hotkeys = zub_data_get_obj(saved, "hotkeys");
	uint32_t prev_ver = (uint32_t)zub_data_get_int(saved, "prev_ver");

	// The versioned id wins; a null or empty one falls back to the plain id.
	zub_source_t *source =
	    source_create_with_last_version(versioned_id && *versioned_id ? versioned_id : id, name,
					    settings, hotkeys, prev_ver, private_);
	zub_data_release(hotkeys);

	if (source) {
		if (source->type_missing) {
			/* A later save writes back the id the plug-in had. */
			bfree((char *)source->info.unversioned_id);
			source->info.unversioned_id = bstrdup(id);
		}

		// Defaults answer only for missing keys: a stored false for "enabled" stays false, while
		// an absent one reads as true.
		zub_data_set_default_int(saved, "flags", source->default_flags);
		zub_source_set_flags(source, (uint32_t)zub_data_get_int(saved, "flags"));
		zub_data_set_default_bool(saved, "enabled", true);
		zub_source_set_enabled(source, zub_data_get_bool(saved, "enabled"));
		load_deinterlacing(source, saved);

		zub_data_release(source->private_settings);
		source->private_settings = zub_data_get_obj(saved, "private_settings");
		if (!source->private_settings)
			source->private_settings = zub_data_create();

		load_filters(source, filters);
	}

	// Also reached when creation failed, so these references are dropped either way.
	zub_data_array_release(filters);
	zub_data_release(settings);
	return source;
}

zub_source_t *zub_load_source(zub_data_t *data)
{
	return load_source(data, false);
}

// load_filters calls this for each entry, so filters are private even when their parent is not.
zub_source_t *zub_load_private_source(zub_data_t *data)
{
	return load_source(data, true);
}
