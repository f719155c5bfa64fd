/* The COM basics that the platform stand-ins share: result codes, the integer types of
 * their interfaces, GUIDs for the class, category and format ids that platform interfaces
 * pass as data, the reference-counted IUnknown base and a process-wide count of live COM
 * objects for leak checks.  Interface ids are plain numbers; each stand-in numbers its own
 * interfaces in a range of its own (0x100 audio endpoints, 0x200 graphics, 0x300 capture
 * graphs), and 0 is IUnknown. */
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
typedef uint16_t WORD;
typedef int32_t BOOL;
/* Media time in 100-ns units. */
typedef int64_t REFERENCE_TIME;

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

/* A 128-bit id in the usual four-part layout; compared by value. */
typedef struct GUID {
	uint32_t Data1;
	uint16_t Data2;
	uint16_t Data3;
	uint8_t Data4[8];
} GUID;
#ifdef __cplusplus
typedef const GUID &REFGUID;
#endif

/* The wave format record that audio interfaces share (18 bytes, packed). */
#pragma pack(push, 1)
typedef struct WAVEFORMATEX {
	uint16_t wFormatTag;
	uint16_t nChannels;
	uint32_t nSamplesPerSec;
	uint32_t nAvgBytesPerSec;
	uint16_t nBlockAlign;
	uint16_t wBitsPerSample;
	uint16_t cbSize;
} WAVEFORMATEX;
#pragma pack(pop)

#ifdef __cplusplus
#include <string.h>

inline bool operator==(const GUID &a, const GUID &b)
{
	return memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID &a, const GUID &b)
{
	return !(a == b);
}
static const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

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

/* Live COM objects of the whole process: one counter shared by every library that counts
 * (default visibility makes the loader merge the copies), so a test can check that a
 * graph torn down leaves nothing behind. */
__attribute__((visibility("default"))) inline std::atomic<long> &com_live_objects()
{
	static std::atomic<long> count{0};
	return count;
}

/* A base that keeps com_live_objects() up to date for the object it is part of. */
struct ComLiveCount {
	ComLiveCount() { ++com_live_objects(); }
	ComLiveCount(const ComLiveCount &) { ++com_live_objects(); }
	~ComLiveCount() { --com_live_objects(); }
};

/* The plain reference-counted object behind one interface I: answers IUnknown and the
 * listed ids with I and deletes itself at the last Release. */
template <class I, IID... IDS> class ComObject : public I, private ComLiveCount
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
