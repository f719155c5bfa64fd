/* The pieces of the saved form that the source, scene and collection files share. */
#pragma once

#include "zub-source.h"

#include <stddef.h>

/* A key of a saved object and the kind of value it holds. */
struct saved_key {
	const char *name;
	enum zub_data_value_type kind;
};

/* Removes from object every key of the list whose value is of another kind, with a
 * warning naming owner (the source or item the object describes), so that it reads as
 * missing and takes its default. */
void saved_drop_mistyped(zub_data_t *object, const char *owner, const struct saved_key *keys,
			 size_t count);

/* Whether a saved choice lies in 0..max; a warning naming owner and key when not.  A
 * choice picks what draws or plays the source, so one outside the defined values is
 * refused and the current one kept. */
bool saved_in_range(const char *owner, const char *key, long long value, long long max);
