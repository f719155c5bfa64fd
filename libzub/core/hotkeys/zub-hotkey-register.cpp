// Registering and unregistering hotkeys and hotkey pairs, for the host and for core
// objects, keeping the bindings' and pairs' pointers into the arrays current.
#include "zub-internal.h"
#include "util/base.h"

// Keeps the core's hotkey and pair records in two arrays and links them by id to bindings, owners
// and each other. A public call takes the lock and goes to one internal register or unregister
// function; a pair is built from two ordinary hotkeys whose callbacks both end in one shared
// routine. Pointers to records hold only until an array grows or loses an entry, so bindings and
// pair data are aimed again after such a change and records are looked up again by id after
// outside code has run. Signal handlers run with the lock held and may re-enter this code. The
// setters for names and descriptions take no lock.
#define HOTKEYS (zub->hotkeys)

// The cast holds only for object types that begin with their context data, so that member has to
// stay first in them. Null stays null, which is how a pair without an owner passes through.
static struct zub_context_data *context_of(void *obj)
{
	return static_cast<struct zub_context_data *>(obj);
}

// A linear scan. The result points into the array, so it must not be kept across anything that may
// add or remove hotkeys; keep the id and look it up again.
zub_hotkey_t *zub_hotkeys_find(zub_hotkey_id id)
{
	for (size_t i = 0; i < HOTKEYS.hotkeys.num; i++) {
		if (HOTKEYS.hotkeys.array[i].id == id)
			return &HOTKEYS.hotkeys.array[i];
	}
	return nullptr;
}

zub_hotkey_pair_t *zub_hotkeys_find_pair(zub_hotkey_pair_id id)
{
	for (size_t i = 0; i < HOTKEYS.hotkey_pairs.num; i++) {
		if (HOTKEYS.hotkey_pairs.array[i].pair_id == id)
			return &HOTKEYS.hotkey_pairs.array[i];
	}
	return nullptr;
}

// The parameters live in a fixed stack buffer, so an emission needs no heap memory, and whatever
// else is added to them must fit in the same 128 bytes. Handlers get the record's address in the
// array, which is good only until the array changes.
void zub_hotkeys_signal(const char *signal, zub_hotkey_t *hotkey)
{
	uint8_t stack[128];
	calldata_t params;
	calldata_init_fixed(&params, stack, sizeof(stack));
	calldata_set_ptr(&params, "key", hotkey);
	signal_handler_signal(HOTKEYS.signals, signal, &params);
}

// Has to run after the hotkey array has moved or lost an entry. The bindings of a hotkey being
// removed must be gone before this runs, since a binding without its hotkey ends the process here.
void zub_hotkeys_fix_binding_pointers(void)
{
	for (size_t i = 0; i < HOTKEYS.bindings.num; i++) {
		zub_hotkey_binding_t *binding = &HOTKEYS.bindings.array[i];
		binding->hotkey = zub_hotkeys_find(binding->hotkey_id);
		if (!binding->hotkey)
			bcrash("zub-hotkey: Could not find hotkey id '%llu' for binding '%s' "
			       "(modifiers 0x%x)",
			       (unsigned long long)binding->hotkey_id,
			       zub_key_to_name(binding->key.key), binding->key.modifiers);
	}
}

/* Each hotkey of a pair has the pair record as its data. */
static void fix_pair_data(void)
{
	for (size_t i = 0; i < HOTKEYS.hotkey_pairs.num; i++) {
		zub_hotkey_pair_t *pair = &HOTKEYS.hotkey_pairs.array[i];
		for (zub_hotkey_id id : pair->id) {
			zub_hotkey_t *hotkey = zub_hotkeys_find(id);
			// A side that is not registered yet, or is already unregistered, has no record and is
			// skipped.
			if (hotkey)
				hotkey->data = pair;
		}
	}
}

// The lock is held. Appends the record, restores the owner's saved bindings and announces the
// hotkey. With a null owner there is no weak reference, no saved binding and no list entry.
static zub_hotkey_id register_hotkey(struct zub_context_data *owner, zub_hotkey_registerer_t type,
				     const char *name, const char *description,
				     zub_hotkey_func func, void *data)
{
	if (HOTKEYS.next_id >= ZUB_INVALID_HOTKEY_ID - 1)
		blog(LOG_WARNING, "zub-hotkey: Available hotkey ids exhausted");

	zub_hotkey_t *old_array = HOTKEYS.hotkeys.array;
	zub_hotkey_t *hotkey = static_cast<zub_hotkey_t *>(da_push_back_new(HOTKEYS.hotkeys));
	// Ids come from a counter that only goes up here, so the id of a removed hotkey is not handed
	// out again and a stale id finds nothing.
	zub_hotkey_id id = HOTKEYS.next_id++;

	hotkey->id = id;
	hotkey->name = bstrdup(name);
	hotkey->description = bstrdup(description);
	hotkey->func = func;
	hotkey->data = data;
	hotkey->registerer_type = type;
	hotkey->registerer = owner ? zub_object_get_weak_object(owner) : nullptr;
	hotkey->pair_partner_id = ZUB_INVALID_HOTKEY_ID;

	// Growing may move the array and leave the bindings pointing into the old block. When the
	// address is unchanged the older records stayed in place, and the full pass over bindings and
	// hotkeys is skipped.
	if (old_array != HOTKEYS.hotkeys.array)
		zub_hotkeys_fix_binding_pointers();

	if (owner) {
		// Saved bindings are found by the hotkey's name, so an object gets them back only when it
		// registers under the name they were saved with.
		zub_data_array_t *saved = zub_data_get_array(owner->hotkey_data, name);
		if (saved) {
			zub_hotkeys_add_saved_bindings(hotkey, saved);
			zub_data_array_release(saved);
			zub_hotkeys_signal("hotkey_bindings_changed", hotkey);
		}
		da_push_back(owner->hotkeys, &id);
	}

	/* A signal handler may have registered more, moving the record. */
	zub_hotkeys_signal("hotkey_register", zub_hotkeys_find(id));
	return id;
}

/* Removes a hotkey and its bindings without calling it again; the lock is held. */
static void unregister_hotkey(zub_hotkey_id id)
{
	// Ids handed out are below next_id, so a larger one is turned away without a scan.
	if (id >= HOTKEYS.next_id || !zub_hotkeys_find(id))
		return;

	zub_hotkeys_signal("hotkey_unregister", zub_hotkeys_find(id));
	/* The handlers may have removed it already. */
	zub_hotkey_t *hotkey = zub_hotkeys_find(id);
	if (!hotkey)
		return;

	/* The owner outlives its hotkeys: destroying it unregisters them. */
	if (hotkey->registerer)
		da_erase_item(context_of(hotkey->registerer->object)->hotkeys, &id);

	// The weak reference is released only now because the owner was reached through it just above.
	bfree(hotkey->name);
	bfree(hotkey->description);
	zub_weak_object_release(hotkey->registerer);

	// Bindings go before the record: the pointer pass below would end the process on a binding
	// whose hotkey is missing.
	zub_hotkeys_remove_bindings(id, false);
	da_erase(HOTKEYS.hotkeys, (size_t)(hotkey - HOTKEYS.hotkeys.array));
	// Erasing shifts the later records down even though the array stays where it is. With slot 2
	// erased, the hotkey in slot 5 is now in slot 4, and its bindings must follow.
	zub_hotkeys_fix_binding_pointers();
}

/* ---------------------------------------------------------------------------------------
 * Pairs */

/* One side of a pair: ignored while the other side's action is held; a held side lets go
 * on its release; otherwise the side's action runs and, when it took effect, its held
 * state follows the key. */
static void pair_side(void *data, int side, zub_hotkey_t *hotkey, bool pressed)
{
	zub_hotkey_pair_t *pair = static_cast<zub_hotkey_pair_t *>(data);
	// This lets one key be bound to both sides. Its press runs side 0 and sets held[0], so the
	// same press arriving at side 1 is dropped here instead of undoing the action at once.
	if (pair->held[1 - side])
		return;
	// The action is not called for this release. A release that finds neither side held does go on
	// to the action below, with pressed false.
	if (pair->held[side] && !pressed) {
		pair->held[side] = false;
		return;
	}

	// Copied before the action runs, because afterwards the record may no longer be at this
	// address.
	zub_hotkey_pair_id pair_id = pair->pair_id;
	if (!pair->func[side] || !pair->func[side](pair->data[side], pair_id, hotkey, pressed))
		return;

	/* The action may have registered or removed pairs, moving this record. */
	pair = zub_hotkeys_find_pair(pair_id);
	if (pair)
		pair->held[side] = pressed;
}

// Both hotkeys of a pair carry the same record as data, so the callback itself has to say which
// side was used.
static void pair_first_func(void *data, zub_hotkey_id, zub_hotkey_t *hotkey, bool pressed)
{
	pair_side(data, 0, hotkey, pressed);
}

static void pair_second_func(void *data, zub_hotkey_id, zub_hotkey_t *hotkey, bool pressed)
{
	pair_side(data, 1, hotkey, pressed);
}

// The lock is held. The pair record is made before its hotkeys because they take its address as
// their data.
static zub_hotkey_pair_id register_pair(struct zub_context_data *owner,
					zub_hotkey_registerer_t type, const char *name0,
					const char *description0, const char *name1,
					const char *description1, zub_hotkey_active_func func0,
					zub_hotkey_active_func func1, void *data0, void *data1)
{
	if (HOTKEYS.next_pair_id >= ZUB_INVALID_HOTKEY_PAIR_ID - 1)
		blog(LOG_WARNING, "zub-hotkey: Available hotkey pair ids exhausted");

	zub_hotkey_pair_t *old_array = HOTKEYS.hotkey_pairs.array;
	zub_hotkey_pair_t *pair =
	    static_cast<zub_hotkey_pair_t *>(da_push_back_new(HOTKEYS.hotkey_pairs));
	zub_hotkey_pair_id pair_id = HOTKEYS.next_pair_id++;

	pair->pair_id = pair_id;
	// Until the real ids are known these match no hotkey, so fix_pair_data passes over this pair's
	// sides.
	pair->id[0] = pair->id[1] = ZUB_INVALID_HOTKEY_ID;
	pair->func[0] = func0;
	pair->func[1] = func1;
	pair->data[0] = data0;
	pair->data[1] = data1;

	if (owner)
		da_push_back(owner->hotkey_pairs, &pair_id);
	if (old_array != HOTKEYS.hotkey_pairs.array)
		fix_pair_data();

	/* Each id goes into the record at once, so that a later move of the pair array
	 * finds the hotkey again. */
	zub_hotkey_id id0 = register_hotkey(owner, type, name0, description0, pair_first_func,
					    zub_hotkeys_find_pair(pair_id));
	// Handlers ran during the registration, so the record is looked up again; null means the pair
	// has been removed meanwhile.
	if ((pair = zub_hotkeys_find_pair(pair_id)))
		pair->id[0] = id0;
	zub_hotkey_id id1 = register_hotkey(owner, type, name1, description1, pair_second_func,
					    zub_hotkeys_find_pair(pair_id));
	if ((pair = zub_hotkeys_find_pair(pair_id)))
		pair->id[1] = id1;
	/* Both hotkeys were handed the pair's current address, and registering hotkeys never
	 * moves the pair array: only a move of that array (above) needs every pair fixed.
	 * Fixing them all on every registration made loading a collection quadratic. */

	zub_hotkey_t *hotkey0 = zub_hotkeys_find(id0);
	zub_hotkey_t *hotkey1 = zub_hotkeys_find(id1);
	// register_hotkey left both partner ids invalid, since the second id was not known when the
	// first hotkey was made.
	if (hotkey0)
		hotkey0->pair_partner_id = id1;
	if (hotkey1)
		hotkey1->pair_partner_id = id0;
	return pair_id;
}

static void unregister_pair(zub_hotkey_pair_id pair_id)
{
	zub_hotkey_pair_t *pair = zub_hotkeys_find_pair(pair_id);
	if (!pair)
		return;

	// Copied because unregistering runs signal handlers, after which the record may have moved or
	// gone.
	zub_hotkey_id ids[2] = {pair->id[0], pair->id[1]};
	for (zub_hotkey_id id : ids) {
		// The owner is reached through the hotkey's weak reference, so its pair list is edited
		// before the hotkeys go. Trying both sides still finds the owner when one hotkey was
		// unregistered on its own.
		zub_hotkey_t *hotkey = zub_hotkeys_find(id);
		if (hotkey && hotkey->registerer)
			da_erase_item(context_of(hotkey->registerer->object)->hotkey_pairs,
				      &pair_id);
	}
	unregister_hotkey(ids[0]);
	unregister_hotkey(ids[1]);

	// The pair goes after its hotkeys, whose data points at it.
	pair = zub_hotkeys_find_pair(pair_id);
	if (pair)
		da_erase(HOTKEYS.hotkey_pairs, (size_t)(pair - HOTKEYS.hotkey_pairs.array));
	// Erasing moves the later pairs down one slot, so the hotkeys of a pair that was in slot 3
	// must now point at slot 2.
	fix_pair_data();
}

void zub_context_free_hotkeys(struct zub_context_data *context)
{
	/* Taken out first, so that unregistering does not change the lists being walked;
	 * under the lock, since unregistering elsewhere edits them too. */
	DARRAY(size_t) hotkeys;
	DARRAY(size_t) pairs;
	da_init(hotkeys);
	da_init(pairs);

	// Without a started core nothing is locked or unregistered, but the lists and the hotkey data
	// are still freed below.
	bool locked = zub_hotkeys_lock();
	da_move(hotkeys, context->hotkeys);
	da_move(pairs, context->hotkey_pairs);
	if (locked) {
		// Pairs go first and take both their hotkeys along. The ids of those hotkeys are still in
		// the other list, where unregister_hotkey finds no record and returns.
		for (size_t i = 0; i < pairs.num; i++)
			unregister_pair(pairs.array[i]);
		for (size_t i = 0; i < hotkeys.num; i++)
			unregister_hotkey(hotkeys.array[i]);
		zub_hotkeys_unlock();
	}

	da_free(hotkeys);
	da_free(pairs);
	zub_data_release(context->hotkey_data);
	context->hotkey_data = nullptr;
}

/* ---------------------------------------------------------------------------------------
 * Entry points */

zub_hotkey_id zub_hotkey_register_frontend(const char *name, const char *description,
					   zub_hotkey_func func, void *data)
{
	// The lock is recursive, so a hotkey callback or signal handler that already runs under it can
	// call these entry points.
	if (!zub_hotkeys_lock())
		return ZUB_INVALID_HOTKEY_ID;
	zub_hotkey_id id =
	    register_hotkey(nullptr, ZUB_HOTKEY_REGISTERER_FRONTEND, name, description, func, data);
	zub_hotkeys_unlock();
	return id;
}

static zub_hotkey_id register_owned(void *owner, zub_hotkey_registerer_t type, const char *name,
				    const char *description, zub_hotkey_func func, void *data)
{
	// The owner is tested first, so a null one returns before the lock is taken and there is
	// nothing to unlock.
	if (!owner || !zub_hotkeys_lock())
		return ZUB_INVALID_HOTKEY_ID;
	zub_hotkey_id id = register_hotkey(context_of(owner), type, name, description, func, data);
	zub_hotkeys_unlock();
	return id;
}

zub_hotkey_id zub_hotkey_register_source(zub_source_t *source, const char *name,
					 const char *description, zub_hotkey_func func, void *data)
{
	// Private sources get no hotkeys. A null source passes this test and is refused by
	// register_owned.
	if (source && context_of(source)->private_)
		return ZUB_INVALID_HOTKEY_ID;
	return register_owned(source, ZUB_HOTKEY_REGISTERER_SOURCE, name, description, func, data);
}

zub_hotkey_id zub_hotkey_register_output(zub_output_t *output, const char *name,
					 const char *description, zub_hotkey_func func, void *data)
{
	return register_owned(output, ZUB_HOTKEY_REGISTERER_OUTPUT, name, description, func, data);
}

zub_hotkey_id zub_hotkey_register_encoder(zub_encoder_t *encoder, const char *name,
					  const char *description, zub_hotkey_func func, void *data)
{
	return register_owned(encoder, ZUB_HOTKEY_REGISTERER_ENCODER, name, description, func,
			      data);
}

zub_hotkey_id zub_hotkey_register_service(zub_service_t *service, const char *name,
					  const char *description, zub_hotkey_func func, void *data)
{
	return register_owned(service, ZUB_HOTKEY_REGISTERER_SERVICE, name, description, func,
			      data);
}

// A null owner is accepted here and means a pair of the host, so callers that need an owner check
// it themselves.
static zub_hotkey_pair_id register_pair_locked(void *owner, zub_hotkey_registerer_t type,
					       const char *name0, const char *description0,
					       const char *name1, const char *description1,
					       zub_hotkey_active_func func0,
					       zub_hotkey_active_func func1, void *data0,
					       void *data1)
{
	if (!zub_hotkeys_lock())
		return ZUB_INVALID_HOTKEY_PAIR_ID;
	zub_hotkey_pair_id id = register_pair(context_of(owner), type, name0, description0, name1,
					      description1, func0, func1, data0, data1);
	zub_hotkeys_unlock();
	return id;
}

zub_hotkey_pair_id zub_hotkey_pair_register_frontend(const char *name0, const char *description0,
						     const char *name1, const char *description1,
						     zub_hotkey_active_func func0,
						     zub_hotkey_active_func func1, void *data0,
						     void *data1)
{
	return register_pair_locked(nullptr, ZUB_HOTKEY_REGISTERER_FRONTEND, name0, description0,
				    name1, description1, func0, func1, data0, data1);
}

// Without the null check, a call with a missing owner would go through and register a pair that
// belongs to no object.
#define OWNED_PAIR(kind, type, registerer)                                                         \
	zub_hotkey_pair_id zub_hotkey_pair_register_##kind(                                        \
	    type *owner, const char *name0, const char *description0, const char *name1,           \
	    const char *description1, zub_hotkey_active_func func0, zub_hotkey_active_func func1,  \
	    void *data0, void *data1)                                                              \
	{                                                                                          \
		if (!owner)                                                                        \
			return ZUB_INVALID_HOTKEY_PAIR_ID;                                         \
		return register_pair_locked(owner, registerer, name0, description0, name1,         \
					    description1, func0, func1, data0, data1);             \
	}

OWNED_PAIR(source, zub_source_t, ZUB_HOTKEY_REGISTERER_SOURCE)
OWNED_PAIR(output, zub_output_t, ZUB_HOTKEY_REGISTERER_OUTPUT)
OWNED_PAIR(encoder, zub_encoder_t, ZUB_HOTKEY_REGISTERER_ENCODER)
OWNED_PAIR(service, zub_service_t, ZUB_HOTKEY_REGISTERER_SERVICE)

void zub_hotkey_unregister(zub_hotkey_id id)
{
	if (!zub_hotkeys_lock())
		return;
	unregister_hotkey(id);
	zub_hotkeys_unlock();
}

void zub_hotkey_pair_unregister(zub_hotkey_pair_id id)
{
	if (!zub_hotkeys_lock())
		return;
	unregister_pair(id);
	zub_hotkeys_unlock();
}

/* ---------------------------------------------------------------------------------------
 * Names and descriptions; unlocked by contract */

static void replace_text(char **text, const char *value)
{
	// The old text is freed before the new one is copied, so value must not point into the text
	// being replaced.
	bfree(*text);
	*text = bstrdup(value);
}

// The locking functions refuse to run without a core; this path takes no lock and has to test for
// the core itself.
static zub_hotkey_t *find_unlocked(zub_hotkey_id id)
{
	return zub ? zub_hotkeys_find(id) : nullptr;
}

void zub_hotkey_set_name(zub_hotkey_id id, const char *name)
{
	zub_hotkey_t *hotkey = find_unlocked(id);
	if (hotkey)
		replace_text(&hotkey->name, name);
}

void zub_hotkey_set_description(zub_hotkey_id id, const char *desc)
{
	zub_hotkey_t *hotkey = find_unlocked(id);
	if (hotkey)
		replace_text(&hotkey->description, desc);
}

void zub_hotkey_pair_set_names(zub_hotkey_pair_id id, const char *name0, const char *name1)
{
	zub_hotkey_pair_t *pair = zub ? zub_hotkeys_find_pair(id) : nullptr;
	if (!pair)
		return;
	// Each side is looked up by its own id, so a side that was unregistered separately is skipped
	// and the other is still renamed.
	zub_hotkey_set_name(pair->id[0], name0);
	zub_hotkey_set_name(pair->id[1], name1);
}

void zub_hotkey_pair_set_descriptions(zub_hotkey_pair_id id, const char *desc0, const char *desc1)
{
	zub_hotkey_pair_t *pair = zub ? zub_hotkeys_find_pair(id) : nullptr;
	if (!pair)
		return;
	zub_hotkey_set_description(pair->id[0], desc0);
	zub_hotkey_set_description(pair->id[1], desc1);
}
