/* The QuickSync tests' machine: the stand-in runtime named by TAVI_QSV_RUNTIME and bound
 * afresh, with one Intel adapter scripted in the Direct3D 11 stand-in. */
#pragma once

#include "d3d11-standin.h"
#include "mfx-standin.h"
#include "qsv-runtime.h"

#include <cstdlib>

/* Asks the allocator for count frames of fourcc, width x height, with the type bits
 * given. */
inline mfxStatus alloc_frames(const mfxFrameAllocator &allocator, mfxU32 fourcc, mfxU16 type,
			      mfxU16 width, mfxU16 height, mfxFrameAllocResponse *response,
			      mfxU16 count)
{
	mfxFrameAllocRequest request = {};
	request.Info.FourCC = fourcc;
	request.Info.Width = width;
	request.Info.Height = height;
	request.Type = type;
	request.NumFrameSuggested = count;
	request.NumFrameMin = count;
	return allocator.Alloc(allocator.pthis, &request, response);
}

inline void use_standin_runtime_on_intel()
{
	setenv("TAVI_QSV_RUNTIME", TAVI_MFX_STANDIN, 1);
	qsv_runtime_unbind();
	mfx_standin_reset();
	d3d11_standin_reset();
	struct d3d11_standin_adapter adapter;
	d3d11_standin_adapter_defaults(&adapter);
	adapter.vendor_id = 0x8086;
	d3d11_standin_add_adapter(&adapter);
}

inline void drop_standin_runtime()
{
	unsetenv("TAVI_QSV_RUNTIME");
	qsv_runtime_unbind();
}
