/* Serializers over files: binary input, and binary output with an optional safe mode
 * that writes a temporary file and puts it in place only when the output is freed after
 * every write succeeded. */
#pragma once

#include "serializer.h"

ZUB_EXTERN_C_BEGIN

/* Opens path for binary reading: read, seek and get_pos are set, write is null.  False
 * when the file cannot be opened. */
EXPORT bool file_input_serializer_init(struct serializer *s, const char *path);
/* Closes the file when one is open. */
EXPORT void file_input_serializer_free(struct serializer *s);

/* Creates or truncates path for binary writing: write, seek and get_pos are set, read is
 * null.  False when the file cannot be created. */
EXPORT bool file_output_serializer_init(struct serializer *s, const char *path);

/* Like file_output_serializer_init, but writes to path plus temp_ext ("." added unless
 * it starts with one).  False for a null or empty extension (no file is made) or when
 * the temporary file cannot be created. */
EXPORT bool file_output_serializer_init_safe(struct serializer *s, const char *path,
					     const char *temp_ext);

/* Closes the file and releases the record.  In safe mode, when every write succeeded and
 * the data reached the disk, the temporary file replaces path in one rename (path is
 * never deleted first); otherwise path is left as it was and the temporary file is
 * deleted. */
EXPORT void file_output_serializer_free(struct serializer *s);

ZUB_EXTERN_C_END
