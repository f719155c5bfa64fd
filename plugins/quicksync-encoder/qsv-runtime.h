/* The one seam between the QuickSync module and the Media SDK: a table of the thirteen
 * runtime calls the encoder makes, bound at module load from Debian's dispatcher
 * "libmfx.so.1", or from the library named by TAVI_QSV_RUNTIME (tests use the stand-in
 * runtime there).  Nothing else in the module names a runtime symbol. */
#pragma once

#include <mfxvideo.h>

struct qsv_runtime {
	mfxStatus (*Init)(mfxIMPL impl, mfxVersion *ver, mfxSession *session);
	mfxStatus (*Close)(mfxSession session);
	mfxStatus (*QueryIMPL)(mfxSession session, mfxIMPL *impl);
	mfxStatus (*QueryVersion)(mfxSession session, mfxVersion *version);
	mfxStatus (*CORE_SetHandle)(mfxSession session, mfxHandleType type, mfxHDL hdl);
	mfxStatus (*CORE_SetFrameAllocator)(mfxSession session, mfxFrameAllocator *allocator);
	mfxStatus (*CORE_SyncOperation)(mfxSession session, mfxSyncPoint syncp, mfxU32 wait);
	mfxStatus (*ENCODE_Query)(mfxSession session, mfxVideoParam *in, mfxVideoParam *out);
	mfxStatus (*ENCODE_QueryIOSurf)(mfxSession session, mfxVideoParam *par,
					mfxFrameAllocRequest *request);
	mfxStatus (*ENCODE_Init)(mfxSession session, mfxVideoParam *par);
	mfxStatus (*ENCODE_GetVideoParam)(mfxSession session, mfxVideoParam *par);
	mfxStatus (*ENCODE_EncodeFrameAsync)(mfxSession session, mfxEncodeCtrl *ctrl,
					     mfxFrameSurface1 *surface, mfxBitstream *bs,
					     mfxSyncPoint *syncp);
	mfxStatus (*ENCODE_Close)(mfxSession session);
};

/* Binds the table once per process (later calls answer the first result).  Returns the
 * table, or null when the library or one of its calls is missing; the reason is logged. */
const struct qsv_runtime *qsv_runtime_bind(void);

/* Forgets the binding so that the next bind reads TAVI_QSV_RUNTIME again (tests only; no
 * session may be open). */
void qsv_runtime_unbind(void);
