/* TextRef: the counted text the RTMP library passes around.
 *
 * A pointer and a 32-bit signed length.  It is not NUL-terminated and does not own its
 * bytes unless the place that hands it out says so.  An empty text has a null pointer or
 * a length of 0. */
#pragma once

#include <util/c99defs.h>

ZUB_EXTERN_C_BEGIN

typedef struct TextRef {
	char *ptr;
	int32_t len;
} TextRef;

/* A TextRef over a string literal or a NUL-terminated text (not owned). */
#define TEXTREF_C(lit)                                                                             \
	{                                                                                          \
		(char *)(lit), (int32_t)(sizeof(lit) - 1)                                          \
	}

/* True when both texts have the same length and bytes (empty equals empty). */
static inline bool textref_eq(const TextRef *a, const TextRef *b)
{
	if (a->len != b->len)
		return false;
	for (int32_t i = 0; i < a->len; i++)
		if (a->ptr[i] != b->ptr[i])
			return false;
	return true;
}

ZUB_EXTERN_C_END
