/* The core's key state: the virtual-key table, the name map and the per-key translation
 * texts, with the functions that build and free it.  The core context holds one inside
 * its hotkey state: core start-up calls zub_key_state_init before the hotkey thread
 * starts, and shutdown calls zub_key_state_free after that thread has stopped.  While a
 * state is initialised it is the one the public key functions use. */
#pragma once

#include "zub-hotkey.h"

#include <pthread.h>

ZUB_EXTERN_C_BEGIN

struct zub_key_name_map;

struct zub_key_state {
	/* Windows virtual key per key code, ZUB_KEY_LAST_VALUE entries; 0 for none. */
	int32_t *virtual_keys;

	/* Built on the first name lookup, guarded by name_map_once; null when building it
	 * failed (lookups then scan the names). */
	struct zub_key_name_map *name_map;
	pthread_once_t name_map_once;

	/* Owned texts shown for some keys instead of their default (null: the default). */
	char *translations[ZUB_KEY_LAST_VALUE];
};

/* Fills keys (translations all null, name map not yet built, virtual-key table made) and
 * makes it the state the key functions use.  False, with keys left empty and not in use,
 * when the table cannot be made.  Call before any thread uses the key functions. */
bool zub_key_state_init(struct zub_key_state *keys);

/* Stops using keys and frees its table, name map and texts.  Call after every thread that
 * uses the key functions has stopped. */
void zub_key_state_free(struct zub_key_state *keys);

/* Replaces the translation text of key with a copy of text (null clears it).  Unknown
 * codes are ignored.  Callers serialise this with the display-text functions. */
void zub_key_state_set_translation(struct zub_key_state *keys, zub_key_t key, const char *text);

/* A new table of ZUB_KEY_LAST_VALUE virtual keys, one per key code (0 for none), to be
 * freed with bfree. */
int32_t *zub_key_virtual_key_table_create(void);

/* The state in use, or null when no core is started. */
struct zub_key_state *zub_key_state_active(void);

/* Whether key is held now: ZUB_KEY_META when either Windows key is, other keys by their
 * virtual key's asynchronous state.  Keys without a virtual key never are; neither is any
 * key without a started core. */
bool zub_key_is_down(zub_key_t key);

ZUB_EXTERN_C_END
