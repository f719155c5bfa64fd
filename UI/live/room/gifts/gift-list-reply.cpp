/* Reading the reply of "/zub/pay/lists" (cJSON), bounded. */
#include "gift-list-reply.h"

#include <cJSON.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <memory>

namespace GlobalGiftData
{

namespace
{

// Turns the JSON reply into catalogue entries, reading two arrays whose elements spell the same
// facts with different keys. ParseGiftListReply checks the envelope, then has ReadArray walk each
// array with its ArrayKeys row, and ReadText and ReadPrice accept or refuse single fields. One
// element budget runs through both arrays, and an element with a bad field is skipped without
// failing the reply.
struct ArrayKeys {
	const char *array;
	const char *id;
	const char *image;
	int32_t factor; /* the public list counts in tenths of the value shown elsewhere */
};

// The row order is the order of the entries. A price of 5 is stored as 50 from the first array and
// as 5 from the second.
constexpr ArrayKeys kArrays[] = {
    {"products", "productid", "simage", 10},
    {"private_products", "product_id", "image", 1},
};

bool ReadText(const cJSON *object, const char *key, std::string &out)
{
	const cJSON *item = cJSON_GetObjectItemCaseSensitive(object, key);
	if (!cJSON_IsString(item) || !item->valuestring)
		return false;
	// Looks at no more than 1025 bytes: a text of 1024 is taken, while 1025 already means too
	// long, however much follows.
	const size_t length = strnlen(item->valuestring, kMaxGiftListText + 1);
	if (length > kMaxGiftListText)
		return false;
	out.assign(item->valuestring, length);
	return true;
}

/* The price times factor when the price is an integer and the product fits 32 bits. */
bool ReadPrice(const cJSON *object, int32_t factor, int32_t &out)
{
	const cJSON *item = cJSON_GetObjectItemCaseSensitive(object, "price");
	if (!cJSON_IsNumber(item))
		return false;
	const double value = item->valuedouble;
	if (!std::isfinite(value) || std::floor(value) != value)
		return false;
	const double stored = value * factor;
	// Compared as a double before the cast, since casting a value outside int32_t is undefined.
	// With factor 10, 214748364 gives 2147483640 and passes; 214748365 gives 2147483650 and is
	// refused.
	if (stored < std::numeric_limits<int32_t>::min() ||
	    stored > std::numeric_limits<int32_t>::max())
		return false;
	out = static_cast<int32_t>(stored);
	return true;
}

void ReadArray(const cJSON *data, const ArrayKeys &keys, size_t &budget, GiftListEntries &entries)
{
	const cJSON *array = cJSON_GetObjectItemCaseSensitive(data, keys.array);
	if (!cJSON_IsArray(array))
		return;
	// Skipped elements use up the budget too, because the loop step counts them. After 9990
	// elements in the first array, 10 are left for the second.
	for (const cJSON *element = array->child; element && budget > 0;
	     element = element->next, budget--) {
		if (!cJSON_IsObject(element))
			continue;
		std::string id;
		GiftInfo info;
		if (ReadText(element, keys.id, id) && ReadText(element, "name", info.name) &&
		    ReadText(element, keys.image, info.image) &&
		    ReadPrice(element, keys.factor, info.price))
			entries.emplace_back(std::move(id), std::move(info));
	}
}

} // namespace

bool ParseGiftListReply(const std::string &body, GiftListEntries &entries)
{
	entries.clear();
	// Frees the tree on every return. For text that is not JSON root is null, both lookups give
	// null and the check below answers false.
	std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(
	    cJSON_ParseWithLength(body.data(), body.size()), cJSON_Delete);
	const cJSON *ec = cJSON_GetObjectItemCaseSensitive(root.get(), "ec");
	const cJSON *data = cJSON_GetObjectItemCaseSensitive(root.get(), "data");
	if (!cJSON_IsNumber(ec) || ec->valuedouble != 0 || !cJSON_IsObject(data))
		return false;
	size_t budget = kMaxGiftListProducts;
	for (const ArrayKeys &keys : kArrays)
		ReadArray(data, keys, budget, entries);
	return true;
}

} // namespace GlobalGiftData
