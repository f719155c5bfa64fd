/* Session initialisation with the shared device and the frame allocator of its mode, and
 * the allocation policy both Direct3D versions share. */
#include "qsv-allocator.h"
#include "qsv-allocator-internal.h"
#include "qsv-d3d11.h"
#include "qsv-d3d9.h"
#include "qsv-status.h"

// Brings a session up in a fixed order: Init, a device if the caller holds none yet, the device
// handle, then the frame allocator. The response tables below decide for both Direct3D backends
// when frames are made and released. A session's repeated external decoder request gets a copy of
// its first response and raises a count, which frees lower again; other responses are tracked by
// their memory-id array.
mfxStatus qsv_initialize(const struct qsv_runtime *runtime, mfxIMPL impl, mfxVersion version,
			 mfxSession *session, mfxFrameAllocator *allocator, mfxHDL *device_handle,
			 bool d3d9)
{
	mfxStatus status = runtime->Init(impl, &version, session);
	// Warnings are positive in the runtime's numbering, so only values below MFX_ERR_NONE end the
	// sequence.
	if (status < MFX_ERR_NONE) {
		QSV_CHECK_STATUS(status);
		return status;
	}
	if (!allocator)
		return status;

	if (!*device_handle) {
		status = d3d9 ? qsv_d3d9_create_device(*session, device_handle)
			      : qsv_d3d11_create_device(*session, device_handle);
		if (status < MFX_ERR_NONE) {
			QSV_CHECK_STATUS(status);
			return status;
		}
	}
	if (!*device_handle) {
		QSV_CHECK_STATUS(MFX_ERR_DEVICE_FAILED);
		return MFX_ERR_DEVICE_FAILED;
	}

	status = runtime->CORE_SetHandle(*session,
					 d3d9 ? MFX_HANDLE_D3D9_DEVICE_MANAGER
					      : MFX_HANDLE_D3D11_DEVICE,
					 *device_handle);
	if (status < MFX_ERR_NONE) {
		QSV_CHECK_STATUS(status);
		return status;
	}

	// The runtime passes pthis back as the first argument of each callback; that is how the
	// response tables receive the session they use as key.
	allocator->pthis = *session;
	if (d3d9)
		qsv_d3d9_fill_allocator(allocator);
	else
		qsv_d3d11_fill_allocator(allocator);
	status = runtime->CORE_SetFrameAllocator(*session, allocator);
	if (status < MFX_ERR_NONE)
		QSV_CHECK_STATUS(status);
	return status;
}

void qsv_release_devices(void)
{
	qsv_d3d11_release();
	qsv_d3d9_release();
}

int qsv_free_surface_index(mfxFrameSurface1 **surfaces, int count)
{
	for (int i = 0; i < count; i++)
		if (!surfaces[i]->Data.Locked)
			return i;
	return MFX_ERR_NOT_FOUND;
}

mfxStatus qsv_response_tables::alloc(mfxHDL session, mfxFrameAllocRequest *request,
				     mfxFrameAllocResponse *response)
{
	if (!request || !response)
		return MFX_ERR_NULL_PTR;
	if (request->Type & MFX_MEMTYPE_SYSTEM_MEMORY)
		return MFX_ERR_UNSUPPORTED;

	bool shared_decode = (request->Type & MFX_MEMTYPE_EXTERNAL_FRAME) &&
			     (request->Type & MFX_MEMTYPE_FROM_DECODE);
	if (shared_decode && decode_responses_.count(session)) {
		*response = decode_responses_[session];
		decode_counts_[session]++;
		return MFX_ERR_NONE;
	}

	mfxStatus status = backend_.allocate(request, response);
	if (status != MFX_ERR_NONE)
		return status;
	if (shared_decode) {
		decode_responses_[session] = *response;
		decode_counts_[session] = 1;
	} else {
		// The array address identifies the response, so one session can have several of these at
		// once.
		encode_responses_[response->mids] = session;
	}
	return MFX_ERR_NONE;
}

mfxStatus qsv_response_tables::free(mfxHDL session, mfxFrameAllocResponse *response)
{
	if (!response)
		return MFX_ERR_NULL_PTR;
	// The array is looked up first because a session may hold both kinds of response; only one not
	// found here counts against the shared decoder response.
	auto found = encode_responses_.find(response->mids);
	if (found != encode_responses_.end()) {
		encode_responses_.erase(found);
		backend_.free_ids(response);
		return MFX_ERR_NONE;
	}
	auto count = decode_counts_.find(session);
	// After three matching allocations the count is 3: two frees lower it to 1, and the third
	// reaches 0 and releases the frames through the saved copy.
	if (count != decode_counts_.end() && --count->second == 0) {
		backend_.free_ids(&decode_responses_[session]);
		decode_responses_.erase(session);
		decode_counts_.erase(count);
	}
	return MFX_ERR_NONE;
}

void qsv_clear_planes(mfxFrameData *data)
{
	data->PitchHigh = 0;
	data->PitchLow = 0;
	data->Y = data->U = data->V = data->A = nullptr;
}
