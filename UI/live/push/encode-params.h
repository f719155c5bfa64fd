/* EncodeConfig, the encode settings the service gives an RTC channel, and its reader
 * ParseEncodeParams, shared by the push address query and the PK web API. */
#pragma once

#include <cstdint>

struct cJSON;

struct EncodeConfig {
	int32_t width = 0;
	int32_t height = 0;
	int32_t vbit_rate = 0; /* bit/s */
	int32_t frame_rate = 0;
	int32_t encode_type = 0;
};

/* Reads "width", "height", "vbit_rate", "frame_rate" and "encode_type" of the child object
 * key of parent into config, each only when present (the others keep their values).  False,
 * with config untouched, when parent has no such child object. */
bool ParseEncodeParams(const cJSON *parent, const char *key, EncodeConfig &config);
