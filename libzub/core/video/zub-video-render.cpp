// One frame of the graphics thread on the GPU: composing the canvas into the main texture,
// scaling it to the output size, converting it into the planes of the output format (on a
// software rasteriser NV12 and I420 are staged as RGBA and converted on the CPU after
// download) and staging it for download one cycle later.
#include "zub-internal.h"
#include "zub-gpu-encode.h"
#include "util/base.h"
#include "zub-display-internal.h"
#include "graphics/vec2.h"
#include "graphics/vec4.h"

#include <stdlib.h>

// Makes one drawing unit equal one pixel of the current target: a 1920x1080 target gets
// coordinates 0..1920 by 0..1080 and a viewport of the same size. Call it after each change of
// render target, or the draw keeps the projection and size of the previous one.
static void set_render_size(uint32_t width, uint32_t height)
{
	gs_enable_depth_test(false);
	gs_set_cull_mode(GS_NEITHER);
	gs_ortho(0.0f, (float)width, 0.0f, (float)height, -100.0f, 100.0f);
	gs_set_viewport(0, 0, (int)width, (int)height);
}

// Composes the canvas at base size, first the draw callbacks and then the main view, so the view
// lands over what the callbacks drew. render_output_texture then scales the result or passes it on
// as it is.
static void render_main_texture(struct zub_core_video *video)
{
	struct zub_core_data *data = &zub->data;

	profile_start("render_main_texture");
	gs_set_render_target_with_color_space(video->render_texture, nullptr, video->render_space);

	// Alpha starts at 0 so that parts of the canvas nothing draws on stay transparent instead of
	// showing the previous frame.
	struct vec4 clear_color;
	vec4_set(&clear_color, 0.0f, 0.0f, 0.0f, 0.0f);
	gs_clear(GS_CLEAR_COLOR, &clear_color, 1.0f, 0);
	set_render_size(video->base_width, video->base_height);

	/* The oldest callback first: new ones are inserted at the front. */
	pthread_mutex_lock(&data->draw_callbacks_mutex);
	// The index is i - 1, so the unsigned counter does not wrap below zero and an empty list runs
	// no pass; three callbacks run as 2, 1, 0. They run with draw_callbacks_mutex held, so a slow
	// one also holds up threads that want the list.
	for (size_t i = data->draw_callbacks.num; i > 0; i--) {
		struct draw_callback cb = data->draw_callbacks.array[i - 1];
		cb.draw(cb.param, video->base_width, video->base_height);
	}
	pthread_mutex_unlock(&data->draw_callbacks_mutex);

	zub_view_render(&data->main_view);

	video->texture_rendered = true;
	profile_end("render_main_texture");
}

// Chooses by size first and by scale_type second. For a 1920x1080 base, 1912x1072 takes the
// default effect, 640x360 takes the low-resolution bilinear one whatever scale_type says, and
// 1280x720 follows scale_type. Exactly half, 960x540, is not below half and follows scale_type
// too.
gs_effect_t *zub_pick_scale_effect(struct zub_core_video *video, uint32_t width, uint32_t height)
{
	uint32_t base_w = video->base_width, base_h = video->base_height;
	gs_effect_t *effect;

	// The sizes are cast to int because an unsigned difference would wrap to a huge value when the
	// output is larger than the base.
	if (abs((int)base_w - (int)width) <= 16 && abs((int)base_h - (int)height) <= 16) {
		effect = video->default_effect;
	} else if (width < base_w / 2 && height < base_h / 2) {
		effect = zub_lazy_effect(video, ZUB_LAZY_BILINEAR_LOWRES);
	} else {
		switch (video->scale_type) {
		case ZUB_SCALE_BILINEAR:
			effect = video->default_effect;
			break;
		case ZUB_SCALE_LANCZOS:
			effect = zub_lazy_effect(video, ZUB_LAZY_LANCZOS);
			break;
		case ZUB_SCALE_AREA:
			effect = zub_lazy_effect(video, ZUB_LAZY_AREA);
			break;
		// Bicubic, and also the disabled and point settings, which have no case of their own.
		default:
			effect = zub_lazy_effect(video, ZUB_LAZY_BICUBIC);
			break;
		}
	}

	// A lazy effect is null when it could not be loaded. Bicubic is tried next; if bicubic was the
	// one that failed, its tried bit makes this second call return null at once and the default
	// effect is used.
	if (!effect)
		effect = zub_lazy_effect(video, ZUB_LAZY_BICUBIC);
	if (!effect)
		effect = video->default_effect;
	return effect;
}

static gs_texture_t *render_output_texture(struct zub_core_video *video)
{
	gs_texture_t *texture = video->render_texture;
	gs_texture_t *target = video->output_texture;
	/* A YUV output of the base size has no output texture (see zub_init_textures): it is
	 * converted from the main texture itself. */
	if (!target)
		return texture;
	uint32_t width = gs_texture_get_width(target);
	uint32_t height = gs_texture_get_height(target);

	gs_effect_t *effect = zub_pick_scale_effect(video, width, height);
	// Only RGBA output takes the alpha-dividing technique; BGRA, BGRX and the YUV formats use the
	// plain one.
	const char *technique =
	    video_output_get_format(video->video) == VIDEO_FORMAT_RGBA ? "DrawAlphaDivide" : "Draw";

	profile_start("render_output_texture");
	gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
	gs_eparam_t *bres = gs_effect_get_param_by_name(effect, "base_dimension");
	gs_eparam_t *bres_i = gs_effect_get_param_by_name(effect, "base_dimension_i");

	gs_set_render_target(target, nullptr);
	set_render_size(width, height);

	// The scale effects differ in the parameters they declare, so a lookup may give null and that
	// parameter is then skipped. base_dimension_i is the size of one source pixel in texture
	// coordinates, for 1920x1080 about 0.00052 by 0.00093.
	if (bres) {
		struct vec2 base;
		vec2_set(&base, (float)video->base_width, (float)video->base_height);
		gs_effect_set_vec2(bres, &base);
	}
	if (bres_i) {
		struct vec2 base_i;
		vec2_set(&base_i, 1.0f / (float)video->base_width,
			 1.0f / (float)video->base_height);
		gs_effect_set_vec2(bres_i, &base_i);
	}
	// The sRGB read goes with the sRGB framebuffer write enabled below: the filter works on linear
	// values and the result is encoded again as it is written. Changing one without the other
	// shifts the brightness of the picture.
	gs_effect_set_texture_srgb(image, texture);

	gs_enable_framebuffer_srgb(true);
	// The target is not cleared before this draw, so blending would mix the previous frame into
	// it. The sprite covers the whole target, and blending is switched on again for later draws.
	gs_enable_blending(false);
	while (gs_effect_loop(effect, technique))
		gs_draw_sprite(texture, 0, width, height);
	gs_enable_blending(true);
	gs_enable_framebuffer_srgb(false);

	profile_end("render_output_texture");
	return target;
}

/* One full-target triangle placed by its vertex indices; no vertex buffer is loaded. */
static void zub_render_convert_plane(gs_effect_t *effect, gs_texture_t *target,
				     const char *tech_name)
{
	gs_technique_t *tech = gs_effect_get_technique(effect, tech_name);
	// The size comes from the target and not from the video, because chroma planes can be smaller
	// than the luma plane and need their own viewport.
	uint32_t width = gs_texture_get_width(target);
	uint32_t height = gs_texture_get_height(target);

	gs_set_render_target(target, nullptr);
	set_render_size(width, height);

	size_t passes = gs_technique_begin(tech);
	for (size_t i = 0; i < passes; i++) {
		gs_technique_begin_pass(tech, i);
		gs_draw(GS_TRIS, 0, 3);
		gs_technique_end_pass(tech);
	}
	gs_technique_end(tech);
}

// Draws one pass per plane and stops at the first null one, so two planes mean luma plus
// interleaved chroma and three mean one component each. The same code fills the raw and the encode
// textures, depending on the arrays the caller passes.
static void render_convert_texture(struct zub_core_video *video,
				   gs_texture_t *const planes[ZUB_NUM_CHANNELS],
				   const char *const techs[ZUB_NUM_CHANNELS], gs_texture_t *texture)
{
	profile_start("render_convert_texture");

	gs_effect_t *effect = zub_lazy_effect(video, ZUB_LAZY_CONVERSION);
	// Returning here leaves texture_converted unset, and both stage_output_texture and
	// output_gpu_encoders test that flag before they use the planes.
	if (!effect) {
		profile_end("render_convert_texture");
		return;
	}
	gs_eparam_t *color_vec0 = gs_effect_get_param_by_name(effect, "color_vec0");
	gs_eparam_t *color_vec1 = gs_effect_get_param_by_name(effect, "color_vec1");
	gs_eparam_t *color_vec2 = gs_effect_get_param_by_name(effect, "color_vec2");
	gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
	gs_eparam_t *width_i = gs_effect_get_param_by_name(effect, "width_i");
	gs_eparam_t *height_i = gs_effect_get_param_by_name(effect, "height_i");
	gs_eparam_t *sdr_white = gs_effect_get_param_by_name(effect, "sdr_white_nits_over_maximum");
	gs_eparam_t *hlg_lw = gs_effect_get_param_by_name(effect, "hlg_lw");

	// Each vector is one matrix row: three colour factors and an offset. The fourth row of
	// color_matrix is not needed by the shaders.
	struct vec4 vec0, vec1, vec2;
	vec4_set(&vec0, video->color_matrix[0], video->color_matrix[1], video->color_matrix[2],
		 video->color_matrix[3]);
	vec4_set(&vec1, video->color_matrix[4], video->color_matrix[5], video->color_matrix[6],
		 video->color_matrix[7]);
	vec4_set(&vec2, video->color_matrix[8], video->color_matrix[9], video->color_matrix[10],
		 video->color_matrix[11]);

	// The white level as a fraction of 10000: a level of 300 gives 0.03.
	float multiplier = zub_get_video_sdr_white_level() / 10000.0f;
	float peak = zub_get_video_hdr_nominal_peak_level();

	gs_enable_blending(false);

	if (planes[0]) {
		// The shared parameters are set anew for each plane, as each is a technique run of its
		// own. A parameter added for one plane has to be considered in all three blocks.
		gs_effect_set_texture(image, texture);
		gs_effect_set_vec4(color_vec0, &vec0);
		gs_effect_set_float(width_i, video->conversion_width_i);
		gs_effect_set_float(height_i, video->conversion_height_i);
		gs_effect_set_float(sdr_white, multiplier);
		gs_effect_set_float(hlg_lw, peak);
		zub_render_convert_plane(effect, planes[0], techs[0]);

		if (planes[1]) {
			gs_effect_set_texture(image, texture);
			gs_effect_set_vec4(color_vec1, &vec1);
			// With two planes the second holds U and V together and needs both rows; with three,
			// the V row is set for the third plane below.
			if (!planes[2])
				gs_effect_set_vec4(color_vec2, &vec2);
			gs_effect_set_float(width_i, video->conversion_width_i);
			gs_effect_set_float(height_i, video->conversion_height_i);
			gs_effect_set_float(sdr_white, multiplier);
			gs_effect_set_float(hlg_lw, peak);
			zub_render_convert_plane(effect, planes[1], techs[1]);

			if (planes[2]) {
				gs_effect_set_texture(image, texture);
				gs_effect_set_vec4(color_vec2, &vec2);
				gs_effect_set_float(width_i, video->conversion_width_i);
				gs_effect_set_float(height_i, video->conversion_height_i);
				gs_effect_set_float(sdr_white, multiplier);
				gs_effect_set_float(hlg_lw, peak);
				zub_render_convert_plane(effect, planes[2], techs[2]);
			}
		}
	}

	gs_enable_blending(true);
	// This is not cleared per frame; zub_free_video resets it for the next frame path.
	video->texture_converted = true;
	profile_end("render_convert_texture");
}

// Runs at the next staging and not right after the download, because the frame handed to
// zub_output_video_data may still point into mapped memory. Each pointer is cleared so that
// zub_free_video does not unmap the surface again.
static void unmap_surfaces(struct zub_core_video *video)
{
	for (gs_stagesurf_t *&surface : video->mapped_surfaces) {
		if (surface) {
			gs_stagesurface_unmap(surface);
			surface = nullptr;
		}
	}
}

static void stage_output_texture(struct zub_core_video *video, gs_texture_t *output,
				 gs_texture_t *const planes[ZUB_NUM_CHANNELS],
				 gs_stagesurf_t *const surfaces[ZUB_NUM_CHANNELS], int channels,
				 int slot, bool cpu_convert)
{
	profile_start("stage_output_texture");
	unmap_surfaces(video);

	gs_stagesurf_t **active = video->active_copy_surfaces[slot];
	// Kept per slot because the slot is read back one call later, when a GPU encoder may have
	// started or stopped and the current choice may differ.
	video->rgba_staged[slot] = cpu_convert;
	if (!video->gpu_conversion || cpu_convert) {
		gs_stagesurf_t *copy = surfaces[0];
		if (copy)
			gs_stage_texture(copy, output);
		active[0] = copy;
		// The slot may have held separate planes before; their entries are cleared so that only
		// the RGBA surface counts as staged.
		for (int c = 1; c < ZUB_NUM_CHANNELS; c++)
			active[c] = nullptr;
		video->textures_copied[slot] = true;
	} else if (video->texture_converted) {
		for (int c = 0; c < ZUB_NUM_CHANNELS; c++) {
			// With GPU encoders active, surfaces points at a single encode surface and channels is
			// 1, so indexing further would reach another slot's surface or leave the array.
			gs_stagesurf_t *copy = c < channels ? surfaces[c] : nullptr;
			if (copy)
				gs_stage_texture(copy, planes[c]);
			active[c] = copy;
		}
		video->textures_copied[slot] = true;
	}
	profile_end("stage_output_texture");
}

/* Hands the frame just converted into the encode textures to the GPU encoders. */
static void output_gpu_encoders(struct zub_core_video *video, bool raw_active)
{
	profile_start("output_gpu_encoders");
	struct zub_frame_info info = {};
	// One queue entry belongs to one converted frame. Without a waiting entry there is no
	// timestamp to give the encoders, and the frame is not queued.
	if (video->texture_converted && video->vframe_info_buffer_gpu.size >= sizeof(info)) {
		circular_buffer_pop_front(&video->vframe_info_buffer_gpu, &info, sizeof(info));
		// The encode queues are shared with the encode thread, so the frame is added under their
		// lock.
		pthread_mutex_lock(&video->gpu_encoder_mutex);
		gpu_encode_queue_frame(raw_active, info.timestamp, info.count);
		pthread_mutex_unlock(&video->gpu_encoder_mutex);
	}
	profile_end("output_gpu_encoders");
}

// The main texture is composed on each call, while scaling, conversion and staging depend on an
// active output. Scaling has to come before conversion, and conversion before the encoder hand-off
// and staging, as each step reads the texture of the one before.
static void render_video(struct zub_core_video *video, bool raw_active, bool gpu_active, int slot)
{
	gs_begin_scene();
	gs_enable_depth_test(false);
	gs_set_cull_mode(GS_NEITHER);

	render_main_texture(video);

	if (raw_active || gpu_active) {
		gs_texture_t *output = render_output_texture(video);

		gs_texture_t *const *planes = video->convert_textures;
		const char *const *techs = video->conversion_techs;
		gs_stagesurf_t *const *surfaces = video->copy_surfaces[slot];
		int channels = ZUB_NUM_CHANNELS;
		/* GPU encoders take the shaders' planes; only raw frames alone go to the CPU. */
		bool cpu_convert = video->cpu_conversion && !gpu_active;
		// Raw frames then share the encoders' planes, so the picture is converted once for both.
		if (gpu_active) {
			planes = video->convert_textures_encode;
			techs = video->conversion_techs_encode;
			surfaces = &video->copy_surfaces_encode[slot];
			channels = 1;
			gs_flush();
		}

		if (video->gpu_conversion && !cpu_convert)
			render_convert_texture(video, planes, techs, output);

		if (gpu_active) {
			// Submits the conversion before the encoders are given the texture, so they do not
			// wait on commands still queued here.
			gs_flush();
			output_gpu_encoders(video, raw_active);
		}

		if (raw_active)
			stage_output_texture(video, output, planes, surfaces, channels, slot,
					     cpu_convert);
	}

	gs_set_render_target(nullptr, nullptr);
	gs_enable_blending(true);
	gs_end_scene();
}

void zub_output_frame(struct zub_core_video *video, bool raw_active, bool gpu_active)
{
	int slot = video->cur_texture;
	// With two slots, slot 0 reads back slot 1 and the reverse. Reading the slot staged on the
	// previous call gives the GPU time to finish the copy, at the cost of one frame of delay.
	int prev_slot = slot == 0 ? ZUB_NUM_TEXTURES - 1 : slot - 1;
	struct video_data frame = {};
	bool frame_ready = false;
	bool frame_failed = false;
	bool convert = false;

	profile_start("gs_context(video->graphics)");
	gs_enter_context(video->graphics);

	profile_start("render_video");
	render_video(video, raw_active, gpu_active, slot);
	profile_end("render_video");

	if (raw_active) {
		profile_start("download_frame");
		/* A staged slot that cannot be read back holds no picture of this frame: the
		 * surface refuses it when its staging failed. */
		const bool staged = video->textures_copied[prev_slot];
		frame_ready = zub_download_frame(video, prev_slot, &frame);
		// Right after a reset the previous slot was not staged yet, which is neither a ready nor a
		// failed frame, so nothing is delivered.
		frame_failed = staged && !frame_ready;
		convert = video->rgba_staged[prev_slot];
		profile_end("download_frame");
	}

	profile_start("gs_flush");
	gs_flush();
	profile_end("gs_flush");

	// The context is left before delivery, so copying or converting the rows on the CPU does not
	// keep other threads from the graphics.
	gs_leave_context();
	profile_end("gs_context(video->graphics)");

	if (raw_active && (frame_ready || frame_failed)) {
		struct zub_frame_info info = {};
		// A failed frame takes its entry from the queue as well; otherwise each later picture
		// would go out with the timestamp of an earlier one. With an empty queue, timestamp and
		// count stay 0.
		if (video->vframe_info_buffer.size >= sizeof(info))
			circular_buffer_pop_front(&video->vframe_info_buffer, &info, sizeof(info));

		zub_note_frame_readback(video, frame_failed, info.count);
		profile_start("output_video_data");
		zub_output_video_data(video, frame_failed ? nullptr : &frame, info.timestamp,
				      info.count, convert);
		profile_end("output_video_data");
	}

	video->cur_texture = (slot + 1) % ZUB_NUM_TEXTURES;
}
