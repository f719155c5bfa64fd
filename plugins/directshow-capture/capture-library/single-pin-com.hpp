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

/* A COM object of one interface: IUnknown and what Self::Answers(iid) accepts are answered
 * with the interface, the reference count starts at InitialRefs and the last Release
 * deletes the object (Self befriends this class for its private destructor). */
template<class Interface, class Self, ULONG InitialRefs>
class SingleInterfaceObject : public Interface, private ComLiveCount
{
      public:
	HRESULT QueryInterface(REFIID iid, void **out) override
	{
		if (!out)
			return E_POINTER;
		if (iid == IID_IUnknown || Self::Answers(iid)) {
			AddRef();
			*out = static_cast<Interface *>(this);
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
			delete static_cast<Self *>(this);
		return left;
	}

      protected:
	~SingleInterfaceObject() = default;

      private:
	std::atomic<ULONG> refCount{InitialRefs};
};

/* Enumerates Filter's one pin (Filter::GetPin()); the filter is held for its lifetime. */
template<class Filter>
class SinglePinEnum final : public SingleInterfaceObject<IEnumPins, SinglePinEnum<Filter>, 1>
{
      public:
	SinglePinEnum(Filter *filter_, SinglePinEnum *source)
	    : filter(filter_), curPin(source ? source->curPin : 0)
	{
	}

	static bool Answers(REFIID iid) { return iid == IID_IEnumPins; }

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
	friend SingleInterfaceObject<IEnumPins, SinglePinEnum, 1>;
	~SinglePinEnum() = default;

	ComPtr<Filter> filter;
	UINT curPin = 0;
};

/* Answers IAMFilterMiscFlags with Flags (a renderer or a source). */
template<ULONG Flags>
class FixedMiscFlags final
    : public SingleInterfaceObject<IAMFilterMiscFlags, FixedMiscFlags<Flags>, 0>
{
      public:
	/* Only IUnknown: the graph asks the filter, not this object, for the flags. */
	static bool Answers(REFIID) { return false; }

	ULONG GetMiscFlags() override { return Flags; }

      private:
	friend SingleInterfaceObject<IAMFilterMiscFlags, FixedMiscFlags, 0>;
	~FixedMiscFlags() = default;
};

} // namespace DShow
