/* A runtime that passes for the NVENC stand-in (it has its marker) and reports API 11.1,
 * but lacks the export that creates the function list: the driver half-installed. */
#include <stdint.h>

__attribute__((visibility("default"))) int nvenc_standin_marker(void)
{
	return 1;
}

__attribute__((visibility("default"))) int NvEncodeAPIGetMaxSupportedVersion(uint32_t *version)
{
	*version = (11u << 4) | 1u;
	return 0;
}
