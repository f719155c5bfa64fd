/* Reading the IM units' JSON (im-json-read.h). */
#include "im-json-read.h"

#include <cmath>
#include <limits>

namespace im_json
{
const cJSON *At(const cJSON *obj, const char *key)
{
	// A null obj fails the kind check too, so the result of one lookup can be passed straight into
	// the next.
	return cJSON_IsObject(obj) ? cJSON_GetObjectItemCaseSensitive(obj, key) : nullptr;
}

bool Text(const cJSON *obj, const char *key, std::string &out)
{
	const cJSON *item = cJSON_GetObjectItemCaseSensitive(obj, key);
	// cJSON answers false for a null item, so a missing key and a value of another kind leave by
	// the same exit.
	if (!cJSON_IsString(item) || !item->valuestring)
		return false;
	out = item->valuestring;
	return true;
}

bool Int(const cJSON *obj, const char *key, int &out)
{
	const cJSON *item = cJSON_GetObjectItemCaseSensitive(obj, key);
	if (!cJSON_IsNumber(item))
		return false;
	/* Cut toward zero, held inside the 32-bit range. */
	double value = std::trunc(item->valuedouble);
	// NaN compares false with both bounds below and would reach the cast, where its conversion to
	// int is undefined.
	if (std::isnan(value))
		return false;
	// The bounds come before the cast because converting an out-of-range double is undefined:
	// 3000000000 becomes 2147483647.
	if (value > std::numeric_limits<int>::max())
		value = std::numeric_limits<int>::max();
	if (value < std::numeric_limits<int>::min())
		value = std::numeric_limits<int>::min();
	out = static_cast<int>(value);
	return true;
}

bool Float(const cJSON *obj, const char *key, float &out)
{
	const cJSON *item = cJSON_GetObjectItemCaseSensitive(obj, key);
	if (!cJSON_IsNumber(item))
		return false;
	out = static_cast<float>(item->valuedouble);
	return true;
}

bool Flag(const cJSON *obj, const char *key, bool &out)
{
	// Going through Int cuts fractions first, so 0.5 reads as false; a JSON true is no number and
	// leaves out untouched.
	int value = 0;
	if (!Int(obj, key, value))
		return false;
	out = value != 0;
	return true;
}
} // namespace im_json
