/* The core's key state: building and freeing it, and which one the key functions use. */
#include "zub-key-internal.h"
#include "zub-key-name-map.h"
#include "util/bmem.h"

#include <atomic>
#include <string.h>

// One atomic pointer tells the key functions which key state to use. Initialising a state builds
// its virtual key table and makes it active; freeing it withdraws the pointer before its memory
// goes.
static std::atomic<struct zub_key_state *> active_state{nullptr};

bool zub_key_state_init(struct zub_key_state *keys)
{
	memset(keys, 0, sizeof(*keys));
	keys->name_map_once = PTHREAD_ONCE_INIT;
	keys->virtual_keys = zub_key_virtual_key_table_create();
	if (!keys->virtual_keys)
		return false;
	// Stored last, so a thread that reads the pointer finds the table and the once control already
	// set.
	active_state = keys;
	return true;
}

void zub_key_state_free(struct zub_key_state *keys)
{
	if (!keys)
		return;
	// A failed exchange overwrites expected, hence the copy; a different state that became active
	// meanwhile stays active.
	struct zub_key_state *expected = keys;
	active_state.compare_exchange_strong(expected, nullptr);

	for (char *&text : keys->translations) {
		bfree(text);
		text = nullptr;
	}
	zub_key_name_map_destroy(keys->name_map);
	keys->name_map = nullptr;
	bfree(keys->virtual_keys);
	keys->virtual_keys = nullptr;
}

void zub_key_state_set_translation(struct zub_key_state *keys, zub_key_t key, const char *text)
{
	if (!keys || (int)key < 0 || (int)key >= ZUB_KEY_LAST_VALUE)
		return;
	bfree(keys->translations[key]);
	keys->translations[key] = bstrdup(text);
}

struct zub_key_state *zub_key_state_active(void)
{
	return active_state;
}
