/* Owning references for the capture library: ComPtr holds one reference to a COM object
 * and drops it when destroyed or reassigned. */
#pragma once

#include "dshow-api.h"

namespace DShow
{

template <class T> class ComPtr
{
      public:
	ComPtr() = default;
	/* Takes a reference of its own. */
	ComPtr(T *p) : ptr(p)
	{
		if (ptr)
			ptr->AddRef();
	}
	ComPtr(const ComPtr &other) : ComPtr(other.ptr) {}
	ComPtr(ComPtr &&other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
	~ComPtr() { Clear(); }

	ComPtr &operator=(T *p)
	{
		if (p)
			p->AddRef();
		Clear();
		ptr = p;
		return *this;
	}
	ComPtr &operator=(const ComPtr &other) { return *this = other.ptr; }
	ComPtr &operator=(ComPtr &&other) noexcept
	{
		if (this != &other) {
			Clear();
			ptr = other.ptr;
			other.ptr = nullptr;
		}
		return *this;
	}

	void Clear()
	{
		if (ptr) {
			T *p = ptr;
			ptr = nullptr;
			p->Release();
		}
	}
	/* Drops what it holds and gives the slot for an out parameter that hands over a
	 * reference. */
	T **Assign()
	{
		Clear();
		return &ptr;
	}
	void **AssignVoid() { return reinterpret_cast<void **>(Assign()); }
	/* Hands its reference to *out. */
	void Detach(T **out)
	{
		*out = ptr;
		ptr = nullptr;
	}
	/* A new reference into *out. */
	void CopyTo(T **out) const
	{
		*out = ptr;
		if (ptr)
			ptr->AddRef();
	}
	T *Get() const { return ptr; }
	T *operator->() const { return ptr; }
	operator T *() const { return ptr; }

      private:
	T *ptr = nullptr;
};

/* QueryInterface into a ComPtr of the interface. */
template <class T, class U> HRESULT QueryAs(U *from, REFIID iid, ComPtr<T> &to)
{
	return from ? from->QueryInterface(iid, to.AssignVoid()) : E_POINTER;
}

} // namespace DShow
