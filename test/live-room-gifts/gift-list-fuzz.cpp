/* Fuzz entry: one input read as the reply of "/zub/pay/lists". */
#include "gift-list-reply.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
	GlobalGiftData::GiftListEntries entries;
	GlobalGiftData::ParseGiftListReply(std::string(reinterpret_cast<const char *>(bytes), size),
					   entries);
	return 0;
}
