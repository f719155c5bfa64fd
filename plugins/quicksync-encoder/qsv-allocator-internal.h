/* Internal to the allocators: what both Direct3D versions share.  The allocation policy:
 * system memory is refused; an external decoder request shares the response saved for its
 * session and counts it; any other response is remembered until it is freed.  Each
 * Direct3D version keeps its own tables; callers hold the module lock. */
#pragma once

#include <mfxvideo.h>

#include <map>

/* What one Direct3D version does with frames. */
struct qsv_frame_backend {
	/* Fills the response with request->NumFrameSuggested new memory ids. */
	mfxStatus (*allocate)(mfxFrameAllocRequest *request, mfxFrameAllocResponse *response);
	/* Releases the frames and the memory-id array of a response. */
	void (*free_ids)(mfxFrameAllocResponse *response);
};

class qsv_response_tables
{
      public:
	explicit qsv_response_tables(const qsv_frame_backend &backend) : backend_(backend) {}

	mfxStatus alloc(mfxHDL session, mfxFrameAllocRequest *request,
			mfxFrameAllocResponse *response);
	mfxStatus free(mfxHDL session, mfxFrameAllocResponse *response);

      private:
	const qsv_frame_backend &backend_;
	std::map<mfxMemId *, mfxHDL> encode_responses_;
	std::map<mfxHDL, mfxFrameAllocResponse> decode_responses_;
	std::map<mfxHDL, int> decode_counts_;
};

/* The allocate and free callbacks of one Direct3D version over tables of its own. */
template <const qsv_frame_backend *Backend> struct qsv_allocation {
	static mfxStatus alloc(mfxHDL session, mfxFrameAllocRequest *request,
			       mfxFrameAllocResponse *response)
	{
		return tables().alloc(session, request, response);
	}
	static mfxStatus free(mfxHDL session, mfxFrameAllocResponse *response)
	{
		return tables().free(session, response);
	}
	static qsv_response_tables &tables()
	{
		static qsv_response_tables t(*Backend);
		return t;
	}
};

/* What an unlock leaves in the frame data: no pitch, no plane pointers. */
void qsv_clear_planes(mfxFrameData *data);

/* Drops the reference *p holds, if any, and forgets it. */
template <typename T> void qsv_release(T **p)
{
	if (*p)
		(*p)->Release();
	*p = nullptr;
}
