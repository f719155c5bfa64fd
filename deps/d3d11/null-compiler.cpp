/* A compiler library of the stand-in that has the entry point the backend's device looks
 * for and refuses every text.  It sits outside bin/64bit, so the device finds it only when
 * a test or benchmark that creates no shaders points the compiler search at it. */
#include <stdint.h>

extern "C" __attribute__((visibility("default"))) int32_t
D3DCompile(const void *, uint64_t, const char *, const void *, void *, const char *, const char *,
	   uint32_t, uint32_t, void **code, void **errors)
{
	if (code)
		*code = nullptr;
	if (errors)
		*errors = nullptr;
	return (int32_t)0x80004001; /* not implemented */
}
