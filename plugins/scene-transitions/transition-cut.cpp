// The cut transition: fixed length 0 ms, so every start completes on the next frame; the
// picture is the current slot drawn directly.
#include "transition-common.h"

namespace
{

// Holds just the source, since the cut has no settings and no effect. cut_create fixes the length
// once, and the render functions then pass the source on to the core's transition functions.
struct cut_info {
	zub_source_t *source;
};

const char *cut_get_name(void *)
{
	return T_("CutTransition");
}

void *cut_create(zub_data_t *, zub_source_t *source)
{
	auto *cut = static_cast<struct cut_info *>(bzalloc(sizeof(struct cut_info)));
	cut->source = source;
	zub_transition_enable_fixed(source, true, 0);
	return cut;
}

void cut_destroy(void *data)
{
	bfree(data);
}

void cut_video_render(void *data, gs_effect_t *)
{
	// No callback is given, so there is no blending step here, unlike the fades.
	zub_transition_video_render(static_cast<struct cut_info *>(data)->source, nullptr);
}

bool cut_audio_render(void *data, uint64_t *ts_out, struct zub_source_audio_mix *audio,
		      uint32_t mixers, size_t channels, size_t sample_rate)
{
	return zub_transition_audio_render(static_cast<struct cut_info *>(data)->source, ts_out,
					   audio, mixers, channels, sample_rate, transition_mix_a,
					   transition_mix_b);
}

enum gs_color_space cut_color_space(void *data, size_t, const enum gs_color_space *)
{
	// The preferred list is ignored, and the transition's own space is the answer.
	return zub_transition_video_get_color_space(static_cast<struct cut_info *>(data)->source);
}

} // namespace

// The record starts zeroed, so the callbacks not set here, such as update and get_properties, stay
// null.
struct zub_source_info cut_transition = [] {
	struct zub_source_info info = {};
	info.id = "cut_transition";
	info.type = ZUB_SOURCE_TYPE_TRANSITION;
	info.get_name = cut_get_name;
	info.create = cut_create;
	info.destroy = cut_destroy;
	info.video_render = cut_video_render;
	info.audio_render = cut_audio_render;
	info.video_get_color_space = cut_color_space;
	return info;
}();
