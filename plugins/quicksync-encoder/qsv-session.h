/* The encoding session behind both QuickSync encoder types: one Media SDK session with one
 * H.264 encoder, its input surfaces and its pool of output tasks.  Every call is made
 * under the module lock (qsv_module_lock), so a session is never used by two threads. */
#pragma once

#include "qsv-settings.h"

#include <mfxvideo.h>

#include <cstdint>

typedef struct QSV_Encoder_Internal *qsv_t;

/* Opens a session with `params`; null on failure (the reason is logged). */
qsv_t qsv_encoder_open(const struct qsv_param_t *params);

/* Queues one NV12 frame (Y and UV planes with their strides) at `ts` (90 kHz).  *out is the
 * oldest finished bitstream when one was collected in this call, else null; the caller
 * sets its DataLength to 0 when done.  0 ok, 1 more data needed, -1 error. */
int qsv_encoder_encode(qsv_t session, uint64_t ts, const uint8_t *y, const uint8_t *uv,
		       uint32_t y_stride, uint32_t uv_stride, mfxBitstream **out);

/* As qsv_encoder_encode with the frame copied from the shared texture `handle` under its
 * keyed mutex, acquired with `lock_key` and released with *next_key. */
int qsv_encoder_encode_tex(qsv_t session, uint64_t ts, uint32_t handle, uint64_t lock_key,
			   uint64_t *next_key, mfxBitstream **out);

/* Points at the session's SPS and PPS with their sizes. */
void qsv_encoder_headers(qsv_t session, uint8_t **sps, uint8_t **pps, uint16_t *sps_size,
			 uint16_t *pps_size);

/* Closes everything and opens again with `params`: 0 on success, else -1. */
int qsv_encoder_reconfig(qsv_t session, const struct qsv_param_t *params);

/* The API version of the runtime the last session was constructed with. */
void qsv_encoder_version(unsigned short *major, unsigned short *minor);

/* Clears and frees the session (null is accepted). */
void qsv_encoder_close(qsv_t session);

/* The lock every session call is made under. */
void qsv_module_lock(void);
void qsv_module_unlock(void);
