/* Property lists: creation and destruction, walking, lookup by name, removal, and the
 * callbacks every property carries. */
#include "zub-properties-internal.h"
#include "util/bmem.h"

#include <string.h>

// Builds, walks, searches and tears down property lists. A list is singly linked from
// first_property, and last holds the address of the link where the next property goes, so it
// starts at first_property here and must be moved when the final property is removed. Groups nest
// whole lists: a content list points to its group property, which points to the list holding it,
// and lookups go down that chain while callbacks climb it to hand over the topmost list.
// Destroying a list also frees its properties.
zub_properties_t *zub_properties_create(void)
{
	zub_properties_t *props = (zub_properties_t *)bzalloc(sizeof(zub_properties_t));
	props->last = &props->first_property;
	return props;
}

zub_properties_t *zub_properties_create_param(void *param, void (*destroy)(void *param))
{
	zub_properties_t *props = zub_properties_create();
	props->param = param;
	props->destroy = destroy;
	return props;
}

// The old param is released at once through its own destroy function, before the new pair is
// stored. With no destroy function the old param is just dropped.
void zub_properties_set_param(zub_properties_t *props, void *param, void (*destroy)(void *param))
{
	if (!props)
		return;
	if (props->param && props->destroy)
		props->destroy(props->param);
	props->param = param;
	props->destroy = destroy;
}

void *zub_properties_get_param(zub_properties_t *props)
{
	return props ? props->param : nullptr;
}

void zub_properties_set_flags(zub_properties_t *props, uint32_t flags)
{
	if (props)
		props->flags = flags;
}

uint32_t zub_properties_get_flags(zub_properties_t *props)
{
	return props ? props->flags : 0;
}

static void property_destroy(struct zub_property *p)
{
	zub_property_free_data(p);
	bfree(p->name);
	bfree(p->desc);
	bfree(p->long_desc);
	bfree(p);
}

// Releases the param first, then the properties in order. Group contents go along with their group
// through zub_property_free_data, so destroy only the topmost list.
void zub_properties_destroy(zub_properties_t *props)
{
	if (!props)
		return;
	if (props->param && props->destroy)
		props->destroy(props->param);

	struct zub_property *p = props->first_property;
	while (p) {
		// The next pointer has to be read before the property holding it is freed.
		struct zub_property *next = p->next;
		property_destroy(p);
		p = next;
	}
	bfree(props);
}

zub_property_t *zub_properties_first(zub_properties_t *props)
{
	return props ? props->first_property : nullptr;
}

// Moves *p on and tells whether a property is there. At the end *p becomes null and the result is
// false, which suits a do-while loop started from a non-null zub_properties_first.
bool zub_property_next(zub_property_t **p)
{
	if (!p || !*p)
		return false;
	*p = (*p)->next;
	return *p != nullptr;
}

// Two steps up: from the list to the group property holding it, then to the list that property is
// in.
zub_properties_t *zub_properties_get_parent(zub_properties_t *props)
{
	return props && props->parent ? props->parent->parent : nullptr;
}

zub_properties_t *zub_properties_topmost(zub_properties_t *props)
{
	// For a list C in a group of B, itself in a group of A, this goes C, B, A. It also stops at a
	// group that is not in any list yet.
	while (props && props->parent && props->parent->parent)
		props = props->parent->parent;
	return props;
}

/* The link that points at the property named name, searching group contents depth first
 * right after their group property; null when absent. */
static struct zub_property **find_link(zub_properties_t *props, const char *name)
{
	struct zub_property **link = &props->first_property;
	while (*link) {
		struct zub_property *p = *link;
		if (strcmp(p->name, name) == 0)
			return link;
		// The group's own name was compared first, so a group wins over a property of the same
		// name inside it.
		if (p->type == ZUB_PROPERTY_GROUP && p->group_data.content) {
			struct zub_property **inner = find_link(p->group_data.content, name);
			if (inner)
				return inner;
		}
		link = &p->next;
	}
	return nullptr;
}

zub_property_t *zub_properties_get(zub_properties_t *props, const char *name)
{
	if (!props || !name)
		return nullptr;
	struct zub_property **link = find_link(props, name);
	return link ? *link : nullptr;
}

void zub_properties_remove_by_name(zub_properties_t *props, const char *name)
{
	if (!props || !name)
		return;
	struct zub_property **link = find_link(props, name);
	if (!link)
		return;

	struct zub_property *p = *link;
	// The search may have gone into a group, so the list to repair is the one holding p, which
	// need not be props.
	zub_properties_t *owner = p->parent;
	*link = p->next;
	// If p was the final property, last points into memory about to be freed. With A then B,
	// removing B moves last back to A's next; removing a sole property moves it back to
	// first_property.
	if (owner->last == &p->next)
		owner->last = link;
	property_destroy(p);
}

// Runs the modified callbacks of a group's content before the group's own. The callbacks' results
// are ignored.
static void apply_settings_to(zub_properties_t *props, zub_data_t *settings)
{
	for (struct zub_property *p = props->first_property; p; p = p->next) {
		if (p->type == ZUB_PROPERTY_GROUP && p->group_data.content)
			apply_settings_to(p->group_data.content, settings);
		zub_property_modified(p, settings);
	}
}

void zub_properties_apply_settings(zub_properties_t *props, zub_data_t *settings)
{
	if (props)
		apply_settings_to(props, settings);
}

/* ---------------------------------------------------------------------------------- */

const char *zub_property_name(zub_property_t *p)
{
	return p ? p->name : nullptr;
}

const char *zub_property_description(zub_property_t *p)
{
	return p ? p->desc : nullptr;
}

const char *zub_property_long_description(zub_property_t *p)
{
	return p ? p->long_desc : nullptr;
}

enum zub_property_type zub_property_get_type(zub_property_t *p)
{
	return p ? p->type : ZUB_PROPERTY_INVALID;
}

bool zub_property_enabled(zub_property_t *p)
{
	return p ? p->enabled : false;
}

bool zub_property_visible(zub_property_t *p)
{
	return p ? p->visible : false;
}

void zub_property_set_visible(zub_property_t *p, bool visible)
{
	if (p)
		p->visible = visible;
}

void zub_property_set_enabled(zub_property_t *p, bool enabled)
{
	if (p)
		p->enabled = enabled;
}

/* Replaces *text with a copy of value; null or empty leaves null. */
static void set_optional_text(char **text, const char *value)
{
	bfree(*text);
	*text = value && *value ? bstrdup(value) : nullptr;
}

void zub_property_set_description(zub_property_t *p, const char *description)
{
	if (p)
		set_optional_text(&p->desc, description);
}

void zub_property_set_long_description(zub_property_t *p, const char *long_description)
{
	if (p)
		set_optional_text(&p->long_desc, long_description);
}

void zub_property_set_modified_callback(zub_property_t *p, zub_property_modified_t modified)
{
	if (p)
		p->modified = modified;
}

// The priv field is shared with button clicks: on a button, the value set here is also what
// zub_property_button_clicked passes to the click callback.
void zub_property_set_modified_callback2(zub_property_t *p, zub_property_modified2_t modified2,
					 void *priv)
{
	if (!p)
		return;
	p->modified2 = modified2;
	p->priv = priv;
}

bool zub_property_modified(zub_property_t *p, zub_data_t *settings)
{
	if (!p)
		return false;
	// Callbacks get the topmost list even for a property deep inside a group, so they can look up
	// properties anywhere in the tree.
	zub_properties_t *top = zub_properties_topmost(p->parent);
	// When both callbacks are set, only this one runs and modified2 is not reached.
	if (p->modified)
		return p->modified(top, p, settings);
	if (p->modified2)
		return p->modified2(p->priv, top, p, settings);
	return false;
}

bool zub_property_button_clicked(zub_property_t *p, void *obj)
{
	struct button_data *data = PROP_DATA(p, ZUB_PROPERTY_BUTTON, button_data);
	if (!data || !data->callback)
		return false;

	// The property's own priv takes precedence; the object's instance data is used only when priv
	// is null. With neither, the callback still runs and gets null.
	void *cb_data = p->priv;
	if (!cb_data && obj)
		cb_data = zub_object_instance_data(obj);
	return data->callback(zub_properties_topmost(p->parent), p, cb_data);
}
