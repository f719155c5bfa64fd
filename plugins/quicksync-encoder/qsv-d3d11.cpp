/* The Direct3D 11 device and frame allocator of the QuickSync sessions: NV12 textures
 * filled through staging textures, and the shared-texture copy of the texture input. */
#include "qsv-d3d11.h"
#include "qsv-allocator.h"
#include "qsv-runtime.h"
#include "qsv-allocator-internal.h"
#include "qsv-status.h"

#include "d3d11-standin.h"


namespace
{
/* A Direct3D 11 frame: its texture (or buffer), the staging texture and the request's
 * access hints. */
struct frame_id {
	// Each non-null pointer owns one COM reference, dropped in free_ids. A null staging marks a P8
	// buffer, and lock and unlock choose their path by it.
	ID3D11Resource *texture;
	ID3D11Texture2D *staging;
	mfxU16 hints;
};

// Both bits lie in the top four bits of the request type. WILL_READ makes lock copy the texture
// into staging first; WILL_WRITE makes unlock copy staging back. With neither, no copy takes
// place.
constexpr mfxU16 WILL_READ = 0x1000;
constexpr mfxU16 WILL_WRITE = 0x2000;

// One set for the whole module, filled by qsv_d3d11_create_device and nulled by qsv_d3d11_release.
IDXGIFactory1 *factory;
IDXGIAdapter *adapter;
ID3D11Device *device;
ID3D11DeviceContext *context;


DXGI_FORMAT dxgi_format(mfxU32 fourcc)
{
	switch (fourcc) {
	case MFX_FOURCC_NV12:
		return DXGI_FORMAT_NV12;
	case MFX_FOURCC_RGB4:
		return DXGI_FORMAT_B8G8R8A8_UNORM;
	case MFX_FOURCC_YUY2:
		return DXGI_FORMAT_YUY2;
	case MFX_FOURCC_P8:
		return DXGI_FORMAT_P8;
	default:
		return DXGI_FORMAT_UNKNOWN;
	}
}

// Doubles as the undo step of a half-finished allocation: qsv_release skips null pointers, so
// frames that never got a texture or staging texture are handled too.
void free_ids(mfxFrameAllocResponse *response)
{
	for (mfxU16 i = 0; i < response->NumFrameActual; i++) {
		auto *id = (frame_id *)response->mids[i];
		if (!id)
			continue;
		qsv_release(&id->texture);
		qsv_release(&id->staging);
		delete id;
	}
	delete[] response->mids;
	response->mids = nullptr;
}

mfxStatus allocate_frames(mfxFrameAllocRequest *request, mfxFrameAllocResponse *response)
{
	DXGI_FORMAT format = dxgi_format(request->Info.FourCC);
	if (format == DXGI_FORMAT_UNKNOWN)
		return MFX_ERR_UNSUPPORTED;

	mfxU16 count = request->NumFrameSuggested;
	auto **mids = new mfxMemId[count]();
	// Keeps only the access hints: a type of 0x3011 gives hints 0x3000, both read and write, and
	// the next statement leaves 0x0011 in the caller's request.
	for (mfxU16 i = 0; i < count; i++)
		mids[i] = new frame_id{nullptr, nullptr, (mfxU16)(request->Type & 0xF000)};
	request->Type &= 0x0FFF;
	// The response is filled before any Direct3D object exists, so that free_ids can clean up
	// after a failure further down.
	response->mids = mids;
	response->NumFrameActual = count;

	// P8 data lives in a linear buffer of width times height bytes, stored in the first id. It is
	// CPU-readable itself, so it gets no staging texture.
	if (request->Info.FourCC == MFX_FOURCC_P8) {
		D3D11_BUFFER_DESC desc = {};
		desc.ByteWidth = (UINT)request->Info.Width * request->Info.Height;
		desc.Usage = D3D11_USAGE_STAGING;
		desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
		ID3D11Buffer *buffer = nullptr;
		if (FAILED(device->CreateBuffer(&desc, nullptr, &buffer))) {
			free_ids(response);
			return MFX_ERR_MEMORY_ALLOC;
		}
		((frame_id *)mids[0])->texture = buffer;
		return MFX_ERR_NONE;
	}

	D3D11_TEXTURE2D_DESC desc = {};
	desc.Width = request->Info.Width;
	desc.Height = request->Info.Height;
	desc.MipLevels = 1;
	desc.ArraySize = 1;
	desc.Format = format;
	desc.SampleDesc.Count = 1;
	desc.Usage = D3D11_USAGE_DEFAULT;
	bool to_processor = request->Type & (MFX_MEMTYPE_FROM_VPPOUT |
					     MFX_MEMTYPE_VIDEO_MEMORY_PROCESSOR_TARGET);
	bool processor_bgra = (request->Type & MFX_MEMTYPE_FROM_VPPIN) &&
			      format == DXGI_FORMAT_B8G8R8A8_UNORM;
	// Processor output, and BGRA frames going into the processor, are bound as render targets; any
	// other frame, such as NV12 for the encoder, gets the decoder binding.
	desc.BindFlags =
	    to_processor || processor_bgra ? D3D11_BIND_RENDER_TARGET : D3D11_BIND_DECODER;
	for (mfxU16 i = 0; i < count; i++) {
		ID3D11Texture2D *texture = nullptr;
		if (FAILED(device->CreateTexture2D(&desc, nullptr, &texture))) {
			free_ids(response);
			return MFX_ERR_MEMORY_ALLOC;
		}
		((frame_id *)mids[i])->texture = texture;
	}

	/* Read and write access, so that a locked surface can be both read back and filled. */
	desc.Usage = D3D11_USAGE_STAGING;
	// A staging resource may not carry bind flags, so they are cleared; size and format stay those
	// of the texture, as CopyResource requires.
	desc.BindFlags = 0;
	desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
	for (mfxU16 i = 0; i < count; i++) {
		if (FAILED(device->CreateTexture2D(&desc, nullptr,
						   &((frame_id *)mids[i])->staging))) {
			free_ids(response);
			return MFX_ERR_MEMORY_ALLOC;
		}
	}
	return MFX_ERR_NONE;
}

// The address of this constant selects the template instance, which gives this Direct3D version
// response tables of its own.
const qsv_frame_backend backend = {allocate_frames, free_ids};
using allocation = qsv_allocation<&backend>;

// Maps the frame for the CPU and points the planes into the mapping. The pointers hold until
// unlock, which must follow each successful lock.
mfxStatus lock(mfxHDL, mfxMemId mid, mfxFrameData *data)
{
	auto *id = (frame_id *)mid;
	if (!id || !data)
		return MFX_ERR_NULL_PTR;

	D3D11_MAPPED_SUBRESOURCE mapped = {};
	if (!id->staging) {
		if (FAILED(context->Map(id->texture, 0, D3D11_MAP_READ, 0, &mapped)))
			return MFX_ERR_LOCK_MEMORY;
		data->PitchHigh = 0;
		data->PitchLow = (mfxU16)mapped.RowPitch;
		data->Y = (mfxU8 *)mapped.pData;
		data->U = data->V = nullptr;
		return MFX_ERR_NONE;
	}

	D3D11_TEXTURE2D_DESC desc;
	id->staging->GetDesc(&desc);
	// The copy is only queued on the GPU here; the mapping loop below waits for it to finish.
	if (id->hints & WILL_READ)
		context->CopyResource(id->staging, id->texture);
	HRESULT hr;
	// Spins while the GPU still uses the staging texture. Success or any other error ends the
	// loop.
	do {
		hr = context->Map(id->staging, 0, D3D11_MAP_READ_WRITE, D3D11_MAP_FLAG_DO_NOT_WAIT,
				  &mapped);
	} while (hr == DXGI_ERROR_WAS_STILL_DRAWING);
	if (FAILED(hr))
		return MFX_ERR_LOCK_MEMORY;

	auto *bytes = (mfxU8 *)mapped.pData;
	// The pitch is split into two 16-bit halves: 70000 bytes become PitchHigh 1 and PitchLow 4464.
	data->PitchHigh = (mfxU16)(mapped.RowPitch >> 16);
	data->PitchLow = (mfxU16)mapped.RowPitch;
	switch (desc.Format) {
	case DXGI_FORMAT_NV12:
		data->Y = bytes;
		// The interleaved chroma follows the full luma plane. With height 1088 and pitch 2048, U
		// starts at byte 2228224 and V one byte later.
		data->U = bytes + (size_t)desc.Height * mapped.RowPitch;
		data->V = data->U + 1;
		break;
	case DXGI_FORMAT_B8G8R8A8_UNORM:
		data->B = bytes;
		data->G = bytes + 1;
		data->R = bytes + 2;
		data->A = bytes + 3;
		break;
	case DXGI_FORMAT_YUY2:
		// Two pixels share four bytes in the order Y, U, Y, V.
		data->Y = bytes;
		data->U = bytes + 1;
		data->V = bytes + 3;
		break;
	case DXGI_FORMAT_P8:
		data->Y = bytes;
		data->U = data->V = nullptr;
		break;
	default:
		// The map succeeded, so it is undone before reporting failure; the caller will not unlock
		// a frame it failed to lock.
		context->Unmap(id->staging, 0);
		return MFX_ERR_LOCK_MEMORY;
	}
	return MFX_ERR_NONE;
}

mfxStatus unlock(mfxHDL, mfxMemId mid, mfxFrameData *data)
{
	auto *id = (frame_id *)mid;
	if (!id)
		return MFX_ERR_NULL_PTR;
	if (!id->staging) {
		context->Unmap(id->texture, 0);
	} else {
		// Unmapping comes first because the GPU may not copy from a resource that is still mapped.
		context->Unmap(id->staging, 0);
		if (id->hints & WILL_WRITE)
			context->CopyResource(id->texture, id->staging);
	}
	if (data)
		qsv_clear_planes(data);
	return MFX_ERR_NONE;
}

mfxStatus get_handle(mfxHDL, mfxMemId mid, mfxHDL *handle)
{
	auto *id = (frame_id *)mid;
	if (!id || !handle)
		return MFX_ERR_INVALID_HANDLE;
	/* The runtime reads a {texture, subresource} pair here. */
	auto *pair = (mfxHDLPair *)handle;
	// The texture is lent without an added reference. The null second member means subresource 0,
	// the only one, since each texture has one mip level and one array slice.
	pair->first = id->texture;
	pair->second = nullptr;
	return MFX_ERR_NONE;
}
} // namespace

unsigned qsv_adapter_number(mfxIMPL impl)
{
	// The low byte names the implementation; the bits above it, which select the interface, are
	// masked off. HARDWARE2 gives adapter 1, and anything unlisted gives adapter 0.
	switch (impl & 0xFF) {
	case MFX_IMPL_HARDWARE2:
		return 1;
	case MFX_IMPL_HARDWARE3:
		return 2;
	case MFX_IMPL_HARDWARE4:
		return 3;
	default:
		return 0;
	}
}

mfxStatus qsv_d3d11_create_device(mfxSession session, mfxHDL *handle)
{
	const struct qsv_runtime *runtime = qsv_runtime_bind();
	mfxIMPL impl = 0;
	runtime->QueryIMPL(session, &impl);

	static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0,
						   D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
	D3D_FEATURE_LEVEL level;
	ID3D10Multithread *multithread = nullptr;
	// The chain stops at the first failure, as each step needs the result of the one before.
	// Naming an explicit adapter requires the UNKNOWN driver type.
	if (FAILED(CreateDXGIFactory1(IID_IDXGIFactory1, (void **)&factory)) ||
	    FAILED(factory->EnumAdapters(qsv_adapter_number(impl), &adapter)) ||
	    FAILED(D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels, 4,
				     D3D11_SDK_VERSION, &device, &level, &context)) ||
	    FAILED(context->QueryInterface(IID_ID3D10Multithread, (void **)&multithread))) {
		/* Nothing made on the way is kept: the next session starts afresh. */
		qsv_d3d11_release();
		return MFX_ERR_DEVICE_FAILED;
	}
	// The runtime works on the same device as the callbacks here, possibly from its own threads,
	// so calls on the immediate context have to be serialised.
	multithread->SetMultithreadProtected(true);
	multithread->Release();

	*handle = device;
	return MFX_ERR_NONE;
}

void qsv_d3d11_fill_allocator(mfxFrameAllocator *allocator)
{
	allocator->Alloc = allocation::alloc;
	allocator->Lock = lock;
	allocator->Unlock = unlock;
	allocator->GetHDL = get_handle;
	allocator->Free = allocation::free;
}

void qsv_d3d11_release(void)
{
	// Each pointer is nulled as it is released, so this also works after a partly failed creation
	// and when called twice.
	qsv_release(&adapter);
	qsv_release(&context);
	qsv_release(&device);
	qsv_release(&factory);
}

mfxStatus qsv_copy_tex(mfxMemId mid, uint32_t handle, uint64_t lock_key, uint64_t *next_key)
{
	auto *id = (frame_id *)mid;
	ID3D11Texture2D *input = nullptr;
	if (!device || FAILED(device->OpenSharedResource((HANDLE)(uintptr_t)handle,
							  IID_ID3D11Texture2D, (void **)&input)))
		return MFX_ERR_INVALID_HANDLE;

	IDXGIKeyedMutex *mutex = nullptr;
	if (FAILED(input->QueryInterface(IID_IDXGIKeyedMutex, (void **)&mutex))) {
		input->Release();
		return MFX_ERR_INVALID_HANDLE;
	}

	input->SetEvictionPriority(DXGI_RESOURCE_PRIORITY_MAXIMUM);
	// Waits without a time limit until the texture's other user releases the mutex with lock_key.
	mutex->AcquireSync(lock_key, INFINITE);

	D3D11_TEXTURE2D_DESC desc;
	input->GetDesc(&desc);
	// The box covers the whole input, its right and bottom edges being exclusive. The copy does
	// not scale, so the frame must be at least as large and of a compatible format.
	D3D11_BOX box = {0, 0, 0, desc.Width, desc.Height, 1};
	context->CopySubresourceRegion(id->texture, 0, 0, 0, 0, input, 0, &box);

	// *next_key is only read; whoever acquires the texture next must ask for that key.
	mutex->ReleaseSync(*next_key);
	mutex->Release();
	input->Release();
	return MFX_ERR_NONE;
}
