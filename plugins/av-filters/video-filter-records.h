/* The registration records of the module's video filters, defined each in its filter's
 * file and registered by the module entry.
 *
 * Slots common to all of them: get_name returns the module text of the type's name key;
 * create runs on the thread that manages the source and returns null only when the
 * type's effect file cannot be loaded; video_tick and video_render run on the graphics
 * thread, and a filter that cannot draw hands its input on unchanged; filter_video and
 * filter_remove run on the thread that delivers the parent's frames; destroy frees
 * everything the instance holds, entering the graphics context itself. */
#pragma once

#include "zub-source.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const struct zub_source_info color_filter;
extern const struct zub_source_info color_filter_v2;
extern const struct zub_source_info crop_filter;
extern const struct zub_source_info scale_filter;
extern const struct zub_source_info scroll_filter;
extern const struct zub_source_info gpu_delay;
extern const struct zub_source_info async_delay_filter;
extern const struct zub_source_info color_key_filter;
extern const struct zub_source_info color_key_filter_v2;
extern const struct zub_source_info chroma_key_filter;
extern const struct zub_source_info chroma_key_filter_v2;
extern const struct zub_source_info luma_key_filter;
extern const struct zub_source_info luma_key_filter_v2;
extern const struct zub_source_info clut_filter;
extern const struct zub_source_info sharpness_filter;
extern const struct zub_source_info sharpness_filter_v2;
extern const struct zub_source_info mask_filter;
extern const struct zub_source_info mask_filter_v2;

#ifdef __cplusplus
}
#endif
