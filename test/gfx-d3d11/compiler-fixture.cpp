/* A compiler library for the backend's tests: it has the entry point the device looks
 * for and refuses every text. */
#include <stdint.h>

extern "C" __attribute__((visibility("default"))) int32_t
D3DCompile(const void *, uint64_t, const char *, const void *, void *, const char *,
	   const char *, uint32_t, uint32_t, void **code, void **errors)
{
	if (code)
		*code = nullptr;
	if (errors)
		*errors = nullptr;
	return (int32_t)0x80004001; /* not implemented */
}
