/* The stand-in runtime's encoder calls on a session. */
#include "mfx-session.h"
#include "mfx-script.h"

#include "d3d9-standin.h"

#include <cstring>

namespace
{
// Carries out the encoder calls for one session, from taking the device to handing over finished
// bitstreams. Initialisation needs both a device handle and a frame allocator, and the encode,
// sync and parameter calls build on the state it leaves. Encoding runs x264 at once and parks the
// picture in the session's job map under a number that serves as the sync point; syncing copies it
// into the caller's bitstream and removes the job. Closing the encoder discards unsynced jobs but
// keeps the device, so the session can be initialised again.
bool version_at_least(const standin_session *s, mfxU16 minor)
{
	return s->version.Major > 1 || (s->version.Major == 1 && s->version.Minor >= minor);
}

mfxExtBuffer *find_ext(const mfxVideoParam *par, mfxU32 id)
{
	for (mfxU16 i = 0; par->ExtParam && i < par->NumExtParam; i++)
		if (par->ExtParam[i] && par->ExtParam[i]->BufferId == id)
			return par->ExtParam[i];
	return nullptr;
}

/* A picture buffer large enough for one uncompressed frame. */
mfxU16 buffer_kb(const mfxVideoParam &par)
{
	// NV12 takes one and a half bytes a pixel: 1920x1088 is 3133440 bytes, which gives 3133 + 64 =
	// 3197.
	size_t bytes = (size_t)par.mfx.FrameInfo.Width * par.mfx.FrameInfo.Height * 3 / 2;
	return (mfxU16)(bytes / 1000 + 64);
}
} // namespace

mfxStatus mfx_session_set_handle(standin_session *s, mfxHandleType type, mfxHDL handle)
{
	const mfxIMPL via = s->impl & 0xFF00;
	// The handle's kind must match the "through" bits the session was opened with; a Direct3D 9
	// manager on a Direct3D 11 session is refused.
	const bool d3d11 = via == MFX_IMPL_VIA_D3D11 && type == MFX_HANDLE_D3D11_DEVICE;
	const bool d3d9 = via == MFX_IMPL_VIA_D3D9 && type == MFX_HANDLE_D3D9_DEVICE_MANAGER;
	if (!d3d11 && !d3d9)
		return MFX_ERR_INVALID_HANDLE;
	if (s->handle)
		return MFX_ERR_UNDEFINED_BEHAVIOR;

	auto *object = static_cast<IUnknown *>(handle);
	void *asked = nullptr;
	// The handle arrives untyped, so asking for the interface checks that the object really is
	// what the type says. Success adds a reference.
	if (FAILED(object->QueryInterface(d3d11 ? (REFIID)IID_ID3D11Device
					       : (REFIID)IID_IDirect3DDeviceManager9,
					 &asked)))
		return MFX_ERR_INVALID_HANDLE;
	if (d3d11) {
		// Only the check was wanted: the session keeps the bare pointer without a reference. The
		// Direct3D 9 manager's reference is kept until mfx_session_drop_handle.
		static_cast<ID3D11Device *>(asked)->Release();
	} else {
		s->manager = static_cast<IDirect3DDeviceManager9 *>(asked);
		IDirect3DDevice9 *device = nullptr;
		if (FAILED(s->manager->OpenDeviceHandle(&s->device_handle))) {
			mfx_session_drop_handle(s);
			return MFX_ERR_DEVICE_FAILED;
		}
		if (FAILED(s->manager->LockDevice(s->device_handle, &device, true))) {
			mfx_session_drop_handle(s);
			return MFX_ERR_DEVICE_FAILED;
		}
		// The lock only proves that a device can be had, so the device is released and unlocked at
		// once.
		device->Release();
		s->manager->UnlockDevice(s->device_handle, false);
	}
	s->handle_type = type;
	s->handle = handle;
	return MFX_ERR_NONE;
}

void mfx_session_drop_handle(standin_session *s)
{
	// The device handle belongs to the manager, so it is closed before the manager's reference
	// goes. The pointers are then cleared, which makes a second call harmless.
	if (s->manager && s->device_handle)
		s->manager->CloseDeviceHandle(s->device_handle);
	if (s->manager)
		s->manager->Release();
	s->manager = nullptr;
	s->device_handle = nullptr;
	s->handle = nullptr;
}

mfxStatus mfx_session_query(standin_session *s, const mfxVideoParam *in, mfxVideoParam *out)
{
	if (!in)
		return MFX_ERR_NONE;
	if (in->mfx.CodecId != MFX_CODEC_AVC)
		return MFX_ERR_UNSUPPORTED;
	if (in->mfx.LowPower == MFX_CODINGOPTION_ON && !version_at_least(s, 31))
		return MFX_ERR_UNSUPPORTED;
	if (out != in) {
		// The caller's own extension buffer list is put back after the copy; otherwise out would
		// point at in's buffers.
		mfxExtBuffer **ext = out->ExtParam;
		mfxU16 num = out->NumExtParam;
		*out = *in;
		out->ExtParam = ext;
		out->NumExtParam = num;
	}
	return MFX_ERR_NONE;
}

void mfx_session_request(standin_session *, const mfxVideoParam *par,
			 mfxFrameAllocRequest *request)
{
	memset(request, 0, sizeof(*request));
	request->Info = par->mfx.FrameInfo;
	request->Type = MFX_MEMTYPE_EXTERNAL_FRAME | MFX_MEMTYPE_FROM_ENCODE |
			MFX_MEMTYPE_VIDEO_MEMORY_DECODER_TARGET;
	request->NumFrameMin = (mfxU16)(par->mfx.GopRefDist ? par->mfx.GopRefDist : 1);
	request->NumFrameSuggested = request->NumFrameMin;
}

mfxStatus mfx_session_init(standin_session *s, const mfxVideoParam *par)
{
	if (!s->has_allocator || !s->handle)
		return MFX_ERR_INVALID_VIDEO_PARAM;
	if (s->initialized)
		return MFX_ERR_UNDEFINED_BEHAVIOR;
	// Recorded before the encoder opens, so tests see the parameters even when opening fails.
	mfx_script_init_params(par);
	s->params = *par;
	// The extension buffers belong to the caller and may be gone after this call, so the kept copy
	// must not point at them.
	s->params.ExtParam = nullptr;
	s->params.NumExtParam = 0;
	if (!s->params.AsyncDepth)
		s->params.AsyncDepth = 4;
	s->params.mfx.BufferSizeInKB = buffer_kb(s->params);
	/* A depth of one asks for each frame at once: no lookahead, no frame threads. */
	const char *tune = s->params.AsyncDepth == 1 ? "zerolatency" : nullptr;
	if (!mfx_encoder_open(&s->encoder, &s->params, tune) ||
	    !mfx_encoder_headers(&s->encoder, &s->sps, &s->pps)) {
		mfx_encoder_close(&s->encoder);
		return MFX_ERR_INVALID_VIDEO_PARAM;
	}
	// Set only once the encoder is open and its headers are stored, so a failed attempt can be
	// repeated.
	s->initialized = true;
	return MFX_ERR_NONE;
}

mfxStatus mfx_session_get_params(standin_session *s, mfxVideoParam *par)
{
	if (!s->initialized)
		return MFX_ERR_NOT_INITIALIZED;
	mfxExtBuffer **ext = par->ExtParam;
	mfxU16 num = par->NumExtParam;
	*par = s->params;
	par->ExtParam = ext;
	par->NumExtParam = num;

	// Searched after the caller's list is restored, since the session's stored parameters carry
	// none. The size fields hold the capacity on entry and the bytes written on return.
	auto *headers = (mfxExtCodingOptionSPSPPS *)find_ext(par, MFX_EXTBUFF_CODING_OPTION_SPSPPS);
	if (headers) {
		if (headers->SPSBufSize < s->sps.size() || headers->PPSBufSize < s->pps.size())
			return MFX_ERR_NOT_ENOUGH_BUFFER;
		memcpy(headers->SPSBuffer, s->sps.data(), s->sps.size());
		memcpy(headers->PPSBuffer, s->pps.data(), s->pps.size());
		headers->SPSBufSize = (mfxU16)s->sps.size();
		headers->PPSBufSize = (mfxU16)s->pps.size();
	}
	return MFX_ERR_NONE;
}

mfxStatus mfx_session_encode(standin_session *s, mfxFrameSurface1 *surface, mfxBitstream *bs,
			     mfxSyncPoint *syncp)
{
	if (!s->initialized)
		return MFX_ERR_NOT_INITIALIZED;
	// Checked before x264 sees the frame, so the caller can sync a job and submit the same frame
	// again.
	if (s->jobs.size() >= s->params.AsyncDepth)
		return MFX_WRN_DEVICE_BUSY;

	struct mfx_output output;
	bool produced;
	if (surface) {
		/* Read the frame through the caller's allocator, as a GPU runtime would. */
		mfxFrameData data = surface->Data;
		mfxStatus status = s->allocator.Lock(s->allocator.pthis, surface->Data.MemId, &data);
		if (status < MFX_ERR_NONE)
			return status;
		// Lock may have filled data in afresh, so the surface's own timestamp is put back.
		data.TimeStamp = surface->Data.TimeStamp;
		produced = mfx_encoder_encode(&s->encoder, &data, &surface->Info, &output);
		// x264 copies its input picture, so the surface can be unlocked even when the frame is
		// still delayed inside the encoder.
		s->allocator.Unlock(s->allocator.pthis, surface->Data.MemId, &data);
	} else {
		produced = mfx_encoder_delayed(&s->encoder) > 0 &&
			   mfx_encoder_encode(&s->encoder, nullptr, nullptr, &output);
	}
	// While frames are being fed this means x264 is still buffering; with a null surface it means
	// the drain is finished.
	if (!produced)
		return MFX_ERR_MORE_DATA;
	if (output.bytes.size() > bs->MaxLength)
		return MFX_ERR_NOT_ENOUGH_BUFFER;

	// Numbers start at 1, so a valid sync point is never null. The bitstream must stay alive until
	// the job is synced, as only its pointer is kept.
	uintptr_t id = s->next_job++;
	s->jobs[id] = {bs, std::move(output)};
	*syncp = (mfxSyncPoint)id;
	return MFX_ERR_NONE;
}

mfxStatus mfx_session_sync(standin_session *s, mfxSyncPoint syncp)
{
	auto job = s->jobs.find((uintptr_t)syncp);
	if (job == s->jobs.end())
		return MFX_ERR_NOT_FOUND;
	mfxBitstream *bs = job->second.bs;
	const struct mfx_output &out = job->second.output;
	bs->DataOffset = 0;
	memcpy(bs->Data, out.bytes.data(), out.bytes.size());
	bs->DataLength = (mfxU32)out.bytes.size();
	bs->TimeStamp = out.pts;
	/* Runtimes before API 1.7 give no decode timestamps. */
	bs->DecodeTimeStamp = version_at_least(s, 7) ? out.dts : 0;
	bs->FrameType = out.frame_type;
	// Erased last because out refers into the job. Syncing the same point again gives
	// MFX_ERR_NOT_FOUND.
	s->jobs.erase(job);
	return MFX_ERR_NONE;
}

mfxStatus mfx_session_close_encoder(standin_session *s)
{
	if (!s->initialized)
		return MFX_ERR_NOT_INITIALIZED;
	mfx_encoder_close(&s->encoder);
	// next_job is not reset, so a sync point from before the close cannot match a job of the next
	// encoder.
	s->jobs.clear();
	s->initialized = false;
	return MFX_ERR_NONE;
}
