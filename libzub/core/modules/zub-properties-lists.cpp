/* The growable parts of properties: the items of list properties and the options and
 * ranges of frame-rate properties. */
#include "zub-properties-internal.h"
#include "util/bmem.h"

// Edits and reads the arrays held in list and frame-rate properties. Public functions narrow the
// property to its type data through PROP_DATA, so a null property or one of another type gives a
// fallback value or leaves everything unchanged. Item reads go through list_item, with
// list_item_of added where the value's format matters, and item writes go through insert_item.
// Names, descriptions and string values are copied with bstrdup when stored, so removal and
// clearing must free them before the rows go. Frame-rate ranges are plain values and own nothing.
#define LIST_DATA(p) PROP_DATA(p, ZUB_PROPERTY_LIST, list_data)
#define FRAME_RATE_DATA(p) PROP_DATA(p, ZUB_PROPERTY_FRAME_RATE, frame_rate_data)

enum zub_combo_type zub_property_list_type(zub_property_t *p)
{
	struct list_data *data = LIST_DATA(p);
	return data ? data->type : ZUB_COMBO_TYPE_INVALID;
}

// The INVALID result for a null or non-list property matches none of the formats the value getters
// ask for, which is how list_item_of turns such properties away.
enum zub_combo_format zub_property_list_format(zub_property_t *p)
{
	struct list_data *data = LIST_DATA(p);
	return data ? data->format : ZUB_COMBO_FORMAT_INVALID;
}

// Doubles as the append position for the add functions: with three items it returns 3, the index
// the next item will get.
size_t zub_property_list_item_count(zub_property_t *p)
{
	struct list_data *data = LIST_DATA(p);
	return data ? data->items.num : 0;
}

/* The item at idx of a list property, or null when p is no list or idx is past the end. */
static struct list_item *list_item(zub_property_t *p, size_t idx)
{
	struct list_data *data = LIST_DATA(p);
	// The result points into the array itself, so it must not be kept across an insertion or a
	// removal.
	return data && idx < data->items.num ? &data->items.array[idx] : nullptr;
}

/* The same, only when the list's values have the given format. */
static struct list_item *list_item_of(zub_property_t *p, size_t idx, enum zub_combo_format format)
{
	// The value sits in a union, so the format must match before it is read; without this test a
	// number could be handed out as a string pointer.
	return zub_property_list_format(p) == format ? list_item(p, idx) : nullptr;
}

// The returned text still belongs to the item and goes away when the item is removed or the list
// is cleared.
const char *zub_property_list_item_name(zub_property_t *p, size_t idx)
{
	struct list_item *item = list_item(p, idx);
	return item ? item->name : nullptr;
}

// A result of 0 can be a stored value as well as a refusal (wrong format, wrong type or index past
// the end), so a caller that needs to tell them apart checks the format and count first.
long long zub_property_list_item_int(zub_property_t *p, size_t idx)
{
	struct list_item *item = list_item_of(p, idx, ZUB_COMBO_FORMAT_INT);
	return item ? item->ll : 0;
}

double zub_property_list_item_float(zub_property_t *p, size_t idx)
{
	struct list_item *item = list_item_of(p, idx, ZUB_COMBO_FORMAT_FLOAT);
	return item ? item->d : 0.0;
}

const char *zub_property_list_item_string(zub_property_t *p, size_t idx)
{
	struct list_item *item = list_item_of(p, idx, ZUB_COMBO_FORMAT_STRING);
	return item ? item->str : nullptr;
}

bool zub_property_list_item_disabled(zub_property_t *p, size_t idx)
{
	struct list_item *item = list_item(p, idx);
	return item ? item->disabled : false;
}

// Works for items of any format, since the flag lies outside the value union. An index past the
// end changes nothing.
void zub_property_list_item_disable(zub_property_t *p, size_t idx, bool disabled)
{
	struct list_item *item = list_item(p, idx);
	if (item)
		item->disabled = disabled;
}

/* Places a new item with a copy of name before idx (idx equal to the count appends) and
 * returns it, or null when p is no list of that format or idx is past the end.  The caller
 * fills in the value. */
static struct list_item *insert_item(zub_property_t *p, size_t idx, const char *name,
				     enum zub_combo_format format)
{
	struct list_data *data = LIST_DATA(p);
	if (!data || data->format != format || idx > data->items.num)
		return nullptr;
	// The new slot lies inside the array, so the caller has to write the value straight away,
	// before another insertion and before anything reads or frees the item.
	struct list_item *item = (struct list_item *)da_insert_new(data->items, idx);
	item->name = bstrdup(name);
	item->disabled = false;
	return item;
}

// Appends by inserting at the current count and returns that index. A property that is no integer
// list also gives 0, the same number as the first item's index, so the result alone does not prove
// success.
size_t zub_property_list_add_int(zub_property_t *p, const char *name, long long val)
{
	size_t idx = zub_property_list_item_count(p);
	struct list_item *item = insert_item(p, idx, name, ZUB_COMBO_FORMAT_INT);
	if (!item)
		return 0;
	item->ll = val;
	return idx;
}

size_t zub_property_list_add_float(zub_property_t *p, const char *name, double val)
{
	size_t idx = zub_property_list_item_count(p);
	struct list_item *item = insert_item(p, idx, name, ZUB_COMBO_FORMAT_FLOAT);
	if (!item)
		return 0;
	item->d = val;
	return idx;
}

size_t zub_property_list_add_string(zub_property_t *p, const char *name, const char *val)
{
	size_t idx = zub_property_list_item_count(p);
	struct list_item *item = insert_item(p, idx, name, ZUB_COMBO_FORMAT_STRING);
	if (!item)
		return 0;
	// The list keeps its own copy, which zub_list_item_free releases later; the caller's string
	// may go after the call.
	item->str = bstrdup(val);
	return idx;
}

// Shifts the item at idx and those after it up by one. With two items, idx 0 to 2 is accepted,
// while idx 3 is dropped without any report.
void zub_property_list_insert_int(zub_property_t *p, size_t idx, const char *name, long long val)
{
	struct list_item *item = insert_item(p, idx, name, ZUB_COMBO_FORMAT_INT);
	if (item)
		item->ll = val;
}

void zub_property_list_insert_float(zub_property_t *p, size_t idx, const char *name, double val)
{
	struct list_item *item = insert_item(p, idx, name, ZUB_COMBO_FORMAT_FLOAT);
	if (item)
		item->d = val;
}

void zub_property_list_insert_string(zub_property_t *p, size_t idx, const char *name,
				     const char *val)
{
	struct list_item *item = insert_item(p, idx, name, ZUB_COMBO_FORMAT_STRING);
	if (item)
		item->str = bstrdup(val);
}

void zub_property_list_item_remove(zub_property_t *p, size_t idx)
{
	struct list_item *item = list_item(p, idx);
	if (!item)
		return;
	// The texts must be freed while the item is still in place, because after da_erase this slot
	// no longer holds it. Reading p->list_data directly is fine here: a non-null item proves that
	// p is a list.
	zub_list_item_free(item, p->list_data.format);
	da_erase(p->list_data.items, idx);
}

void zub_property_list_clear(zub_property_t *p)
{
	struct list_data *data = LIST_DATA(p);
	if (!data)
		return;
	// The format is passed along because only string lists have a value text to free besides the
	// name. The items go first, since shrinking the array frees no texts.
	for (size_t i = 0; i < data->items.num; i++)
		zub_list_item_free(&data->items.array[i], data->format);
	da_resize(data->items, 0);
}

/* ---------------------------------------------------------------------------------- */

size_t zub_property_frame_rate_option_add(zub_property_t *p, const char *name,
					  const char *description)
{
	struct frame_rate_data *data = FRAME_RATE_DATA(p);
	// DARRAY_INVALID marks the refusal, unlike the list add functions, which return 0.
	if (!data)
		return DARRAY_INVALID;
	struct frame_rate_option option = {bstrdup(name), bstrdup(description)};
	return da_push_back(data->options, &option);
}

// Both the type and the index are tested before the texts are copied, so a refused call allocates
// nothing. An idx equal to the count appends.
void zub_property_frame_rate_option_insert(zub_property_t *p, size_t idx, const char *name,
					   const char *description)
{
	struct frame_rate_data *data = FRAME_RATE_DATA(p);
	if (!data || idx > data->options.num)
		return;
	struct frame_rate_option option = {bstrdup(name), bstrdup(description)};
	da_insert(data->options, idx, &option);
}

size_t zub_property_frame_rate_options_count(zub_property_t *p)
{
	struct frame_rate_data *data = FRAME_RATE_DATA(p);
	return data ? data->options.num : 0;
}

// Bounds-checked lookup behind the name and description getters; null covers both a wrong property
// type and an index past the end.
static struct frame_rate_option *frame_rate_option(zub_property_t *p, size_t idx)
{
	struct frame_rate_data *data = FRAME_RATE_DATA(p);
	return data && idx < data->options.num ? &data->options.array[idx] : nullptr;
}

const char *zub_property_frame_rate_option_name(zub_property_t *p, size_t idx)
{
	struct frame_rate_option *option = frame_rate_option(p, idx);
	return option ? option->name : nullptr;
}

const char *zub_property_frame_rate_option_description(zub_property_t *p, size_t idx)
{
	struct frame_rate_option *option = frame_rate_option(p, idx);
	return option ? option->description : nullptr;
}

// Frees both texts of each option before dropping the rows, and leaves the ranges alone. The
// property can be filled again afterwards.
void zub_property_frame_rate_options_clear(zub_property_t *p)
{
	struct frame_rate_data *data = FRAME_RATE_DATA(p);
	if (!data)
		return;
	for (size_t i = 0; i < data->options.num; i++) {
		bfree(data->options.array[i].name);
		bfree(data->options.array[i].description);
	}
	da_resize(data->options, 0);
}

// Stores the two rates as given, without comparing them, and returns the new index or
// DARRAY_INVALID when p is no frame-rate property.
size_t zub_property_frame_rate_fps_range_add(zub_property_t *p, struct zub_frames_per_second min,
					     struct zub_frames_per_second max)
{
	struct frame_rate_data *data = FRAME_RATE_DATA(p);
	if (!data)
		return DARRAY_INVALID;
	struct frame_rate_range range = {min, max};
	return da_push_back(data->ranges, &range);
}

void zub_property_frame_rate_fps_range_insert(zub_property_t *p, size_t idx,
					      struct zub_frames_per_second min,
					      struct zub_frames_per_second max)
{
	struct frame_rate_data *data = FRAME_RATE_DATA(p);
	if (!data || idx > data->ranges.num)
		return;
	struct frame_rate_range range = {min, max};
	da_insert(data->ranges, idx, &range);
}

size_t zub_property_frame_rate_fps_ranges_count(zub_property_t *p)
{
	struct frame_rate_data *data = FRAME_RATE_DATA(p);
	return data ? data->ranges.num : 0;
}

static struct frame_rate_range *frame_rate_range(zub_property_t *p, size_t idx)
{
	struct frame_rate_data *data = FRAME_RATE_DATA(p);
	return data && idx < data->ranges.num ? &data->ranges.array[idx] : nullptr;
}

// A missing range reads as {0, 0}, so check the count before using the result as a ratio.
struct zub_frames_per_second zub_property_frame_rate_fps_range_min(zub_property_t *p, size_t idx)
{
	struct frame_rate_range *range = frame_rate_range(p, idx);
	return range ? range->min_time : zub_frames_per_second{0, 0};
}

struct zub_frames_per_second zub_property_frame_rate_fps_range_max(zub_property_t *p, size_t idx)
{
	struct frame_rate_range *range = frame_rate_range(p, idx);
	return range ? range->max_time : zub_frames_per_second{0, 0};
}

// Ranges own no memory, so resetting the count is enough here, unlike for options.
void zub_property_frame_rate_fps_ranges_clear(zub_property_t *p)
{
	struct frame_rate_data *data = FRAME_RATE_DATA(p);
	if (data)
		da_resize(data->ranges, 0);
}

void zub_property_frame_rate_clear(zub_property_t *p)
{
	zub_property_frame_rate_options_clear(p);
	zub_property_frame_rate_fps_ranges_clear(p);
}
