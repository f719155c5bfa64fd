// Vectors, quaternions and frame rates stored as small nested settings objects.
#include "zub-data-internal.h"

#include <string.h>

// Stores small compound values as nested objects, in whichever layer the accessor names. Vectors
// and quaternions go through set_components and get_components, which pair the floats with these
// names by position. Frame rates are kept either as a named option or as a numerator and
// denominator, built by make_fps_object and read back by get_fps_item. The two macros generate the
// public functions for each type and layer on top of these helpers.
static const char *const component_names[4] = {"x", "y", "z", "w"};

/* Stores a nested object holding the first count components (as doubles) in one layer;
 * the item keeps the only reference. */
static void set_components(zub_data_t *data, const char *name, enum data_layer layer,
			   const float *val, int count)
{
	if (!data || !name || !val)
		return;
	zub_data_t *obj = zub_data_create();
	// Every float converts to double without loss, so a stored component reads back as the same
	// float.
	for (int i = 0; i < count; i++)
		zub_data_set_double(obj, component_names[i], (double)val[i]);
	// The stored value is the object pointer itself, hence the address of obj and the size of a
	// pointer.
	data_set_layer(data, name, layer, ZUB_DATA_VALUE_OBJECT, &obj, sizeof(obj));
	zub_data_release(obj);
}

/* Reads the components when the layer holds an object; the output stays untouched
 * otherwise.  A missing or non-number component reads as 0. */
static void get_components(zub_data_t *data, const char *name, enum data_layer layer, float *out,
			   int count)
{
	if (!out)
		return;
	// One layer supplies the whole object; components are not mixed across layers. With a user
	// value of {x: 5} and a default of {x: 1, y: 2}, the plain getter gives x = 5 and y = 0.
	zub_data_item_t *item = data_find_item(data, name);
	if (!item_value(item, layer, ZUB_DATA_VALUE_OBJECT))
		return;

	zub_data_t *obj = item_peek_obj(item, layer);
	// Holds the object for the length of the reads, since the peek took no reference.
	zub_data_addref(obj);
	for (int i = 0; i < count; i++)
		out[i] = (float)zub_data_get_double(obj, component_names[i]);
	zub_data_release(obj);
}

// Generates the setters and getters of one type for the three layers. The type argument serves as
// both struct tag and function suffix; count may not exceed the 4 component names or the floats in
// ptr. A null val becomes a null pointer, which the helpers ignore. The plain getter uses
// LAYER_FIRST and so falls back from the user value to the default and then to autoselect.
#define DATA_VECTOR_ACCESSORS(type, count)                                                         \
	void zub_data_set_##type(zub_data_t *data, const char *name, const struct type *val)       \
	{                                                                                          \
		set_components(data, name, LAYER_USER, val ? val->ptr : NULL, count);              \
	}                                                                                          \
	void zub_data_set_default_##type(zub_data_t *data, const char *name,                       \
					 const struct type *val)                                   \
	{                                                                                          \
		set_components(data, name, LAYER_DEFAULT, val ? val->ptr : NULL, count);           \
	}                                                                                          \
	void zub_data_set_autoselect_##type(zub_data_t *data, const char *name,                    \
					    const struct type *val)                                \
	{                                                                                          \
		set_components(data, name, LAYER_AUTOSELECT, val ? val->ptr : NULL, count);        \
	}                                                                                          \
	void zub_data_get_##type(zub_data_t *data, const char *name, struct type *val)             \
	{                                                                                          \
		get_components(data, name, LAYER_FIRST, val ? val->ptr : NULL, count);             \
	}                                                                                          \
	void zub_data_get_default_##type(zub_data_t *data, const char *name, struct type *val)     \
	{                                                                                          \
		get_components(data, name, LAYER_DEFAULT, val ? val->ptr : NULL, count);           \
	}                                                                                          \
	void zub_data_get_autoselect_##type(zub_data_t *data, const char *name, struct type *val)  \
	{                                                                                          \
		get_components(data, name, LAYER_AUTOSELECT, val ? val->ptr : NULL, count);        \
	}

// vec4 and quat are stored in the same shape, so the data does not tell them apart.
DATA_VECTOR_ACCESSORS(vec2, 2)
DATA_VECTOR_ACCESSORS(vec3, 3)
DATA_VECTOR_ACCESSORS(vec4, 4)
DATA_VECTOR_ACCESSORS(quat, 4)

/* ---------------------------------------------------------------------------------- */
/* Frame rates */

static zub_data_t *make_fps_object(struct zub_frames_per_second fps, const char *option)
{
	// An option takes precedence and fps is then not stored at all. Without one, 30000/1001
	// becomes numerator 30000 and denominator 1001. The caller must release the result.
	zub_data_t *obj = zub_data_create();
	if (option) {
		zub_data_set_string(obj, "option", option);
	} else {
		zub_data_set_double(obj, "numerator", (double)fps.numerator);
		zub_data_set_double(obj, "denominator", (double)fps.denominator);
	}
	return obj;
}

// Needs an existing item. The handle is passed by address but not changed, because item headers do
// not move.
static void set_fps_item(zub_data_item_t **item, enum data_layer layer,
			 struct zub_frames_per_second fps, const char *option)
{
	if (!item || !*item)
		return;
	zub_data_t *obj = make_fps_object(fps, option);
	item_set_layer(*item, layer, ZUB_DATA_VALUE_OBJECT, &obj, sizeof(obj));
	zub_data_release(obj);
}

// Works by name, so unlike set_fps_item it can create the item.
static void set_fps_named(zub_data_t *data, const char *name, enum data_layer layer,
			  struct zub_frames_per_second fps, const char *option)
{
	if (!data || !name)
		return;
	zub_data_t *obj = make_fps_object(fps, option);
	data_set_layer(data, name, layer, ZUB_DATA_VALUE_OBJECT, &obj, sizeof(obj));
	zub_data_release(obj);
}

// Limits a stored number to the 32-bit range instead of letting the cast wrap: -5 becomes 0, and
// 4294967296 becomes 4294967295.
static uint32_t clamp_u32(long long val)
{
	if (val < 0)
		return 0;
	if (val > (long long)UINT32_MAX)
		return UINT32_MAX;
	return (uint32_t)val;
}

// True means that either *option or *fps was filled, not both. *option is left alone when a
// numeric rate is found, so a caller passing both should set it to null first to tell the cases
// apart.
static bool get_fps_item(zub_data_item_t *item, enum data_layer layer,
			 struct zub_frames_per_second *fps, const char **option)
{
	zub_data_t *obj = item_peek_obj(item, layer);
	if (!obj)
		return false;

	// A caller that passes no option pointer skips this, and an object holding only an option then
	// ends in false for lack of the two numbers.
	if (option) {
		zub_data_item_t *opt = data_find_item(obj, "option");
		if (opt) {
			*option = item_read_string(opt, LAYER_FIRST);
			return true;
		}
	}

	// The caller asked only for an option, and there is none.
	if (!fps)
		return false;
	zub_data_item_t *num = data_find_item(obj, "numerator");
	zub_data_item_t *den = data_find_item(obj, "denominator");
	if (!num || !den)
		return false;

	fps->numerator = clamp_u32(item_read_int(num, LAYER_FIRST));
	fps->denominator = clamp_u32(item_read_int(den, LAYER_FIRST));
	// A zero on either side is reported as no valid rate, including one produced by clamping a
	// negative number. *fps has been written by then, so its contents count only when the result
	// is true.
	return fps->numerator != 0 && fps->denominator != 0;
}

// The infix carries its own underscores: _ yields zub_data_set_frames_per_second, and _default_
// yields zub_data_set_default_frames_per_second. The user setter writes LAYER_USER, while its
// getter swaps that for LAYER_FIRST so that defaults show through; the other two layers read
// exactly what they write.
#define DATA_FPS_ACCESSORS(infix, layer)                                                           \
	void zub_data_set##infix##frames_per_second(zub_data_t *data, const char *name,            \
						    struct zub_frames_per_second fps,              \
						    const char *option)                            \
	{                                                                                          \
		set_fps_named(data, name, layer, fps, option);                                     \
	}                                                                                          \
	bool zub_data_get##infix##frames_per_second(zub_data_t *data, const char *name,            \
						    struct zub_frames_per_second *fps,             \
						    const char **option)                           \
	{                                                                                          \
		return get_fps_item(data_find_item(data, name),                                    \
				    layer == LAYER_USER ? LAYER_FIRST : layer, fps, option);       \
	}                                                                                          \
	void zub_data_item_set##infix##frames_per_second(                                          \
	    zub_data_item_t **item, struct zub_frames_per_second fps, const char *option)          \
	{                                                                                          \
		set_fps_item(item, layer, fps, option);                                            \
	}                                                                                          \
	bool zub_data_item_get##infix##frames_per_second(                                          \
	    zub_data_item_t *item, struct zub_frames_per_second *fps, const char **option)         \
	{                                                                                          \
		return get_fps_item(item, layer == LAYER_USER ? LAYER_FIRST : layer, fps, option); \
	}

DATA_FPS_ACCESSORS(_, LAYER_USER)
DATA_FPS_ACCESSORS(_default_, LAYER_DEFAULT)
DATA_FPS_ACCESSORS(_autoselect_, LAYER_AUTOSELECT)
