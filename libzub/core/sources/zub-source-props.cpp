// Source identity, type queries by id, settings and their update, flags, enabling, the
// save and load hooks and the deinterlace choice.
#include "zub-source-internal.h"
#include "util/base.h"
#include "util/enum-bits.h"
#include "zub-properties.h"

#include <string.h>

/* ---------------------------------------------------------------------------------------
 * Identity */

const char *zub_source_get_name(const zub_source_t *source)
{
	CHECK_SOURCE(nullptr);
	return source->context.name;
}

void zub_source_set_name(zub_source_t *source, const char *name)
{
	CHECK_SOURCE();

	// An unchanged name returns before anything is signalled. A null or empty name skips this
	// comparison and goes on to the context, which settles what the name becomes.
	if (name && *name && source->context.name && strcmp(name, source->context.name) == 0)
		return;

	// Copied before the rename, as the signals need the old name once the context has been given
	// the new one. It must stay allocated until both signals have returned, because handlers read
	// it as prev_name.
	char *prev_name = bstrdup(source->context.name);
	zub_context_set_name(&source->context, name);

	uint8_t stack[256];
	calldata_t data;
	calldata_init_fixed(&data, stack, sizeof(stack));
	calldata_set_ptr(&data, "source", source);
	// Read back from the context instead of using the parameter, so that handlers get the name the
	// source really has, also when the parameter was null or empty.
	calldata_set_string(&data, "new_name", source->context.name);
	calldata_set_string(&data, "prev_name", prev_name);
	// A private source is announced on its own handler only. For a public one the core-wide signal
	// goes out first, with the same parameters.
	if (!source->context.private_)
		signal_handler_signal(zub->signals, "source_rename", &data);
	signal_handler_signal(source->context.signals, "rename", &data);
	bfree(prev_name);
}

signal_handler_t *zub_source_get_signal_handler(const zub_source_t *source)
{
	CHECK_SOURCE(nullptr);
	return source->context.signals;
}

proc_handler_t *zub_source_get_proc_handler(const zub_source_t *source)
{
	CHECK_SOURCE(nullptr);
	return source->context.procs;
}

const char *zub_source_get_id(const zub_source_t *source)
{
	CHECK_SOURCE(nullptr);
	return source->info.id;
}

const char *zub_source_get_unversioned_id(const zub_source_t *source)
{
	CHECK_SOURCE(nullptr);
	return source->info.unversioned_id;
}

enum zub_source_type zub_source_get_type(const zub_source_t *source)
{
	// A null source is answered as an input, so this value alone doesn't prove that there is a
	// source.
	CHECK_SOURCE(ZUB_SOURCE_TYPE_INPUT);
	return source->info.type;
}

uint32_t zub_source_get_output_flags(const zub_source_t *source)
{
	CHECK_SOURCE(0);
	return source->info.output_flags;
}

void *zub_source_get_type_data(const zub_source_t *source)
{
	CHECK_SOURCE(nullptr);
	return source->info.type_data;
}

uint32_t zub_source_get_last_zub_version(const zub_source_t *source)
{
	CHECK_SOURCE(0);
	return source->last_zub_ver;
}

/* ---------------------------------------------------------------------------------------
 * Type queries by id */

static const struct zub_source_info *find_type(const char *id)
{
	// With no core or no id the lookup is not made and the answer is null, which the queries below
	// treat like an unknown type. They can therefore be called while no core exists.
	return zub && id ? get_source_info(id) : nullptr;
}

uint32_t zub_get_source_output_flags(const char *id)
{
	const struct zub_source_info *info = find_type(id);
	return info ? info->output_flags : 0;
}

zub_data_t *zub_get_source_defaults(const char *id)
{
	const struct zub_source_info *info = find_type(id);
	if (!info)
		return nullptr;

	// The caller gets the reference made here and has to release it, as zub_get_source_properties
	// does below.
	zub_data_t *settings = zub_data_create();
	if (info->get_defaults)
		info->get_defaults(settings);
	// Not an alternative to get_defaults: a type with both callbacks has both run, and this one
	// starts from an object the first has already filled.
	if (info->get_defaults2)
		info->get_defaults2(info->type_data, settings);
	return settings;
}

bool zub_is_source_configurable(const char *id)
{
	const struct zub_source_info *info = find_type(id);
	return info && (info->get_properties || info->get_properties2);
}

/* The type-data callback is preferred; data is null when asked by type. */
static zub_properties_t *build_properties(const struct zub_source_info *info, void *data)
{
	if (info->get_properties2)
		return info->get_properties2(data, info->type_data);
	// Reached only when get_properties2 is unset. Unlike the two defaults callbacks, which both
	// run, just one of these is used.
	if (info->get_properties)
		return info->get_properties(data);
	return nullptr;
}

zub_properties_t *zub_get_source_properties(const char *id)
{
	const struct zub_source_info *info = find_type(id);
	zub_properties_t *props = info ? build_properties(info, nullptr) : nullptr;
	if (!props)
		return nullptr;

	// No source exists here, so the type's defaults take the place of a source's settings. The
	// reference is ours and is dropped once they have been applied.
	zub_data_t *defaults = zub_get_source_defaults(id);
	zub_properties_apply_settings(props, defaults);
	zub_data_release(defaults);
	return props;
}

const char *zub_source_get_display_name(const char *id)
{
	const struct zub_source_info *info = find_type(id);
	return info && info->get_name ? info->get_name(info->type_data) : nullptr;
}

uint32_t zub_source_get_icon_type(const char *id)
{
	const struct zub_source_info *info = find_type(id);
	return info ? info->icon_type : 0;
}

void zub_enable_source_type(const char *id, bool enable)
{
	// The const is cast away because the registered record itself has to change. Sources that
	// already exist carry their own copy in info, so their output_flags stay as they were.
	struct zub_source_info *info = const_cast<struct zub_source_info *>(find_type(id));
	if (!info)
		return;
	// The bit means disabled, so enabling clears it and disabling sets it; the other output flags
	// are kept.
	if (enable)
		info->output_flags &= ~ZUB_SOURCE_CAP_DISABLED;
	else
		info->output_flags |= ZUB_SOURCE_CAP_DISABLED;
}

/* ---------------------------------------------------------------------------------------
 * Settings */

zub_data_t *zub_source_get_settings(const zub_source_t *source)
{
	CHECK_SOURCE(nullptr);
	// The reference is added for the caller, who must release it. What is returned is the live
	// settings object and not a copy: changes made to it show in the source at once, but no update
	// follows until zub_source_update is called.
	zub_data_addref(source->context.settings);
	return source->context.settings;
}

/* Called with the settings lock held. */
static void apply_update(zub_source_t *source, zub_data_t *settings)
{
	// Null settings change nothing in the object but still lead to an update, so zub_source_update
	// with null makes the type read its present settings again.
	if (settings)
		zub_data_apply(source->context.settings, settings);

	/* Video types are updated on the graphics thread, once per tick. */
	if (source->info.output_flags & ZUB_SOURCE_VIDEO)
		__atomic_add_fetch(&source->defer_update_count, 1, __ATOMIC_ACQ_REL);
	else if (source->context.data && source->info.update)
		source->info.update(source->context.data, source->context.settings);
}

void zub_source_update(zub_source_t *source, zub_data_t *settings)
{
	CHECK_SOURCE();
	pthread_mutex_lock(&source->settings_mutex);
	// On return a type without ZUB_SOURCE_VIDEO has already had its update callback run, on this
	// thread and inside the lock. For a video type only defer_update_count has gone up, and its
	// callback is still to come.
	apply_update(source, settings);
	pthread_mutex_unlock(&source->settings_mutex);
}

void zub_source_reset_settings(zub_source_t *source, zub_data_t *settings)
{
	CHECK_SOURCE();
	pthread_mutex_lock(&source->settings_mutex);
	// Clearing and refilling happen in one hold of the lock, so a thread that takes it never finds
	// the settings half reset. With null settings the object stays cleared and the update is still
	// requested.
	zub_data_clear(source->context.settings);
	apply_update(source, settings);
	pthread_mutex_unlock(&source->settings_mutex);
}

zub_data_t *zub_source_get_private_settings(zub_source_t *source)
{
	CHECK_SOURCE(nullptr);
	zub_data_addref(source->private_settings);
	return source->private_settings;
}

zub_properties_t *zub_source_properties(const zub_source_t *source)
{
	CHECK_SOURCE(nullptr);
	// A source without type data has no properties. This differs from the query by id, which calls
	// the same callbacks with null data.
	if (!source->context.data)
		return nullptr;

	// The type's callback runs before the settings lock is taken; the lock covers only the step
	// that reads the settings into the finished properties.
	zub_properties_t *props = build_properties(&source->info, source->context.data);
	if (props) {
		pthread_mutex_lock(&source->settings_mutex);
		zub_properties_apply_settings(props, source->context.settings);
		pthread_mutex_unlock(&source->settings_mutex);
	}
	return props;
}

bool zub_source_configurable(const zub_source_t *source)
{
	CHECK_SOURCE(false);
	// Asks for type data as well, to agree with zub_source_properties, which answers null without
	// it. True means that a callback is there, not that it will return properties.
	return source->context.data &&
	       (source->info.get_properties || source->info.get_properties2);
}

void zub_source_update_properties(zub_source_t *source)
{
	CHECK_SOURCE();
	// Builds nothing itself: listeners are told that properties they fetched earlier may be out of
	// date.
	zub_source_signal(source, "update_properties");
}

/* ---------------------------------------------------------------------------------------
 * Flags and state */

uint32_t zub_source_get_flags(const zub_source_t *source)
{
	CHECK_SOURCE(0);
	return source->flags;
}

void zub_source_set_flags(zub_source_t *source, uint32_t flags)
{
	CHECK_SOURCE();
	// Setting the same value again emits nothing, so a handler that writes back the flags it was
	// given doesn't start an endless round of signals.
	if (flags == source->flags)
		return;

	// Stored before the signal, so a handler that calls zub_source_get_flags already gets the new
	// value.
	source->flags = flags;
	uint8_t stack[128];
	calldata_t data;
	calldata_init_fixed(&data, stack, sizeof(stack));
	calldata_set_ptr(&data, "source", source);
	calldata_set_int(&data, "flags", flags);
	signal_handler_signal(source->context.signals, "update_flags", &data);
}

void zub_source_set_default_flags(zub_source_t *source, uint32_t flags)
{
	CHECK_SOURCE();
	// Kept apart from flags: the flags in force don't change and no signal is emitted.
	source->default_flags = flags;
}

void zub_source_set_enabled(zub_source_t *source, bool enabled)
{
	CHECK_SOURCE();
	// Stored before the signal, so a handler that asks finds the new state. Unlike
	// zub_source_set_flags, this signals even when the value is the same as before.
	source->enabled = enabled;

	uint8_t stack[128];
	calldata_t data;
	calldata_init_fixed(&data, stack, sizeof(stack));
	calldata_set_ptr(&data, "source", source);
	calldata_set_bool(&data, "enabled", enabled);
	signal_handler_signal(source->context.signals, "enable", &data);
}

bool zub_source_enabled(const zub_source_t *source)
{
	CHECK_SOURCE(false);
	return source->enabled;
}

void zub_source_set_hidden(zub_source_t *source, bool hidden)
{
	// Only the field changes and no signal tells listeners. The source must not be null in this
	// function or in the two after it.
	source->hidden = hidden;
}

bool zub_source_is_hidden(zub_source_t *source)
{
	return source->hidden;
}

bool zub_source_get_texcoords_centered(zub_source_t *source)
{
	return source->texcoords_centered;
}

/* ---------------------------------------------------------------------------------------
 * Save and load hooks */

void zub_source_save(zub_source_t *source)
{
	CHECK_SOURCE();
	if (!source->context.data)
		return;

	// The signals come before the callback and before this function takes the settings lock, so
	// what handlers put into the settings is already there when the type's save runs.
	zub_source_signal_both(source, "source_save", "save");
	if (source->info.save) {
		pthread_mutex_lock(&source->settings_mutex);
		source->info.save(source->context.data, source->context.settings);
		pthread_mutex_unlock(&source->settings_mutex);
	}
}

void zub_source_load(zub_source_t *source)
{
	CHECK_SOURCE();
	if (!source->context.data)
		return;

	// The reverse of the order in zub_source_save: the type loads first, so that handlers of the
	// load signals find a source that has taken in its settings.
	if (source->info.load) {
		pthread_mutex_lock(&source->settings_mutex);
		source->info.load(source->context.data, source->context.settings);
		pthread_mutex_unlock(&source->settings_mutex);
	}
	zub_source_signal_both(source, "source_load", "load");
}

void zub_source_load2(zub_source_t *source)
{
	CHECK_SOURCE();
	zub_source_load(source);

	/* From the last filter to the first, with the filter lock released. */
	std::vector<zub_source_t *> held = zub_source_hold_filters(source);
	// The test compares before it decrements, which keeps the unsigned index from wrapping inside
	// the loop: three filters are visited as 2, 1, 0, and an empty list not at all.
	for (size_t i = held.size(); i-- > 0;) {
		zub_source_load(held[i]);
		// Released only after its own load, so a filter taken out of the chain by a callback or
		// another thread meanwhile stays valid until then.
		zub_source_release_internal(held[i]);
	}
}

/* ---------------------------------------------------------------------------------------
 * Deinterlace choice */

void zub_source_set_deinterlace_mode(zub_source_t *source, enum zub_deinterlace_mode mode)
{
	CHECK_SOURCE();
	// Taken as a plain integer so that the range test sees whatever number the caller passed,
	// including one that is no enumerator.
	const long long value = enum_bits(&mode);
	// A refused value leaves the current mode in place and is logged with the source's name.
	if (value < 0 || value > ZUB_DEINTERLACE_MODE_YADIF_2X) {
		blog(LOG_WARNING, "%s: source '%s': refused deinterlace mode %d", __func__,
		     source->context.name, (int)value);
		return;
	}
	zub_source_change_deinterlace_mode(source, mode);
}

enum zub_deinterlace_mode zub_source_get_deinterlace_mode(const zub_source_t *source)
{
	CHECK_SOURCE(ZUB_DEINTERLACE_MODE_DISABLE);
	return source->deinterlace_mode;
}

void zub_source_set_deinterlace_field_order(zub_source_t *source,
					    enum zub_deinterlace_field_order order)
{
	CHECK_SOURCE();
	const long long value = enum_bits(&order);
	if (value < 0 || value > ZUB_DEINTERLACE_FIELD_ORDER_BOTTOM) {
		blog(LOG_WARNING, "%s: source '%s': refused field order %d", __func__,
		     source->context.name, (int)value);
		return;
	}
	// The order is stored as one bool, top first or not. Without the range test above, an unknown
	// value would silently turn into bottom first.
	source->deinterlace_top_first = order == ZUB_DEINTERLACE_FIELD_ORDER_TOP;
}

enum zub_deinterlace_field_order zub_source_get_deinterlace_field_order(const zub_source_t *source)
{
	CHECK_SOURCE(ZUB_DEINTERLACE_FIELD_ORDER_TOP);
	return source->deinterlace_top_first ? ZUB_DEINTERLACE_FIELD_ORDER_TOP
					     : ZUB_DEINTERLACE_FIELD_ORDER_BOTTOM;
}
