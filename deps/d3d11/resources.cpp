/* Resource objects of the stand-in: buffers and textures over shared memory (with the
 * sharing, keyed-mutex and GDI-surface interfaces a texture may offer), views, samplers
 * and queries. */
#include "d3d11-internal.h"

namespace d3d11s
{
namespace
{

/* Common to the objects that own resource memory. */
struct HasMemory {
	// Several texture objects can point to one Memory. They then share its bytes, description and
	// keyed-mutex state, while the eviction priority below belongs to each object.
	std::shared_ptr<Memory> memory;
	UINT eviction_priority = 0;
	virtual ~HasMemory() = default;
};

/* The sharing and keyed-mutex side of a texture opener. */
struct SharedSide : IDXGIResource, IDXGIKeyedMutex {
	// Lets this side reach the memory that the texture class holds through HasMemory, which is not
	// a base of SharedSide.
	virtual Memory &shared_memory_ref() = 0;

	HRESULT GetSharedHandle(HANDLE *handle) override
	{
		if (!handle)
			return E_INVALIDARG;
		if (HRESULT hr = injected("GetSharedHandle"))
			return hr;
		uint32_t id = shared_memory_ref().shared_handle;
		// Zero means share was never called for this memory, so there is no handle to give.
		if (!id)
			return E_INVALIDARG;
		*handle = (HANDLE)(uintptr_t)id;
		return S_OK;
	}

	// The holder is the texture object, not the thread, so two openers of the same memory exclude
	// each other even on one thread. The wait ends when nobody holds the memory and its key equals
	// the one asked for; after ReleaseSync(1), AcquireSync(0) keeps waiting and AcquireSync(1)
	// goes through.
	HRESULT AcquireSync(UINT64 key, DWORD ms) override
	{
		Memory &m = shared_memory_ref();
		std::unique_lock<std::mutex> lock(m.mutex);
		// A second acquire by the holder would wait for itself, forever with INFINITE, so it is
		// refused at once.
		if (m.holder == this)
			return DXGI_ERROR_INVALID_CALL;
		auto free_with_key = [&] { return !m.holder && m.key == key; };
		// With ms 0 the condition is tested without waiting. Callers must tell WAIT_TIMEOUT apart
		// from S_OK, as it means the texture was not acquired.
		if (ms == INFINITE)
			m.cond.wait(lock, free_with_key);
		else if (!m.cond.wait_for(lock, std::chrono::milliseconds(ms), free_with_key))
			return WAIT_TIMEOUT;
		m.holder = this;
		// Written while the memory's mutex is held, so acquires and releases of one memory are
		// journalled in the order they happened. The lock order is memory first, then journal.
		journal("AcquireSync", format("%u %llu", m.shared_handle, (unsigned long long)key));
		return S_OK;
	}

	HRESULT ReleaseSync(UINT64 key) override
	{
		Memory &m = shared_memory_ref();
		std::lock_guard<std::mutex> lock(m.mutex);
		if (m.holder != this)
			return DXGI_ERROR_INVALID_CALL;
		m.holder = nullptr;
		// The key given here is the one the next acquirer must ask for; it need not be the key
		// used to acquire.
		m.key = key;
		// Wakes every waiter, because they may be waiting for different keys and a single wake-up
		// could go to one that cannot proceed.
		m.cond.notify_all();
		journal("ReleaseSync", format("%u %llu", m.shared_handle, (unsigned long long)key));
		return S_OK;
	}

	/* An opener that goes away lets its hold go with key 0 unchanged. */
	void drop_hold()
	{
		Memory &m = shared_memory_ref();
		std::lock_guard<std::mutex> lock(m.mutex);
		if (m.holder == this) {
			// The key stays as it was when this object acquired, so the next opener has to ask for
			// that same value. Unlike ReleaseSync, this leaves no journal entry.
			m.holder = nullptr;
			m.cond.notify_all();
		}
	}
};

// One opener of a 2D texture's memory. Its interfaces are separate bases at different addresses,
// so offer has to cast to the exact one asked for.
class Texture2D final : public ID3D11Texture2D,
			public SharedSide,
			public IDXGISurface1,
			public HasMemory,
			ComCount
{
      public:
	explicit Texture2D(const std::shared_ptr<Memory> &m) { memory = m; }
	// The hold must be dropped here and not in the destructor of SharedSide: there the virtual
	// shared_memory_ref would no longer reach this class, and memory would already be gone.
	~Texture2D() override { drop_hold(); }
	D3D11S_UNKNOWN(ID3D11Texture2D)

	void GetType(D3D11_RESOURCE_DIMENSION *d) override
	{
		*d = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
	}
	void SetEvictionPriority(UINT p) override { eviction_priority = p; }
	UINT GetEvictionPriority() override { return eviction_priority; }
	void GetDesc(D3D11_TEXTURE2D_DESC *desc) override { *desc = memory->desc2d; }
	Memory &shared_memory_ref() override { return *memory; }

	// Hands out one device context at a time; a second request before ReleaseDC fails. The handle
	// is just the address of the flag, a non-null token with no drawing behind it.
	HRESULT GetDC(BOOL discard, HDC *dc) override
	{
		(void)discard;
		if (!dc || dc_out_)
			return DXGI_ERROR_INVALID_CALL;
		dc_out_ = true;
		*dc = (HDC)&dc_out_;
		return S_OK;
	}
	HRESULT ReleaseDC(RECT *dirty) override
	{
		(void)dirty;
		if (!dc_out_)
			return DXGI_ERROR_INVALID_CALL;
		dc_out_ = false;
		return S_OK;
	}

      private:
	void *offer(REFIID iid)
	{
		const UINT misc = memory->desc2d.MiscFlags;
		if (iid == IID_ID3D11Resource || iid == IID_ID3D11Texture2D)
			return static_cast<ID3D11Texture2D *>(this);
		if (iid == IID_IDXGIResource)
			return static_cast<IDXGIResource *>(this);
		// The keyed mutex and the GDI surface are offered only when the texture was described with
		// the matching misc flag. IDXGIResource is offered regardless, and GetSharedHandle itself
		// refuses a texture that is not shared.
		if (iid == IID_IDXGIKeyedMutex && (misc & D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX))
			return static_cast<IDXGIKeyedMutex *>(this);
		if (iid == IID_IDXGISurface1 && (misc & D3D11_RESOURCE_MISC_GDI_COMPATIBLE))
			return static_cast<IDXGISurface1 *>(this);
		return nullptr;
	}

	bool dc_out_ = false;
};

// Works as Texture2D does, including the drop of the hold on destruction, but has no GDI surface
// to offer.
class Texture3D final : public ID3D11Texture3D, public SharedSide, public HasMemory, ComCount
{
      public:
	explicit Texture3D(const std::shared_ptr<Memory> &m) { memory = m; }
	~Texture3D() override { drop_hold(); }
	D3D11S_UNKNOWN(ID3D11Texture3D)

	void GetType(D3D11_RESOURCE_DIMENSION *d) override
	{
		*d = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
	}
	void SetEvictionPriority(UINT p) override { eviction_priority = p; }
	UINT GetEvictionPriority() override { return eviction_priority; }
	void GetDesc(D3D11_TEXTURE3D_DESC *desc) override { *desc = memory->desc3d; }
	Memory &shared_memory_ref() override { return *memory; }

      private:
	void *offer(REFIID iid)
	{
		if (iid == IID_ID3D11Resource || iid == IID_ID3D11Texture3D)
			return static_cast<ID3D11Texture3D *>(this);
		if (iid == IID_IDXGIResource)
			return static_cast<IDXGIResource *>(this);
		if (iid == IID_IDXGIKeyedMutex &&
		    (memory->desc3d.MiscFlags & D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX))
			return static_cast<IDXGIKeyedMutex *>(this);
		return nullptr;
	}
};

// Has no sharing side, so it needs no destructor of its own and offers only the resource and
// buffer interfaces.
class Buffer final : public ID3D11Buffer, public HasMemory, ComCount
{
      public:
	explicit Buffer(const std::shared_ptr<Memory> &m) { memory = m; }
	D3D11S_UNKNOWN(ID3D11Buffer)

	void GetType(D3D11_RESOURCE_DIMENSION *d) override { *d = D3D11_RESOURCE_DIMENSION_BUFFER; }
	void SetEvictionPriority(UINT p) override { eviction_priority = p; }
	UINT GetEvictionPriority() override { return eviction_priority; }
	void GetDesc(D3D11_BUFFER_DESC *desc) override { *desc = memory->desc_buffer; }

      private:
	void *offer(REFIID iid)
	{
		return iid == IID_ID3D11Resource || iid == IID_ID3D11Buffer
			   ? static_cast<ID3D11Buffer *>(this)
			   : nullptr;
	}
};

/* A view keeps its resource alive, as on the real interface. */
template <class I, class Desc> class View final : public I, ComCount
{
      public:
	// The resource must not be null: its reference is taken here without a test and given back in
	// the destructor.
	View(ID3D11Resource *resource, const Desc &desc) : resource_(resource), desc_(desc)
	{
		resource_->AddRef();
	}
	~View() override { resource_->Release(); }
	D3D11S_UNKNOWN(I)

	void GetResource(ID3D11Resource **out) override
	{
		// The caller receives a reference of its own and has to release it.
		resource_->AddRef();
		*out = resource_;
	}
	void GetDesc(Desc *desc) override { *desc = desc_; }

      private:
	void *offer(REFIID) { return nullptr; }

	ID3D11Resource *resource_;
	Desc desc_;
};

class Sampler final : public ID3D11SamplerState, ComCount
{
      public:
	explicit Sampler(const D3D11_SAMPLER_DESC &desc) : desc_(desc) {}
	D3D11S_UNKNOWN(ID3D11SamplerState)
	void GetDesc(D3D11_SAMPLER_DESC *desc) override { *desc = desc_; }

      private:
	void *offer(REFIID) { return nullptr; }
	D3D11_SAMPLER_DESC desc_;
};

class Query final : public ID3D11Query, ComCount
{
      public:
	explicit Query(const D3D11_QUERY_DESC &desc) : desc_(desc) { state.type = desc.Query; }
	D3D11S_UNKNOWN(ID3D11Query)
	void GetDesc(D3D11_QUERY_DESC *desc) override { *desc = desc_; }

	// Public because query_state hands out its address; that pointer is good only while the query
	// object lives.
	QueryState state;

      private:
	void *offer(REFIID) { return nullptr; }
	D3D11_QUERY_DESC desc_;
};

using SrvView = View<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
using RtvView = View<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
using DsvView = View<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;

} // namespace

std::shared_ptr<Memory> memory_of(ID3D11Resource *resource)
{
	// A cast across to a sibling base, which works for textures and buffers alike. Null, or a
	// resource of another class, gives a null pointer.
	HasMemory *owner = dynamic_cast<HasMemory *>(resource);
	return owner ? owner->memory : nullptr;
}

// Each call makes a new opener with its own reference count over the same memory. The memory must
// not be null, since the destructor locks its mutex.
ID3D11Texture2D *new_texture2d(const std::shared_ptr<Memory> &memory)
{
	return new Texture2D(memory);
}
ID3D11Texture3D *new_texture3d(const std::shared_ptr<Memory> &memory)
{
	return new Texture3D(memory);
}
ID3D11Buffer *new_buffer(const std::shared_ptr<Memory> &memory)
{
	return new Buffer(memory);
}
ID3D11ShaderResourceView *new_srv(ID3D11Resource *resource,
				  const D3D11_SHADER_RESOURCE_VIEW_DESC &desc)
{
	return new SrvView(resource, desc);
}
ID3D11RenderTargetView *new_rtv(ID3D11Resource *resource, const D3D11_RENDER_TARGET_VIEW_DESC &desc)
{
	return new RtvView(resource, desc);
}
ID3D11DepthStencilView *new_dsv(ID3D11Resource *resource, const D3D11_DEPTH_STENCIL_VIEW_DESC &desc)
{
	return new DsvView(resource, desc);
}
ID3D11SamplerState *new_sampler(const D3D11_SAMPLER_DESC &desc)
{
	return new Sampler(desc);
}
ID3D11Query *new_query(const D3D11_QUERY_DESC &desc)
{
	return new Query(desc);
}

bool rtv_target(ID3D11RenderTargetView *view, RtvTarget *target)
{
	// Matches this exact view class, so null or a foreign implementation returns false with target
	// untouched.
	RtvView *v = dynamic_cast<RtvView *>(view);
	if (!v)
		return false;
	ID3D11Resource *resource = nullptr;
	v->GetResource(&resource);
	target->memory = memory_of(resource);
	// The reference from GetResource can go now, because target->memory holds the bytes on its
	// own.
	resource->Release();
	v->GetDesc(&target->desc);
	return target->memory != nullptr;
}

QueryState *query_state(ID3D11Query *query)
{
	Query *q = dynamic_cast<Query *>(query);
	return q ? &q->state : nullptr;
}

} // namespace d3d11s
