/* The names of key codes and the lookup of a code by its name. */
#include "zub-hotkey.h"
#include "zub-key-internal.h"
#include "zub-key-name-map.h"
#include "util/base.h"

#include <string.h>

// Key codes turn into names by array index, and names turn back into codes through a prefix map
// built on the first lookup. Without an active key state or a map, the lookup compares the name
// with the array entries in turn. An unknown name gives ZUB_KEY_NONE either way.
#define ZUB_KEY_NAME_ENTRY(suffix) "ZUB_KEY_" #suffix,
static const char *const key_names[ZUB_KEY_LAST_VALUE] = {ZUB_KEY_LIST(ZUB_KEY_NAME_ENTRY)};
#undef ZUB_KEY_NAME_ENTRY

const char *zub_key_to_name(zub_key_t key)
{
	if ((int)key < 0 || (int)key >= ZUB_KEY_LAST_VALUE) {
		blog(LOG_ERROR, "zub-hotkey: queried unknown key with code %d", (int)key);
		return "";
	}
	return key_names[key];
}

static zub_key_t key_from_name_scan(const char *name)
{
	for (int code = 0; code < ZUB_KEY_LAST_VALUE; code++)
		if (strcmp(key_names[code], name) == 0)
			return (zub_key_t)code;
	return ZUB_KEY_NONE;
}

static void build_name_map(void)
{
	struct zub_key_state *keys = zub_key_state_active();
	if (keys)
		keys->name_map = zub_key_name_map_build();
}

zub_key_t zub_key_from_name(const char *name)
{
	if (!name)
		return ZUB_KEY_NONE;

	struct zub_key_state *keys = zub_key_state_active();
	// The once control runs the build a single time per state, so after a failed build name_map
	// stays null and lookups keep scanning.
	if (!keys || pthread_once(&keys->name_map_once, build_name_map) != 0 || !keys->name_map)
		return key_from_name_scan(name);

	int code;
	return zub_key_name_map_find(keys->name_map, name, &code) ? (zub_key_t)code : ZUB_KEY_NONE;
}
