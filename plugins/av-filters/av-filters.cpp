/* Entry of the av-filters module: exports, the text table and the registration of the
 * filter records in their fixed order. */
#include "audio-filter-records.h"
#include "video-filter-records.h"
#include "nvafx-loader.h"
#include "zub-module.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *zub_module_description(void)
{
	return "ZUB core filters";
}

bool zub_module_load(void)
{
	zub_register_source(&mask_filter);
	zub_register_source(&mask_filter_v2);
	zub_register_source(&crop_filter);
	zub_register_source(&gain_filter);
	zub_register_source(&color_filter);
	zub_register_source(&color_filter_v2);
	zub_register_source(&scale_filter);
	zub_register_source(&scroll_filter);
	zub_register_source(&gpu_delay);
	zub_register_source(&color_key_filter);
	zub_register_source(&color_key_filter_v2);
	zub_register_source(&clut_filter);
	zub_register_source(&sharpness_filter);
	zub_register_source(&sharpness_filter_v2);
	zub_register_source(&chroma_key_filter);
	zub_register_source(&chroma_key_filter_v2);
	zub_register_source(&async_delay_filter);

	/* Its result only decides whether the "nvafx" method works; the noise suppression
	 * types are registered either way. */
	nvidia_denoiser_load();

	zub_register_source(&noise_suppress_filter);
	zub_register_source(&noise_suppress_filter_v2);
	zub_register_source(&invert_polarity_filter);
	zub_register_source(&noise_gate_filter);
	zub_register_source(&compressor_filter);
	zub_register_source(&limiter_filter);
	zub_register_source(&expander_filter);
	zub_register_source(&luma_key_filter);
	zub_register_source(&luma_key_filter_v2);
	return true;
}

void zub_module_unload(void)
{
	nvidia_denoiser_unload();
	nvidia_denoiser_free_mutex();
}
