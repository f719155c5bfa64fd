/* The device_ functions a graphics backend library exports for the graphics interface.
 *
 * A backend exports, by plain name, every function of GS_BACKEND_FUNCTIONS
 * (graphics-internal.h): these device_ functions and the gs_ object functions declared in
 * graphics.h under the same names (gs_texture_destroy, gs_shader_set_val, ...).  Because
 * the core exports those gs_ names too, a backend links with -Bsymbolic-functions so that
 * its own calls stay inside it.
 *
 * Contract for every function here:
 * - device_ functions take the device first, except the ten marked "no device".
 * - Calls come from the one thread that holds the graphics context; the core serialises
 *   them, so a backend needs no lock.  device_create runs before any context exists;
 *   device_destroy runs with the device entered.
 * - Creating functions return null on failure and log their own reason.
 * - The core never passes null handles except where a comment says so.
 * - Optional functions (marked opt.) may be left out; the core then answers with a neutral
 *   value. */
#pragma once

#include "graphics.h"

ZUB_EXTERN_C_BEGIN

/* --- device and swap chain ------------------------------------------------------------ */

EXPORT const char *device_get_name(void); /* no device: "OpenGL", "Direct3D 11" */
EXPORT int device_get_type(void);         /* no device: GS_DEVICE_* */
/* No device; optional. */
EXPORT bool device_enum_adapters(gs_enum_adapters_cb callback, void *param);
EXPORT const char *device_preprocessor_name(void); /* no device: "_OPENGL", "_D3D11" */
/* 0 with *device set; -1 general failure, -3 unsupported system or adapter (null stored). */
EXPORT int device_create(gs_device_t **device, uint32_t adapter);
EXPORT void device_destroy(gs_device_t *device);
EXPORT void device_enter_context(gs_device_t *device);
EXPORT void device_leave_context(gs_device_t *device);
EXPORT void *device_get_device_obj(gs_device_t *device);
/* data: the core's own copy, num_backbuffers already at least 1. */
EXPORT gs_swapchain_t *device_swapchain_create(gs_device_t *device,
					       const struct gs_init_data *data);
EXPORT void device_resize(gs_device_t *device, uint32_t cx, uint32_t cy);
EXPORT enum gs_color_space device_get_color_space(gs_device_t *device);
EXPORT void device_update_color_space(gs_device_t *device);
EXPORT void device_get_size(const gs_device_t *device, uint32_t *cx, uint32_t *cy);
EXPORT uint32_t device_get_width(const gs_device_t *device);
EXPORT uint32_t device_get_height(const gs_device_t *device);

/* --- object creation ------------------------------------------------------------------ */

/* Levels and GS_BUILD_MIPMAPS already reduced by the core where mipmaps are impossible. */
EXPORT gs_texture_t *device_texture_create(gs_device_t *device, uint32_t width, uint32_t height,
					   enum gs_color_format color_format, uint32_t levels,
					   const uint8_t **data, uint32_t flags);
EXPORT gs_texture_t *device_cubetexture_create(gs_device_t *device, uint32_t size,
					       enum gs_color_format color_format, uint32_t levels,
					       const uint8_t **data, uint32_t flags);
EXPORT gs_texture_t *device_voltexture_create(gs_device_t *device, uint32_t width, uint32_t height,
					      uint32_t depth, enum gs_color_format color_format,
					      uint32_t levels, const uint8_t *const *data,
					      uint32_t flags);
EXPORT gs_zstencil_t *device_zstencil_create(gs_device_t *device, uint32_t width, uint32_t height,
					     enum gs_zstencil_format format);
EXPORT gs_stagesurf_t *device_stagesurface_create(gs_device_t *device, uint32_t width,
						  uint32_t height,
						  enum gs_color_format color_format);
EXPORT gs_samplerstate_t *device_samplerstate_create(gs_device_t *device,
						     const struct gs_sampler_desc *info);
EXPORT gs_shader_t *device_vertexshader_create(gs_device_t *device, const char *shader,
					       const char *file, char **error_string);
EXPORT gs_shader_t *device_pixelshader_create(gs_device_t *device, const char *shader,
					      const char *file, char **error_string);
/* data passes to the backend with the call: the buffer owns it from now on and returns it
 * from gs_vertexbuffer_get_data; when creation fails the backend frees it
 * (gs_vbdata_destroy). */
EXPORT gs_vertbuffer_t *device_vertexbuffer_create(gs_device_t *device, struct gs_vb_data *data,
						   uint32_t flags);
/* indices (bmalloc) pass to the backend with the call, also when creation fails. */
EXPORT gs_indexbuffer_t *device_indexbuffer_create(gs_device_t *device, enum gs_index_type type,
						   void *indices, size_t num, uint32_t flags);
EXPORT gs_timer_t *device_timer_create(gs_device_t *device);
EXPORT gs_timer_range_t *device_timer_range_create(gs_device_t *device); /* may be null */
/* No device. */
EXPORT enum gs_texture_type device_get_texture_type(const gs_texture_t *texture);

/* --- binding, targets and copies (null objects unbind) -------------------------------- */

EXPORT void device_load_vertexbuffer(gs_device_t *device, gs_vertbuffer_t *vertbuffer);
EXPORT void device_load_indexbuffer(gs_device_t *device, gs_indexbuffer_t *indexbuffer);
EXPORT void device_load_texture(gs_device_t *device, gs_texture_t *tex, int unit);
EXPORT void device_load_samplerstate(gs_device_t *device, gs_samplerstate_t *samplerstate,
				     int unit);
EXPORT void device_load_vertexshader(gs_device_t *device, gs_shader_t *vertshader);
EXPORT void device_load_pixelshader(gs_device_t *device, gs_shader_t *pixelshader);
EXPORT void device_load_default_samplerstate(gs_device_t *device, bool b_3d, int unit);
EXPORT gs_shader_t *device_get_vertex_shader(const gs_device_t *device);
EXPORT gs_shader_t *device_get_pixel_shader(const gs_device_t *device);
EXPORT gs_texture_t *device_get_render_target(const gs_device_t *device);
EXPORT gs_zstencil_t *device_get_zstencil_target(const gs_device_t *device);
EXPORT void device_set_render_target(gs_device_t *device, gs_texture_t *tex,
				     gs_zstencil_t *zstencil);
EXPORT void device_set_render_target_with_color_space(gs_device_t *device, gs_texture_t *tex,
						      gs_zstencil_t *zstencil,
						      enum gs_color_space space);
EXPORT void device_set_cube_render_target(gs_device_t *device, gs_texture_t *cubetex, int side,
					  gs_zstencil_t *zstencil);
EXPORT void device_enable_framebuffer_srgb(gs_device_t *device, bool enable);
EXPORT bool device_framebuffer_srgb_enabled(gs_device_t *device);
EXPORT void device_copy_texture(gs_device_t *device, gs_texture_t *dst, gs_texture_t *src);
/* src may be null. */
EXPORT void device_copy_texture_region(gs_device_t *device, gs_texture_t *dst, uint32_t dst_x,
				       uint32_t dst_y, gs_texture_t *src, uint32_t src_x,
				       uint32_t src_y, uint32_t src_w, uint32_t src_h);
/* Passed on without checks. */
EXPORT void device_stage_texture(gs_device_t *device, gs_stagesurf_t *dst, gs_texture_t *src);

/* --- frames and drawing --------------------------------------------------------------- */

EXPORT void device_begin_frame(gs_device_t *device);
EXPORT void device_begin_scene(gs_device_t *device);
/* num_verts 0: every vertex of the loaded buffer. */
EXPORT void device_draw(gs_device_t *device, enum gs_draw_mode draw_mode, uint32_t start_vert,
			uint32_t num_verts);
EXPORT void device_end_scene(gs_device_t *device);
EXPORT void device_load_swapchain(gs_device_t *device, gs_swapchain_t *swapchain);
EXPORT void device_clear(gs_device_t *device, uint32_t clear_flags, const struct vec4 *color,
			 float depth, uint8_t stencil);
EXPORT void device_present(gs_device_t *device);
EXPORT void device_flush(gs_device_t *device);

/* --- pipeline state ------------------------------------------------------------------- */

EXPORT void device_set_cull_mode(gs_device_t *device, enum gs_cull_mode mode);
EXPORT enum gs_cull_mode device_get_cull_mode(const gs_device_t *device);
EXPORT void device_enable_blending(gs_device_t *device, bool enable);
EXPORT void device_enable_depth_test(gs_device_t *device, bool enable);
EXPORT void device_enable_stencil_test(gs_device_t *device, bool enable);
EXPORT void device_enable_stencil_write(gs_device_t *device, bool enable);
EXPORT void device_enable_color(gs_device_t *device, bool red, bool green, bool blue, bool alpha);
EXPORT void device_blend_function(gs_device_t *device, enum gs_blend_type src,
				  enum gs_blend_type dest);
EXPORT void device_blend_function_separate(gs_device_t *device, enum gs_blend_type src_c,
					   enum gs_blend_type dest_c, enum gs_blend_type src_a,
					   enum gs_blend_type dest_a);
EXPORT void device_blend_op(gs_device_t *device, enum gs_blend_op_type op);
EXPORT void device_depth_function(gs_device_t *device, enum gs_depth_test test);
EXPORT void device_stencil_function(gs_device_t *device, enum gs_stencil_side side,
				    enum gs_depth_test test);
EXPORT void device_stencil_op(gs_device_t *device, enum gs_stencil_side side,
			      enum gs_stencil_op_type fail, enum gs_stencil_op_type zfail,
			      enum gs_stencil_op_type zpass);
EXPORT void device_set_viewport(gs_device_t *device, int x, int y, int width, int height);
EXPORT void device_get_viewport(const gs_device_t *device, struct gs_rect *rect);
/* rect null: no scissor. */
EXPORT void device_set_scissor_rect(gs_device_t *device, const struct gs_rect *rect);
EXPORT void device_ortho(gs_device_t *device, float left, float right, float top, float bottom,
			 float znear, float zfar);
EXPORT void device_frustum(gs_device_t *device, float left, float right, float top, float bottom,
			   float znear, float zfar);
EXPORT void device_projection_push(gs_device_t *device);
EXPORT void device_projection_pop(gs_device_t *device);

/* --- capabilities, markers, monitors, duplication, sharing, device loss --------------- */

EXPORT bool device_nv12_available(gs_device_t *device); /* opt. */
EXPORT bool device_p010_available(gs_device_t *device); /* opt. */
EXPORT bool device_is_monitor_hdr(gs_device_t *device, void *monitor);
EXPORT void device_debug_marker_begin(gs_device_t *device, const char *markername,
				      const float color[4]);
EXPORT void device_debug_marker_end(gs_device_t *device);
EXPORT bool device_gdi_texture_available(void);    /* no device */
EXPORT bool device_shared_texture_available(void); /* no device */
/* The rest are optional. */
EXPORT bool device_get_duplicator_monitor_info(gs_device_t *device, int monitor_idx,
					       struct gs_monitor_info *monitor_info);
EXPORT int device_duplicator_get_monitor_index(gs_device_t *device, void *monitor);
EXPORT gs_duplicator_t *device_duplicator_create(gs_device_t *device, int monitor_idx);
EXPORT gs_texture_t *device_texture_create_gdi(gs_device_t *device, uint32_t width,
					       uint32_t height);
EXPORT gs_texture_t *device_texture_open_shared(gs_device_t *device, uint32_t handle);
EXPORT gs_texture_t *device_texture_open_nt_shared(gs_device_t *device, uint32_t handle);
EXPORT uint32_t device_texture_get_shared_handle(gs_texture_t *tex); /* no device */
EXPORT gs_texture_t *device_texture_wrap_obj(gs_device_t *device, void *obj);
/* No device. */
EXPORT int device_texture_acquire_sync(gs_texture_t *tex, uint64_t key, uint32_t ms);
/* No device. */
EXPORT int device_texture_release_sync(gs_texture_t *tex, uint64_t key);
EXPORT bool device_texture_create_nv12(gs_device_t *device, gs_texture_t **tex_y,
				       gs_texture_t **tex_uv, uint32_t width, uint32_t height,
				       uint32_t flags);
EXPORT bool device_texture_create_p010(gs_device_t *device, gs_texture_t **tex_y,
				       gs_texture_t **tex_uv, uint32_t width, uint32_t height,
				       uint32_t flags);
EXPORT gs_stagesurf_t *device_stagesurface_create_nv12(gs_device_t *device, uint32_t width,
						       uint32_t height);
EXPORT gs_stagesurf_t *device_stagesurface_create_p010(gs_device_t *device, uint32_t width,
						       uint32_t height);
/* The backend keeps a copy of *callbacks. */
EXPORT void device_register_loss_callbacks(gs_device_t *device,
					   const struct gs_device_loss *callbacks);
EXPORT void device_unregister_loss_callbacks(gs_device_t *device, void *data);

ZUB_EXTERN_C_END
