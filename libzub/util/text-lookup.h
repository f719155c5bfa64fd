/* Locale text lookup: the translated texts of one component, read from locale files
 * whose lines hold a key, "=" and a value, and found by key without regard to ASCII
 * letter case.  Adding a second file over the first replaces the texts of the keys it
 * repeats, so a translation falls back to the default language's texts.
 *
 * A lookup is built once and then only read; reading from several threads at once is
 * safe while no file is being added. */
#pragma once

#include "c99defs.h"

ZUB_EXTERN_C_BEGIN

struct text_lookup;
typedef struct text_lookup text_lookup_t;

/* A new lookup holding the entries of the UTF-8 file at path, or null when the file
 * cannot be read. */
EXPORT text_lookup_t *text_lookup_create(const char *path);

/* Reads one more file into the lookup; its entries replace those with the same key.
 * False when the file cannot be opened or read. */
EXPORT bool text_lookup_add(text_lookup_t *lookup, const char *path);

/* Frees every entry; null is ignored. */
EXPORT void text_lookup_destroy(text_lookup_t *lookup);

/* True with *out set to the stored text (owned by the lookup, valid until it is
 * destroyed); false for a null lookup or an unknown key, *out untouched. */
EXPORT bool text_lookup_getstr(text_lookup_t *lookup, const char *key, const char **out);

ZUB_EXTERN_C_END
