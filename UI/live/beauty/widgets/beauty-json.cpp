/* The beauty panel's cJSON readers. */
#include "beauty-json.h"

#include <cjson/cJSON.h>

// Looks members up by case-sensitive name and relies on cJSON's type checks, which answer false
// for null, to turn a failed lookup into the fallback.
QString BeautyJsonText(const cJSON *object, const char *key)
{
	const cJSON *item = cJSON_GetObjectItemCaseSensitive(object, key);
	return cJSON_IsString(item) ? QString::fromUtf8(item->valuestring) : QString();
}

double BeautyJsonNumber(const cJSON *object, const char *key)
{
	const cJSON *item = cJSON_GetObjectItemCaseSensitive(object, key);
	return cJSON_IsNumber(item) ? item->valuedouble : 0.0;
}
