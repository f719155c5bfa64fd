/* The standard memory allocator: a fixed set of buffers handed out as media samples, each
 * returning to the free list at its last Release. */
#include "internal.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{

// Lends out a fixed pool of samples and blocks a caller while all of them are in use.
// SetProperties only records the wanted layout, Commit builds the samples, and GetBuffer moves one
// from the free list to the caller. When its count reaches zero a sample does not delete itself
// but goes back through ReleaseBuffer, which wakes waiters. Each lent sample holds a reference on
// the allocator, so the pool outlives its last user.
class Allocator;

class Sample : public IMediaSample, private ComLiveCount
{
      public:
	Sample(Allocator *owner, size_t size) : owner_(owner), data_(size), size_(size) {}
	virtual ~Sample() { dshow::clear_media_type(type_); }

	HRESULT QueryInterface(REFIID iid, void **out) override
	{
		if (!out)
			return E_POINTER;
		if (iid != IID_IUnknown && iid != IID_IMediaSample) {
			*out = nullptr;
			return E_NOINTERFACE;
		}
		AddRef();
		*out = static_cast<IMediaSample *>(this);
		return S_OK;
	}
	ULONG AddRef() override { return ++refs_; }
	// Defined after Allocator, because it needs that class complete to call ReleaseBuffer.
	ULONG Release() override;

	HRESULT GetPointer(BYTE **data) override
	{
		if (!data)
			return E_POINTER;
		*data = data_.data();
		return S_OK;
	}
	LONG GetSize() override { return (LONG)size_; }
	HRESULT GetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) override
	{
		if (!start || !stop)
			return E_POINTER;
		if (!timed_)
			return VFW_E_SAMPLE_TIME_NOT_SET;
		*start = start_;
		*stop = stop_;
		return S_OK;
	}
	HRESULT SetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) override
	{
		timed_ = start != nullptr;
		start_ = start ? *start : 0;
		// A missing stop becomes start plus one, so start 1000 gives 1001. A null start marks the
		// sample as untimed, and GetTime then fails.
		stop_ = stop ? *stop : start_ + 1;
		return S_OK;
	}
	HRESULT IsSyncPoint() override { return sync_ ? S_OK : S_FALSE; }
	HRESULT SetSyncPoint(BOOL sync) override
	{
		sync_ = sync;
		return S_OK;
	}
	HRESULT IsPreroll() override { return S_FALSE; }
	HRESULT SetPreroll(BOOL) override { return S_OK; }
	LONG GetActualDataLength() override { return (LONG)length_; }
	HRESULT SetActualDataLength(LONG length) override
	{
		// The buffer never grows; a length beyond its fixed size is refused and the old length
		// stays.
		if (length < 0 || (size_t)length > size_)
			return E_INVALIDARG;
		length_ = (size_t)length;
		return S_OK;
	}
	HRESULT GetMediaType(AM_MEDIA_TYPE **type) override
	{
		if (!type)
			return E_POINTER;
		*type = nullptr;
		// Without an attached type the answer is S_FALSE and a null pointer; otherwise the caller
		// receives its own copy.
		if (!has_type_)
			return S_FALSE;
		*type = dshow::task_media_type(type_);
		return *type ? S_OK : E_OUTOFMEMORY;
	}
	HRESULT SetMediaType(const AM_MEDIA_TYPE *type) override
	{
		// The old type is cleared first so its storage is not leaked; null leaves the sample
		// without a type.
		dshow::clear_media_type(type_);
		has_type_ = type != nullptr;
		if (type)
			dshow::copy_media_type(type_, *type);
		return S_OK;
	}
	HRESULT IsDiscontinuity() override { return S_FALSE; }
	HRESULT SetDiscontinuity(BOOL) override { return S_OK; }
	HRESULT GetMediaTime(int64_t *, int64_t *) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
	HRESULT SetMediaTime(int64_t *, int64_t *) override { return S_OK; }

	/* Handed out again: one reference, nothing of the last use kept. */
	void reuse()
	{
		// Assigned rather than incremented: a sample on the free list has count zero, and the new
		// holder owns this one reference.
		refs_ = 1;
		timed_ = false;
		length_ = 0;
		SetMediaType(nullptr);
	}

      private:
	Allocator *owner_;
	std::vector<BYTE> data_;
	size_t size_;
	size_t length_ = 0;
	std::atomic<ULONG> refs_{0};
	bool timed_ = false;
	REFERENCE_TIME start_ = 0, stop_ = 0;
	BOOL sync_ = FALSE;
	bool has_type_ = false;
	AM_MEDIA_TYPE type_ = {};
};

class Allocator : public ComObject<IMemAllocator, IID_IMemAllocator>
{
      public:
	~Allocator() override
	{
		// Lent samples keep the allocator alive, so by now all of them are back and can be
		// deleted.
		for (Sample *s : all_)
			delete s;
	}

	HRESULT SetProperties(ALLOCATOR_PROPERTIES *request, ALLOCATOR_PROPERTIES *actual) override
	{
		if (!request || !actual)
			return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		// Refused while a sample is out, since the layout may not change under its holder.
		if (outstanding_)
			return E_UNEXPECTED;
		props_ = *request;
		// Counts and sizes below one are raised to one, while alignment and prefix requests are
		// overridden. The caller must read actual for what was granted.
		if (props_.cBuffers < 1)
			props_.cBuffers = 1;
		if (props_.cbBuffer < 1)
			props_.cbBuffer = 1;
		props_.cbAlign = 1;
		props_.cbPrefix = 0;
		*actual = props_;
		return S_OK;
	}
	HRESULT GetProperties(ALLOCATOR_PROPERTIES *props) override
	{
		if (!props)
			return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		*props = props_;
		return S_OK;
	}
	HRESULT Commit() override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// Holds until SetProperties has been called, because the properties start out zeroed.
		if (props_.cBuffers < 1)
			return E_UNEXPECTED;
		bool resize = !all_.empty() && (all_.size() != (size_t)props_.cBuffers ||
						all_[0]->GetSize() != props_.cbBuffer);
		// Going from 4 buffers of 100 bytes to 4 of 200 rebuilds the pool, but only with no sample
		// out; otherwise the old pool is kept, as a holder still uses its memory.
		if (resize && !outstanding_) {
			for (Sample *s : all_)
				delete s;
			all_.clear();
			free_.clear();
		}
		if (all_.empty()) {
			for (LONG i = 0; i < props_.cBuffers; i++) {
				all_.push_back(new Sample(this, (size_t)props_.cbBuffer));
				free_.push_back(all_.back());
			}
		}
		committed_ = true;
		return S_OK;
	}
	// Keeps the buffers and does not wait for lent samples. Callers blocked in GetBuffer wake and
	// get VFW_E_NOT_COMMITTED.
	HRESULT Decommit() override
	{
		{
			std::lock_guard<std::mutex> lock(mutex_);
			committed_ = false;
		}
		cv_.notify_all();
		return S_OK;
	}
	HRESULT GetBuffer(IMediaSample **out, REFERENCE_TIME *, REFERENCE_TIME *, DWORD) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		std::unique_lock<std::mutex> lock(mutex_);
		cv_.wait(lock, [this] { return !committed_ || !free_.empty(); });
		if (!committed_)
			return VFW_E_NOT_COMMITTED;
		Sample *s = free_.back();
		free_.pop_back();
		outstanding_++;
		s->reuse();
		// Paired with the Release in ReleaseBuffer; without it the allocator could be destroyed
		// while this sample is in use.
		AddRef();
		*out = s;
		return S_OK;
	}
	HRESULT ReleaseBuffer(IMediaSample *sample) override
	{
		{
			std::lock_guard<std::mutex> lock(mutex_);
			// The sample must come from this pool, as the cast is unchecked.
			free_.push_back(static_cast<Sample *>(sample));
			outstanding_--;
		}
		cv_.notify_all();
		// Last, and outside the lock: it may delete this allocator together with its mutex.
		Release();
		return S_OK;
	}

      private:
	std::mutex mutex_;
	std::condition_variable cv_;
	ALLOCATOR_PROPERTIES props_ = {};
	std::vector<Sample *> all_;
	std::vector<Sample *> free_;
	int outstanding_ = 0;
	bool committed_ = false;
};

ULONG Sample::Release()
{
	ULONG left = --refs_;
	if (!left)
		owner_->ReleaseBuffer(this);
	return left;
}

} // namespace

namespace dshow
{

HRESULT create_memory_allocator(REFIID iid, void **out)
{
	auto *a = new Allocator;
	HRESULT hr = a->QueryInterface(iid, out);
	a->Release();
	return hr;
}

} // namespace dshow
