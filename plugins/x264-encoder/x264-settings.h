/* The x264 encoder's settings and their mapping onto x264's parameter block.  Pure
 * functions over x264 and the settings tree: no encoder object or pipeline is needed, so
 * everything here can be checked without the core running. */
#pragma once

#include "util/c99defs.h"
#include "zub-data.h"
#include "media-io/video-format.h"

#include <x264.h>

ZUB_EXTERN_C_BEGIN

/* Rate-control modes of the "rate_control" setting. */
enum x264_rate_mode {
	X264_RATE_CBR,
	X264_RATE_ABR,
	X264_RATE_VBR,
	X264_RATE_CRF,
};

/* The encoder's settings as read from its settings tree.  Texts are borrowed from the
 * tree and stay valid while it is alive and unchanged. */
struct x264_settings {
	const char *rate_control;
	int bitrate;     /* kbit/s */
	int buffer_size; /* kbit, used when use_bufsize is on */
	bool use_bufsize;
	int crf;
	int keyint_sec;
	bool has_bf; /* "bf" has a user value */
	int bf;
	bool cbr; /* the outdated "cbr" switch */
	const char *preset;
	const char *profile;
	const char *tune;
	const char *x264opts;
	bool repeat_headers;
};

/* What the encoder knows of the picture it encodes. */
struct x264_video_setup {
	enum video_format format; /* the raw format chosen by x264_choose_format */
	uint32_t width;
	uint32_t height;
	uint32_t fps_num;
	uint32_t fps_den;
	enum video_colorspace colorspace;
	enum video_range_type range;
};

/* Colour signalling of the video usability information (H.264 code points). */
struct x264_vui {
	int primaries;
	int transfer;
	int matrix;
};

/* Which controls of the settings form are shown for a rate-control mode. */
struct x264_form_visibility {
	bool crf;         /* neither CBR nor ABR */
	bool bitrate;     /* not CRF */
	bool use_bufsize; /* not CRF */
	bool buffer_size; /* not CRF and the custom buffer size switched on */
};

/* The form's visible controls for `rate_control` (compared without regard to case; null
 * counts as empty) and the "use_bufsize" switch. */
struct x264_form_visibility x264_form_visibility_for(const char *rate_control, bool use_bufsize);

/* Writes the encoder's default settings into `settings`. */
void zub_x264_get_defaults(zub_data_t *settings);

/* Reads the settings from `settings` into `out` (texts are borrowed). */
void x264_settings_read(struct x264_settings *out, zub_data_t *settings);

/* The raw format the encoder takes: `preferred` when it is I420, NV12 or I444, else
 * `pipeline` when it is one of those, else NV12. */
enum video_format x264_choose_format(enum video_format preferred, enum video_format pipeline);

/* The mode named by `text` (compared without regard to case); unknown or null text is
 * CBR. */
enum x264_rate_mode x264_rate_mode_from_text(const char *text);

/* Keyframe interval in frames: keyint_sec x fps_num / fps_den in unsigned 32-bit
 * arithmetic, truncating. */
uint32_t x264_keyint_frames(uint32_t keyint_sec, uint32_t fps_num, uint32_t fps_den);

/* Primaries, transfer and matrix signalled for a colour space. */
struct x264_vui x264_vui_for_colorspace(enum video_colorspace colorspace);

/* Position of `name` in one of x264's null-terminated name lists, or 0 when absent. */
int x264_name_index(const char *const *names, const char *name);

/* True when `name` is in one of x264's null-terminated name lists (exact match). */
bool x264_name_known(const char *const *names, const char *name);

/* x264's input colour space for a raw format: I420, I444, else NV12. */
int x264_csp_for_format(enum video_format format);

/* Applies the settings to `params`.  With `create` the block is first reset to the
 * preset (the pass fails when x264 refuses it) and the profile is applied afterwards;
 * without it the block is edited in place (for reconfiguring an open encoder).
 * `name_ref` points at the instance's name pointer: log lines carry that name and x264's
 * own log lines are routed through it.  Returns whether the pass succeeded; on failure
 * the block may be partly reset.  Any thread; `params` belongs to the caller. */
bool x264_settings_pass(x264_param_t *params, const struct x264_settings *settings,
			const struct x264_video_setup *video, bool create, char *const *name_ref);

ZUB_EXTERN_C_END
