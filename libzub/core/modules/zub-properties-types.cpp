/* Accessors of the type data of number, text, path, button, editable-list and group
 * properties. */
#include "zub-properties-internal.h"
#include "util/bmem.h"

// Gives typed access to the data behind number, text, path, button, editable-list and group
// properties. Accessors pass the property through one of these macros, which yields the matching
// union member or null; getters then return a fallback and setters do nothing. This check is what
// keeps one type's data from being read as another's. Texts handed out stay owned by the property.
// The macros evaluate p more than once, so give them a plain variable.
#define INT_DATA(p) PROP_DATA(p, ZUB_PROPERTY_INT, int_data)
#define FLOAT_DATA(p) PROP_DATA(p, ZUB_PROPERTY_FLOAT, float_data)
#define TEXT_DATA(p) PROP_DATA(p, ZUB_PROPERTY_TEXT, text_data)
#define PATH_DATA(p) PROP_DATA(p, ZUB_PROPERTY_PATH, path_data)
#define BUTTON_DATA(p) PROP_DATA(p, ZUB_PROPERTY_BUTTON, button_data)
#define EDITABLE_LIST_DATA(p) PROP_DATA(p, ZUB_PROPERTY_EDITABLE_LIST, editable_list_data)
// The last argument names both the union member and its struct, because PROP_DATA builds its null
// pointer from the same word; the two names have to stay equal.
#define GROUP_DATA(p) PROP_DATA(p, ZUB_PROPERTY_GROUP, group_data)

// Frees the old text first so that repeated calls do not leak. A pointer obtained earlier from the
// matching getter is dead after this.
static void replace_text(char **text, const char *value)
{
	bfree(*text);
	*text = bstrdup(value);
}

// A 0 can be a real minimum or mean that p is no integer property; the same goes for the maximum
// and the step.
int zub_property_int_min(zub_property_t *p)
{
	struct int_data *data = INT_DATA(p);
	return data ? data->min : 0;
}

int zub_property_int_max(zub_property_t *p)
{
	struct int_data *data = INT_DATA(p);
	return data ? data->max : 0;
}

int zub_property_int_step(zub_property_t *p)
{
	struct int_data *data = INT_DATA(p);
	return data ? data->step : 0;
}

// The fallback is an ordinary number type, not an error mark, so test the property type first if
// the difference matters.
enum zub_number_type zub_property_int_type(zub_property_t *p)
{
	struct int_data *data = INT_DATA(p);
	return data ? data->type : ZUB_NUMBER_SCROLLER;
}

const char *zub_property_int_suffix(zub_property_t *p)
{
	struct int_data *data = INT_DATA(p);
	return data ? data->suffix : nullptr;
}

// Replaces all three values together and does not check that min lies below max. A float property
// is left untouched; it needs zub_property_float_set_limits.
void zub_property_int_set_limits(zub_property_t *p, int min, int max, int step)
{
	struct int_data *data = INT_DATA(p);
	if (!data)
		return;
	data->min = min;
	data->max = max;
	data->step = step;
}

void zub_property_int_set_suffix(zub_property_t *p, const char *suffix)
{
	struct int_data *data = INT_DATA(p);
	if (data)
		replace_text(&data->suffix, suffix);
}

double zub_property_float_min(zub_property_t *p)
{
	struct float_data *data = FLOAT_DATA(p);
	return data ? data->min : 0.0;
}

double zub_property_float_max(zub_property_t *p)
{
	struct float_data *data = FLOAT_DATA(p);
	return data ? data->max : 0.0;
}

double zub_property_float_step(zub_property_t *p)
{
	struct float_data *data = FLOAT_DATA(p);
	return data ? data->step : 0.0;
}

enum zub_number_type zub_property_float_type(zub_property_t *p)
{
	struct float_data *data = FLOAT_DATA(p);
	return data ? data->type : ZUB_NUMBER_SCROLLER;
}

const char *zub_property_float_suffix(zub_property_t *p)
{
	struct float_data *data = FLOAT_DATA(p);
	return data ? data->suffix : nullptr;
}

// The counterpart for float properties; calling it on an integer property changes nothing, as no
// conversion between the two takes place.
void zub_property_float_set_limits(zub_property_t *p, double min, double max, double step)
{
	struct float_data *data = FLOAT_DATA(p);
	if (!data)
		return;
	data->min = min;
	data->max = max;
	data->step = step;
}

void zub_property_float_set_suffix(zub_property_t *p, const char *suffix)
{
	struct float_data *data = FLOAT_DATA(p);
	if (data)
		replace_text(&data->suffix, suffix);
}

enum zub_text_type zub_property_text_type(zub_property_t *p)
{
	struct text_data *data = TEXT_DATA(p);
	return data ? data->type : ZUB_TEXT_DEFAULT;
}

// The same getter under a second spelling. It forwards, so the two names cannot give different
// answers.
enum zub_text_type zub_proprety_text_type(zub_property_t *p)
{
	return zub_property_text_type(p);
}

bool zub_property_text_monospace(zub_property_t *p)
{
	struct text_data *data = TEXT_DATA(p);
	return data ? data->monospace : false;
}

void zub_property_text_set_monospace(zub_property_t *p, bool monospace)
{
	struct text_data *data = TEXT_DATA(p);
	if (data)
		data->monospace = monospace;
}

enum zub_path_type zub_property_path_type(zub_property_t *p)
{
	struct path_data *data = PATH_DATA(p);
	return data ? data->type : ZUB_PATH_DIRECTORY;
}

// The pointer is the property's own text, so callers must not free it or use it after the property
// is destroyed.
const char *zub_property_path_filter(zub_property_t *p)
{
	struct path_data *data = PATH_DATA(p);
	return data ? data->filter : nullptr;
}

const char *zub_property_path_default_path(zub_property_t *p)
{
	struct path_data *data = PATH_DATA(p);
	return data ? data->default_path : nullptr;
}

enum zub_button_type zub_property_button_type(zub_property_t *p)
{
	struct button_data *data = BUTTON_DATA(p);
	return data ? data->type : ZUB_BUTTON_DEFAULT;
}

// Changes the type alone; a URL or callback already set stays as it was.
void zub_property_button_set_type(zub_property_t *p, enum zub_button_type type)
{
	struct button_data *data = BUTTON_DATA(p);
	if (data)
		data->type = type;
}

// A property that is no button gives a literal here rather than null, unlike the other text
// getters; a button's URL is returned just as it is stored.
const char *zub_property_button_url(zub_property_t *p)
{
	struct button_data *data = BUTTON_DATA(p);
	return data ? data->url : "";
}

/* The URL is copied: a borrowed pointer would dangle once a caller's temporary text goes,
 * and the form reads it long after the list was built. */
void zub_property_button_set_url(zub_property_t *p, const char *url)
{
	struct button_data *data = BUTTON_DATA(p);
	if (data)
		replace_text(&data->url, url);
}

enum zub_editable_list_type zub_property_editable_list_type(zub_property_t *p)
{
	struct editable_list_data *data = EDITABLE_LIST_DATA(p);
	return data ? data->type : ZUB_EDITABLE_LIST_TYPE_STRINGS;
}

const char *zub_property_editable_list_filter(zub_property_t *p)
{
	struct editable_list_data *data = EDITABLE_LIST_DATA(p);
	return data ? data->filter : nullptr;
}

const char *zub_property_editable_list_default_path(zub_property_t *p)
{
	struct editable_list_data *data = EDITABLE_LIST_DATA(p);
	return data ? data->default_path : nullptr;
}

// Unlike the number, text and path getters, the fallback here is a distinct INVALID value, so a
// caller can tell that p is no group.
enum zub_group_type zub_property_group_type(zub_property_t *p)
{
	struct group_data *data = GROUP_DATA(p);
	return data ? data->type : ZUB_GROUP_INVALID;
}

// The group keeps ownership of the returned list, which is freed with the group's type data, so
// the caller must not destroy it.
zub_properties_t *zub_property_group_content(zub_property_t *p)
{
	struct group_data *data = GROUP_DATA(p);
	return data ? data->content : nullptr;
}
