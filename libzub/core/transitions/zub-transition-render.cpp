// Drawing a transition: both slots into textures and the type's blend, the direct draw of
// one slot, the colour space of the two slots, and the swap of slots between transitions.
#include "zub-source-internal.h"
#include "zub-video-internal.h"

// Draws a transition, reports its colour space and swaps slots and textures between two
// transitions. Each draw is framed by begin_render, which ends the video part when progress
// reaches 1 and takes references and matrices under the mutex, and end_render, which drops the
// references and signals the stops without it. In between, the slots go into two textures for the
// type's callback, or one slot is drawn directly. A swap's begin leaves both texture mutexes
// locked for its end, so the two calls must be paired, on the same thread and with the same
// arguments.
static inline struct zub_transition_state &state(zub_source_t *transition)
{
	return transition->transition;
}

/* What one render works on, taken under the transition mutex after the end checks. */
struct render_view {
	// References owned by the view until end_render, so a slot changed during the draw cannot free
	// a source in use.
	zub_source_t *sources[2];
	struct matrix4 matrices[2];
	bool video;
	bool audio;
	// Set by the one render that ends the video part; switch_ended is added when the audio part
	// was already over, so the slots have moved too.
	bool video_ended;
	bool switch_ended;
	float t;
};

static void begin_render(zub_source_t *transition, struct render_view &view)
{
	struct zub_transition_state &tr = state(transition);
	// Read once and kept, so the end check and the blend callback work with the same progress.
	view.t = zub_transition_get_time(transition);
	view.video_ended = view.switch_ended = false;

	pthread_mutex_lock(&tr.mutex);
	if (view.t >= 1.0f && tr.transitioning_video) {
		tr.transitioning_video = false;
		view.video_ended = true;
		// While the audio still crosses, both slots stay in place and only the video flag falls;
		// the audio render then finishes the switch.
		if (!tr.transitioning_audio) {
			transition_finish(transition);
			view.switch_ended = true;
		}
	}
	// Taken after a possible transition_finish, so at the end of a switch slot A already holds the
	// destination.
	for (size_t i = 0; i < 2; i++) {
		view.sources[i] = zub_source_get_ref(tr.sources[i]);
		view.matrices[i] = tr.matrices[i];
	}
	view.video = tr.transitioning_video;
	view.audio = tr.transitioning_audio;
	pthread_mutex_unlock(&tr.mutex);
}

static void end_render(zub_source_t *transition, struct render_view &view)
{
	zub_source_release_internal(view.sources[0]);
	zub_source_release_internal(view.sources[1]);
	if (view.video_ended)
		zub_source_signal_both(transition, "source_transition_video_stop",
				       "transition_video_stop");
	if (view.switch_ended)
		transition_handle_stop(transition);
}

static void draw_slot(const struct render_view &view, size_t i)
{
	if (!view.sources[i])
		return;
	gs_matrix_push();
	gs_matrix_mul(&view.matrices[i]);
	zub_source_video_render(view.sources[i]);
	gs_matrix_pop();
}

static bool is_float_space(enum gs_color_space space)
{
	return space == GS_CS_SRGB_16F || space == GS_CS_709_EXTENDED || space == GS_CS_709_SCRGB;
}

static gs_texture_t *render_slot_texture(zub_source_t *transition, const struct render_view &view,
					 size_t i, enum gs_color_space space, uint32_t cx,
					 uint32_t cy, gs_texture_t *placeholder)
{
	struct zub_transition_state &tr = state(transition);
	if (!view.sources[i])
		return placeholder;

	// Float spaces carry values above 1.0, which an 8-bit target would clip.
	enum gs_color_format format = is_float_space(space) ? GS_RGBA16F : GS_RGBA;
	// The renderer is rebuilt only when the format changes, such as the first float-space draw
	// after transition_init made it GS_RGBA.
	if (gs_texrender_get_format(tr.texrender[i]) != format) {
		gs_texrender_destroy(tr.texrender[i]);
		tr.texrender[i] = gs_texrender_create(format, GS_ZS_NONE);
	}

	if (gs_texrender_begin_with_color_space(tr.texrender[i], cx, cy, space)) {
		// Cleared to transparent, so the area that a smaller or letterboxed source leaves free has
		// alpha 0 in the blend.
		struct vec4 clear;
		vec4_zero(&clear);
		gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
		gs_ortho(0.0f, (float)cx, 0.0f, (float)cy, -100.0f, 100.0f);
		draw_slot(view, i);
		gs_texrender_end(tr.texrender[i]);
	}

	// Also reached when begin fails: a texture the renderer already holds is used then, and the
	// placeholder if there is none.
	gs_texture_t *tex = gs_texrender_get_texture(tr.texrender[i]);
	return tex ? tex : placeholder;
}

void zub_transition_video_render2(zub_source_t *transition, transition_video_callback callback,
				  gs_texture_t *placeholder_texture)
{
	if (!transition) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", __func__, "transition");
		return;
	}
	if (transition->info.type != ZUB_SOURCE_TYPE_TRANSITION)
		return;

	struct zub_transition_state &tr = state(transition);
	struct render_view view;
	begin_render(transition, view);

	/* The graphics thread never waits: a swap in progress means drawing a slot directly. */
	bool locked = view.video && pthread_mutex_trylock(&tr.texture_mutex) == 0;

	if (view.video && locked && callback) {
		enum gs_color_space preferred = gs_get_color_space();
		enum gs_color_space space = zub_source_get_color_space(transition, 1, &preferred);
		uint32_t cx, cy;
		transition_render_size(tr, &cx, &cy);

		gs_texture_t *tex[2];
		for (size_t i = 0; i < 2; i++)
			tex[i] = render_slot_texture(transition, view, i, space, cx, cy,
						     placeholder_texture);

		// Both sizes can be zero, for example with two empty slots and no set size; the callback
		// is not run then.
		if (cx && cy) {
			gs_blend_state_push();
			// Treats the callback's output as premultiplied: at alpha 0.25 its colour is added in
			// full and the background keeps 0.75.
			gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
			callback(transition->context.data, tex[0], tex[1], view.t, cx, cy);
			gs_blend_state_pop();
		}
		pthread_mutex_unlock(&tr.texture_mutex);
	} else {
		/* The video part is over while the audio crosses, or no blend is possible. */
		draw_slot(view, view.audio ? 1 : 0);
		// The lock is held here when it was taken but there is no callback to blend with.
		if (locked)
			pthread_mutex_unlock(&tr.texture_mutex);
	}

	end_render(transition, view);
}

void zub_transition_video_render(zub_source_t *transition, transition_video_callback callback)
{
	gs_texture_t *placeholder = zub ? zub->video.transparent_texture : nullptr;
	zub_transition_video_render2(transition, callback, placeholder);
}

bool zub_transition_video_render_direct(zub_source_t *transition, enum zub_transition_target target)
{
	if (!transition) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", __func__, "transition");
		return false;
	}
	if (transition->info.type != ZUB_SOURCE_TYPE_TRANSITION)
		return false;

	struct render_view view;
	begin_render(transition, view);
	// Taken after the end checks: the render that completes the switch returns false and draws
	// slot A, which is the destination by then. The target counts only while a part still runs.
	bool running = view.video || view.audio;
	draw_slot(view, running && target == ZUB_TRANSITION_SOURCE_B ? 1 : 0);
	end_render(transition, view);
	return running;
}

enum gs_color_space zub_transition_video_get_color_space(zub_source_t *transition)
{
	static const enum gs_color_space preferred[] = {GS_CS_SRGB, GS_CS_SRGB_16F,
							GS_CS_709_EXTENDED};
	/* Held, as the interface thread may set other sources meanwhile. */
	struct zub_transition_state &tr = state(transition);
	zub_source_t *sources[2];
	pthread_mutex_lock(&tr.mutex);
	for (size_t i = 0; i < 2; i++)
		sources[i] = zub_source_get_ref(tr.sources[i]);
	pthread_mutex_unlock(&tr.mutex);

	bool extended = false, half = false;
	for (zub_source_t *source : sources) {
		if (!source)
			continue;
		enum gs_color_space space = zub_source_get_color_space(
		    source, sizeof(preferred) / sizeof(preferred[0]), preferred);
		extended |= space == GS_CS_709_EXTENDED;
		half |= space == GS_CS_SRGB_16F;
		zub_source_release_internal(source);
	}
	// The wider space wins: one slot in SRGB_16F and one in 709_EXTENDED give 709_EXTENDED, while
	// two empty slots give plain SRGB.
	return extended ? GS_CS_709_EXTENDED : half ? GS_CS_SRGB_16F : GS_CS_SRGB;
}

/* ---------------------------------------------------------------------------------------
 * Swap */

void zub_transition_swap_begin(zub_source_t *tr_dest, zub_source_t *tr_source)
{
	// With one and the same transition, the code below would lock each mutex twice.
	if (tr_dest == tr_source)
		return;
	struct zub_transition_state &dst = state(tr_dest);
	struct zub_transition_state &src = state(tr_source);

	// The two texture mutexes stay locked until zub_transition_swap_end; meanwhile renders fail
	// their trylock and draw a slot directly. The two state mutexes are released before this
	// function returns.
	pthread_mutex_lock(&src.texture_mutex);
	pthread_mutex_lock(&dst.texture_mutex);
	pthread_mutex_lock(&src.mutex);
	pthread_mutex_lock(&dst.mutex);

	zub_source_t *aside[2] = {};
	for (size_t i = 0; i < 2; i++) {
		zub_source_t *incoming = zub_source_get_ref(src.sources[i]);
		if (dst.sources[i] && dst.source_active[i])
			zub_source_remove_active_child(tr_dest, dst.sources[i]);
		// The old references are parked and released after the unlock, since the last release may
		// destroy a source.
		aside[i] = dst.sources[i];
		dst.sources[i] = incoming;
		dst.source_active[i] = src.source_active[i];
		if (dst.source_active[i] && incoming)
			zub_source_add_active_child(tr_dest, incoming);
	}

	pthread_mutex_unlock(&dst.mutex);
	pthread_mutex_unlock(&src.mutex);
	zub_source_release_internal(aside[0]);
	zub_source_release_internal(aside[1]);
}

void zub_transition_swap_end(zub_source_t *tr_dest, zub_source_t *tr_source)
{
	if (tr_dest == tr_source)
		return;
	struct zub_transition_state &dst = state(tr_dest);
	struct zub_transition_state &src = state(tr_source);

	// Clearing locks only the state mutex, so it can run while the texture mutexes are held. The
	// slots' sources live on through the references tr_dest took in the begin call.
	zub_transition_clear(tr_source);
	for (size_t i = 0; i < 2; i++) {
		gs_texrender_t *t = dst.texrender[i];
		dst.texrender[i] = src.texrender[i];
		src.texrender[i] = t;
	}
	pthread_mutex_unlock(&dst.texture_mutex);
	pthread_mutex_unlock(&src.texture_mutex);
}
