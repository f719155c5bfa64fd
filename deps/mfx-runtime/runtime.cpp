/* The stand-in runtime's entry points, with the Media SDK's own names so that the QuickSync
 * module binds them exactly as it binds the dispatcher.  Sessions are plain objects; the
 * encoder calls go to the session (mfx-session.cpp); any call can answer a scripted status. */
#include "mfx-script.h"
#include "mfx-session.h"

#include "util/base.h"

#include <mfxvideo.h>

#include <mutex>

namespace
{
// Exports the Media SDK entry points and routes them to session objects. A typical call checks its
// pointers, asks the script for a status, and then runs the session function unless the script
// answered with an error. Where a session function can fail, its own failure outranks a scripted
// warning, and a scripted warning is returned when the work succeeds. Initialisation creates the
// session that the opaque handle points to, and MFXClose destroys it.
void say_once()
{
	static std::once_flag once;
	std::call_once(once, [] {
		blog(LOG_INFO,
		     "mfx stand-in runtime: x264 behind the Media SDK calls, no Intel GPU");
	});
}

// The opaque handle is the object's address, cast in MFXInit. Nothing checks that it is still
// alive, so a handle must not be used after MFXClose.
standin_session *from(mfxSession session)
{
	return reinterpret_cast<standin_session *>(session);
}

/* The scripted status of `call`, or `otherwise` when none is scripted. */
mfxStatus answer(const char *call, mfxStatus otherwise)
{
	// Asking also counts the call, so an entry point must come here at most once per call or "nth
	// call" scripts would fire early. Calls turned away by the pointer checks are not counted.
	int scripted = mfx_script_status(call);
	return scripted ? (mfxStatus)scripted : otherwise;
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) mfxStatus MFXInit(mfxIMPL impl, mfxVersion *ver,
							 mfxSession *session)
{
	say_once();
	if (!session)
		return MFX_ERR_NULL_PTR;
	// The low byte selects the adapter and the next one the interface: 0x302 masks to 0x300,
	// Direct3D 11.
	mfxIMPL via = impl & 0xFF00;
	bool accepted = mfx_script_accepts(via == MFX_IMPL_VIA_D3D11, via == MFX_IMPL_VIA_D3D9);
	// A scripted status replaces the verdict on the implementation, whichever way that went.
	mfxStatus status = answer("MFXInit", accepted ? MFX_ERR_NONE : MFX_ERR_UNSUPPORTED);
	// Only negative values are errors. A positive one is a warning, returned below together with a
	// working session.
	if (status < 0)
		return status;
	unsigned short major, minor;
	mfx_script_version(&major, &minor);
	// The caller's version is a minimum: against 1.35, a request for 1.30 passes and 1.36 is
	// refused.
	if (ver && (ver->Major > major || (ver->Major == major && ver->Minor > minor)))
		return MFX_ERR_UNSUPPORTED;
	auto *s = new standin_session;
	s->impl = impl;
	s->version.Major = major;
	s->version.Minor = minor;
	mfx_script_session_change(1);
	mfx_script_session_opened((int)impl);
	*session = reinterpret_cast<mfxSession>(s);
	return status;
}

__attribute__((visibility("default"))) mfxStatus MFXClose(mfxSession session)
{
	if (!session)
		return MFX_ERR_INVALID_HANDLE;
	// The status is ignored because a session without an open encoder answers
	// MFX_ERR_NOT_INITIALIZED, which is normal here. The encoder and device go before the object
	// that holds them.
	mfx_session_close_encoder(from(session));
	mfx_session_drop_handle(from(session));
	delete from(session);
	mfx_script_session_change(-1);
	// Asked after the session is gone: even a scripted error leaves it destroyed.
	return answer("MFXClose", MFX_ERR_NONE);
}

__attribute__((visibility("default"))) mfxStatus MFXQueryIMPL(mfxSession session, mfxIMPL *impl)
{
	if (!session || !impl)
		return MFX_ERR_NULL_PTR;
	*impl = from(session)->impl;
	return answer("MFXQueryIMPL", MFX_ERR_NONE);
}

__attribute__((visibility("default"))) mfxStatus MFXQueryVersion(mfxSession session,
								 mfxVersion *version)
{
	if (!session || !version)
		return MFX_ERR_NULL_PTR;
	*version = from(session)->version;
	return answer("MFXQueryVersion", MFX_ERR_NONE);
}

__attribute__((visibility("default"))) mfxStatus MFXVideoCORE_SetHandle(mfxSession session,
									mfxHandleType type,
									mfxHDL hdl)
{
	if (!session || !hdl)
		return MFX_ERR_NULL_PTR;
	// Other handle types are refused before the script is asked, so they do not count as calls.
	if (type != MFX_HANDLE_D3D11_DEVICE && type != MFX_HANDLE_D3D9_DEVICE_MANAGER)
		return MFX_ERR_UNSUPPORTED;
	mfxStatus scripted = answer("MFXVideoCORE_SetHandle", MFX_ERR_NONE);
	if (scripted < MFX_ERR_NONE)
		return scripted;
	mfxStatus status = mfx_session_set_handle(from(session), type, hdl);
	return status != MFX_ERR_NONE ? status : scripted;
}

__attribute__((visibility("default"))) mfxStatus
MFXVideoCORE_SetFrameAllocator(mfxSession session, mfxFrameAllocator *allocator)
{
	if (!session || !allocator)
		return MFX_ERR_NULL_PTR;
	// The structure is copied, so the caller's may go away, but the object behind pthis must
	// outlive the session's encode calls.
	from(session)->allocator = *allocator;
	from(session)->has_allocator = true;
	return answer("MFXVideoCORE_SetFrameAllocator", MFX_ERR_NONE);
}

__attribute__((visibility("default"))) mfxStatus
MFXVideoCORE_SyncOperation(mfxSession session, mfxSyncPoint syncp, mfxU32 wait)
{
	(void)wait;
	if (!session)
		return MFX_ERR_INVALID_HANDLE;
	mfxStatus scripted = answer("MFXVideoCORE_SyncOperation", MFX_ERR_NONE);
	// Warnings stop here too, unlike in most entry points: the job stays in the session and a
	// later sync can still fetch it. The wait time is unused because encoding has already finished
	// when a sync point exists.
	if (scripted != MFX_ERR_NONE)
		return scripted;
	return mfx_session_sync(from(session), syncp);
}

__attribute__((visibility("default"))) mfxStatus
MFXVideoENCODE_Query(mfxSession session, mfxVideoParam *in, mfxVideoParam *out)
{
	// A null in is let through; mfx_session_query answers it with success and leaves out
	// untouched.
	if (!session || !out)
		return MFX_ERR_NULL_PTR;
	mfxStatus scripted = answer("MFXVideoENCODE_Query", MFX_ERR_NONE);
	if (scripted < MFX_ERR_NONE)
		return scripted;
	mfxStatus status = mfx_session_query(from(session), in, out);
	return status != MFX_ERR_NONE ? status : scripted;
}

__attribute__((visibility("default"))) mfxStatus
MFXVideoENCODE_QueryIOSurf(mfxSession session, mfxVideoParam *par, mfxFrameAllocRequest *request)
{
	if (!session || !par || !request)
		return MFX_ERR_NULL_PTR;
	mfxStatus scripted = answer("MFXVideoENCODE_QueryIOSurf", MFX_ERR_NONE);
	if (scripted < MFX_ERR_NONE)
		return scripted;
	mfx_session_request(from(session), par, request);
	// Building the request cannot fail, so the scripted status is the whole answer.
	return scripted;
}

__attribute__((visibility("default"))) mfxStatus MFXVideoENCODE_Init(mfxSession session,
								     mfxVideoParam *par)
{
	if (!session || !par)
		return MFX_ERR_NULL_PTR;
	mfxStatus scripted = answer("MFXVideoENCODE_Init", MFX_ERR_NONE);
	// A scripted error returns before the session runs, so mfx_standin_last_init keeps the values
	// of an earlier initialisation.
	if (scripted < MFX_ERR_NONE)
		return scripted;
	mfxStatus status = mfx_session_init(from(session), par);
	return status != MFX_ERR_NONE ? status : scripted;
}

__attribute__((visibility("default"))) mfxStatus
MFXVideoENCODE_GetVideoParam(mfxSession session, mfxVideoParam *par)
{
	if (!session || !par)
		return MFX_ERR_NULL_PTR;
	mfxStatus scripted = answer("MFXVideoENCODE_GetVideoParam", MFX_ERR_NONE);
	if (scripted < MFX_ERR_NONE)
		return scripted;
	mfxStatus status = mfx_session_get_params(from(session), par);
	return status != MFX_ERR_NONE ? status : scripted;
}

__attribute__((visibility("default"))) mfxStatus
MFXVideoENCODE_EncodeFrameAsync(mfxSession session, mfxEncodeCtrl *, mfxFrameSurface1 *surface,
				mfxBitstream *bs, mfxSyncPoint *syncp)
{
	// A null surface is valid and drains the encoder, so it is not checked. The sync point is
	// cleared first and stays null unless a picture comes out.
	if (!session || !bs || !syncp)
		return MFX_ERR_NULL_PTR;
	*syncp = nullptr;
	/* A scripted answer (busy included) leaves the frame with the caller. */
	mfxStatus scripted = answer("MFXVideoENCODE_EncodeFrameAsync", MFX_ERR_NONE);
	if (scripted != MFX_ERR_NONE)
		return scripted;
	return mfx_session_encode(from(session), surface, bs, syncp);
}

__attribute__((visibility("default"))) mfxStatus MFXVideoENCODE_Close(mfxSession session)
{
	if (!session)
		return MFX_ERR_INVALID_HANDLE;
	mfxStatus status = mfx_session_close_encoder(from(session));
	// The script is asked only after an open encoder was closed. Closing twice gives
	// MFX_ERR_NOT_INITIALIZED without counting a call, and a scripted error still leaves the
	// encoder closed.
	return status != MFX_ERR_NONE ? status : answer("MFXVideoENCODE_Close", MFX_ERR_NONE);
}
}
