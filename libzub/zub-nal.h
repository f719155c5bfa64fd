/* Start codes of Annex-B byte streams (H.264 and HEVC), shared by every output plug-in.
 *
 * A start code is 00 00 01, optionally preceded by one more 00.  Pure function over a
 * byte range; any thread. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

/* The first start code in [start, end): a pointer to its first byte, moved back by one
 * when the byte before a found 00 00 01 is a 00 inside the range (four-byte form).  A
 * 00 00 01 counts only when at least one byte follows it.  Returns end when there is
 * none.  Reads nothing outside the range. */
EXPORT const uint8_t *zub_nal_find_startcode(const uint8_t *start, const uint8_t *end);

ZUB_EXTERN_C_END
