// The stinger's picture: the switch drawn directly or through the track matte, and the
// stinger video drawn over it.
#include "stinger.h"

// Draws the picture of a running stinger in two layers. stinger_video_render first draws the
// switch, either one slot directly or both slots through matte_callback, and then lets
// draw_overlay put the stinger video on top unless the layout is the mask. The two render targets
// are reset in stinger_video_tick and filled during rendering, so the tick has to come before the
// frame's render. The sources are used through references from stinger_hold_sources, and each
// function that takes them releases them before it returns.
static void matte_callback(void *data, gs_texture_t *a, gs_texture_t *b, float, uint32_t cx,
			   uint32_t cy)
{
	auto *s = static_cast<struct stinger_info *>(data);
	zub_source_t *media, *matte;
	stinger_hold_sources(s, &media, &matte);
	// Just the separate-file layout has a matte video of its own; the others read it from the
	// stinger video.
	zub_source_t *matte_video = s->matte_layout == MATTE_LAYOUT_SEPARATE_FILE ? matte : media;

	// The size of the matte part alone. A 3840x1080 horizontal frame with a width divisor of 2 and
	// a height divisor of 1 gives 1920x1080, and x below becomes -1920. A missing video gives 0,
	// which skips the matte pass.
	const float matte_cx =
	    matte_video ? (float)zub_source_get_width(matte_video) / s->matte_width_divisor : 0.0f;
	const float matte_cy =
	    matte_video ? (float)zub_source_get_height(matte_video) / s->matte_height_divisor
			: 0.0f;

	/* In a packed frame the matte is the right or the bottom half. */
	float x = 0.0f, y = 0.0f;
	if (s->matte_layout == MATTE_LAYOUT_HORIZONTAL)
		x = -matte_cx;
	else if (s->matte_layout == MATTE_LAYOUT_VERTICAL)
		y = -matte_cy;

	if (matte_cx > 0.0f && matte_cy > 0.0f && gs_texrender_begin(s->matte_target, cx, cy)) {
		// The scale comes before the translation so that the offset counts in matte pixels. For a
		// 1280x720 output, the frame's columns 1920 to 3840 first move to 0 to 1920 and then
		// shrink to 0 to 1280.
		gs_matrix_scale3f((float)cx / matte_cx, (float)cy / matte_cy, 1.0f);
		gs_matrix_translate3f(x, y, 0.0f);
		struct vec4 clear;
		vec4_zero(&clear);
		gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
		gs_ortho(0.0f, (float)cx, 0.0f, (float)cy, -100.0f, 100.0f);
		zub_source_video_render(matte_video);
		gs_texrender_end(s->matte_target);
	}

	const bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(true);
	gs_effect_set_texture(s->ep_a_tex, a);
	gs_effect_set_texture(s->ep_b_tex, b);
	gs_effect_set_texture(s->ep_matte_tex, gs_texrender_get_texture(s->matte_target));
	gs_effect_set_bool(s->ep_invert_matte, s->invert_matte);
	while (gs_effect_loop(s->matte_effect, "StingerMatte"))
		gs_draw_sprite(nullptr, 0, cx, cy);
	gs_enable_framebuffer_srgb(previous);

	zub_source_release(media);
	zub_source_release(matte);
}

void stinger_video_tick(void *data, float)
{
	auto *s = static_cast<struct stinger_info *>(data);
	if (!s->track_matte_enabled)
		return;
	// After a reset gs_texrender_begin draws again; without it the targets would keep an earlier
	// frame's picture.
	gs_texrender_reset(s->matte_target);
	gs_texrender_reset(s->stinger_target);
}

/* The stinger video over the output, at the transition's size. */
static void draw_overlay(struct stinger_info *s, zub_source_t *media, uint32_t media_cx,
			 uint32_t media_cy)
{
	uint32_t cx = zub_source_get_width(s->source);
	uint32_t cy = zub_source_get_height(s->source);
	if (!media_cx || !media_cy)
		return;

	if (s->packed_matte) {
		/* Only the colour half (left or top) of the frame fills the target. */
		if (gs_texrender_begin(s->stinger_target, cx, cy)) {
			// The projection spans one half of a packed frame, so for a 3840 wide video with
			// divisor 2 columns 0 to 1920 fill the target and the matte half falls outside.
			gs_ortho(0.0f, (float)media_cx / s->matte_width_divisor, 0.0f,
				 (float)media_cy / s->matte_height_divisor, -100.0f, 100.0f);
			gs_blend_state_push();
			// Blending is off so that the video's colour and alpha replace what the target holds;
			// the sprite drawn from it below does the mixing with the output.
			gs_enable_blending(false);
			zub_source_video_render(media);
			gs_blend_state_pop();
			gs_texrender_end(s->stinger_target);
		}
		gs_effect_t *effect = zub_get_base_effect(ZUB_EFFECT_DEFAULT);
		gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"),
				      gs_texrender_get_texture(s->stinger_target));
		while (gs_effect_loop(effect, "Draw"))
			gs_draw_sprite(nullptr, 0, cx, cy);
		return;
	}

	gs_matrix_push();
	// A 1280x720 video over a 1920x1080 transition is scaled by 1.5 both ways. The zero check
	// above keeps these divisions valid.
	gs_matrix_scale3f((float)cx / (float)media_cx, (float)cy / (float)media_cy, 1.0f);
	zub_source_video_render(media);
	gs_matrix_pop();
}

void stinger_video_render(void *data, gs_effect_t *)
{
	auto *s = static_cast<struct stinger_info *>(data);
	zub_source_t *media, *matte;
	stinger_hold_sources(s, &media, &matte);
	zub_source_release(matte);

	const uint32_t media_cx = media ? zub_source_get_width(media) : 0;
	const uint32_t media_cy = media ? zub_source_get_height(media) : 0;

	bool overlay = true;
	if (s->track_matte_enabled) {
		if (media && zub_source_active(media) && media_cx && media_cy) {
			// Remembers that the matte has been drawn. If the media can no longer be drawn
			// afterwards, the new picture is shown; before that point the old one stays, so the
			// output does not jump back.
			s->matte_rendered = true;
			zub_transition_video_render(s->source, matte_callback);
		} else {
			zub_transition_video_render_direct(
			    s->source,
			    s->matte_rendered ? ZUB_TRANSITION_SOURCE_B : ZUB_TRANSITION_SOURCE_A);
		}
		overlay = s->matte_layout != MATTE_LAYOUT_MASK;
	} else {
		const float t = zub_transition_get_time(s->source);
		// The cut is at the point itself: with a point of 0.5, t = 0.49 shows A and t = 0.5 shows
		// B. The overlay is skipped when the direct draw returns false.
		overlay = zub_transition_video_render_direct(
		    s->source,
		    t < s->transition_point ? ZUB_TRANSITION_SOURCE_A : ZUB_TRANSITION_SOURCE_B);
	}

	if (overlay && media)
		draw_overlay(s, media, media_cx, media_cy);
	zub_source_release(media);
}
