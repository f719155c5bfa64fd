/* An output serializer that appends to a growing byte array in memory. */
#pragma once

#include "serializer.h"
#include "darray.h"

ZUB_EXTERN_C_BEGIN

struct array_output_data {
	DARRAY(uint8_t) bytes; /* bytes.num is the length written */
};

/* Empties both records and points s at data: write appends, get_pos is the length
 * written so far, read and seek are null. */
EXPORT void array_output_serializer_init(struct serializer *s, struct array_output_data *data);
/* Releases the bytes and empties the record. */
EXPORT void array_output_serializer_free(struct array_output_data *data);

ZUB_EXTERN_C_END
