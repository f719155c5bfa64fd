/* The reader of an encode configuration object. */
#include "encode-params.h"

#include <cjson/cJSON.h>

bool ParseEncodeParams(const cJSON *parent, const char *key, EncodeConfig &config)
{
	const cJSON *obj = cJSON_GetObjectItemCaseSensitive(parent, key);
	// False for null too, which covers both a null parent and a missing key.
	if (!cJSON_IsObject(obj))
		return false;
	const struct {
		const char *name;
		int32_t *value;
	} members[] = {
	    {"width", &config.width},           {"height", &config.height},
	    {"vbit_rate", &config.vbit_rate},   {"frame_rate", &config.frame_rate},
	    {"encode_type", &config.encode_type},
	};
	for (const auto &m : members) {
		const cJSON *item = cJSON_GetObjectItemCaseSensitive(obj, m.name);
		// A present member that is not a number still overwrites the field, a string with 0. cJSON
		// cuts fractions and clamps to int: 24.9 gives 24.
		if (item)
			*m.value = item->valueint;
	}
	return true;
}
