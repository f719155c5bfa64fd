/* Records behind property lists, shared by the files that build, walk and read them. */
#pragma once

#include "zub-properties.h"
#include "util/darray.h"

struct zub_properties {
	void *param;
	void (*destroy)(void *param);
	uint32_t flags;

	struct zub_property *first_property;
	/* Where the next property is linked: &first_property or the last one's next. */
	struct zub_property **last;

	/* The group property whose content this list is; null at the top. */
	struct zub_property *parent;
};

struct list_item {
	char *name;
	bool disabled;
	union {
		long long ll;
		double d;
		char *str;
	};
};

struct frame_rate_option {
	char *name;
	char *description;
};

struct frame_rate_range {
	struct zub_frames_per_second min_time;
	struct zub_frames_per_second max_time;
};

struct int_data {
	int min, max, step;
	enum zub_number_type type;
	char *suffix;
};

struct float_data {
	double min, max, step;
	enum zub_number_type type;
	char *suffix;
};

struct text_data {
	enum zub_text_type type;
	bool monospace;
};

struct path_data {
	char *filter;
	char *default_path;
	enum zub_path_type type;
};

struct list_data {
	DARRAY(struct list_item) items;
	enum zub_combo_type type;
	enum zub_combo_format format;
};

struct button_data {
	zub_property_clicked_t callback;
	enum zub_button_type type;
	char *url;
};

struct editable_list_data {
	enum zub_editable_list_type type;
	char *filter;
	char *default_path;
};

struct frame_rate_data {
	DARRAY(struct frame_rate_option) options;
	DARRAY(struct frame_rate_range) ranges;
};

struct group_data {
	enum zub_group_type type;
	zub_properties_t *content;
};

struct zub_property {
	char *name;
	char *desc;
	char *long_desc;
	void *priv;
	enum zub_property_type type;
	bool visible;
	bool enabled;

	struct zub_properties *parent;

	zub_property_modified_t modified;
	zub_property_modified2_t modified2;

	struct zub_property *next;

	union {
		struct int_data int_data;
		struct float_data float_data;
		struct text_data text_data;
		struct path_data path_data;
		struct list_data list_data;
		struct button_data button_data;
		struct editable_list_data editable_list_data;
		struct frame_rate_data frame_rate_data;
		struct group_data group_data;
	};
};

/* The type data of p when p is of that type, else null. */
#define PROP_DATA(p, kind, member)                                                                 \
	((p) && (p)->type == (kind) ? &(p)->member : (struct member *)NULL)

/* The list that no group holds, reached from props through its groups' lists. */
zub_properties_t *zub_properties_topmost(zub_properties_t *props);

/* Frees the type data a property owns (texts, items, options, a group's content). */
void zub_property_free_data(struct zub_property *p);

/* Frees one list item's texts. */
void zub_list_item_free(struct list_item *item, enum zub_combo_format format);

/* The instance data of a core object (its type's create result), or null for null. */
void *zub_object_instance_data(void *object);
