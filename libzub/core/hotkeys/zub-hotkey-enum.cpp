// Reading hotkeys and bindings: the enumerations, the record readers meant for their
// callbacks, and running a batch of changes under the hotkey lock.
#include "zub-internal.h"

// Lends out records by pointer while the hotkey lock is held: each enumeration locks, calls back
// until the callback returns false, and unlocks. The readers take no lock of their own, so they
// belong inside such a callback or a zub_hotkey_update_atomic batch, and they accept null.
#define HOTKEYS (zub->hotkeys)

void zub_enum_hotkeys(zub_hotkey_enum_func func, void *data)
{
	if (!func || !zub_hotkeys_lock())
		return;
	/* Indexes, not pointers: the callback may change the array. */
	for (size_t i = 0; i < HOTKEYS.hotkeys.num; i++) {
		// Records sit in the array by value, so a pointer may dangle once the array changes; keep
		// the id instead.
		zub_hotkey_t *hotkey = &HOTKEYS.hotkeys.array[i];
		if (!func(data, hotkey->id, hotkey))
			break;
	}
	zub_hotkeys_unlock();
}

void zub_enum_hotkey_bindings(zub_hotkey_binding_enum_func func, void *data)
{
	if (!func || !zub_hotkeys_lock())
		return;
	for (size_t i = 0; i < HOTKEYS.bindings.num; i++) {
		// The index is a position, not a lasting id: removing binding 2 turns binding 3 into 2.
		if (!func(data, i, &HOTKEYS.bindings.array[i]))
			break;
	}
	zub_hotkeys_unlock();
}

void zub_hotkey_update_atomic(zub_hotkey_atomic_update_func func, void *data)
{
	if (!func || !zub_hotkeys_lock())
		return;
	// The lock is recursive, so func can call other hotkey functions, while other threads wait for
	// the whole batch.
	func(data);
	zub_hotkeys_unlock();
}

zub_hotkey_id zub_hotkey_get_id(const zub_hotkey_t *key)
{
	return key ? key->id : ZUB_INVALID_HOTKEY_ID;
}

const char *zub_hotkey_get_name(const zub_hotkey_t *key)
{
	// This is the record's own string; copy it to use it after the unlock.
	return key ? key->name : nullptr;
}

const char *zub_hotkey_get_description(const zub_hotkey_t *key)
{
	return key ? key->description : nullptr;
}

zub_hotkey_registerer_t zub_hotkey_get_registerer_type(const zub_hotkey_t *key)
{
	// Null reads the same as a hotkey of the frontend.
	return key ? key->registerer_type : ZUB_HOTKEY_REGISTERER_FRONTEND;
}

struct zub_weak_object *zub_hotkey_get_registerer(const zub_hotkey_t *key)
{
	// Hands out the record's own weak reference without adding one, so the caller must not release
	// it.
	return key ? key->registerer : nullptr;
}

zub_hotkey_id zub_hotkey_get_pair_partner_id(const zub_hotkey_t *key)
{
	return key ? key->pair_partner_id : ZUB_INVALID_HOTKEY_ID;
}

zub_key_combination_t zub_hotkey_binding_get_key_combination(zub_hotkey_binding_t *binding)
{
	return binding ? binding->key : zub_key_combination_t{0, ZUB_KEY_NONE};
}

zub_hotkey_id zub_hotkey_binding_get_hotkey_id(zub_hotkey_binding_t *binding)
{
	return binding ? binding->hotkey_id : ZUB_INVALID_HOTKEY_ID;
}

zub_hotkey_t *zub_hotkey_binding_get_hotkey(zub_hotkey_binding_t *binding)
{
	return binding ? binding->hotkey : nullptr;
}
