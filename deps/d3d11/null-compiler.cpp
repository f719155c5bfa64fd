/* A compiler library of the stand-in that has the entry point the backend's device looks
 * for and refuses every text.  It sits outside bin/64bit, so the device finds it only when
 * a test or benchmark that creates no shaders points the compiler search at it. */
#include "d3d11-standin.h"

extern "C" EXPORT HRESULT D3DCompile(const void *, size_t, const char *, const void *, void *,
				     const char *, const char *, UINT, UINT, ID3DBlob **code,
				     ID3DBlob **errors)
{
	if (code)
		*code = nullptr;
	if (errors)
		*errors = nullptr;
	return E_NOTIMPL;
}
