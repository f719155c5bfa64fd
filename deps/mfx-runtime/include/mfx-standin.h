/* Test controls of the stand-in Media SDK runtime (libtavi-mfx-runtime.so).  The runtime is
 * loaded by the QuickSync module through TAVI_QSV_RUNTIME; tests reach these controls with
 * dlsym on the same library, or by linking it. */
#pragma once

#include "util/c99defs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The API version every session reports (default 1.35). */
EXPORT void mfx_standin_set_version(unsigned short major, unsigned short minor);

/* Which "through" bits MFXInit accepts: d3d11 for 0x300, d3d9 for 0x200 (both by default).
 * Any other implementation (software, system memory only) is refused with -3. */
EXPORT void mfx_standin_accept(bool d3d11, bool d3d9);

/* The named call ("MFXInit", "MFXVideoENCODE_Init", ...) answers `status` at its nth call
 * from now (1 = next), or every time with nth 0. */
EXPORT void mfx_standin_fail(const char *call, int status, int nth);

/* Sessions alive now, and the number of MFXInit calls so far. */
EXPORT int mfx_standin_live_sessions(void);
EXPORT int mfx_standin_init_calls(void);
/* The implementation (adapter and "through" bits) the last session was opened with; 0
 * before any. */
EXPORT int mfx_standin_last_impl(void);

/* What the last MFXVideoENCODE_Init was given. */
struct mfx_standin_init_params {
	unsigned short low_power;    /* mfx.LowPower: 0 unset, 16 on, 32 off */
	unsigned short rate_control; /* mfx.RateControlMethod */
	bool coding_option2;         /* the extension buffers attached */
	bool coding_option3;
	unsigned short lookahead_depth; /* CodingOption2's LookAheadDepth */
	unsigned short scenario;        /* CodingOption3's ScenarioInfo */
};
EXPORT void mfx_standin_last_init(struct mfx_standin_init_params *params);

/* Back to the defaults and the environment. */
EXPORT void mfx_standin_reset(void);

#ifdef __cplusplus
}
#endif
