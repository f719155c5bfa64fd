/* One open x264 encoder with its parameter block, stream headers and packet buffer.
 * x264 logs through a pointer into the session, so an open session must not move.
 * Holds no reference to the core's encoder object, so it can be driven directly. */
#pragma once

#include "util/c99defs.h"
#include "util/darray.h"
#include "x264-settings.h"

ZUB_EXTERN_C_BEGIN

struct x264_session {
	char *name;                 /* the encoder's name for log lines (owned) */
	x264_param_t params;        /* edited in place by every settings pass */
	x264_t *context;            /* null until opened */
	DARRAY(uint8_t) packet;     /* the current packet's bytes, reused */
	DARRAY(uint8_t) extra_data; /* non-SEI header units (parameter sets) */
	DARRAY(uint8_t) sei;        /* SEI units of the stream headers */
};

/* One encoded access unit.  `data` belongs to the session and stays valid until its next
 * encode or close. */
struct x264_session_packet {
	const uint8_t *data;
	size_t size;
	int64_t pts;
	int64_t dts;
	bool keyframe;
};

/* Runs the settings pass for creation, opens x264 and reads the stream headers.  `name`
 * is copied.  Logs "bad settings specified" or "x264 failed to load" on failure.  True
 * when open; on failure the session is closed (x264_session_close is still allowed). */
bool x264_session_open(struct x264_session *session, const char *name,
		       const struct x264_settings *settings, const struct x264_video_setup *video);

/* Encodes one picture given by its plane pointers and line sizes (as many planes as the
 * chosen format has) with timestamp `pts` in timebase units.  `received` tells whether
 * `packet` was filled: x264 may hold pictures back.  False (with "encode failed") when
 * x264 fails, or when the session is not open or an argument is missing.  Encode thread. */
bool x264_session_encode(struct x264_session *session, uint8_t *const planes[],
			 const uint32_t linesizes[], int64_t pts,
			 struct x264_session_packet *packet, bool *received);

/* Runs the settings pass for reconfiguration and hands the block to x264.  False with
 * "Failed to reconfigure: %d" when x264 refuses it (the previous configuration stays in
 * force) or when the session is not open. */
bool x264_session_reconfigure(struct x264_session *session, const struct x264_settings *settings,
			      const struct x264_video_setup *video);

/* Closes x264 and frees everything; the session is left zeroed.  A zeroed session is
 * accepted. */
void x264_session_close(struct x264_session *session);

ZUB_EXTERN_C_END
