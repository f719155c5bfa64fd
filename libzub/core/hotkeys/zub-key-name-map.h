/* A prefix tree from key names to key codes, so that loading saved bindings finds each
 * name with a few label comparisons instead of comparing it with every key name.
 *
 * A node is either a leaf holding a code or an inner node with an ordered list of edges,
 * each a byte-string label and a child.  A name that ends where another continues reaches
 * its leaf through an edge with an empty label.  Not thread-safe while being filled;
 * lookups on a finished map may run on any number of threads. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

struct zub_key_name_map;

/* An empty map; null when memory runs out. */
struct zub_key_name_map *zub_key_name_map_create(void);

/* A map of all key names ("ZUB_KEY_NONE" .. "ZUB_KEY_VK_OEM_CLEAR"); null on failure. */
struct zub_key_name_map *zub_key_name_map_build(void);

void zub_key_name_map_destroy(struct zub_key_name_map *map);

/* Adds name (an empty name is ignored); a name already present keeps its first code.
 * False when memory runs out (the map then holds the names added before). */
bool zub_key_name_map_insert(struct zub_key_name_map *map, const char *name, int code);

/* True and *code when name is in the map (exact, byte by byte). */
bool zub_key_name_map_find(const struct zub_key_name_map *map, const char *name, int *code);

ZUB_EXTERN_C_END
