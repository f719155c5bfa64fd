// Bindings of hotkeys: adding and removing them, and their saved form per hotkey, per
// pair and per core object.
#include "zub-internal.h"

// Keeps the bindings of all hotkeys in one array, where each entry carries the id of its hotkey.
// Public calls take the hotkey lock and then use helpers that expect it to be held, among them
// save_locked, load_locked and replace_bindings. Loading by id replaces what a hotkey had, whereas
// loading an object's settings adds to it. Release callbacks and change signals run with the lock
// held; it is recursive, so they can call back in from the same thread. HOTKEYS dereferences zub,
// so it needs a successful lock first.
#define HOTKEYS (zub->hotkeys)

static struct zub_context_data *context_of(void *obj)
{
	// Holds only while the core objects passed here begin with their zub_context_data.
	return static_cast<struct zub_context_data *>(obj);
}

static void add_binding(zub_hotkey_t *hotkey, zub_key_combination_t key)
{
	zub_hotkey_binding_t *binding =
	    static_cast<zub_hotkey_binding_t *>(da_push_back_new(HOTKEYS.bindings));
	binding->key = key;
	binding->hotkey_id = hotkey->id;
	binding->hotkey = hotkey;
}

/* The modifier bits and the names they are saved under, in saved order. */
static const struct {
	// Both directions of the conversion use this table, so they stay in step. The names are part
	// of the saved form: after renaming one, its modifier is no longer found in existing saves.
	uint32_t bit;
	const char *name;
} saved_modifiers[] = {
    {ZUB_KEY_MODIFIER_SHIFT, "shift"},
    {ZUB_KEY_MODIFIER_CONTROL, "control"},
    {ZUB_KEY_MODIFIER_ALT, "alt"},
    {ZUB_KEY_MODIFIER_COMMAND, "command"},
};

static zub_key_combination_t combination_from_data(zub_data_t *item)
{
	zub_key_combination_t key = {0, ZUB_KEY_NONE};
	for (const auto &modifier : saved_modifiers) {
		if (zub_data_get_bool(item, modifier.name))
			key.modifiers |= modifier.bit;
	}
	key.key = zub_key_from_name(zub_data_get_string(item, "key"));
	return key;
}

static zub_data_t *combination_to_data(zub_key_combination_t key)
{
	zub_data_t *item = zub_data_create();
	for (const auto &modifier : saved_modifiers) {
		// Only set bits are written: shift with control saves "shift" and "control" and leaves out
		// the other two.
		if (key.modifiers & modifier.bit)
			zub_data_set_bool(item, modifier.name, true);
	}
	zub_data_set_string(item, "key", zub_key_to_name(key.key));
	return item;
}

void zub_hotkeys_add_saved_bindings(zub_hotkey_t *hotkey, zub_data_array_t *data)
{
	size_t count = zub_data_array_count(data);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *item = zub_data_array_item(data, i);
		add_binding(hotkey, combination_from_data(item));
		zub_data_release(item);
	}
}

void zub_hotkeys_remove_bindings(zub_hotkey_id id, bool notify)
{
	zub_hotkey_t *hotkey = zub_hotkeys_find(id);
	// Noted before the loop lowers the count, so that a release is reported only for a hotkey that
	// was down.
	bool was_pressed = hotkey && hotkey->pressed > 0;

	// Runs backwards because da_erase moves later entries down; those have been checked already,
	// so none is skipped.
	for (size_t i = HOTKEYS.bindings.num; i-- > 0;) {
		zub_hotkey_binding_t *binding = &HOTKEYS.bindings.array[i];
		if (binding->hotkey_id != id)
			continue;
		// Each held binding counts once in the hotkey's pressed: with two held and both removed it
		// goes 2, 1, 0, and the release is called once, after the loop.
		if (binding->pressed && hotkey)
			hotkey->pressed--;
		da_erase(HOTKEYS.bindings, i);
	}

	/* Once the arrays are consistent again, since the callback may change them. */
	if (notify && was_pressed && hotkey->pressed == 0)
		zub_hotkeys_call(hotkey, false);
}

static zub_data_array_t *save_locked(zub_hotkey_id id)
{
	// An unknown id gives null, a hotkey without bindings an empty array.
	if (!zub_hotkeys_find(id))
		return nullptr;

	zub_data_array_t *data = zub_data_array_create();
	for (size_t i = 0; i < HOTKEYS.bindings.num; i++) {
		zub_hotkey_binding_t *binding = &HOTKEYS.bindings.array[i];
		if (binding->hotkey_id != id)
			continue;
		zub_data_t *item = combination_to_data(binding->key);
		zub_data_array_push_back(data, item);
		zub_data_release(item);
	}
	return data;
}

/* Replaces the bindings of id: the old ones go (released first), then add runs on the
 * hotkey, then the change is announced. */
template <typename Add> static void replace_bindings(zub_hotkey_id id, Add add)
{
	if (!zub_hotkeys_find(id))
		return;
	zub_hotkeys_remove_bindings(id, true);

	/* The release callback may have unregistered it. */
	zub_hotkey_t *hotkey = zub_hotkeys_find(id);
	if (!hotkey)
		return;
	add(hotkey);
	zub_hotkeys_signal("hotkey_bindings_changed", hotkey);
}

static void load_locked(zub_hotkey_id id, zub_data_array_t *data)
{
	replace_bindings(
	    id, [data](zub_hotkey_t *hotkey) { zub_hotkeys_add_saved_bindings(hotkey, data); });
}

zub_data_array_t *zub_hotkey_save(zub_hotkey_id id)
{
	if (!zub_hotkeys_lock())
		return nullptr;
	zub_data_array_t *data = save_locked(id);
	zub_hotkeys_unlock();
	return data;
}

void zub_hotkey_load(zub_hotkey_id id, zub_data_array_t *data)
{
	if (!zub_hotkeys_lock())
		return;
	load_locked(id, data);
	zub_hotkeys_unlock();
}

void zub_hotkey_load_bindings(zub_hotkey_id id, zub_key_combination_t *combinations, size_t num)
{
	if (!zub_hotkeys_lock())
		return;
	replace_bindings(id, [combinations, num](zub_hotkey_t *hotkey) {
		// A null combinations only clears the bindings, whatever num says.
		for (size_t i = 0; combinations && i < num; i++)
			add_binding(hotkey, combinations[i]);
	});
	zub_hotkeys_unlock();
}

void zub_hotkey_pair_save(zub_hotkey_pair_id id, zub_data_array_t **p_data0,
			  zub_data_array_t **p_data1)
{
	// One out pointer is enough. On an early return the out pointers are left unwritten, whereas
	// an unknown pair writes null to them.
	if ((!p_data0 && !p_data1) || !zub_hotkeys_lock())
		return;

	zub_hotkey_pair_t *pair = zub_hotkeys_find_pair(id);
	if (p_data0)
		*p_data0 = pair ? save_locked(pair->id[0]) : nullptr;
	if (p_data1)
		*p_data1 = pair ? save_locked(pair->id[1]) : nullptr;
	zub_hotkeys_unlock();
}

void zub_hotkey_pair_load(zub_hotkey_pair_id id, zub_data_array_t *data0, zub_data_array_t *data1)
{
	if ((!data0 && !data1) || !zub_hotkeys_lock())
		return;

	zub_hotkey_pair_t *pair = zub_hotkeys_find_pair(id);
	if (pair) {
		/* Copied: loading may run callbacks that move the pair record. */
		zub_hotkey_id ids[2] = {pair->id[0], pair->id[1]};
		// The old bindings go even on a side whose data is null, as replace_bindings removes them
		// before the data is read.
		load_locked(ids[0], data0);
		load_locked(ids[1], data1);
	}
	zub_hotkeys_unlock();
}

/* ---------------------------------------------------------------------------------------
 * Per core object */

static zub_data_t *save_object(void *obj)
{
	if (!obj || !zub_hotkeys_lock())
		return nullptr;

	struct zub_context_data *context = context_of(obj);
	zub_data_t *result = nullptr;
	for (size_t i = 0; i < context->hotkeys.num; i++) {
		zub_hotkey_t *hotkey = zub_hotkeys_find(context->hotkeys.array[i]);
		if (!hotkey || !hotkey->name)
			continue;
		// Created at the first named hotkey, so an object without any gives null rather than an
		// empty result.
		if (!result)
			result = zub_data_create();
		zub_data_array_t *data = save_locked(hotkey->id);
		zub_data_set_array(result, hotkey->name, data);
		zub_data_array_release(data);
	}
	zub_hotkeys_unlock();
	return result;
}

static void load_object(void *obj, zub_data_t *settings)
{
	if (!obj || !settings || !zub_hotkeys_lock())
		return;

	struct zub_context_data *context = context_of(obj);
	for (size_t i = 0; i < context->hotkeys.num; i++) {
		zub_hotkey_id id = context->hotkeys.array[i];
		zub_hotkey_t *hotkey = zub_hotkeys_find(id);
		zub_data_array_t *data =
		    hotkey && hotkey->name ? zub_data_get_array(settings, hotkey->name) : nullptr;
		// A hotkey with no saved array keeps its bindings, and no change is announced for it.
		if (!data)
			continue;
		// Nothing is removed first, unlike in load_locked, so these join the bindings that the
		// hotkey already has.
		zub_hotkeys_add_saved_bindings(hotkey, data);
		zub_data_array_release(data);
		zub_hotkeys_signal("hotkey_bindings_changed", hotkey);
	}
	zub_hotkeys_unlock();
}

// The caller owns the result and has to release it.
zub_data_t *zub_hotkeys_save_source(zub_source_t *source)
{
	return save_object(source);
}

zub_data_t *zub_hotkeys_save_output(zub_output_t *output)
{
	return save_object(output);
}

zub_data_t *zub_hotkeys_save_encoder(zub_encoder_t *encoder)
{
	return save_object(encoder);
}

zub_data_t *zub_hotkeys_save_service(zub_service_t *service)
{
	return save_object(service);
}

void zub_hotkeys_load_source(zub_source_t *source, zub_data_t *hotkeys)
{
	load_object(source, hotkeys);
}

void zub_hotkeys_load_output(zub_output_t *output, zub_data_t *hotkeys)
{
	load_object(output, hotkeys);
}

void zub_hotkeys_load_encoder(zub_encoder_t *encoder, zub_data_t *hotkeys)
{
	load_object(encoder, hotkeys);
}

void zub_hotkeys_load_service(zub_service_t *service, zub_data_t *hotkeys)
{
	load_object(service, hotkeys);
}
