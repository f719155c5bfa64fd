/* Swap chains of the stand-in: one back buffer in memory that the device draws into, the
 * frame-latency object (a counter that each present raises and each wait lowers), and the
 * journal entries of presents, resizes and colour spaces.  Nothing reaches a screen. */
#include "d3d11-internal.h"

#include <map>

namespace d3d11s
{
namespace
{

// One table for the whole process, shared by the swap chains, which raise the counts, and
// WaitForSingleObject(), which lowers them.
struct LatencyObjects {
	std::mutex mutex;
	std::map<HANDLE, UINT> count; /* frames the chain may queue now */
	uintptr_t next = 0x40000000;  /* away from shared handles, which count from 1 */
};

LatencyObjects &latency_objects()
{
	static LatencyObjects *l = new LatencyObjects; /* lives to the end like the script */
	return *l;
}

} // namespace

// Describes a single-level 2D image that can be both drawn into and sampled. Returns null when
// lay_out() refuses the description, which callers must check.
std::shared_ptr<Memory> image_memory(UINT width, UINT height, DXGI_FORMAT format)
{
	auto m = std::make_shared<Memory>();
	m->dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
	m->desc2d.Width = width;
	m->desc2d.Height = height;
	m->desc2d.MipLevels = 1;
	m->desc2d.ArraySize = 1;
	m->desc2d.Format = format;
	m->desc2d.SampleDesc.Count = 1;
	m->desc2d.Usage = D3D11_USAGE_DEFAULT;
	m->desc2d.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
	return m->lay_out() ? m : nullptr;
}

namespace
{

class SwapChain final : public IDXGISwapChain3, ComCount
{
      public:
	SwapChain(const DXGI_SWAP_CHAIN_DESC &desc, std::shared_ptr<Memory> buffer)
	    : desc_(desc), buffer_(std::move(buffer))
	{
		// Without the flag latency_ stays null. Handles are numbered from 0x40000000, so null is
		// never in the table, and signalling or closing it does nothing.
		if (desc.Flags & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT)
			latency_ = new_latency_object();
	}
	~SwapChain() override { CloseHandle(latency_); }
	D3D11S_UNKNOWN(IDXGISwapChain)

	HRESULT Present(UINT sync_interval, UINT flags) override
	{
		// Written before the failure rule is asked, so the journal also shows presents that fail.
		journal("Present", format("%u 0x%X", sync_interval, flags));
		if (HRESULT hr = injected("Present"))
			return hr;
		// Reached only by a successful present; a failed one frees no place in the queue.
		signal_latency_object(latency_);
		return S_OK;
	}
	HRESULT GetBuffer(UINT index, REFIID iid, void **out) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		// There is only one buffer, whatever BufferCount says, so index 0 is the only valid one.
		if (index != 0 || iid != IID_ID3D11Texture2D)
			return E_INVALIDARG;
		if (HRESULT hr = injected("GetBuffer"))
			return hr;
		*out = new_texture2d(buffer_);
		return S_OK;
	}
	/* Like DXGI, refuses while anything still holds the old back buffer. */
	HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT fmt,
			      UINT flags) override
	{
		journal("ResizeBuffers",
			format("%u %ux%u %u 0x%X", count, width, height, (unsigned)fmt, flags));
		if (HRESULT hr = injected("ResizeBuffers"))
			return hr;
		// One owner is the chain itself; a second one means that the old memory is still in use
		// elsewhere.
		if (buffer_.use_count() > 1)
			return DXGI_ERROR_INVALID_CALL;
		const Window w = window_of(desc_.OutputWindow);
		// Zero sizes take the window's and an unknown format keeps the present one: 0x0 on a
		// 1280x720 window gives 1280x720.
		width = width ? width : w.width;
		height = height ? height : w.height;
		fmt = fmt != DXGI_FORMAT_UNKNOWN ? fmt : desc_.BufferDesc.Format;
		// The new image is made before the old one is dropped, so on failure the chain keeps its
		// buffer and description.
		std::shared_ptr<Memory> buffer = image_memory(width, height, fmt);
		if (!buffer)
			return E_INVALIDARG;
		buffer_ = std::move(buffer);
		desc_.BufferDesc.Width = width;
		desc_.BufferDesc.Height = height;
		desc_.BufferDesc.Format = fmt;
		// A count of 0 keeps the present number of buffers.
		if (count)
			desc_.BufferCount = count;
		desc_.Flags = flags;
		return S_OK;
	}
	HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC *desc) override
	{
		if (!desc)
			return E_POINTER;
		*desc = desc_;
		return S_OK;
	}
	HRESULT SetMaximumFrameLatency(UINT frames) override
	{
		// Only journalled: the value does not change the latency counter.
		journal("SetMaximumFrameLatency", format("%u", frames));
		return injected("SetMaximumFrameLatency");
	}
	// The chain still owns this handle and closes it in its destructor.
	HANDLE GetFrameLatencyWaitableObject() override { return latency_; }
	HRESULT SetColorSpace1(DXGI_COLOR_SPACE_TYPE space) override
	{
		journal("SetColorSpace1", format("%u", (unsigned)space));
		return injected("SetColorSpace1");
	}

      private:
	void *offer(REFIID iid)
	{
		if (iid == IID_IDXGISwapChain)
			return static_cast<IDXGISwapChain *>(this);
		if (iid == IID_IDXGISwapChain2)
			return static_cast<IDXGISwapChain2 *>(this);
		if (iid == IID_IDXGISwapChain3)
			return static_cast<IDXGISwapChain3 *>(this);
		return nullptr;
	}

	DXGI_SWAP_CHAIN_DESC desc_;
	std::shared_ptr<Memory> buffer_;
	HANDLE latency_ = nullptr;
};

} // namespace

// The count starts at 1, so the first wait succeeds before anything was presented. That wait
// lowers it to 0, a second one times out, and the next successful present raises it to 1 again.
HANDLE new_latency_object()
{
	LatencyObjects &l = latency_objects();
	std::lock_guard<std::mutex> lock(l.mutex);
	// The number only grows, so a closed handle is not given out again.
	HANDLE handle = (HANDLE)(l.next++);
	l.count[handle] = 1;
	return handle;
}

void signal_latency_object(HANDLE handle)
{
	LatencyObjects &l = latency_objects();
	std::lock_guard<std::mutex> lock(l.mutex);
	auto it = l.count.find(handle);
	if (it != l.count.end())
		it->second++;
}

// Zero sizes are filled in from the window in a copy, so GetDesc() later reports the real size.
// Returns null when the image cannot be laid out.
IDXGISwapChain *new_swap_chain(const DXGI_SWAP_CHAIN_DESC &desc_in)
{
	DXGI_SWAP_CHAIN_DESC desc = desc_in;
	const Window w = window_of(desc.OutputWindow);
	if (!desc.BufferDesc.Width)
		desc.BufferDesc.Width = w.width;
	if (!desc.BufferDesc.Height)
		desc.BufferDesc.Height = w.height;
	std::shared_ptr<Memory> buffer =
	    image_memory(desc.BufferDesc.Width, desc.BufferDesc.Height, desc.BufferDesc.Format);
	if (!buffer)
		return nullptr;
	return new SwapChain(desc, std::move(buffer));
}

} // namespace d3d11s

using namespace d3d11s;

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
	(void)milliseconds; /* nothing here signals from another thread: waits end at once */
	LatencyObjects &l = latency_objects();
	// Asked before the mutex is taken, so latency_held() never runs under it.
	const bool held = latency_held();
	std::lock_guard<std::mutex> lock(l.mutex);
	auto it = l.count.find(handle);
	// Only latency objects are known here; other handles and closed ones fail.
	if (it == l.count.end())
		return WAIT_FAILED;
	// While held, waits time out even if frames are free, and the count is left as it is.
	if (held || it->second == 0)
		return (DWORD)WAIT_TIMEOUT;
	it->second--;
	return WAIT_OBJECT_0;
}

// Returns nonzero only if the handle was in the table, so closing it a second time just returns 0.
BOOL CloseHandle(HANDLE handle)
{
	LatencyObjects &l = latency_objects();
	std::lock_guard<std::mutex> lock(l.mutex);
	return l.count.erase(handle) != 0;
}
