/* Fuzz entry: one input through every battle record reader and message parser. */
#include "pk-read-all.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
	PkReadAll(std::string(reinterpret_cast<const char *>(bytes), size));
	return 0;
}
