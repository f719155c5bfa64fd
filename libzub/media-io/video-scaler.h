/* The scaler: converts whole pictures between raw formats, sizes, ranges and colour
 * spaces through libswscale, into planes it owns. */
#pragma once

#include "video-format.h"

ZUB_EXTERN_C_BEGIN

struct video_scaler;
typedef struct video_scaler video_scaler_t;

#define VIDEO_SCALER_SUCCESS 0
#define VIDEO_SCALER_BAD_CONVERSION -1
#define VIDEO_SCALER_FAILED -2

/* Creates into *scaler a scaler from src to dst with the filter of type (0 and 2 fast
 * bilinear, 1 point, 3 bilinear with area averaging, 4 bicubic, others point).  Rec. 601
 * reads and writes with ITU-R 601 coefficients, the two Rec. 2100 codes with BT.2020
 * ones, every other colour space with ITU-R 709; full range only for range code 2.
 * When libswscale refuses the filter of type 3 the scaler is made with plain bilinear
 * filtering and a warning is logged.
 * Result: 0; -1 when either side's format cannot be scaled (None, YVYU, AYUV, unknown);
 * -2 for a null scaler pointer or when the planes or the libswscale context cannot be
 * made (logged).  On failure *scaler is left untouched and nothing is allocated.
 * Ownership: the caller destroys the scaler with video_scaler_destroy.  Any thread. */
EXPORT int video_scaler_create(video_scaler_t **scaler, const struct video_scale_info *dst,
			       const struct video_scale_info *src, enum video_scale_type type);

/* Frees the scaler and its planes.  Null ignored. */
EXPORT void video_scaler_destroy(video_scaler_t *scaler);

/* Scales the whole source picture (input planes and bytes per row, in the source format
 * and size given at creation) and copies the result into output, whose planes must have
 * the destination format and size with the given line sizes (up to 4 planes are used).
 * Rows are copied with the smaller of the two line sizes when they differ.
 * Result: true on success; false for a null scaler or when libswscale fails (logged; the
 * output is then untouched).  One thread at a time per scaler. */
EXPORT bool video_scaler_scale(video_scaler_t *scaler, uint8_t *output[],
			       const uint32_t out_linesize[], const uint8_t *const input[],
			       const uint32_t in_linesize[]);

ZUB_EXTERN_C_END
