/* The service catalogue ("services.json"): reading it and the lookups the common service
 * makes in it.  Pure functions over jansson values, shared by the plug-in, its tests, the
 * fuzz entries and the benchmark.
 *
 * The catalogue is untrusted input (a user may edit the file): every member is checked
 * for its JSON type, and a member of the wrong type counts as absent. */
#pragma once

#include <jansson.h>

#include <vector>

#include "zub-service.h"

/* The catalogue's format version that this reader understands. */
#define CATALOGUE_FORMAT_VERSION 3

/* The video format that bitrate caps depend on. */
struct services_video_format {
	uint32_t fps_num;
	uint32_t fps_den;
	uint32_t output_width;
	uint32_t output_height;
};

/* Parses catalogue text (duplicate object keys rejected) and checks its format version.
 * Returns a new reference to the "services" member (any JSON type), or null after logging
 * the reason (a parse error or a missing list as a warning, another version as debug). */
json_t *catalogue_parse(const char *text);

/* Finds a service by name in services, in order: an exact "name" match, or an exact
 * match among the element's "alt_names".  On an alternative-name match *new_name (when
 * given) receives the element's "name" (null when it has none); otherwise it is set to
 * null.  Returns a borrowed reference into services, or null (also for a non-array). */
json_t *catalogue_find_service(json_t *services, const char *name, const char **new_name);

/* The "supported resolutions" of a recommended object: every string element that reads
 * as "%dx%d" with both numbers above 0, in order. */
std::vector<zub_service_resolution> catalogue_resolutions(json_t *recommended);

/* The video bitrate cap of the "bitrate matrix" of recommended for the given format: the
 * "max bitrate" of the first entry whose "res" equals the output size and whose "fps" is
 * at least the frame rate.  0 without a matrix, a format or a matching entry. */
int catalogue_matrix_cap(json_t *recommended, const struct services_video_format *format);

/* The video cap of recommended: the matrix cap when it is not 0, else the integer "max
 * video bitrate", else 0. */
int catalogue_video_cap(json_t *recommended, const struct services_video_format *format);

/* An integer member of obj, or fallback when absent or not an integer. */
json_int_t catalogue_int(json_t *obj, const char *key, json_int_t fallback);

/* A string member of obj, or null when absent or not a string (borrowed). */
const char *catalogue_string(json_t *obj, const char *key);
