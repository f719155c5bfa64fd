/* CRC-32 as in zlib and PNG (reflected polynomial 0xEDB88320).  Reentrant. */
#pragma once

#include "c99defs.h"

ZUB_EXTERN_C_BEGIN

/* The CRC of buf continuing from crc (0 to start); chaining calls over consecutive pieces
 * gives the CRC of the whole. */
EXPORT uint32_t calc_crc32(uint32_t crc, const void *buf, size_t size);

ZUB_EXTERN_C_END
