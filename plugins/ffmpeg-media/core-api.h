/* The few core functions this module calls whose headers the core does not ship yet:
 * encoder queries and settings forms.  Names and signatures are the core's own; the
 * settings-form header is taken from the core as soon as the tree has it, and the rest
 * goes once the core's header that holds it is available. */
#pragma once

#include "zub.h"
#include "media-io/audio-io.h"

ZUB_EXTERN_C_BEGIN

/* Encoder queries and its last error. */
EXPORT const char *zub_encoder_get_name(const zub_encoder_t *encoder);
EXPORT audio_t *zub_encoder_audio(const zub_encoder_t *encoder);
EXPORT void zub_encoder_set_last_error(zub_encoder_t *encoder, const char *message);

ZUB_EXTERN_C_END

/* Settings forms: the core's header when this tree has it. */
#if __has_include("zub-properties.h")
#include "zub-properties.h"
#else
ZUB_EXTERN_C_BEGIN

typedef struct zub_property zub_property_t;

EXPORT zub_properties_t *zub_properties_create(void);
EXPORT zub_property_t *zub_properties_add_int(zub_properties_t *props, const char *name,
					      const char *description, int min, int max, int step);

ZUB_EXTERN_C_END
#endif
