/* The core calls of the QuickSync types that the x264 tests' fake core does not answer. */
#include "x264-encoder/fake-core.h"
#include "zub-video.h"

extern "C" {

void zub_property_set_long_description(zub_property_t *, const char *) {}

bool zub_nv12_tex_active(void)
{
	return true;
}

bool zub_encoder_scaling_enabled(const zub_encoder_t *)
{
	return false;
}

void *zub_encoder_create_rerouted(zub_encoder_t *, const char *)
{
	return nullptr;
}
}

extern "C" void zub_properties_destroy(zub_properties_t *props)
{
	delete props;
}
