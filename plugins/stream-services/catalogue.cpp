// Reading the service catalogue and finding services, resolutions and caps in it.
#include "catalogue.h"

#include "util/base.h"

#include <cstdio>
#include <cstring>

// Turns catalogue text into a JSON services list and answers lookups in it. Parsing hands the
// caller its own reference, while the services and strings found later are borrowed and live as
// long as that list. Missing or mistyped members fall back to a default, null or 0 instead of
// failing.
json_int_t catalogue_int(json_t *obj, const char *key, json_int_t fallback)
{
	json_t *item = json_object_get(obj, key);
	return json_is_integer(item) ? json_integer_value(item) : fallback;
}

const char *catalogue_string(json_t *obj, const char *key)
{
	return json_string_value(json_object_get(obj, key));
}

json_t *catalogue_parse(const char *text)
{
	json_error_t error;
	json_t *root = json_loads(text, JSON_REJECT_DUPLICATES, &error);
	if (!root) {
		blog(LOG_WARNING, "rtmp-common: [open_json_file] Error reading JSON file (%d): %s",
		     error.line, error.text);
		return nullptr;
	}

	// A missing or non-integer version reads as 0 and is compared like the rest.
	json_int_t version = catalogue_int(root, "format_version", 0);
	if (version != CATALOGUE_FORMAT_VERSION) {
		blog(LOG_DEBUG,
		     "rtmp-common: [open_json_file] Wrong format version (%d), expected %d",
		     (int)version, CATALOGUE_FORMAT_VERSION);
		json_decref(root);
		return nullptr;
	}

	json_t *services = json_object_get(root, "services");
	if (!services) {
		blog(LOG_WARNING, "rtmp-common: [open_json_file] No services list");
		json_decref(root);
		return nullptr;
	}

	// The list is borrowed from root, so it needs its own reference before root is released;
	// otherwise it would be freed with it.
	json_incref(services);
	json_decref(root);
	return services;
}

static bool has_alt_name(json_t *service, const char *name)
{
	json_t *alt_names = json_object_get(service, "alt_names");
	size_t i;
	json_t *alt;
	// A missing or non-array member has size 0, so the loop does not run.
	json_array_foreach(alt_names, i, alt)
	{
		const char *text = json_string_value(alt);
		if (text && strcmp(text, name) == 0)
			return true;
	}
	return false;
}

// The first service matching by name or alternative name wins, so an alternative name in an
// earlier entry beats the main name of a later one. new_name is set to the current name just for
// an alternative match.
json_t *catalogue_find_service(json_t *services, const char *name, const char **new_name)
{
	if (new_name)
		*new_name = nullptr;
	if (!name)
		return nullptr;

	size_t i;
	json_t *service;
	json_array_foreach(services, i, service)
	{
		const char *entry_name = catalogue_string(service, "name");
		if (entry_name && strcmp(entry_name, name) == 0)
			return service;
		if (has_alt_name(service, name)) {
			if (new_name)
				*new_name = entry_name;
			return service;
		}
	}
	return nullptr;
}

/* "%dx%d" with nothing required after it, as the catalogue's readers always took it. */
static bool parse_resolution(const char *text, int *cx, int *cy)
{
	return text && sscanf(text, "%dx%d", cx, cy) == 2;
}

std::vector<zub_service_resolution> catalogue_resolutions(json_t *recommended)
{
	std::vector<zub_service_resolution> list;
	json_t *items = json_object_get(recommended, "supported resolutions");
	size_t i;
	json_t *item;
	json_array_foreach(items, i, item)
	{
		zub_service_resolution res;
		// The sizes are tested after a successful parse, as a failed one can leave them unset.
		if (parse_resolution(json_string_value(item), &res.cx, &res.cy) && res.cx > 0 &&
		    res.cy > 0)
			list.push_back(res);
	}
	return list;
}

// Returns the first entry in file order with the same size and a sufficient rate. At 1920x1080 and
// 60 fps, an entry for 30 is passed over and one for 60 supplies the cap, so lower rates must be
// listed first.
int catalogue_matrix_cap(json_t *recommended, const struct services_video_format *format)
{
	json_t *matrix = json_object_get(recommended, "bitrate matrix");
	if (!json_is_array(matrix) || !format || !format->fps_den)
		return 0;

	const double fps = (double)format->fps_num / (double)format->fps_den;
	size_t i;
	json_t *entry;
	json_array_foreach(matrix, i, entry)
	{
		int cx, cy;
		if (!json_is_object(entry) ||
		    !parse_resolution(catalogue_string(entry, "res"), &cx, &cy))
			continue;
		if ((uint32_t)cx != format->output_width || (uint32_t)cy != format->output_height)
			continue;
		/* The small margin lets 30 cover 30000/1001 and similar rounded rates. */
		if ((double)catalogue_int(entry, "fps", 0) + 0.0000001 >= fps)
			return (int)catalogue_int(entry, "max bitrate", 0);
	}
	return 0;
}

int catalogue_video_cap(json_t *recommended, const struct services_video_format *format)
{
	int cap = catalogue_matrix_cap(recommended, format);
	// 0 stands for no matching entry, so the general cap applies; if that is missing too, the
	// result is 0.
	if (cap)
		return cap;
	return (int)catalogue_int(recommended, "max video bitrate", 0);
}
