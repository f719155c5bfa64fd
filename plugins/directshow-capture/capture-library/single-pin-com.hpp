/* The COM pieces every one-pin filter of the library shares: the pin enumerator over the
 * filter's only pin and the misc-flags object that tells the graph what the filter is.
 * The enumerator's reference count starts at 1 (its creator owns it), the flags object's
 * at 0 (the creator takes the first reference, e.g. with ComPtr). */
#pragma once

#include "dshow-com.hpp"

#include <atomic>
#include <new>

namespace DShow
{

/* Enumerates Filter's one pin (Filter::GetPin()); the filter is held for its lifetime. */
template<class Filter> class SinglePinEnum final : public IEnumPins, private ComLiveCount
{
      public:
	SinglePinEnum(Filter *filter_, SinglePinEnum *source)
	    : filter(filter_), curPin(source ? source->curPin : 0)
	{
	}

	HRESULT QueryInterface(REFIID iid, void **out) override
	{
		if (!out)
			return E_POINTER;
		if (iid == IID_IUnknown || iid == IID_IEnumPins) {
			AddRef();
			*out = static_cast<IEnumPins *>(this);
			return S_OK;
		}
		*out = nullptr;
		return E_NOINTERFACE;
	}
	ULONG AddRef() override { return ++refCount; }
	ULONG Release() override
	{
		ULONG left = --refCount;
		if (!left)
			delete this;
		return left;
	}

	HRESULT Next(ULONG count, IPin **pins, ULONG *fetched) override
	{
		UINT nFetched = 0;
		if (curPin == 0 && count > 0) {
			IPin *pin = filter->GetPin();
			pin->AddRef();
			pins[0] = pin;
			nFetched = 1;
			curPin++;
		}
		if (fetched)
			*fetched = nFetched;
		return nFetched == count ? S_OK : S_FALSE;
	}
	HRESULT Skip(ULONG count) override
	{
		curPin += count;
		return curPin > 1 ? S_FALSE : S_OK;
	}
	HRESULT Reset() override
	{
		curPin = 0;
		return S_OK;
	}
	HRESULT Clone(IEnumPins **out) override
	{
		if (!out)
			return E_POINTER;
		*out = new (std::nothrow) SinglePinEnum(filter, this);
		return *out ? S_OK : E_OUTOFMEMORY;
	}

      private:
	~SinglePinEnum() = default;

	std::atomic<ULONG> refCount{1};
	ComPtr<Filter> filter;
	UINT curPin = 0;
};

/* Answers IAMFilterMiscFlags with Flags (a renderer or a source). */
template<ULONG Flags> class FixedMiscFlags final : public IAMFilterMiscFlags, private ComLiveCount
{
      public:
	HRESULT QueryInterface(REFIID iid, void **out) override
	{
		if (!out)
			return E_POINTER;
		if (iid == IID_IUnknown) {
			AddRef();
			*out = static_cast<IUnknown *>(this);
			return S_OK;
		}
		*out = nullptr;
		return E_NOINTERFACE;
	}
	ULONG AddRef() override { return ++refCount; }
	ULONG Release() override
	{
		ULONG left = --refCount;
		if (!left)
			delete this;
		return left;
	}

	ULONG GetMiscFlags() override { return Flags; }

      private:
	~FixedMiscFlags() = default;

	std::atomic<ULONG> refCount{0};
};

} // namespace DShow
