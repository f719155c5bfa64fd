/* The DXVA2 side of the stand-in: the device manager that hands a Direct3D 9 device out
 * through device handles, and the decoder and processor services that make its video
 * surfaces (shareable ones with a handle of their own). */
#include "d3d9-internal.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace d3d11s
{
namespace
{

// Each new manager takes the next value, so a token belonging to one manager is refused by
// another's ResetDevice.
std::atomic<UINT> next_token{0x5EED};
/* Share handles of Direct3D 9 surfaces: ids apart from the Direct3D 11 ones, which
 * nothing here opens. */
std::atomic<uint32_t> next_share{0x80000002};

// The id itself is the handle's value; it points at nothing and must not be dereferenced.
HANDLE as_handle(uintptr_t id)
{
	return reinterpret_cast<HANDLE>(id);
}

/* A video format by its four characters, a packed one by its number. */
std::string format_name(D3DFORMAT f)
{
	std::string name;
	// The lowest byte comes first, so 0x3231564E reads as NV12. A format such as 22 has an
	// unprintable first byte and is returned as the text "22".
	for (int shift = 0; shift < 32; shift += 8) {
		const char c = (char)(f >> shift);
		if (c < ' ' || c > '~')
			return std::to_string((uint32_t)f);
		name += c;
	}
	return name;
}

// Implements both services but answers only for the one it was created as, so a decoder service
// cannot be turned into a processor service by a query.
class VideoService final : public IDirectXVideoDecoderService,
			   public IDirectXVideoProcessorService,
			   ComCount
{
      public:
	VideoService(REFIID kind, IDirect3DDevice9 *device) : kind_(kind), device_(device)
	{
		// The reference keeps the device alive as long as the service, even after the manager has
		// moved to another device.
		device_->AddRef();
	}
	~VideoService() override { device_->Release(); }

	ULONG AddRef() override { return add_ref(); }
	ULONG Release() override { return release(); }
	HRESULT QueryInterface(REFIID iid, void **out) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		if (iid != IID_IUnknown && iid != kind_)
			return E_NOINTERFACE;
		// Each base class has an IUnknown of its own. Answering IUnknown through the base of this
		// kind gives the same pointer at every query, which COM needs for comparing identities.
		if (kind_ == IID_IDirectXVideoDecoderService)
			*out = static_cast<IDirectXVideoDecoderService *>(this);
		else
			*out = static_cast<IDirectXVideoProcessorService *>(this);
		add_ref();
		return S_OK;
	}

	// Makes back_buffers + 1 surfaces, so the caller's array needs room for that many: 0 gives one
	// surface, 3 gives four.
	HRESULT CreateSurface(UINT width, UINT height, UINT back_buffers, D3DFORMAT surface_format,
			      D3DPOOL pool, DWORD usage, DWORD type, IDirect3DSurface9 **surfaces,
			      HANDLE *shared_handle) override
	{
		if (!surfaces)
			return E_POINTER;
		// A shared handle stands for a single surface, so it cannot be combined with back buffers.
		if (pool != D3DPOOL_DEFAULT || usage ||
		    (type != DXVA2_VideoDecoderRenderTarget &&
		     type != DXVA2_VideoProcessorRenderTarget) ||
		    (shared_handle && back_buffers))
			return E_INVALIDARG;
		if (HRESULT hr = injected("CreateSurface"))
			return hr;
		if (HRESULT hr =
			new_surfaces(width, height, back_buffers + 1, surface_format, surfaces))
			return hr;
		// Handed out only once the surfaces exist. The first handle is 0x80000002 and the next
		// 0x80000006.
		if (shared_handle)
			*shared_handle = as_handle(next_share.fetch_add(4));
		journal("CreateSurface", format("%ux%u %s %u %u %s", width, height,
						format_name(surface_format).c_str(), back_buffers,
						type, shared_handle ? "shared" : "private"));
		return S_OK;
	}

      private:
	const IID kind_;
	IDirect3DDevice9 *device_;
};

// Every handle records the device generation it was opened under. ResetDevice raises the
// generation, which makes older handles report a new device until the caller closes them and opens
// others.
class DeviceManager final : public IDirect3DDeviceManager9, ComCount
{
      public:
	explicit DeviceManager(UINT token) : token_(token) {}
	~DeviceManager() override
	{
		if (device_)
			device_->Release();
	}

	D3D11S_UNKNOWN(IDirect3DDeviceManager9)

	HRESULT ResetDevice(IDirect3DDevice9 *device, UINT token) override
	{
		if (!device || token != token_ || !is_device9(device))
			return E_INVALIDARG;
		if (HRESULT hr = injected("ResetDevice"))
			return hr;
		std::lock_guard<std::mutex> lock(mutex_);
		// The new reference is taken before the old one is dropped, since both may be the same
		// device and its last reference could otherwise go.
		device->AddRef();
		if (device_)
			device_->Release();
		device_ = device;
		// Raised even when the same device is set again, so handles opened before go stale in that
		// case too.
		generation_++;
		journal("ResetDevice", format("%u", token));
		return S_OK;
	}
	HRESULT OpenDeviceHandle(HANDLE *handle) override
	{
		if (!handle)
			return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		// A manager starts without a device, and ResetDevice has to succeed before a handle can be
		// opened.
		if (!device_)
			return DXVA2_E_NOT_INITIALIZED;
		if (HRESULT hr = injected("OpenDeviceHandle"))
			return hr;
		// Ids start at 1, so the first handle is not null, and a closed id is not handed out
		// again.
		const uintptr_t id = next_handle_++;
		handles_[id] = generation_;
		*handle = as_handle(id);
		journal("OpenDeviceHandle", format("%zu", (size_t)id));
		return S_OK;
	}
	HRESULT CloseDeviceHandle(HANDLE handle) override
	{
		// The generation is not checked here, so stale handles can still be closed.
		std::lock_guard<std::mutex> lock(mutex_);
		auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
		if (it == handles_.end())
			return E_HANDLE;
		handles_.erase(it);
		journal("CloseDeviceHandle",
			format("%zu", (size_t) reinterpret_cast<uintptr_t>(handle)));
		return S_OK;
	}
	HRESULT LockDevice(HANDLE handle, IDirect3DDevice9 **device, BOOL) override
	{
		if (!device)
			return E_POINTER;
		*device = nullptr;
		std::lock_guard<std::mutex> lock(mutex_);
		if (HRESULT hr = check(handle))
			return hr;
		// The caller receives a reference of its own to release. A handle that passes check
		// implies a device, because handles are opened only with one set and it is never cleared.
		device_->AddRef();
		*device = device_;
		return S_OK;
	}
	HRESULT UnlockDevice(HANDLE handle, BOOL) override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return handles_.count(reinterpret_cast<uintptr_t>(handle)) ? S_OK : E_HANDLE;
	}
	HRESULT GetVideoService(HANDLE handle, REFIID iid, void **service) override
	{
		if (!service)
			return E_POINTER;
		*service = nullptr;
		std::lock_guard<std::mutex> lock(mutex_);
		if (HRESULT hr = check(handle))
			return hr;
		if (iid != IID_IDirectXVideoDecoderService &&
		    iid != IID_IDirectXVideoProcessorService)
			return E_NOINTERFACE;
		if (HRESULT hr = injected("GetVideoService"))
			return hr;
		// The query adds the caller's reference and the Release drops the creating one, so the
		// service is destroyed here if the query fails.
		auto *made = new VideoService(iid, device_);
		HRESULT hr = made->QueryInterface(iid, service);
		made->Release();
		return hr;
	}

      private:
	void *offer(REFIID iid)
	{
		return iid == IID_IDirect3DDeviceManager9
			   ? static_cast<IDirect3DDeviceManager9 *>(this)
			   : nullptr;
	}
	/* S_OK for a handle open on the current device; mutex_ held. */
	HRESULT check(HANDLE handle)
	{
		// A handle opened under generation 1 is valid until the next ResetDevice makes it 2; then
		// it yields DXVA2_E_NEW_VIDEO_DEVICE. An unknown or closed handle yields E_HANDLE.
		auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
		if (it == handles_.end())
			return E_HANDLE;
		return it->second == generation_ ? S_OK : DXVA2_E_NEW_VIDEO_DEVICE;
	}

	const UINT token_;
	std::mutex mutex_;
	IDirect3DDevice9 *device_ = nullptr;
	unsigned generation_ = 0;
	// Maps open handle ids to the generation at opening.
	std::map<uintptr_t, unsigned> handles_;
	uintptr_t next_handle_ = 1;
};

} // namespace
} // namespace d3d11s

using namespace d3d11s;

// A failure injected here leaves the token untouched and the manager pointer null.
HRESULT DXVA2CreateDirect3DDeviceManager9(UINT *token, IDirect3DDeviceManager9 **out)
{
	if (!token || !out)
		return E_POINTER;
	*out = nullptr;
	if (HRESULT hr = injected("DXVA2CreateDirect3DDeviceManager9"))
		return hr;
	*token = next_token++;
	*out = new DeviceManager(*token);
	return S_OK;
}
