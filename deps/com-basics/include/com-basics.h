/* The COM basics that the platform stand-ins share: result codes, the integer types of
 * their interfaces and the reference-counted IUnknown base.  Interface ids are plain
 * numbers; each stand-in numbers its own interfaces in a range of its own (0x100 audio
 * endpoints, 0x200 graphics), and 0 is IUnknown. */
#pragma once

#include <stdint.h>

typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int32_t LONG;
typedef int32_t INT;
typedef uint8_t BYTE;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_FAIL ((HRESULT)0x80004005)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)

typedef uint32_t IID;
typedef IID REFIID;

#define IID_IUnknown ((IID)0)

#ifdef __cplusplus
struct IUnknown {
	/* E_POINTER for a null out; E_NOINTERFACE (out nulled) for an id not offered. */
	virtual HRESULT QueryInterface(REFIID iid, void **out) = 0;
	virtual ULONG AddRef() = 0;
	/* The count left; the object is gone at 0. */
	virtual ULONG Release() = 0;

      protected:
	~IUnknown() = default;
};

#include <atomic>

/* The plain reference-counted object behind one interface I: answers IUnknown and the
 * listed ids with I and deletes itself at the last Release. */
template <class I, IID... IDS> class ComObject : public I
{
      public:
	HRESULT QueryInterface(REFIID iid, void **out) override
	{
		if (!out)
			return E_POINTER;
		if (iid != IID_IUnknown && !((iid == IDS) || ...)) {
			*out = nullptr;
			return E_NOINTERFACE;
		}
		this->AddRef();
		*out = static_cast<I *>(this);
		return S_OK;
	}
	ULONG AddRef() override { return ++refs_; }
	ULONG Release() override
	{
		ULONG left = --refs_;
		if (!left)
			delete this;
		return left;
	}
	virtual ~ComObject() = default;

      private:
	std::atomic<ULONG> refs_{1};
};
#endif
