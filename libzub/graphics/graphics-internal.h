/* Inside the graphics interface: the bound backend table and the graphics object.
 * Shared by the graphics interface files and the effect code; not for other users. */
#pragma once

#include "graphics.h"
#include "device-exports.h"
#include "matrix4.h"
#include "util/darray.h"

#include <pthread.h>

/* Connects the graphics interface to a backend library chosen at run time and holds the state the
   interface keeps on top of it. One macro list gives each backend function's required flag, return
   type, name and parameters; it expands into the pointer table graphics_exports, which
   gs_bind_backend_functions fills from a loaded library. The graphics object keeps that library,
   its table and its device together with drawing state such as the viewport, matrix and blend
   stacks. thread_graphics names the object the calling thread has entered, and the gs_valid
   helpers check it, and the handles passed in, before a call goes on to the backend. */
ZUB_EXTERN_C_BEGIN

/* The backend functions in table order: X(required, return type, name, (parameters)).
 * 141 are required; a backend missing one of them is refused.  The 26 optional ones may be
 * absent and leave a null slot. */
#define GS_BACKEND_FUNCTIONS(X)                                                                    \
	X(1, const char *, device_get_name, (void))                                                \
	X(1, int, device_get_type, (void))                                                         \
	X(0, bool, device_enum_adapters, (gs_enum_adapters_cb, void *))                            \
	X(1, const char *, device_preprocessor_name, (void))                                       \
	X(1, int, device_create, (gs_device_t **, uint32_t))                                       \
	X(1, void, device_destroy, (gs_device_t *))                                                \
	X(1, void, device_enter_context, (gs_device_t *))                                          \
	X(1, void, device_leave_context, (gs_device_t *))                                          \
	X(1, void *, device_get_device_obj, (gs_device_t *))                                       \
	X(1, gs_swapchain_t *, device_swapchain_create,                                            \
	  (gs_device_t *, const struct gs_init_data *))                                            \
	X(1, void, device_resize, (gs_device_t *, uint32_t, uint32_t))                             \
	X(1, enum gs_color_space, device_get_color_space, (gs_device_t *))                         \
	X(1, void, device_update_color_space, (gs_device_t *))                                     \
	X(1, void, device_get_size, (const gs_device_t *, uint32_t *, uint32_t *))                 \
	X(1, uint32_t, device_get_width, (const gs_device_t *))                                    \
	X(1, uint32_t, device_get_height, (const gs_device_t *))                                   \
	X(1, gs_texture_t *, device_texture_create,                                                \
	  (gs_device_t *, uint32_t, uint32_t, enum gs_color_format, uint32_t, const uint8_t **,    \
	   uint32_t))                                                                              \
	X(1, gs_texture_t *, device_cubetexture_create,                                            \
	  (gs_device_t *, uint32_t, enum gs_color_format, uint32_t, const uint8_t **, uint32_t))   \
	X(1, gs_texture_t *, device_voltexture_create,                                             \
	  (gs_device_t *, uint32_t, uint32_t, uint32_t, enum gs_color_format, uint32_t,            \
	   const uint8_t *const *, uint32_t))                                                      \
	X(1, gs_zstencil_t *, device_zstencil_create,                                              \
	  (gs_device_t *, uint32_t, uint32_t, enum gs_zstencil_format))                            \
	X(1, gs_stagesurf_t *, device_stagesurface_create,                                         \
	  (gs_device_t *, uint32_t, uint32_t, enum gs_color_format))                               \
	X(1, gs_samplerstate_t *, device_samplerstate_create,                                      \
	  (gs_device_t *, const struct gs_sampler_desc *))                                         \
	X(1, gs_shader_t *, device_vertexshader_create,                                            \
	  (gs_device_t *, const char *, const char *, char **))                                    \
	X(1, gs_shader_t *, device_pixelshader_create,                                             \
	  (gs_device_t *, const char *, const char *, char **))                                    \
	X(1, gs_vertbuffer_t *, device_vertexbuffer_create,                                        \
	  (gs_device_t *, struct gs_vb_data *, uint32_t))                                          \
	X(1, gs_indexbuffer_t *, device_indexbuffer_create,                                        \
	  (gs_device_t *, enum gs_index_type, void *, size_t, uint32_t))                           \
	X(1, gs_timer_t *, device_timer_create, (gs_device_t *))                                   \
	X(1, gs_timer_range_t *, device_timer_range_create, (gs_device_t *))                       \
	X(1, enum gs_texture_type, device_get_texture_type, (const gs_texture_t *))                \
	X(1, void, device_load_vertexbuffer, (gs_device_t *, gs_vertbuffer_t *))                   \
	X(1, void, device_load_indexbuffer, (gs_device_t *, gs_indexbuffer_t *))                   \
	X(1, void, device_load_texture, (gs_device_t *, gs_texture_t *, int))                      \
	X(1, void, device_load_samplerstate, (gs_device_t *, gs_samplerstate_t *, int))            \
	X(1, void, device_load_vertexshader, (gs_device_t *, gs_shader_t *))                       \
	X(1, void, device_load_pixelshader, (gs_device_t *, gs_shader_t *))                        \
	X(1, void, device_load_default_samplerstate, (gs_device_t *, bool, int))                   \
	X(1, gs_shader_t *, device_get_vertex_shader, (const gs_device_t *))                       \
	X(1, gs_shader_t *, device_get_pixel_shader, (const gs_device_t *))                        \
	X(1, gs_texture_t *, device_get_render_target, (const gs_device_t *))                      \
	X(1, gs_zstencil_t *, device_get_zstencil_target, (const gs_device_t *))                   \
	X(1, void, device_set_render_target, (gs_device_t *, gs_texture_t *, gs_zstencil_t *))     \
	X(1, void, device_set_render_target_with_color_space,                                      \
	  (gs_device_t *, gs_texture_t *, gs_zstencil_t *, enum gs_color_space))                   \
	X(1, void, device_set_cube_render_target,                                                  \
	  (gs_device_t *, gs_texture_t *, int, gs_zstencil_t *))                                   \
	X(1, void, device_enable_framebuffer_srgb, (gs_device_t *, bool))                          \
	X(1, bool, device_framebuffer_srgb_enabled, (gs_device_t *))                               \
	X(1, void, device_copy_texture, (gs_device_t *, gs_texture_t *, gs_texture_t *))           \
	X(1, void, device_copy_texture_region,                                                     \
	  (gs_device_t *, gs_texture_t *, uint32_t, uint32_t, gs_texture_t *, uint32_t, uint32_t,  \
	   uint32_t, uint32_t))                                                                    \
	X(1, void, device_stage_texture, (gs_device_t *, gs_stagesurf_t *, gs_texture_t *))        \
	X(1, void, device_begin_frame, (gs_device_t *))                                            \
	X(1, void, device_begin_scene, (gs_device_t *))                                            \
	X(1, void, device_draw, (gs_device_t *, enum gs_draw_mode, uint32_t, uint32_t))            \
	X(1, void, device_end_scene, (gs_device_t *))                                              \
	X(1, void, device_load_swapchain, (gs_device_t *, gs_swapchain_t *))                       \
	X(1, void, device_clear, (gs_device_t *, uint32_t, const struct vec4 *, float, uint8_t))   \
	X(1, void, device_present, (gs_device_t *))                                                \
	X(1, void, device_flush, (gs_device_t *))                                                  \
	X(1, void, device_set_cull_mode, (gs_device_t *, enum gs_cull_mode))                       \
	X(1, enum gs_cull_mode, device_get_cull_mode, (const gs_device_t *))                       \
	X(1, void, device_enable_blending, (gs_device_t *, bool))                                  \
	X(1, void, device_enable_depth_test, (gs_device_t *, bool))                                \
	X(1, void, device_enable_stencil_test, (gs_device_t *, bool))                              \
	X(1, void, device_enable_stencil_write, (gs_device_t *, bool))                             \
	X(1, void, device_enable_color, (gs_device_t *, bool, bool, bool, bool))                   \
	X(1, void, device_blend_function, (gs_device_t *, enum gs_blend_type, enum gs_blend_type)) \
	X(1, void, device_blend_function_separate,                                                 \
	  (gs_device_t *, enum gs_blend_type, enum gs_blend_type, enum gs_blend_type,              \
	   enum gs_blend_type))                                                                    \
	X(1, void, device_blend_op, (gs_device_t *, enum gs_blend_op_type))                        \
	X(1, void, device_depth_function, (gs_device_t *, enum gs_depth_test))                     \
	X(1, void, device_stencil_function,                                                        \
	  (gs_device_t *, enum gs_stencil_side, enum gs_depth_test))                               \
	X(1, void, device_stencil_op,                                                              \
	  (gs_device_t *, enum gs_stencil_side, enum gs_stencil_op_type, enum gs_stencil_op_type,  \
	   enum gs_stencil_op_type))                                                               \
	X(1, void, device_set_viewport, (gs_device_t *, int, int, int, int))                       \
	X(1, void, device_get_viewport, (const gs_device_t *, struct gs_rect *))                   \
	X(1, void, device_set_scissor_rect, (gs_device_t *, const struct gs_rect *))               \
	X(1, void, device_ortho, (gs_device_t *, float, float, float, float, float, float))        \
	X(1, void, device_frustum, (gs_device_t *, float, float, float, float, float, float))      \
	X(1, void, device_projection_push, (gs_device_t *))                                        \
	X(1, void, device_projection_pop, (gs_device_t *))                                         \
	X(1, void, gs_swapchain_destroy, (gs_swapchain_t *))                                       \
	X(1, void, gs_texture_destroy, (gs_texture_t *))                                           \
	X(1, uint32_t, gs_texture_get_width, (const gs_texture_t *))                               \
	X(1, uint32_t, gs_texture_get_height, (const gs_texture_t *))                              \
	X(1, enum gs_color_format, gs_texture_get_color_format, (const gs_texture_t *))            \
	X(1, bool, gs_texture_map, (gs_texture_t *, uint8_t **, uint32_t *))                       \
	X(1, void, gs_texture_unmap, (gs_texture_t *))                                             \
	X(0, bool, gs_texture_is_rect, (const gs_texture_t *))                                     \
	X(1, void *, gs_texture_get_obj, (gs_texture_t *))                                         \
	X(1, void, gs_cubetexture_destroy, (gs_texture_t *))                                       \
	X(1, uint32_t, gs_cubetexture_get_size, (const gs_texture_t *))                            \
	X(1, enum gs_color_format, gs_cubetexture_get_color_format, (const gs_texture_t *))        \
	X(1, void, gs_voltexture_destroy, (gs_texture_t *))                                        \
	X(1, uint32_t, gs_voltexture_get_width, (const gs_texture_t *))                            \
	X(1, uint32_t, gs_voltexture_get_height, (const gs_texture_t *))                           \
	X(1, uint32_t, gs_voltexture_get_depth, (const gs_texture_t *))                            \
	X(1, enum gs_color_format, gs_voltexture_get_color_format, (const gs_texture_t *))         \
	X(1, void, gs_stagesurface_destroy, (gs_stagesurf_t *))                                    \
	X(1, uint32_t, gs_stagesurface_get_width, (const gs_stagesurf_t *))                        \
	X(1, uint32_t, gs_stagesurface_get_height, (const gs_stagesurf_t *))                       \
	X(1, enum gs_color_format, gs_stagesurface_get_color_format, (const gs_stagesurf_t *))     \
	X(1, bool, gs_stagesurface_map, (gs_stagesurf_t *, uint8_t **, uint32_t *))                \
	X(1, void, gs_stagesurface_unmap, (gs_stagesurf_t *))                                      \
	X(1, void, gs_zstencil_destroy, (gs_zstencil_t *))                                         \
	X(1, void, gs_samplerstate_destroy, (gs_samplerstate_t *))                                 \
	X(1, void, gs_vertexbuffer_destroy, (gs_vertbuffer_t *))                                   \
	X(1, void, gs_vertexbuffer_flush, (gs_vertbuffer_t *))                                     \
	X(1, void, gs_vertexbuffer_flush_direct, (gs_vertbuffer_t *, const struct gs_vb_data *))   \
	X(1, struct gs_vb_data *, gs_vertexbuffer_get_data, (const gs_vertbuffer_t *))             \
	X(1, void, gs_indexbuffer_destroy, (gs_indexbuffer_t *))                                   \
	X(1, void, gs_indexbuffer_flush, (gs_indexbuffer_t *))                                     \
	X(1, void, gs_indexbuffer_flush_direct, (gs_indexbuffer_t *, const void *))                \
	X(1, void *, gs_indexbuffer_get_data, (const gs_indexbuffer_t *))                          \
	X(1, size_t, gs_indexbuffer_get_num_indices, (const gs_indexbuffer_t *))                   \
	X(1, enum gs_index_type, gs_indexbuffer_get_type, (const gs_indexbuffer_t *))              \
	X(1, void, gs_timer_destroy, (gs_timer_t *))                                               \
	X(1, void, gs_timer_begin, (gs_timer_t *))                                                 \
	X(1, void, gs_timer_end, (gs_timer_t *))                                                   \
	X(1, bool, gs_timer_get_data, (gs_timer_t *, uint64_t *))                                  \
	X(1, void, gs_timer_range_destroy, (gs_timer_range_t *))                                   \
	X(1, void, gs_timer_range_begin, (gs_timer_range_t *))                                     \
	X(1, void, gs_timer_range_end, (gs_timer_range_t *))                                       \
	X(1, bool, gs_timer_range_get_data, (gs_timer_range_t *, bool *, uint64_t *))              \
	X(1, void, gs_shader_destroy, (gs_shader_t *))                                             \
	X(1, int, gs_shader_get_num_params, (const gs_shader_t *))                                 \
	X(1, gs_sparam_t *, gs_shader_get_param_by_idx, (gs_shader_t *, uint32_t))                 \
	X(1, gs_sparam_t *, gs_shader_get_param_by_name, (gs_shader_t *, const char *))            \
	X(1, gs_sparam_t *, gs_shader_get_viewproj_matrix, (const gs_shader_t *))                  \
	X(1, gs_sparam_t *, gs_shader_get_world_matrix, (const gs_shader_t *))                     \
	X(1, void, gs_shader_get_param_info, (const gs_sparam_t *, struct gs_shader_param_info *)) \
	X(1, void, gs_shader_set_bool, (gs_sparam_t *, bool))                                      \
	X(1, void, gs_shader_set_float, (gs_sparam_t *, float))                                    \
	X(1, void, gs_shader_set_int, (gs_sparam_t *, int))                                        \
	X(1, void, gs_shader_set_matrix3, (gs_sparam_t *, const struct matrix3 *))                 \
	X(1, void, gs_shader_set_matrix4, (gs_sparam_t *, const struct matrix4 *))                 \
	X(1, void, gs_shader_set_vec2, (gs_sparam_t *, const struct vec2 *))                       \
	X(1, void, gs_shader_set_vec3, (gs_sparam_t *, const struct vec3 *))                       \
	X(1, void, gs_shader_set_vec4, (gs_sparam_t *, const struct vec4 *))                       \
	X(1, void, gs_shader_set_texture, (gs_sparam_t *, gs_texture_t *))                         \
	X(1, void, gs_shader_set_val, (gs_sparam_t *, const void *, size_t))                       \
	X(1, void, gs_shader_set_default, (gs_sparam_t *))                                         \
	X(1, void, gs_shader_set_next_sampler, (gs_sparam_t *, gs_samplerstate_t *))               \
	X(0, bool, device_nv12_available, (gs_device_t *))                                         \
	X(0, bool, device_p010_available, (gs_device_t *))                                         \
	X(1, bool, device_is_monitor_hdr, (gs_device_t *, void *))                                 \
	X(1, void, device_debug_marker_begin, (gs_device_t *, const char *, const float *))        \
	X(1, void, device_debug_marker_end, (gs_device_t *))                                       \
	X(1, bool, device_gdi_texture_available, (void))                                           \
	X(1, bool, device_shared_texture_available, (void))                                        \
	X(0, bool, device_get_duplicator_monitor_info,                                             \
	  (gs_device_t *, int, struct gs_monitor_info *))                                          \
	X(0, int, device_duplicator_get_monitor_index, (gs_device_t *, void *))                    \
	X(0, gs_duplicator_t *, device_duplicator_create, (gs_device_t *, int))                    \
	X(0, void, gs_duplicator_destroy, (gs_duplicator_t *))                                     \
	X(0, bool, gs_duplicator_update_frame, (gs_duplicator_t *))                                \
	X(0, gs_texture_t *, gs_duplicator_get_texture, (gs_duplicator_t *))                       \
	X(0, uint32_t, gs_get_adapter_count, (void))                                               \
	X(0, gs_texture_t *, device_texture_create_gdi, (gs_device_t *, uint32_t, uint32_t))       \
	X(0, void *, gs_texture_get_dc, (gs_texture_t *))                                          \
	X(0, void, gs_texture_release_dc, (gs_texture_t *))                                        \
	X(0, gs_texture_t *, device_texture_open_shared, (gs_device_t *, uint32_t))                \
	X(0, gs_texture_t *, device_texture_open_nt_shared, (gs_device_t *, uint32_t))             \
	X(0, uint32_t, device_texture_get_shared_handle, (gs_texture_t *))                         \
	X(0, gs_texture_t *, device_texture_wrap_obj, (gs_device_t *, void *))                     \
	X(0, int, device_texture_acquire_sync, (gs_texture_t *, uint64_t, uint32_t))               \
	X(0, int, device_texture_release_sync, (gs_texture_t *, uint64_t))                         \
	X(0, bool, device_texture_create_nv12,                                                     \
	  (gs_device_t *, gs_texture_t **, gs_texture_t **, uint32_t, uint32_t, uint32_t))         \
	X(0, bool, device_texture_create_p010,                                                     \
	  (gs_device_t *, gs_texture_t **, gs_texture_t **, uint32_t, uint32_t, uint32_t))         \
	X(0, gs_stagesurf_t *, device_stagesurface_create_nv12,                                    \
	  (gs_device_t *, uint32_t, uint32_t))                                                     \
	X(0, gs_stagesurf_t *, device_stagesurface_create_p010,                                    \
	  (gs_device_t *, uint32_t, uint32_t))                                                     \
	X(0, void, device_register_loss_callbacks, (gs_device_t *, const struct gs_device_loss *)) \
	X(0, void, device_unregister_loss_callbacks, (gs_device_t *, void *))

#define GS_BACKEND_FUNCTION_COUNT 167
#define GS_BACKEND_REQUIRED_COUNT 141

/* The bound backend functions, one slot per name in table order. */
struct graphics_exports {
/* Turns one table row into one function pointer member: the row X(1, int, device_get_type, (void))
   becomes int(*device_get_type) (void);. The parameter list keeps its own parentheses in the
   table, so its commas do not split it into several macro arguments. The required flag is dropped
   here, so the struct itself does not tell an optional slot from a required one. Adding, removing
   or reordering a row changes the struct layout, so all code that includes this header has to be
   rebuilt together. */
#define GS_EXPORT_SLOT(req, ret, name, params) ret(*name) params;
	GS_BACKEND_FUNCTIONS(GS_EXPORT_SLOT)
#undef GS_EXPORT_SLOT
};

/* Looks up every backend name in `module` (a loaded library) and stores it in exports.
 * Each missing required name is logged with module_name; false when any was missing. */
bool gs_bind_backend_functions(struct graphics_exports *exports, void *module,
			       const char *module_name);

/* For the core: whether the current device draws on the CPU (a software rasteriser).  Asked
 * of the backend's own export "device_is_software_rasterizer", which is not part of the
 * bound table; false for a backend without it, or outside a context. */
bool gs_software_rasterizer(void);

/* A complete copy of the blend settings. The backend table can set blending
   (device_enable_blending, device_blend_function, device_blend_function_separate, device_blend_op)
   but has no entry that reads it back, so the current values must be remembered on this side. The
   struct holds only plain values, so saving or restoring a state is an ordinary assignment with
   nothing to free. */
struct blend_state {
	/* Kept apart from the factors, as in the backend, where device_enable_blending takes just a
	   bool. Blending can therefore be switched off and on again without losing the factors stored
	   below. */
	bool enabled;
	/* Four factors are stored because device_blend_function_separate takes four. The shorter
	   device_blend_function takes only two, so a caller of that form has to record each of its
	   values in two fields, or a later restore through the separate form would bring back stale
	   ones. */
	enum gs_blend_type src_c;
	enum gs_blend_type dest_c;
	enum gs_blend_type src_a;
	enum gs_blend_type dest_a;
	enum gs_blend_op_type op;
};

/* Immediate-buffer and sprite-buffer sizes. */
#define IMMEDIATE_COUNT 512
/* Four is one vertex for each corner of a rectangle, so the sprite buffer has room for a single
   sprite and its contents are replaced when a sprite with other corners or texture coordinates is
   drawn. */
#define SPRITE_COUNT 4

/* The state behind one graphics object. Apart from effect_mutex and the effect list it guards, the
   fields have no lock of their own: they belong to the thread that holds mutex, so read or change
   them only while inside the context. Teardown order matters too, since everything created by the
   backend must be released through exports while device still exists and module is still loaded. */
struct graphics_subsystem {
	/* Handle of the loaded backend library, the same kind of handle gs_bind_backend_functions
	   takes. The pointers in exports lead into this library's code, so it must stay loaded until
	   the last call through them, device_destroy included; after unloading, each filled slot would
	   point at unmapped memory. */
	void *module;
	/* Filled through the gs_device_t ** parameter of device_create and passed as the first
	   argument to most device_ functions. It is opaque here: only the backend that made it can
	   interpret or destroy it, so it must never be handed to another backend's table. */
	gs_device_t *device;
	/* Stored by value, so each graphics object has its own table and a call costs one indirect
	   jump. After a successful bind the rows marked 1, such as device_draw, can be called
	   directly. Rows marked 0, such as device_nv12_available, may be null and need a test before
	   each call, because calling a null slot crashes. */
	struct graphics_exports exports;

	/* Saved viewports. Saving and restoring are not symmetric in the backend: device_get_viewport
	   fills a struct gs_rect, while device_set_viewport takes four separate ints, so a saved entry
	   has to be unpacked when it is put back. */
	DARRAY(struct gs_rect) viewport_stack;
	/* The backend table offers push and pop only for the projection (device_projection_push and
	   device_projection_pop), so the stack for the other transforms is kept on this side. */
	DARRAY(struct matrix4) matrix_stack;
	/* Position of the current entry in matrix_stack. It is an index and not a pointer because
	   growing the array can move its storage, which would leave a saved address dangling. For the
	   same reason, do not hold a pointer to an entry across a push. */
	size_t cur_matrix;

	gs_effect_t *cur_effect; /* set and cleared by the effect code */

	/* Made by the backend, so it has to be released through gs_vertexbuffer_destroy, before the
	   device goes and before the library is unloaded. The same holds for immediate_vertbuffer
	   below. */
	gs_vertbuffer_t *sprite_buffer;

	/* Tells drawing through the shared immediate_vertbuffer apart from a capture into a new
	   buffer. The two differ in who cleans up: an unfinished new-buffer capture has data of its
	   own, which gs_free_pending_capture releases, while the immediate buffer lives on for the
	   next use. */
	bool using_immediate;
	struct gs_vb_data *vbd;
	gs_vertbuffer_t *immediate_vertbuffer;
	/* Vertex data is gathered as one array per attribute, not as an array of vertex structs, so
	   entry i of each array in use describes the same vertex i. Adding to one and skipping another
	   that is in use would shift the later vertices' attributes against each other. */
	DARRAY(struct vec3) verts;
	DARRAY(struct vec3) norms;
	/* One packed 32-bit colour for each vertex, unlike the float vectors used for positions and
	   normals. */
	DARRAY(uint32_t) colors;
	/* One growable array for each texture unit, GS_MAX_TEXTURES in all. Resetting or freeing has
	   to loop over every unit, since each array owns separate storage. */
	DARRAY(struct vec2) texverts[GS_MAX_TEXTURES];

	/* A lock separate from mutex, with the narrow task of keeping the list intact while an effect
	   is linked in. Because new effects go in at the head, an insertion changes first_effect and
	   the new effect's link but leaves the existing links alone. */
	pthread_mutex_t effect_mutex; /* guards insertion into first_effect */
	gs_effect_t *first_effect;    /* cache list of effects loaded from files, newest first */

	/* Gives the context to one thread at a time. thread_graphics is per thread and cannot stop two
	   threads from using the same object; this lock does. A thread that enters again while already
	   inside raises ref instead, so the lock must be released only when the outermost entry is
	   left. */
	pthread_mutex_t mutex; /* held by the thread whose context this is */
	long ref;              /* nesting of the holding thread; atomic only */

	/* Must change in step with the backend setters. Assigning to it does not alter the device, and
	   calling a setter directly leaves it out of date, so the next save would record the wrong
	   state. */
	struct blend_state cur_blend_state;
	/* Holds whole copies of cur_blend_state, not pointers to it, so later changes do not disturb
	   saved entries. Restoring one takes two steps: send its values to the backend setters and
	   store them in cur_blend_state. */
	DARRAY(struct blend_state) blend_state_stack;

	/* Kept here because the table has no entry that reads it back. The backend's framebuffer sRGB
	   switch is different: it can be queried with device_framebuffer_srgb_enabled. */
	bool linear_srgb;
};

/* Frees a new-buffer capture that was started but never stopped or saved. */
void gs_free_pending_capture(graphics_t *graphics);

/* The macro name the effect parser defines for the loaded backend ("_OPENGL", "_D3D11");
 * null outside a context. */
const char *gs_preprocessor_name(void);

/* Supplied by the effect code: the effect after `effect` in the cache list, and the final
 * destruction that frees an effect whatever its cached flag says.  gs_destroy uses them to
 * free the cache list; they are weak so that the interface links before effects exist. */
gs_effect_t *effect_cache_next(const gs_effect_t *effect)
    __attribute__((weak, visibility("hidden")));
/* Since this frees the effect, a walk over the cache must fetch effect_cache_next first and
   destroy afterwards; the other order would read freed memory. A weak function with no definition
   has a null address, so test both names before calling them. Hidden visibility means the
   definitions must be linked into the same library as the interface, as one in another shared
   library would not be found. */
void effect_destroy_final(gs_effect_t *effect) __attribute__((weak, visibility("hidden")));

/* The C linkage block ends before the C++ part, so thread_graphics and the helpers below have C++
   linkage and util/base.h is not included inside the block. C sources that include this header see
   nothing past this point. */
ZUB_EXTERN_C_END

#ifdef __cplusplus
#include "util/base.h"

/* The calling thread's current context (null outside one). */
extern __thread graphics_t *thread_graphics;

/* The common checks of every gs_ call: a current context, then each handle that must not
 * be null, both logged at debug level with the caller's name. */
static inline bool gs_valid(const char *f)
{
	/* The variable is thread-local, so reading it needs no lock and tells only about the calling
	   thread: another thread being inside a context does not make this test pass. */
	if (!thread_graphics) {
		/* The caller's name goes straight into a %s, so f must be a real string; passing
		   __FUNCTION__ or a literal satisfies that. */
		blog(LOG_DEBUG, "%s: called while not in a graphics context", f);
		return false;
	}
	/* True means only that a context is current. Handles still need their own checks, and optional
	   backend slots may still be null. */
	return true;
}

/* Checks one handle against null and nothing more: a handle that is already destroyed or belongs
   to another device passes. It does not look at the context either, which is why the gs_valid_p
   forms run gs_valid first. */
static inline bool gs_obj_valid(const void *obj, const char *f, const char *name)
{
	if (!obj) {
		/* Here name is the parameter's name as text, not its value. A call with f "gs_draw_sprite"
		   and name "tex" logs: gs_draw_sprite: Null 'tex' parameter. */
		blog(LOG_DEBUG, "%s: Null '%s' parameter", f, name);
		return false;
	}
	return true;
}

/* For calls with one handle that must not be null. A caller should return at once on false, with a
   harmless value if it has a result, since the reason has already been logged. */
static inline bool gs_valid_p(const char *f, const void *p1, const char *n1)
{
	/* && stops at the first failure, so a call outside a context with a null handle logs one
	   message, the one about the context. */
	return gs_valid(f) && gs_obj_valid(p1, f, n1);
}

/* Each handle is followed by its own name. Both have types that the compiler cannot tell apart
   from a swapped pair, as a const char * converts silently to const void *, so keep the pairs in
   order. */
static inline bool gs_valid_p2(const char *f, const void *p1, const char *n1, const void *p2,
			       const char *n2)
{
	/* If p1 and p2 are both null, only n1 is reported; the second fault shows up once the first is
	   cured. */
	return gs_valid(f) && gs_obj_valid(p1, f, n1) && gs_obj_valid(p2, f, n2);
}

/* The widest form. A call with more required handles can add gs_obj_valid tests after it with &&,
   which keeps the context check first. Leave out handles that may be null, because these helpers
   would reject them. */
static inline bool gs_valid_p3(const char *f, const void *p1, const char *n1, const void *p2,
			       const char *n2, const void *p3, const char *n3)
{
	/* Reached only when the context and the first two handles have passed, so a message naming n3
	   also means that the earlier checks succeeded. */
	return gs_valid(f) && gs_obj_valid(p1, f, n1) && gs_obj_valid(p2, f, n2) &&
	       gs_obj_valid(p3, f, n3);
}
#endif
