/* The COM vocabulary shared by the stand-ins of Windows component interfaces: result
 * codes, interface ids and the reference-counted base interface.  Our own definitions,
 * for code that was designed against those interfaces; nothing here talks to Windows. */
#pragma once

#include <stdint.h>
#include <string.h>

#include <atomic>

typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef uint32_t DWORD;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)

/* An interface or class id.  Stand-ins choose their own values unless a caller depends
 * on a particular one. */
struct GUID {
	uint32_t Data1;
	uint16_t Data2;
	uint16_t Data3;
	uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID &REFIID;
typedef const GUID &REFCLSID;

inline bool operator==(const GUID &a, const GUID &b)
{
	return memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID &a, const GUID &b)
{
	return !(a == b);
}

inline constexpr GUID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

/* The base of every interface: QueryInterface hands out another interface of the same
 * object with a new reference (E_NOINTERFACE and a null out pointer when it has none);
 * AddRef and Release change the count and return the new one; the last Release frees the
 * object.  Objects are never deleted through an interface pointer. */
struct IUnknown {
	virtual HRESULT QueryInterface(REFIID iid, void **out) = 0;
	virtual ULONG AddRef() = 0;
	virtual ULONG Release() = 0;

      protected:
	~IUnknown() = default;
};

/* The usual object behind one interface I: answers IUnknown and the listed ids with I,
 * counts references atomically and deletes itself at the last Release. */
template <class I, const GUID &...IDS> class ComObject : public I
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
