/* The colour source's three registration records (ids color_source, color_source_v2 and
 * color_source_v3 once the core adds the version). */
#pragma once

#include "zub.h"

extern const struct zub_source_info color_source_info_v1;
extern const struct zub_source_info color_source_info_v2;
extern const struct zub_source_info color_source_info_v3;
