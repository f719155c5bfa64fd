/* The Direct3D 9 device and frame allocator of the QuickSync sessions: video surfaces made
 * by the DXVA2 decoder or processor service, locked in place. */
#include "qsv-d3d9.h"
#include "qsv-allocator-internal.h"
#include "qsv-allocator.h"
#include "qsv-hw-device.h"
#include "qsv-runtime.h"

#include <vector>

namespace
{
// Null means not made yet. The module holds its own reference on the manager and on each service,
// besides owning the device object.
CD3D9Device *d3d9_device;
IDirect3DDeviceManager9 *manager;
HANDLE decoder_handle, processor_handle;
IDirectXVideoDecoderService *decoder_service;
IDirectXVideoProcessorService *processor_service;

// Read in both directions: allocation maps a code to a format, and lock accepts only formats
// listed here. A new entry also needs a case in lock, whose default branch assumes P8.
const struct {
	mfxU32 fourcc;
	D3DFORMAT format;
} formats[] = {
    {MFX_FOURCC_NV12, D3DFMT_NV12},           {MFX_FOURCC_YV12, D3DFMT_YV12},
    {MFX_FOURCC_YUY2, D3DFMT_YUY2},           {MFX_FOURCC_RGB3, D3DFMT_R8G8B8},
    {MFX_FOURCC_RGB4, D3DFMT_A8R8G8B8},       {MFX_FOURCC_P8, D3DFMT_P8},
    {MFX_FOURCC_A2RGB10, D3DFMT_A2R10G10B10}, {MFX_FOURCC_P010, D3DFMT_P010},
};

D3DFORMAT d3d9_format(mfxU32 fourcc)
{
	for (const auto &f : formats)
		if (f.fourcc == fourcc)
			return f.format;
	return D3DFMT_UNKNOWN;
}

bool known_format(D3DFORMAT format)
{
	for (const auto &f : formats)
		if (f.format == format)
			return true;
	return false;
}

/* The decoder or processor service, opened through the manager on first use. */
IDirectXVideoAccelerationService *video_service(bool processor)
{
	// A reference, so that an opened handle is stored in the module variable. If fetching the
	// service then fails, the next call reuses the handle instead of opening another.
	HANDLE &handle = processor ? processor_handle : decoder_handle;
	if (processor ? !processor_service : !decoder_service) {
		if (!handle && FAILED(manager->OpenDeviceHandle(&handle))) {
			handle = nullptr;
			return nullptr;
		}
		if (processor &&
		    FAILED(manager->GetVideoService(handle, IID_IDirectXVideoProcessorService,
						    (void **)&processor_service)))
			return nullptr;
		if (!processor &&
		    FAILED(manager->GetVideoService(handle, IID_IDirectXVideoDecoderService,
						    (void **)&decoder_service)))
			return nullptr;
	}
	// The two services have different pointer types, each converted to the common base on return.
	if (processor)
		return processor_service;
	return decoder_service;
}

void free_ids(mfxFrameAllocResponse *response)
{
	// The check on mids makes a second call on the same response harmless, since the first one
	// nulls the array.
	for (mfxU16 i = 0; response->mids && i < response->NumFrameActual; i++) {
		auto *id = (qsv_d3d9_mid *)response->mids[i];
		if (!id)
			continue;
		qsv_release(&id->surface);
		delete id;
	}
	delete[] response->mids;
	response->mids = nullptr;
}

mfxStatus allocate_frames(mfxFrameAllocRequest *request, mfxFrameAllocResponse *response)
{
	const D3DFORMAT format = d3d9_format(request->Info.FourCC);
	if (format == D3DFMT_UNKNOWN)
		return MFX_ERR_UNSUPPORTED;
	// When both target flags are set the decoder wins, for the service as well as for the render
	// target type.
	const bool decoder = request->Type & MFX_MEMTYPE_VIDEO_MEMORY_DECODER_TARGET;
	const bool processor = request->Type & MFX_MEMTYPE_VIDEO_MEMORY_PROCESSOR_TARGET;
	if (!decoder && !processor)
		return MFX_ERR_UNSUPPORTED;
	// The manager is null until qsv_d3d9_create_device has succeeded; allocation then fails
	// without touching a service.
	IDirectXVideoAccelerationService *service = manager ? video_service(!decoder) : nullptr;
	if (!service)
		return MFX_ERR_MEMORY_ALLOC;

	const mfxU16 count = request->NumFrameSuggested;
	// Zero has to be refused here: count - 1u below would wrap round to a huge number of surfaces.
	if (!count)
		return MFX_ERR_MEMORY_ALLOC;
	const DWORD target =
	    decoder ? DXVA2_VideoDecoderRenderTarget : DXVA2_VideoProcessorRenderTarget;
	const UINT width = request->Info.Width, height = request->Info.Height;
	response->mids = new mfxMemId[count]();
	response->NumFrameActual = count;
	// All ids exist before the first surface is made, so free_ids can undo a failure at any point.
	for (mfxU16 i = 0; i < count; i++)
		response->mids[i] = new qsv_d3d9_mid{};

	HRESULT hr = S_OK;
	if (request->Type & MFX_MEMTYPE_EXTERNAL_FRAME) {
		/* One call per frame with a place for its share handle: shareable surfaces. */
		for (mfxU16 i = 0; i < count && SUCCEEDED(hr); i++) {
			auto *id = (qsv_d3d9_mid *)response->mids[i];
			// The third argument counts surfaces beyond the first, so 0 makes exactly one. The
			// loop stops at the first failure.
			hr = service->CreateSurface(width, height, 0, format, D3DPOOL_DEFAULT, 0,
						    target, &id->surface, &id->handle);
		}
	} else {
		std::vector<IDirect3DSurface9 *> surfaces(count);
		// One call makes the whole group: for four frames it passes 3, meaning one surface plus
		// three more.
		hr = service->CreateSurface(width, height, count - 1u, format, D3DPOOL_DEFAULT, 0,
					    target, surfaces.data(), nullptr);
		// Each id takes over the reference CreateSurface returned; the vector holds plain pointers
		// and releases nothing.
		for (mfxU16 i = 0; i < count && SUCCEEDED(hr); i++)
			((qsv_d3d9_mid *)response->mids[i])->surface = surfaces[i];
	}
	if (FAILED(hr)) {
		free_ids(response);
		response->NumFrameActual = 0;
		return MFX_ERR_MEMORY_ALLOC;
	}
	return MFX_ERR_NONE;
}

// Its address picks the template instance, keeping these response tables apart from the Direct3D
// 11 ones.
const qsv_frame_backend backend = {allocate_frames, free_ids};
using allocation = qsv_allocation<&backend>;

// Locks the surface itself, with no staging copy and no use of access hints, so writes land
// directly in the frame. The plane pointers hold until unlock.
mfxStatus lock(mfxHDL, mfxMemId mid, mfxFrameData *data)
{
	auto *id = (qsv_d3d9_mid *)mid;
	if (!id || !id->surface || !data)
		return MFX_ERR_NULL_PTR;
	D3DSURFACE_DESC desc;
	// Unlisted formats are refused before LockRect, so this path leaves no lock behind.
	if (FAILED(id->surface->GetDesc(&desc)) || !known_format(desc.Format))
		return MFX_ERR_LOCK_MEMORY;
	D3DLOCKED_RECT locked = {};
	if (FAILED(id->surface->LockRect(&locked, nullptr, D3DLOCK_NOSYSLOCK)))
		return MFX_ERR_LOCK_MEMORY;

	auto *bits = (mfxU8 *)locked.pBits;
	const size_t pitch = (size_t)locked.Pitch;
	data->PitchHigh = (mfxU16)(pitch >> 16);
	data->PitchLow = (mfxU16)pitch;
	switch (desc.Format) {
	case D3DFMT_NV12:
		data->Y = bits;
		// Chroma starts after height rows of luma, U and V interleaved byte by byte.
		data->U = bits + desc.Height * pitch;
		data->V = data->U + 1;
		break;
	case D3DFMT_P010:
		data->Y = bits;
		data->U = bits + desc.Height * pitch;
		// Samples are 16 bits wide here, so V lies two bytes after U rather than one.
		data->V = data->U + 2;
		break;
	case D3DFMT_YV12:
		/* Both chroma planes at half the pitch, V first. */
		data->Y = bits;
		data->V = bits + desc.Height * pitch;
		// A chroma plane has half the rows at half the pitch, a quarter of the luma size. With
		// height 480 and pitch 640, V starts at 307200 and U at 384000.
		data->U = data->V + desc.Height * pitch / 4;
		break;
	case D3DFMT_YUY2:
		data->Y = bits;
		data->U = bits + 1;
		data->V = bits + 3;
		break;
	case D3DFMT_R8G8B8:
		data->B = bits;
		data->G = bits + 1;
		data->R = bits + 2;
		break;
	case D3DFMT_A8R8G8B8:
		data->B = bits;
		data->G = bits + 1;
		data->R = bits + 2;
		data->A = bits + 3;
		break;
	case D3DFMT_A2R10G10B10:
		/* Packed 32-bit words: every channel starts at the word. */
		data->B = data->G = data->R = data->A = bits;
		break;
	// Only P8 gets here, because known_format has already turned away formats outside the table.
	default: /* P8 */
		data->Y = bits;
		data->U = data->V = nullptr;
		break;
	}
	return MFX_ERR_NONE;
}

mfxStatus unlock(mfxHDL, mfxMemId mid, mfxFrameData *data)
{
	auto *id = (qsv_d3d9_mid *)mid;
	if (!id || !id->surface)
		return MFX_ERR_NULL_PTR;
	id->surface->UnlockRect();
	if (data)
		qsv_clear_planes(data);
	return MFX_ERR_NONE;
}

// Lends the surface pointer itself, not a pair as in Direct3D 11. No reference is added, so it is
// valid until free_ids releases the frame.
mfxStatus get_handle(mfxHDL, mfxMemId mid, mfxHDL *handle)
{
	auto *id = (qsv_d3d9_mid *)mid;
	if (!id || !handle)
		return MFX_ERR_INVALID_HANDLE;
	*handle = id->surface;
	return MFX_ERR_NONE;
}
} // namespace

mfxStatus qsv_d3d9_create_device(mfxSession session, mfxHDL *handle)
{
	mfxIMPL impl = 0;
	qsv_runtime_bind()->QueryIMPL(session, &impl);

	d3d9_device = new CD3D9Device();
	mfxStatus status =
	    d3d9_device->Init(WindowFromPoint(POINT{0, 0}), 0, qsv_adapter_number(impl));
	mfxHDL device_manager = nullptr;
	// Skipped when Init failed, so the single check below covers both steps and releases whatever
	// was made.
	if (status >= MFX_ERR_NONE)
		status = d3d9_device->GetHandle(MFX_HANDLE_D3D9_DEVICE_MANAGER, &device_manager);
	if (status < MFX_ERR_NONE) {
		qsv_d3d9_release();
		return status;
	}
	manager = (IDirect3DDeviceManager9 *)device_manager;
	// This second reference keeps the manager alive after the device object is deleted;
	// qsv_d3d9_release still needs it then to close the handles.
	manager->AddRef();
	*handle = manager;
	return MFX_ERR_NONE;
}

void qsv_d3d9_fill_allocator(mfxFrameAllocator *allocator)
{
	allocator->Alloc = allocation::alloc;
	allocator->Lock = lock;
	allocator->Unlock = unlock;
	allocator->GetHDL = get_handle;
	allocator->Free = allocation::free;
}

void qsv_d3d9_release(void)
{
	delete d3d9_device;
	d3d9_device = nullptr;
	if (manager) {
		// Handles can only be closed through the manager that opened them, so this precedes the
		// manager's release.
		if (decoder_handle)
			manager->CloseDeviceHandle(decoder_handle);
		if (processor_handle)
			manager->CloseDeviceHandle(processor_handle);
	}
	// Cleared even without a manager, so that a later device opens fresh handles instead of using
	// stale ones.
	decoder_handle = processor_handle = nullptr;
	qsv_release(&manager);
	qsv_release(&decoder_service);
	qsv_release(&processor_service);
}
