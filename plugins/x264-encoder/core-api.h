/* The few core functions this module calls whose headers the core does not ship yet:
 * encoder queries and settings forms.  Names and signatures are the core's own; the
 * settings-form header is taken from the core as soon as the tree has it, and the rest
 * goes once the core's header that holds it is available. */
#pragma once

#include "zub.h"
#include "media-io/video-io.h"

ZUB_EXTERN_C_BEGIN

/* Encoder queries (the encoder's settings, media and scaling). */
EXPORT const char *zub_encoder_get_name(const zub_encoder_t *encoder);
EXPORT video_t *zub_encoder_video(const zub_encoder_t *encoder);
EXPORT uint32_t zub_encoder_get_width(const zub_encoder_t *encoder);
EXPORT uint32_t zub_encoder_get_height(const zub_encoder_t *encoder);
EXPORT enum video_format zub_encoder_get_preferred_video_format(const zub_encoder_t *encoder);

ZUB_EXTERN_C_END

/* Settings forms: the core's header when this tree has it. */
#if __has_include("zub-properties.h")
#include "zub-properties.h"
#else
ZUB_EXTERN_C_BEGIN

typedef struct zub_property zub_property_t;

enum zub_text_type {
	ZUB_TEXT_DEFAULT = 0,
	ZUB_TEXT_PASSWORD = 1,
	ZUB_TEXT_MULTILINE = 2,
};
enum zub_combo_type {
	ZUB_COMBO_TYPE_INVALID = 0,
	ZUB_COMBO_TYPE_EDITABLE = 1,
	ZUB_COMBO_TYPE_LIST = 2,
};
enum zub_combo_format {
	ZUB_COMBO_FORMAT_INVALID = 0,
	ZUB_COMBO_FORMAT_INT = 1,
	ZUB_COMBO_FORMAT_FLOAT = 2,
	ZUB_COMBO_FORMAT_STRING = 3,
};

typedef bool (*zub_property_modified_t)(zub_properties_t *props, zub_property_t *property,
					zub_data_t *settings);

EXPORT zub_properties_t *zub_properties_create(void);
EXPORT zub_property_t *zub_properties_get(zub_properties_t *props, const char *name);
EXPORT zub_property_t *zub_properties_add_bool(zub_properties_t *props, const char *name,
					       const char *description);
EXPORT zub_property_t *zub_properties_add_int(zub_properties_t *props, const char *name,
					      const char *description, int min, int max, int step);
EXPORT zub_property_t *zub_properties_add_text(zub_properties_t *props, const char *name,
					       const char *description, enum zub_text_type type);
EXPORT zub_property_t *zub_properties_add_list(zub_properties_t *props, const char *name,
					       const char *description, enum zub_combo_type type,
					       enum zub_combo_format format);
EXPORT void zub_property_set_visible(zub_property_t *p, bool visible);
EXPORT void zub_property_set_modified_callback(zub_property_t *p, zub_property_modified_t modified);
EXPORT void zub_property_int_set_suffix(zub_property_t *p, const char *suffix);
EXPORT size_t zub_property_list_add_string(zub_property_t *p, const char *name, const char *val);

ZUB_EXTERN_C_END
#endif
