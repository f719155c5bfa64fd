/* Missing files: records of paths in a source's settings that point to nothing, the list
 * that carries them from the sources to a caller, and the callback through which the
 * caller hands a replacement path back to the source that reported it.
 *
 * Records are reference-counted (atomic); a list is used by one thread at a time.  None
 * of the calls lock. */
#pragma once

#include "util/c99defs.h"
#include "zub-source.h"

ZUB_EXTERN_C_BEGIN

struct zub_missing_file;
typedef struct zub_missing_file zub_missing_file_t;

/* Stores new_path for the source: called with the source's type data and the record's
 * parameter. */
typedef void (*zub_missing_file_cb)(void *src, const char *new_path, void *data);

/* Who a record belongs to; only source records have their callback issued by the core. */
enum zub_missing_file_src {
	ZUB_MISSING_FILE_SOURCE,
	ZUB_MISSING_FILE_SCRIPT,
};

/* A record with one reference.  path is copied; for ZUB_MISSING_FILE_SOURCE the source is
 * borrowed and its current name copied.  parameter is passed back to callback. */
EXPORT zub_missing_file_t *zub_missing_file_create(const char *path, zub_missing_file_cb callback,
						   int src_type, void *src, void *data);
/* Drops one reference; the last frees the record.  Null does nothing. */
EXPORT void zub_missing_file_release(zub_missing_file_t *file);
/* Frees the record when the caller holds its last reference; a record that another
 * owner (a list) still references only loses the caller's reference, so that owner never
 * reads a freed record. */
EXPORT void zub_missing_file_destroy(zub_missing_file_t *file);

/* Borrowed texts of the record; the source name is the one it had at creation (null for
 * other kinds). */
EXPORT const char *zub_missing_file_get_path(const zub_missing_file_t *file);
EXPORT const char *zub_missing_file_get_source_name(const zub_missing_file_t *file);
/* Hands new_path to the reporting source (source records only; others do nothing). */
EXPORT void zub_missing_file_issue_callback(zub_missing_file_t *file, const char *new_path);

/* An empty list (destroy it). */
EXPORT zub_missing_files_t *zub_missing_files_create(void);
/* Releases every record once and frees the list; null does nothing. */
EXPORT void zub_missing_files_destroy(zub_missing_files_t *files);
/* Appends file; the list takes over the caller's reference. */
EXPORT void zub_missing_files_add_file(zub_missing_files_t *files, zub_missing_file_t *file);
/* Appends every record of src to dst with a reference added (both lists own one). */
EXPORT void zub_missing_files_append(zub_missing_files_t *dst, zub_missing_files_t *src);
EXPORT size_t zub_missing_files_count(zub_missing_files_t *files);
/* The record at index (borrowed), or null with a warning when index is not below the
 * count. */
EXPORT zub_missing_file_t *zub_missing_files_get_file(zub_missing_files_t *files, size_t idx);

/* The type's missing files, or an empty list (never null); the caller destroys it. */
EXPORT zub_missing_files_t *zub_source_get_missing_files(const zub_source_t *source);
/* Calls callback(type data, new_path, data) on the calling thread; nothing for a source
 * without type data. */
EXPORT void zub_source_replace_missing_file(zub_missing_file_cb callback, zub_source_t *source,
					    const char *new_path, void *data);

ZUB_EXTERN_C_END
