/* Recording stand-ins of the core's encoder queries and settings forms. */
#include "fake-core.h"

extern "C" {

const char *zub_encoder_get_name(const zub_encoder_t *encoder)
{
	// The pointer belongs to the encoder's own string, so it holds only while that encoder lives
	// and its name is unchanged.
	return encoder->name.c_str();
}

video_t *zub_encoder_video(const zub_encoder_t *encoder)
{
	return encoder->video;
}

uint32_t zub_encoder_get_width(const zub_encoder_t *encoder)
{
	return encoder->width;
}

uint32_t zub_encoder_get_height(const zub_encoder_t *encoder)
{
	return encoder->height;
}

enum video_format zub_encoder_get_preferred_video_format(const zub_encoder_t *encoder)
{
	return encoder->preferred;
}

/* The module's texts are not loaded: every key stands for itself. */
const char *module_text(const char *key)
{
	return key;
}

zub_properties_t *zub_properties_create(void)
{
	return new zub_properties;
}

zub_property_t *zub_properties_get(zub_properties_t *props, const char *name)
{
	// Linear search in the order of adding. The first match wins, and an unknown name gives null,
	// which callers can test for.
	for (auto &p : props->list)
		if (p->name == name)
			return p.get();
	return nullptr;
}

static zub_property_t *add(zub_properties_t *props, const char *name, const char *description,
			   const char *kind)
{
	auto p = std::make_unique<zub_property>();
	p->name = name;
	p->description = description;
	p->kind = kind;
	props->list.push_back(std::move(p));
	// The form owns the control through a unique_ptr, so this raw pointer stays valid when the
	// list grows and moves its elements, until the form is deleted.
	return props->list.back().get();
}

zub_property_t *zub_properties_add_bool(zub_properties_t *props, const char *name,
					const char *description)
{
	return add(props, name, description, "bool");
}

zub_property_t *zub_properties_add_int(zub_properties_t *props, const char *name,
				       const char *description, int min, int max, int step)
{
	zub_property_t *p = add(props, name, description, "int");
	p->min = min;
	p->max = max;
	p->step = step;
	return p;
}

zub_property_t *zub_properties_add_text(zub_properties_t *props, const char *name,
					const char *description, enum zub_text_type type)
{
	// Another text type is recorded under a different kind, so a test that expects "text" fails if
	// the form asks for it.
	return add(props, name, description, type == ZUB_TEXT_DEFAULT ? "text" : "other text");
}

zub_property_t *zub_properties_add_list(zub_properties_t *props, const char *name,
					const char *description, enum zub_combo_type type,
					enum zub_combo_format format)
{
	// Type and format must both match before the control counts as a "list"; an editable or
	// integer list would be recorded as "other list".
	bool string_list = type == ZUB_COMBO_TYPE_LIST && format == ZUB_COMBO_FORMAT_STRING;
	return add(props, name, description, string_list ? "list" : "other list");
}

void zub_property_set_visible(zub_property_t *p, bool visible)
{
	// A null control is ignored, so the result of a failed lookup by name can be passed straight
	// in.
	if (p)
		p->visible = visible;
}

void zub_property_set_modified_callback(zub_property_t *p, zub_property_modified_t modified)
{
	p->modified = modified;
}

void zub_property_int_set_suffix(zub_property_t *p, const char *suffix)
{
	p->suffix = suffix;
}

size_t zub_property_list_add_string(zub_property_t *p, const char *name, const char *val)
{
	p->items.emplace_back(name, val);
	// Index of the item just added: the first call returns 0.
	return p->items.size() - 1;
}

} // extern "C"
