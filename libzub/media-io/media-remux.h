/* Media remux: copies every stream of a media file into a new container without
 * decoding, the container chosen by the output file's name (libavformat).
 *
 * A job is used by one thread at a time: create, process once, destroy. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

typedef struct media_remux_job media_remux_job_t;

/* Progress in percent of the input's bytes; return false to stop the copy.  Called on
 * the thread running media_remux_job_process.  The value is not finite when the input's
 * size could not be read. */
typedef bool (*media_remux_progress_callback)(void *param, float percent);

/* Opens in_filename, reads its streams and prepares out_filename with one output stream
 * per input stream (codec parameters and metadata copied), the output file open for
 * writing.
 * Returns true with the job in *job.  Returns false with *job null for a null job
 * pointer or path, a missing input, an output that is the input file itself (under any
 * name: same device and inode), or any libavformat failure (logged); the output file may
 * then exist, empty. */
EXPORT bool media_remux_job_create(media_remux_job_t **job, const char *in_filename,
				   const char *out_filename);

/* Writes the header, copies every packet and writes the trailer, blocking until done.
 * callback (may be null) sees 0 first, then the progress every 12th packet, then 100.
 * Returns true when the copy reached the end of the input.  Returns false for a null
 * job, when the header, a packet or the trailer cannot be written, when reading fails
 * before the end, and when the callback stopped the copy (logged as cancelled; the
 * output is still closed with a valid trailer over the packets copied so far). */
EXPORT bool media_remux_job_process(media_remux_job_t *job, media_remux_progress_callback callback,
				    void *param);

/* Closes both files and frees the job.  Null is ignored. */
EXPORT void media_remux_job_destroy(media_remux_job_t *job);

ZUB_EXTERN_C_END
