/* The shared field readers of the battle records. */
#include "pk-json-read.h"

#include "util/base.h"

#include <cmath>

namespace PK
{
namespace Json
{

// Copies values out of a parsed cJSON tree into record fields and tolerates missing or mistyped
// input. The Read functions look their key up through Member, whose null for a missing key or for
// a parent that is no object leaves the field as it was, so callers can chain lookups without
// checking each level. Number fields then convert through IntValue, Uint64Value or the item's
// floating value. No state is kept between calls.
const cJSON *Member(const cJSON *obj, const char *key)
{
	return cJSON_IsObject(obj) ? cJSON_GetObjectItem(obj, key) : nullptr;
}

int ReadableCount(const cJSON *array, const char *what)
{
	if (!cJSON_IsArray(array))
		return 0;
	int size = cJSON_GetArraySize(array);
	if (size > kMaxListItems) {
		blog(LOG_WARNING, "PKApi: %s holds %d items, only the first %d are read", what,
		     size, kMaxListItems);
		return kMaxListItems;
	}
	return size;
}

int32_t IntValue(const cJSON *item)
{
	if (cJSON_IsNumber(item))
		return item->valueint;
	return cJSON_IsTrue(item) ? 1 : 0;
}

uint64_t Uint64Value(const cJSON *item)
{
	if (!cJSON_IsNumber(item))
		return 0;
	// The range is tested before the cast because converting a double outside the target's range
	// is undefined in C++. So -0.5 gives 0, and 3.9 gives 3.
	double v = item->valuedouble;
	/* 18446744073709551616.0 is 2^64, the first value the conversion cannot hold. */
	if (std::isnan(v) || v < 0 || v >= 18446744073709551616.0)
		return 0;
	return static_cast<uint64_t>(v);
}

void ReadText(const cJSON *obj, const char *key, std::string &field)
{
	const cJSON *item = Member(obj, key);
	if (cJSON_IsString(item) && item->valuestring)
		field = item->valuestring;
}

void ReadInt(const cJSON *obj, const char *key, int32_t &field)
{
	if (const cJSON *item = Member(obj, key))
		field = IntValue(item);
}

void ReadInt64(const cJSON *obj, const char *key, int64_t &field)
{
	if (const cJSON *item = Member(obj, key))
		field = IntValue(item);
}

void ReadInt64Truncated(const cJSON *obj, const char *key, int64_t &field)
{
	const cJSON *item = Member(obj, key);
	if (!item)
		return;
	// A number of -2.7 ends up as -2, and a JSON true goes through IntValue and ends up as 1.
	double v = cJSON_IsNumber(item) ? item->valuedouble : IntValue(item);
	/* 2^63 is the first value an int64 cannot hold. */
	bool fits = !std::isnan(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0;
	field = fits ? static_cast<int64_t>(v) : 0;
}

void ReadBool(const cJSON *obj, const char *key, bool &field)
{
	if (const cJSON *item = Member(obj, key))
		field = IntValue(item) != 0;
}

void ReadFloat(const cJSON *obj, const char *key, float &field)
{
	if (const cJSON *item = Member(obj, key))
		field = cJSON_IsNumber(item) ? static_cast<float>(item->valuedouble)
					     : static_cast<float>(IntValue(item));
}

void ReadUint64(const cJSON *obj, const char *key, uint64_t &field)
{
	if (const cJSON *item = Member(obj, key))
		field = Uint64Value(item);
}

void ReadIntList(const cJSON *obj, const char *key, std::vector<int32_t> &list)
{
	const cJSON *array = Member(obj, key);
	if (!array)
		return;
	// Cleared only once the key is found: an absent key keeps the earlier list, while a value that
	// is no array leaves it empty.
	list.clear();
	ForEachItem(array, key, [&](const cJSON *item) { list.push_back(IntValue(item)); });
}

} // namespace Json
} // namespace PK
