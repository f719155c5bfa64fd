/* GlobalGiftData::GiftInfo: one entry of the gift catalogue, what the room shows of a
 * product id. */
#pragma once

#include <cstdint>
#include <string>

namespace GlobalGiftData
{

struct GiftInfo {
	std::string name;   /* the gift's name */
	std::string image;  /* URL of the gift's picture */
	int32_t price = -1; /* value of one gift in star light; -1: not in the catalogue */
};

} // namespace GlobalGiftData
