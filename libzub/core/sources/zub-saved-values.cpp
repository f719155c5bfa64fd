// Saved values that do not fit: a collection written by hand or damaged on disk may hold
// text where a number belongs, which would otherwise read as 0 and silence, hide or
// shrink what it describes, or a number outside the choices a value picks from.
#include "zub-source-saved-internal.h"
#include "util/base.h"

static const char *kind_name(enum zub_data_value_type kind)
{
	switch (kind) {
	case ZUB_DATA_VALUE_STRING:
		return "a text";
	case ZUB_DATA_VALUE_NUMBER:
		return "a number";
	case ZUB_DATA_VALUE_BOOL:
		return "a boolean";
	case ZUB_DATA_VALUE_OBJECT:
		return "an object";
	case ZUB_DATA_VALUE_ARRAY:
		return "an array";
	default:
		return "a value";
	}
}

void saved_drop_mistyped(zub_data_t *object, const char *owner, const struct saved_key *keys,
			 size_t count)
{
	for (size_t i = 0; i < count; i++) {
		zub_data_item_t *item = zub_data_item_byname(object, keys[i].name);
		if (!item)
			continue;
		if (zub_data_item_gettype(item) == keys[i].kind) {
			zub_data_item_release(&item);
			continue;
		}
		blog(LOG_WARNING, "Saved '%s': \"%s\" is not %s; ignored", owner ? owner : "",
		     keys[i].name, kind_name(keys[i].kind));
		zub_data_item_remove(&item);
	}
}

bool saved_in_range(const char *owner, const char *key, long long value, long long max)
{
	if (value >= 0 && value <= max)
		return true;
	blog(LOG_WARNING, "Saved '%s': %s %lld refused", owner ? owner : "", key, value);
	return false;
}
