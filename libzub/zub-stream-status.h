/* The stream status hook: one process-wide record of callbacks through which the
 * streaming output reports connection facts (address, connect time, bytes sent, status,
 * error) to the host.
 *
 * Each forwarder calls its callback on the reporting thread with the value and the
 * record's param, only when both are non-null.  The slot is read and replaced under a
 * lock that is held during the call, so once registration is replaced or removed no
 * callback of the old record runs any more and its param may be freed.  A callback must
 * not wait for another thread that registers. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

struct rtmp_status_callbacks {
	void *param;
	void (*on_ip)(const char *ip, void *param);
	void (*on_connect_duration)(uint32_t msec, void *param);
	void (*on_total_size)(uint32_t bytes, void *param);
	void (*on_connect_status)(int status, void *param);
	void (*on_error)(int code, void *param);
};

/* Copies the record into the slot, replacing any earlier one; the caller's record may be
 * freed afterwards.  Null clears the slot.  Any thread. */
EXPORT void zub_add_rtmp_status_callback(const struct rtmp_status_callbacks *callbacks);
/* Clears the slot when it holds param; returns only after any call with that param ended. */
EXPORT void zub_remove_rtmp_status_callback(void *param);

EXPORT void zub_set_output_ip(const char *ip);
EXPORT void zub_set_output_connect_duration(uint32_t msec);
EXPORT void zub_set_output_total_size(uint32_t bytes);
EXPORT void zub_set_output_connect_status(int status);
EXPORT void zub_set_output_error(int code);

ZUB_EXTERN_C_END
