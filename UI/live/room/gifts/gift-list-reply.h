/* Reading the reply of "/zub/pay/lists" into catalogue entries.  The reply is outside
 * data: every count, text and number is bounded before it is taken. */
#pragma once

#include "gift-info.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace GlobalGiftData
{

/* At most this many array elements are read from one reply (both arrays together). */
constexpr size_t kMaxGiftListProducts = 10000;
/* Elements with a text longer than this many bytes are skipped. */
constexpr size_t kMaxGiftListText = 1024;

using GiftListEntries = std::vector<std::pair<std::string, GiftInfo>>;

/* Reads body as the JSON reply.  True when it holds "ec" 0 and an object "data"; then
 * entries holds, in reply order, every usable element of "data"."products" (id
 * "productid", name "name", picture "simage", value "price" x 10) followed by every usable
 * element of "data"."private_products" ("product_id", "name", "image", "price" as it is).
 * An element is usable when it is an object with those four keys, the three texts as
 * texts of at most kMaxGiftListText bytes and the price an integer whose stored value fits
 * 32 bits.  Repeated ids are all listed: the catalogue keeps the first.  False for
 * anything else (entries then empty).  Any thread. */
bool ParseGiftListReply(const std::string &body, GiftListEntries &entries);

} // namespace GlobalGiftData
