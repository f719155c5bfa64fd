/* Internal to the stand-in runtime: a session with its device handle, frame allocator and
 * encoder, and the encoder calls it answers. */
#pragma once

#include "mfx-encoder.h"

#include <deque>
#include <map>

struct standin_session {
	mfxIMPL impl = 0;
	mfxVersion version = {};
	mfxHandleType handle_type = (mfxHandleType)0;
	mfxHDL handle = nullptr;
	/* Through Direct3D 9: the device manager given (one reference) and the device
	 * handle opened on it. */
	struct IDirect3DDeviceManager9 *manager = nullptr;
	void *device_handle = nullptr;
	mfxFrameAllocator allocator = {};
	bool has_allocator = false;

	bool initialized = false;
	mfxVideoParam params = {};
	struct mfx_encoder encoder;
	std::vector<uint8_t> sps, pps;

	/* Finished pictures waiting for their sync point, with the bitstream they go to. */
	struct pending {
		mfxBitstream *bs;
		struct mfx_output output;
	};
	std::map<uintptr_t, pending> jobs;
	uintptr_t next_job = 1;
};

/* Takes the device of the session's implementation: the Direct3D 11 device (type 3) or
 * the DXVA2 device manager (type 1), on which a device handle is opened and the device
 * locked once to see that one is there.  -6 for a handle of another kind, -16 for a
 * second handle, -17 when the manager hands out no device. */
mfxStatus mfx_session_set_handle(standin_session *s, mfxHandleType type, mfxHDL handle);
/* Closes the device handle and drops the manager (at MFXClose). */
void mfx_session_drop_handle(standin_session *s);
mfxStatus mfx_session_query(standin_session *s, const mfxVideoParam *in, mfxVideoParam *out);
void mfx_session_request(standin_session *s, const mfxVideoParam *par,
			 mfxFrameAllocRequest *request);
mfxStatus mfx_session_init(standin_session *s, const mfxVideoParam *par);
mfxStatus mfx_session_get_params(standin_session *s, mfxVideoParam *par);
mfxStatus mfx_session_encode(standin_session *s, mfxFrameSurface1 *surface, mfxBitstream *bs,
			     mfxSyncPoint *syncp);
mfxStatus mfx_session_sync(standin_session *s, mfxSyncPoint syncp);
mfxStatus mfx_session_close_encoder(standin_session *s);
