/* Adding properties to a list: the unique-name rule over a tree of lists, the group
 * rule, and the constructors of each property type. */
#include "zub-properties-internal.h"
#include "util/base.h"
#include "util/bmem.h"

/* True, with the warning, when name is taken anywhere in the tree props belongs to. */
static bool name_exists(zub_properties_t *props, const char *name)
{
	// The search starts at the topmost list, so a name used in an outer list or another group
	// counts as taken too.
	if (!zub_properties_get(zub_properties_topmost(props), name))
		return false;
	blog(LOG_WARNING, "Property '%s' exists", name);
	return true;
}

// The common first step of the constructors: it checks the name, copies the texts and appends the
// property to props. Null means that props or name was null or the name was taken, and nothing was
// added. Callers then fill the data of their own type.
static struct zub_property *property_create(zub_properties_t *props, enum zub_property_type type,
					    const char *name, const char *description)
{
	if (!props || !name || name_exists(props, name))
		return nullptr;

	// Zeroed memory leaves next null, which ends the list, and leaves pointers that a constructor
	// does not set null as well.
	struct zub_property *p = (struct zub_property *)bzalloc(sizeof(struct zub_property));
	p->name = bstrdup(name);
	p->desc = bstrdup(description);
	p->type = type;
	p->visible = true;
	p->enabled = true;
	p->parent = props;

	*props->last = p;
	// last holds the address of the pointer that the next property goes into. Appending therefore
	// needs no walk and keeps the order in which properties were added.
	props->last = &p->next;
	return p;
}

// Releases what the item holds, not the item itself. str is an allocated string only in the string
// format, so the caller must pass the format of the list that the item came from.
void zub_list_item_free(struct list_item *item, enum zub_combo_format format)
{
	bfree(item->name);
	if (format == ZUB_COMBO_FORMAT_STRING)
		bfree(item->str);
}

// Releases only the data belonging to p's type; p, its name and its description are left to the
// caller. A type that gains an allocated field needs it freed here.
void zub_property_free_data(struct zub_property *p)
{
	switch (p->type) {
	case ZUB_PROPERTY_INT:
		bfree(p->int_data.suffix);
		break;
	case ZUB_PROPERTY_FLOAT:
		bfree(p->float_data.suffix);
		break;
	case ZUB_PROPERTY_PATH:
		bfree(p->path_data.filter);
		bfree(p->path_data.default_path);
		break;
	case ZUB_PROPERTY_LIST:
		// The items are cleared while their array still exists; da_free then releases the array.
		zub_property_list_clear(p);
		da_free(p->list_data.items);
		break;
	case ZUB_PROPERTY_BUTTON:
		bfree(p->button_data.url);
		break;
	case ZUB_PROPERTY_EDITABLE_LIST:
		bfree(p->editable_list_data.filter);
		bfree(p->editable_list_data.default_path);
		break;
	case ZUB_PROPERTY_FRAME_RATE:
		zub_property_frame_rate_clear(p);
		da_free(p->frame_rate_data.options);
		da_free(p->frame_rate_data.ranges);
		break;
	case ZUB_PROPERTY_GROUP:
		// A group owns its content list, so groups nested inside it are released along with it.
		zub_properties_destroy(p->group_data.content);
		break;
	// Booleans, colours, fonts and texts get no allocated data from their constructors.
	default:
		break;
	}
}

zub_property_t *zub_properties_add_bool(zub_properties_t *props, const char *name,
					const char *description)
{
	return property_create(props, ZUB_PROPERTY_BOOL, name, description);
}

zub_property_t *zub_properties_add_color(zub_properties_t *props, const char *name,
					 const char *description)
{
	return property_create(props, ZUB_PROPERTY_COLOR, name, description);
}

zub_property_t *zub_properties_add_color_alpha(zub_properties_t *props, const char *name,
					       const char *description)
{
	return property_create(props, ZUB_PROPERTY_COLOR_ALPHA, name, description);
}

zub_property_t *zub_properties_add_font(zub_properties_t *props, const char *name,
					const char *description)
{
	return property_create(props, ZUB_PROPERTY_FONT, name, description);
}

// Limits and step are stored as given, without checking that min is below max. The number type is
// all that separates a scroller from a slider, and the suffix starts null.
static zub_property_t *add_int(zub_properties_t *props, const char *name, const char *description,
			       int min, int max, int step, enum zub_number_type type)
{
	struct zub_property *p = property_create(props, ZUB_PROPERTY_INT, name, description);
	if (p)
		p->int_data = {min, max, step, type, nullptr};
	return p;
}

zub_property_t *zub_properties_add_int(zub_properties_t *props, const char *name,
				       const char *description, int min, int max, int step)
{
	return add_int(props, name, description, min, max, step, ZUB_NUMBER_SCROLLER);
}

zub_property_t *zub_properties_add_int_slider(zub_properties_t *props, const char *name,
					      const char *description, int min, int max, int step)
{
	return add_int(props, name, description, min, max, step, ZUB_NUMBER_SLIDER);
}

// The floating-point counterpart of add_int, with the same unchecked limits and null suffix.
static zub_property_t *add_float(zub_properties_t *props, const char *name, const char *description,
				 double min, double max, double step, enum zub_number_type type)
{
	struct zub_property *p = property_create(props, ZUB_PROPERTY_FLOAT, name, description);
	if (p)
		p->float_data = {min, max, step, type, nullptr};
	return p;
}

zub_property_t *zub_properties_add_float(zub_properties_t *props, const char *name,
					 const char *description, double min, double max,
					 double step)
{
	return add_float(props, name, description, min, max, step, ZUB_NUMBER_SCROLLER);
}

zub_property_t *zub_properties_add_float_slider(zub_properties_t *props, const char *name,
						const char *description, double min, double max,
						double step)
{
	return add_float(props, name, description, min, max, step, ZUB_NUMBER_SLIDER);
}

zub_property_t *zub_properties_add_text(zub_properties_t *props, const char *name,
					const char *description, enum zub_text_type type)
{
	struct zub_property *p = property_create(props, ZUB_PROPERTY_TEXT, name, description);
	if (p)
		p->text_data = {type, false};
	return p;
}

// Both strings are copied, so the caller keeps its own.
zub_property_t *zub_properties_add_path(zub_properties_t *props, const char *name,
					const char *description, enum zub_path_type type,
					const char *filter, const char *default_path)
{
	struct zub_property *p = property_create(props, ZUB_PROPERTY_PATH, name, description);
	if (!p)
		return nullptr;
	p->path_data.type = type;
	p->path_data.default_path = bstrdup(default_path);
	// A filter is kept for file paths only; with another path type the one passed in is dropped.
	p->path_data.filter = type == ZUB_PATH_FILE ? bstrdup(filter) : nullptr;
	return p;
}

zub_property_t *zub_properties_add_list(zub_properties_t *props, const char *name,
					const char *description, enum zub_combo_type type,
					enum zub_combo_format format)
{
	// Tested before property_create, so a refused list leaves props unchanged and its name still
	// free.
	if (type == ZUB_COMBO_TYPE_EDITABLE && format != ZUB_COMBO_FORMAT_STRING) {
		blog(LOG_WARNING,
		     "List '%s', error: Editable combo boxes must be of the 'string' type",
		     name ? name : "");
		return nullptr;
	}

	struct zub_property *p = property_create(props, ZUB_PROPERTY_LIST, name, description);
	if (!p)
		return nullptr;
	da_init(p->list_data.items);
	p->list_data.type = type;
	p->list_data.format = format;
	return p;
}

// The button's text is stored as the property's description. priv is kept as a bare pointer that
// zub_property_free_data does not free, so its owner must keep it valid while it is in use.
static zub_property_t *add_button(zub_properties_t *props, const char *name, const char *text,
				  zub_property_clicked_t callback, void *priv)
{
	struct zub_property *p = property_create(props, ZUB_PROPERTY_BUTTON, name, text);
	if (!p)
		return nullptr;
	p->button_data = {callback, ZUB_BUTTON_DEFAULT, nullptr};
	p->priv = priv;
	return p;
}

zub_property_t *zub_properties_add_button(zub_properties_t *props, const char *name,
					  const char *text, zub_property_clicked_t callback)
{
	return add_button(props, name, text, callback, nullptr);
}

zub_property_t *zub_properties_add_button2(zub_properties_t *props, const char *name,
					   const char *text, zub_property_clicked_t callback,
					   void *priv)
{
	return add_button(props, name, text, callback, priv);
}

zub_property_t *zub_properties_add_editable_list(zub_properties_t *props, const char *name,
						 const char *description,
						 enum zub_editable_list_type type,
						 const char *filter, const char *default_path)
{
	struct zub_property *p =
	    property_create(props, ZUB_PROPERTY_EDITABLE_LIST, name, description);
	// The copies are made only once the property exists, so a refused name leaves no strings
	// behind.
	if (p)
		p->editable_list_data = {type, bstrdup(filter), bstrdup(default_path)};
	return p;
}

zub_property_t *zub_properties_add_frame_rate(zub_properties_t *props, const char *name,
					      const char *description)
{
	struct zub_property *p = property_create(props, ZUB_PROPERTY_FRAME_RATE, name, description);
	if (p) {
		// Both arrays start empty; options and ranges are added after creation.
		da_init(p->frame_rate_data.options);
		da_init(p->frame_rate_data.ranges);
	}
	return p;
}

/* True when list is props or holds props inside one of its groups, at any depth. */
static bool contains_list(zub_properties_t *list, zub_properties_t *props)
{
	// Counting the list itself as contained stops a group from being given the very list it is
	// added to.
	if (list == props)
		return true;
	for (struct zub_property *p = list->first_property; p; p = p->next) {
		// Goes down through each group's content. This ends because zub_properties_add_group
		// refuses content that would close a cycle.
		if (p->type == ZUB_PROPERTY_GROUP && p->group_data.content &&
		    contains_list(p->group_data.content, props))
			return true;
	}
	return false;
}

/* True when a property directly in content has a name taken in props' tree.  Every
 * clash is logged, not only the first. */
static bool content_names_clash(zub_properties_t *props, zub_properties_t *content)
{
	bool clash = false;
	// The |= calls name_exists for each property even after a clash, which a short-circuiting ||
	// would not. If "size" and "rate" are both taken, both are logged.
	for (struct zub_property *p = content->first_property; p; p = p->next)
		clash |= name_exists(props, p->name);
	return clash;
}

// Moves a separately built list into props as a group. On success the group owns content; on null
// nothing was added and content still belongs to the caller. The checks therefore all come before
// property_create, which appends to props at once.
zub_property_t *zub_properties_add_group(zub_properties_t *props, const char *name,
					 const char *description, enum zub_group_type type,
					 zub_properties_t *content)
{
	if (!props || !name || name_exists(props, name))
		return nullptr;
	// Content that is props, or holds props in a nested group, would make a list its own ancestor,
	// and the recursive walks and the destruction would never end.
	if (!content || contains_list(content, props))
		return nullptr;
	/* A list has one owner: a content list already held by a group would be freed twice. */
	if (content->parent) {
		blog(LOG_WARNING, "Group '%s': its content list already belongs to group '%s'",
		     name, content->parent->name);
		return nullptr;
	}
	if (content_names_clash(props, content))
		return nullptr;

	struct zub_property *p = property_create(props, ZUB_PROPERTY_GROUP, name, description);
	if (!p)
		return nullptr;
	p->group_data = {type, content};
	// Joins content to the tree above it, so names added to content later are checked against the
	// outer lists too. It also marks the list as owned, which makes a second attempt to add it
	// fail.
	content->parent = p;
	return p;
}
