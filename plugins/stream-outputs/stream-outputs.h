/* The output types of the stream-outputs module and the module's text lookup. */
#pragma once

#include "zub-output.h"

ZUB_EXTERN_C_BEGIN

/* "rtmp_output": H.264 and AAC packets published to an RTMP or RTMPS server. */
extern const struct zub_output_info rtmp_output_info;
/* "flv_output": H.264 and AAC packets written to the FLV file named by "path". */
extern const struct zub_output_info flv_output_info;
/* "null_output": takes the encoders' packets and drops them. */
extern const struct zub_output_info null_output_info;
/* "ftl_output": H.264 and Opus packets sent to an FTL ingest through the FTL kit. */
extern const struct zub_output_info ftl_output_info;

/* The module's text for key, or key itself when the module has none. */
const char *module_text(const char *key);

ZUB_EXTERN_C_END
