/* The registration records of the capture source "aja_source" and the playout output
 * "aja_output". */
#pragma once

#include "zub-output.h"
#include "zub-source.h"

namespace aja
{

extern const struct zub_source_info source_info;
extern const struct zub_output_info output_info;

} // namespace aja
