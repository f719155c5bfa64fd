/* Internal to the stand-in runtime: what its calls ask of the script. */
#pragma once

#include <mfxvideo.h>

/* The scripted status of this call of `call` (0 when none). Counts the call. */
int mfx_script_status(const char *call);
void mfx_script_version(unsigned short *major, unsigned short *minor);
/* Whether MFXInit accepts an implementation through Direct3D 11 or 9; counts the call. */
bool mfx_script_accepts(bool d3d11, bool d3d9);
void mfx_script_session_change(int delta);
/* Notes the implementation a session was opened with. */
void mfx_script_session_opened(int impl);
/* Notes what an encoder initialisation was given (the parameters with their extension
 * buffers). */
void mfx_script_init_params(const mfxVideoParam *par);
