/* The graphics interface: every renderer of the studio draws through these gs_ calls.
 *
 * One graphics object (graphics_t) binds one backend library by name (gs_create) and owns
 * the shared drawing state.  A thread may use the interface only while the object is its
 * current context (gs_enter_context / gs_leave_context); every other gs_ call finds the
 * object through the calling thread's context and, without one, logs at debug level
 * "<name>: called while not in a graphics context" and returns its failure value (null, 0,
 * false, or the value stated beside it).  Null handles and out-pointers that cannot be
 * forwarded are refused with "<name>: Null '<param>' parameter" (debug level); destroy calls
 * ignore null silently.  Calls that reach an optional backend function the library lacks
 * return their failure value without a log line.
 *
 * The numeric values of every enumeration and flag below are shared with the backend
 * libraries and must never change.  Vectors and matrices are the math library's types
 * (vec2.h, vec3.h, vec4.h, matrix3.h, matrix4.h, quat.h, axisang.h); a vec3 takes 16 bytes. */
#pragma once

#include "util/c99defs.h"
#include "util/bmem.h"

ZUB_EXTERN_C_BEGIN

struct vec2;
struct vec3;
struct vec4;
struct quat;
struct axisang;
struct matrix3;
struct matrix4;

/* --- enumerations (values fixed) ------------------------------------------------------ */

enum gs_draw_mode {
	GS_POINTS = 0,
	GS_LINES = 1,
	GS_LINESTRIP = 2,
	GS_TRIS = 3,
	GS_TRISTRIP = 4,
};

enum gs_color_format {
	GS_UNKNOWN = 0,
	GS_A8 = 1,
	GS_R8 = 2,
	GS_RGBA = 3, /* readable as linear or sRGB */
	GS_BGRX = 4, /* fourth byte unused; readable as linear or sRGB */
	GS_BGRA = 5, /* readable as linear or sRGB */
	GS_R10G10B10A2 = 6,
	GS_RGBA16 = 7,
	GS_R16 = 8,
	GS_RGBA16F = 9,
	GS_RGBA32F = 10,
	GS_RG16F = 11,
	GS_RG32F = 12,
	GS_R16F = 13,
	GS_R32F = 14,
	GS_DXT1 = 15,
	GS_DXT3 = 16,
	GS_DXT5 = 17,
	GS_R8G8 = 18,
	GS_RGBA_UNORM = 19, /* linear only */
	GS_BGRX_UNORM = 20,
	GS_BGRA_UNORM = 21,
	GS_RG16 = 22,
};

enum gs_color_space {
	GS_CS_SRGB = 0,         /* 8 bits per channel, the default */
	GS_CS_SRGB_16F = 1,     /* sRGB in 16-bit float */
	GS_CS_709_EXTENDED = 2, /* extended-range linear Rec. 709, 16-bit float */
	GS_CS_709_SCRGB = 3,    /* linear Rec. 709, 16-bit float, 1.0 = 80 nits */
};

enum gs_zstencil_format {
	GS_ZS_NONE = 0,
	GS_Z16 = 1,
	GS_Z24_S8 = 2,
	GS_Z32F = 3,
	GS_Z32F_S8X24 = 4,
};

/* Any value other than GS_UNSIGNED_SHORT is sized as 32-bit indices. */
enum gs_index_type {
	GS_UNSIGNED_SHORT = 0,
	GS_UNSIGNED_LONG = 1,
};

enum gs_cull_mode {
	GS_BACK = 0,
	GS_FRONT = 1,
	GS_NEITHER = 2,
};

enum gs_blend_type {
	GS_BLEND_ZERO = 0,
	GS_BLEND_ONE = 1,
	GS_BLEND_SRCCOLOR = 2,
	GS_BLEND_INVSRCCOLOR = 3,
	GS_BLEND_SRCALPHA = 4,
	GS_BLEND_INVSRCALPHA = 5,
	GS_BLEND_DSTCOLOR = 6,
	GS_BLEND_INVDSTCOLOR = 7,
	GS_BLEND_DSTALPHA = 8,
	GS_BLEND_INVDSTALPHA = 9,
	GS_BLEND_SRCALPHASAT = 10,
};

enum gs_blend_op_type {
	GS_BLEND_OP_ADD = 0,
	GS_BLEND_OP_SUBTRACT = 1, /* source minus destination */
	GS_BLEND_OP_REVERSE_SUBTRACT = 2,
	GS_BLEND_OP_MIN = 3,
	GS_BLEND_OP_MAX = 4,
};

/* Depth and stencil comparison tests. */
enum gs_depth_test {
	GS_NEVER = 0,
	GS_LESS = 1,
	GS_LEQUAL = 2,
	GS_EQUAL = 3,
	GS_GEQUAL = 4,
	GS_GREATER = 5,
	GS_NOTEQUAL = 6,
	GS_ALWAYS = 7,
};

enum gs_stencil_side {
	GS_STENCIL_FRONT = 1,
	GS_STENCIL_BACK = 2,
	GS_STENCIL_BOTH = 3,
};

enum gs_stencil_op_type {
	GS_KEEP = 0,
	GS_ZERO = 1,
	GS_REPLACE = 2,
	GS_INCR = 3,
	GS_DECR = 4,
	GS_INVERT = 5,
};

/* Minification, magnification and mip-level selection. */
enum gs_sample_filter {
	GS_FILTER_POINT = 0,
	GS_FILTER_LINEAR = 1,
	GS_FILTER_ANISOTROPIC = 2,
	GS_FILTER_MIN_MAG_POINT_MIP_LINEAR = 3,
	GS_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 4,
	GS_FILTER_MIN_POINT_MAG_MIP_LINEAR = 5,
	GS_FILTER_MIN_LINEAR_MAG_MIP_POINT = 6,
	GS_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 7,
	GS_FILTER_MIN_MAG_LINEAR_MIP_POINT = 8,
};

enum gs_address_mode {
	GS_ADDRESS_CLAMP = 0,
	GS_ADDRESS_WRAP = 1,
	GS_ADDRESS_MIRROR = 2,
	GS_ADDRESS_BORDER = 3,
	GS_ADDRESS_MIRRORONCE = 4,
};

enum gs_texture_type {
	GS_TEXTURE_2D = 0,
	GS_TEXTURE_3D = 1,
	GS_TEXTURE_CUBE = 2,
};

/* Parameter type codes of effects and shaders. */
enum gs_shader_param_type {
	GS_SHADER_PARAM_UNKNOWN = 0,
	GS_SHADER_PARAM_BOOL = 1,
	GS_SHADER_PARAM_FLOAT = 2,
	GS_SHADER_PARAM_INT = 3,
	GS_SHADER_PARAM_STRING = 4,
	GS_SHADER_PARAM_VEC2 = 5,
	GS_SHADER_PARAM_VEC3 = 6,
	GS_SHADER_PARAM_VEC4 = 7,
	GS_SHADER_PARAM_INT2 = 8,
	GS_SHADER_PARAM_INT3 = 9,
	GS_SHADER_PARAM_INT4 = 10,
	GS_SHADER_PARAM_MATRIX4X4 = 11,
	GS_SHADER_PARAM_TEXTURE = 12,
};

/* Device types (gs_get_device_type). */
#define GS_DEVICE_OPENGL 1
#define GS_DEVICE_DIRECT3D_11 2

/* Clear flags (combinable). */
#define GS_CLEAR_COLOR (1 << 0)
#define GS_CLEAR_DEPTH (1 << 1)
#define GS_CLEAR_STENCIL (1 << 2)

/* Creation flags of textures and buffers (combinable). */
#define GS_BUILD_MIPMAPS (1 << 0) /* full mipmap chain */
#define GS_DYNAMIC (1 << 1)       /* rewritten from the CPU (map/unmap, flush) */
#define GS_RENDER_TARGET (1 << 2)
#define GS_GL_DUMMYTEX (1 << 3) /* OpenGL only: storage without contents or upload buffer */
#define GS_DUP_BUFFER (1 << 4)  /* the interface copies vertex/index data; caller keeps its own */
#define GS_SHARED_TEX (1 << 5)
#define GS_SHARED_KM_TEX (1 << 6) /* shared with a keyed mutex; wins over GS_SHARED_TEX */

/* Sprite flip flags. */
#define GS_FLIP_U (1 << 0) /* U runs from 1 to 0 */
#define GS_FLIP_V (1 << 1) /* V runs from 1 to 0 */

/* The shared-texture handle meaning "none". */
#define GS_INVALID_HANDLE ((uint32_t)-1)

/* Number of texture-coordinate sets an immediate-mode capture holds. */
#define GS_MAX_TEXTURES 16

/* --- handles (opaque; each backend defines them) -------------------------------------- */

typedef struct graphics_subsystem graphics_t;
typedef struct gs_device gs_device_t;
typedef struct gs_swap_chain gs_swapchain_t;
typedef struct gs_texture gs_texture_t; /* 2D, cube and volume textures alike */
typedef struct gs_stage_surface gs_stagesurf_t;
typedef struct gs_zstencil_buffer gs_zstencil_t;
typedef struct gs_sampler_state gs_samplerstate_t;
typedef struct gs_shader gs_shader_t; /* vertex or pixel shader */
typedef struct gs_shader_param gs_sparam_t;
typedef struct gs_vertex_buffer gs_vertbuffer_t;
typedef struct gs_index_buffer gs_indexbuffer_t;
typedef struct gs_timer gs_timer_t;
typedef struct gs_timer_range gs_timer_range_t;
typedef struct gs_duplicator gs_duplicator_t;
typedef struct gs_texture_render gs_texrender_t;
typedef struct gs_effect gs_effect_t; /* defined with the effects (effect.h) */

/* --- records that cross the backend interface ----------------------------------------- */

/* Viewports and scissor rectangles. */
struct gs_rect {
	int x;
	int y;
	int cx;
	int cy;
};

/* Swap-chain creation data. */
struct gs_init_data {
	void *window; /* native window handle */
	uint32_t cx, cy;
	uint32_t num_backbuffers; /* 0 is taken as 1 */
	enum gs_color_format format;
	enum gs_zstencil_format zsformat;
	uint32_t adapter;
};

/* One texture-coordinate set: width floats per vertex (2 for 2D coordinates). */
struct gs_texcoord_set {
	size_t width;
	void *array;
};

/* Vertex data.  The record and every array belong to whoever holds the record; a vertex
 * buffer owns the record it was created from (all blocks from bmalloc). */
struct gs_vb_data {
	size_t num;
	struct vec3 *points;
	struct vec3 *normals;  /* may be null */
	struct vec3 *tangents; /* may be null */
	uint32_t *colors;      /* packed 32-bit colours, may be null */
	size_t num_tex;
	struct gs_texcoord_set *tvarray; /* num_tex sets, may be null */
};

/* A new zero-filled vertex-data record. */
static inline struct gs_vb_data *gs_vbdata_create(void)
{
	return (struct gs_vb_data *)bzalloc(sizeof(struct gs_vb_data));
}

/* Frees the record and every array it points to; null is ignored. */
static inline void gs_vbdata_destroy(struct gs_vb_data *data)
{
	if (!data)
		return;
	bfree(data->points);
	bfree(data->normals);
	bfree(data->tangents);
	bfree(data->colors);
	for (size_t i = 0; data->tvarray && i < data->num_tex; i++)
		bfree(data->tvarray[i].array);
	bfree(data->tvarray);
	bfree(data);
}

struct gs_sampler_desc {
	enum gs_sample_filter filter;
	enum gs_address_mode address_u;
	enum gs_address_mode address_v;
	enum gs_address_mode address_w;
	int max_anisotropy;
	uint32_t border_color; /* one byte per channel */
};

struct gs_monitor_info {
	int rotation_degrees; /* 0, 90, 180 or 270 */
	int x, y;
	int cx, cy;
};

/* Device-loss callbacks; registrations are told apart by data. */
struct gs_device_loss {
	void (*device_loss_release)(void *data);
	void (*device_loss_rebuild)(void *device, void *data);
	void *data;
};

/* Filled by gs_shader_get_param_info: type first, then the (borrowed) name. */
struct gs_shader_param_info {
	enum gs_shader_param_type type;
	const char *name;
};

/* The value of a texture parameter, passed to the backend unchanged. */
struct gs_texture_param_value {
	gs_texture_t *tex;
	bool srgb; /* sample with sRGB decoding */
};

/* Adapter enumeration: return false to stop. */
typedef bool (*gs_enum_adapters_cb)(void *param, const char *name, uint32_t id);

/* --- context and device (any thread for create/destroy/enter) ------------------------- */
/* Tunes Mesa's software rasteriser for the studio's drawing, unless the environment already
 * says how (LP_PERF is set): its "linear" path for plain textured quads costs more CPU
 * than its compiled path for the preview and the program composition, so it is turned
 * off.  It sets an environment variable, so a program calls it first in main, before any
 * thread starts; the rasteriser reads it when the first device is made. */
EXPORT void gs_tune_software_rasterizer(void);

/* Loads the backend library `module` (a specified name such as "gfx-opengl.dll", mapped to
 * the platform's file name by os_dlopen), binds its functions and creates its device on
 * `adapter`.  Returns 0 and stores the object in *graphics; -1 on failure (including a
 * missing required backend function, one log line per name), -2 when the library cannot
 * be loaded, -3 when the device is not supported on this system or adapter.  On failure
 * *graphics is not written and nothing of the attempt survives. */
EXPORT int gs_create(graphics_t **graphics, const char *module, uint32_t adapter);
/* Leaves every context of the calling thread, then destroys the cached effects, the
 * default buffers, the device and the object; unloads the library.  No other thread may be
 * inside the context. */
EXPORT void gs_destroy(graphics_t *graphics);
/* Makes graphics the calling thread's context (entries nest).  Waits while another thread
 * holds it; first leaves completely any other object this thread holds. */
EXPORT void gs_enter_context(graphics_t *graphics);
/* Undoes one gs_enter_context of the calling thread. */
EXPORT void gs_leave_context(void);
/* The calling thread's current object or null; never logs. */
EXPORT graphics_t *gs_get_context(void);

EXPORT int gs_get_device_type(void); /* GS_DEVICE_*; -1 outside a context */
EXPORT const char *gs_get_device_name(void);
EXPORT void *gs_get_device_obj(void); /* the graphics API's native device */
EXPORT uint32_t gs_get_adapter_count(void);
/* Calls callback per adapter; a backend without enumeration (or one that answers false)
 * reports a single adapter "Default" with index 0. */
EXPORT void gs_enum_adapters(gs_enum_adapters_cb callback, void *param);
/* The effect whose technique is running, or null. */
EXPORT gs_effect_t *gs_get_effect(void);

/* Inert on this platform: null handle, nothing, null. */
EXPORT void *os_request_high_performance(const char *reason);
EXPORT void os_end_high_performance(void *handle);
EXPORT void *gs_get_input(void);

/* --- render state: matrix stack ------------------------------------------------------- */

/* The stack always holds at least one matrix; operations change its top.  Transformations
 * act on vertices before those already in the top matrix (row vectors, p x M). */
EXPORT void gs_matrix_push(void);
EXPORT void gs_matrix_pop(void); /* "Tried to pop last matrix on stack" at the bottom */
EXPORT void gs_matrix_identity(void);
EXPORT void gs_matrix_transpose(void);
EXPORT void gs_matrix_set(const struct matrix4 *matrix);
EXPORT void gs_matrix_get(struct matrix4 *dst);
EXPORT void gs_matrix_mul(const struct matrix4 *matrix);
EXPORT void gs_matrix_rotquat(const struct quat *rot);
EXPORT void gs_matrix_rotaa(const struct axisang *rot);
EXPORT void gs_matrix_translate(const struct vec3 *pos);
EXPORT void gs_matrix_scale(const struct vec3 *scale);
EXPORT void gs_matrix_rotaa4f(float x, float y, float z, float angle);
EXPORT void gs_matrix_translate3f(float x, float y, float z);
EXPORT void gs_matrix_scale3f(float x, float y, float z);

/* --- render state: projection and viewport -------------------------------------------- */

EXPORT void gs_ortho(float left, float right, float top, float bottom, float znear, float zfar);
EXPORT void gs_frustum(float left, float right, float top, float bottom, float znear, float zfar);
/* angle: vertical field of view in degrees. */
EXPORT void gs_perspective(float angle, float aspect, float znear, float zfar);
/* Orthographic projection over the current swap chain (0, w, 0, h, -1, -1024). */
EXPORT void gs_set_2d_mode(void);
/* Both do nothing; kept for callers. */
EXPORT void gs_set_3d_mode(double fovy, double znear, double zfar);
EXPORT void gs_draw_cube_backdrop(gs_texture_t *cubetex, const struct quat *rot, float left,
				  float right, float top, float bottom, float znear);
EXPORT void gs_projection_push(void);
EXPORT void gs_projection_pop(void);
EXPORT void gs_set_viewport(int x, int y, int width, int height);
EXPORT void gs_get_viewport(struct gs_rect *rect);
EXPORT void gs_reset_viewport(void); /* (0, 0, swap-chain size) */
EXPORT void gs_viewport_push(void);
EXPORT void gs_viewport_pop(void);                           /* empty stack: nothing */
EXPORT void gs_set_scissor_rect(const struct gs_rect *rect); /* null: no scissor */

/* --- render state: blending and pipeline ---------------------------------------------- */

/* The blend setters record the state in the graphics object and always reach the device.
 * The default state is enabled, (SRCALPHA, INVSRCALPHA, ONE, INVSRCALPHA), ADD. */
EXPORT void gs_enable_blending(bool enable);
EXPORT void gs_blend_function(enum gs_blend_type src, enum gs_blend_type dest);
EXPORT void gs_blend_function_separate(enum gs_blend_type src_c, enum gs_blend_type dest_c,
				       enum gs_blend_type src_a, enum gs_blend_type dest_a);
EXPORT void gs_blend_op(enum gs_blend_op_type op);
EXPORT void gs_blend_state_push(void);
EXPORT void gs_blend_state_pop(void); /* empty stack: nothing */
EXPORT void gs_reset_blend_state(void);

EXPORT void gs_enable_depth_test(bool enable);
EXPORT void gs_enable_stencil_test(bool enable);
EXPORT void gs_enable_stencil_write(bool enable);
EXPORT void gs_enable_color(bool red, bool green, bool blue, bool alpha);
EXPORT void gs_depth_function(enum gs_depth_test test);
EXPORT void gs_stencil_function(enum gs_stencil_side side, enum gs_depth_test test);
EXPORT void gs_stencil_op(enum gs_stencil_side side, enum gs_stencil_op_type fail,
			  enum gs_stencil_op_type zfail, enum gs_stencil_op_type zpass);
EXPORT void gs_set_cull_mode(enum gs_cull_mode mode);
EXPORT enum gs_cull_mode gs_get_cull_mode(void); /* GS_NEITHER outside a context */
EXPORT void gs_enable_framebuffer_srgb(bool enable);
EXPORT bool gs_framebuffer_srgb_enabled(void);
/* A flag kept for renderers; returns the previous value. */
EXPORT bool gs_set_linear_srgb(bool linear_srgb);
EXPORT bool gs_get_linear_srgb(void);

/* --- render targets, frames and drawing ------------------------------------------------ */

/* tex null: the swap chain's own target. */
EXPORT void gs_set_render_target(gs_texture_t *tex, gs_zstencil_t *zstencil);
EXPORT void gs_set_render_target_with_color_space(gs_texture_t *tex, gs_zstencil_t *zstencil,
						  enum gs_color_space space);
EXPORT void gs_set_cube_render_target(gs_texture_t *cubetex, int side, gs_zstencil_t *zstencil);
EXPORT gs_texture_t *gs_get_render_target(void);
EXPORT gs_zstencil_t *gs_get_zstencil_target(void);
EXPORT enum gs_color_space gs_get_color_space(void);
EXPORT void gs_update_color_space(void);

EXPORT void gs_begin_frame(void);
EXPORT void gs_begin_scene(void);
EXPORT void gs_end_scene(void);
EXPORT void gs_present(void);
EXPORT void gs_flush(void);
EXPORT void gs_clear(uint32_t clear_flags, const struct vec4 *color, float depth, uint8_t stencil);
/* num_verts 0 draws every vertex of the loaded buffer. */
EXPORT void gs_draw(enum gs_draw_mode draw_mode, uint32_t start_vert, uint32_t num_verts);

/* Null unbinds. */
EXPORT void gs_load_vertexbuffer(gs_vertbuffer_t *vertbuffer);
EXPORT void gs_load_indexbuffer(gs_indexbuffer_t *indexbuffer);
EXPORT void gs_load_texture(gs_texture_t *tex, int unit);
EXPORT void gs_load_samplerstate(gs_samplerstate_t *samplerstate, int unit);
EXPORT void gs_load_vertexshader(gs_shader_t *vertshader);
EXPORT void gs_load_pixelshader(gs_shader_t *pixelshader);
EXPORT void gs_load_default_samplerstate(bool b_3d, int unit);
EXPORT void gs_load_swapchain(gs_swapchain_t *swapchain);
EXPORT gs_shader_t *gs_get_vertex_shader(void);
EXPORT gs_shader_t *gs_get_pixel_shader(void);

/* Size of the current swap chain. */
EXPORT void gs_resize(uint32_t x, uint32_t y);
EXPORT void gs_get_size(uint32_t *x, uint32_t *y);
EXPORT uint32_t gs_get_width(void);
EXPORT uint32_t gs_get_height(void);

/* Debug markers; a null name or format is passed as "(null)".  The formatted form is cut
 * to 63 characters. */
EXPORT void gs_debug_marker_begin(const float color[4], const char *markername);
EXPORT void gs_debug_marker_begin_format(const float color[4], const char *format, ...)
    PRINTFATTR(2, 3);
EXPORT void gs_debug_marker_end(void);

/* --- immediate mode and sprites -------------------------------------------------------- */

/* Starts a capture.  b_new false: one-shot, drawn by gs_render_stop from a reusable buffer
 * (at most 512 vertices, no allocation).  b_new true: collected for gs_render_save. */
EXPORT void gs_render_start(bool b_new);
EXPORT void gs_vertex2f(float x, float y);
EXPORT void gs_vertex3f(float x, float y, float z);
EXPORT void gs_normal3f(float x, float y, float z);
EXPORT void gs_color(uint32_t color);
/* unit: texture-coordinate set, 0 to GS_MAX_TEXTURES - 1; others are refused with a log
 * line.  One-shot captures draw set 0 only and ignore the others. */
EXPORT void gs_texcoord(float x, float y, int unit);
EXPORT void gs_vertex2v(const struct vec2 *v);
EXPORT void gs_vertex3v(const struct vec3 *v);
EXPORT void gs_normal3v(const struct vec3 *v);
EXPORT void gs_color4v(const struct vec4 *v); /* does nothing */
EXPORT void gs_texcoord2v(const struct vec2 *v, int unit);
/* Draws the capture (one-shot) or saves, draws and destroys it (new-buffer mode). */
EXPORT void gs_render_stop(enum gs_draw_mode mode);
/* New-buffer mode: the capture as a static vertex buffer owned by the caller; null in
 * one-shot mode or without points.  The buffer never claims more vertices than its
 * shortest non-empty array holds. */
EXPORT gs_vertbuffer_t *gs_render_save(void);

/* Draws a 2D texture (or, with tex null, a quad) at the origin of the current matrix;
 * width/height 0 take the texture's size.  flip: GS_FLIP_U | GS_FLIP_V. */
EXPORT void gs_draw_sprite(gs_texture_t *tex, uint32_t flip, uint32_t width, uint32_t height);
/* Draws the region (x, y, cx, cy) of tex, given in texels, as a cx x cy quad. */
EXPORT void gs_draw_sprite_subregion(gs_texture_t *tex, uint32_t flip, uint32_t x, uint32_t y,
				     uint32_t cx, uint32_t cy);

/* --- resources: 2D textures ----------------------------------------------------------- */

/* Mipmaps are dropped (levels 1, with a warning) for sizes that are not powers of two and
 * for render targets.  data: one pointer per level, or null. */
EXPORT gs_texture_t *gs_texture_create(uint32_t width, uint32_t height,
				       enum gs_color_format color_format, uint32_t levels,
				       const uint8_t **data, uint32_t flags);
/* Decodes an image file into a new texture; provided with the image files. */
EXPORT gs_texture_t *gs_texture_create_from_file(const char *file);
EXPORT void gs_texture_destroy(gs_texture_t *tex);
EXPORT uint32_t gs_texture_get_width(const gs_texture_t *tex);
EXPORT uint32_t gs_texture_get_height(const gs_texture_t *tex);
EXPORT enum gs_color_format gs_texture_get_color_format(const gs_texture_t *tex);
EXPORT bool gs_texture_map(gs_texture_t *tex, uint8_t **ptr, uint32_t *linesize);
EXPORT void gs_texture_unmap(gs_texture_t *tex);
/* Copies rows of linesize bytes into the texture (bottom row first when invert). */
EXPORT void gs_texture_set_image(gs_texture_t *tex, const uint8_t *data, uint32_t linesize,
				 bool invert);
EXPORT void *gs_texture_get_obj(gs_texture_t *tex);
/* True for a rectangle texture, whose coordinates are in texels. */
EXPORT bool gs_texture_is_rect(const gs_texture_t *tex);
EXPORT enum gs_texture_type gs_get_texture_type(const gs_texture_t *texture);
EXPORT void gs_copy_texture(gs_texture_t *dst, gs_texture_t *src);
EXPORT void gs_copy_texture_region(gs_texture_t *dst, uint32_t dst_x, uint32_t dst_y,
				   gs_texture_t *src, uint32_t src_x, uint32_t src_y,
				   uint32_t src_w, uint32_t src_h);
EXPORT void gs_stage_texture(gs_stagesurf_t *dst, gs_texture_t *src);

/* Two-plane YUV pairs.  Odd sizes are refused; without native support the pair is made
 * of two plain textures (NV12: R8 + R8G8 at half size; P010: R16 + RG16). */
EXPORT bool gs_texture_create_nv12(gs_texture_t **tex_y, gs_texture_t **tex_uv, uint32_t width,
				   uint32_t height, uint32_t flags);
EXPORT bool gs_texture_create_p010(gs_texture_t **tex_y, gs_texture_t **tex_uv, uint32_t width,
				   uint32_t height, uint32_t flags);
EXPORT bool gs_nv12_available(void);
EXPORT bool gs_p010_available(void);
EXPORT bool gs_gdi_texture_available(void);
EXPORT bool gs_shared_texture_available(void);

/* Optional backend features (failure values when the backend lacks them). */
EXPORT gs_texture_t *gs_texture_create_gdi(uint32_t width, uint32_t height);
EXPORT void *gs_texture_get_dc(gs_texture_t *gdi_tex);
EXPORT void gs_texture_release_dc(gs_texture_t *gdi_tex);
EXPORT gs_texture_t *gs_texture_open_shared(uint32_t handle);
EXPORT gs_texture_t *gs_texture_open_nt_shared(uint32_t handle);
EXPORT uint32_t gs_texture_get_shared_handle(gs_texture_t *tex); /* GS_INVALID_HANDLE */
EXPORT gs_texture_t *gs_texture_wrap_obj(void *obj);
EXPORT int gs_texture_acquire_sync(gs_texture_t *tex, uint64_t key, uint32_t ms); /* -1 */
EXPORT int gs_texture_release_sync(gs_texture_t *tex, uint64_t key);              /* -1 */

/* --- resources: cube and volume textures ---------------------------------------------- */

EXPORT gs_texture_t *gs_cubetexture_create(uint32_t size, enum gs_color_format color_format,
					   uint32_t levels, const uint8_t **data, uint32_t flags);
EXPORT void gs_cubetexture_destroy(gs_texture_t *cubetex);
EXPORT uint32_t gs_cubetexture_get_size(const gs_texture_t *cubetex);
EXPORT enum gs_color_format gs_cubetexture_get_color_format(const gs_texture_t *cubetex);
/* Does nothing. */
EXPORT void gs_cubetexture_set_image(gs_texture_t *cubetex, uint32_t side, const void *data,
				     uint32_t linesize, bool invert);

EXPORT gs_texture_t *gs_voltexture_create(uint32_t width, uint32_t height, uint32_t depth,
					  enum gs_color_format color_format, uint32_t levels,
					  const uint8_t *const *data, uint32_t flags);
EXPORT void gs_voltexture_destroy(gs_texture_t *voltex);
EXPORT uint32_t gs_voltexture_get_width(const gs_texture_t *voltex);
EXPORT uint32_t gs_voltexture_get_height(const gs_texture_t *voltex);
EXPORT uint32_t gs_voltexture_get_depth(const gs_texture_t *voltex);
EXPORT enum gs_color_format gs_voltexture_get_color_format(const gs_texture_t *voltex);

/* --- resources: staging surfaces, depth buffers, samplers ------------------------------ */

EXPORT gs_stagesurf_t *gs_stagesurface_create(uint32_t width, uint32_t height,
					      enum gs_color_format color_format);
EXPORT gs_stagesurf_t *gs_stagesurface_create_nv12(uint32_t width, uint32_t height);
EXPORT gs_stagesurf_t *gs_stagesurface_create_p010(uint32_t width, uint32_t height);
EXPORT void gs_stagesurface_destroy(gs_stagesurf_t *stagesurf);
EXPORT uint32_t gs_stagesurface_get_width(const gs_stagesurf_t *stagesurf);
EXPORT uint32_t gs_stagesurface_get_height(const gs_stagesurf_t *stagesurf);
EXPORT enum gs_color_format gs_stagesurface_get_color_format(const gs_stagesurf_t *stagesurf);
EXPORT bool gs_stagesurface_map(gs_stagesurf_t *stagesurf, uint8_t **data, uint32_t *linesize);
EXPORT void gs_stagesurface_unmap(gs_stagesurf_t *stagesurf);

EXPORT gs_zstencil_t *gs_zstencil_create(uint32_t width, uint32_t height,
					 enum gs_zstencil_format format);
EXPORT void gs_zstencil_destroy(gs_zstencil_t *zstencil);

EXPORT gs_samplerstate_t *gs_samplerstate_create(const struct gs_sampler_desc *info);
EXPORT void gs_samplerstate_destroy(gs_samplerstate_t *samplerstate);

/* --- resources: shaders ---------------------------------------------------------------- */

/* shader: text in the effect language; file: name for messages; error_string: receives an
 * error text (bfree) when not null. */
EXPORT gs_shader_t *gs_vertexshader_create(const char *shader, const char *file,
					   char **error_string);
EXPORT gs_shader_t *gs_pixelshader_create(const char *shader, const char *file,
					  char **error_string);
EXPORT gs_shader_t *gs_vertexshader_create_from_file(const char *file, char **error_string);
EXPORT gs_shader_t *gs_pixelshader_create_from_file(const char *file, char **error_string);
EXPORT void gs_shader_destroy(gs_shader_t *shader);
EXPORT int gs_shader_get_num_params(const gs_shader_t *shader);
EXPORT gs_sparam_t *gs_shader_get_param_by_idx(gs_shader_t *shader, uint32_t param);
EXPORT gs_sparam_t *gs_shader_get_param_by_name(gs_shader_t *shader, const char *name);
EXPORT gs_sparam_t *gs_shader_get_viewproj_matrix(const gs_shader_t *shader);
EXPORT gs_sparam_t *gs_shader_get_world_matrix(const gs_shader_t *shader);
EXPORT void gs_shader_get_param_info(const gs_sparam_t *param, struct gs_shader_param_info *info);
EXPORT void gs_shader_set_bool(gs_sparam_t *param, bool val);
EXPORT void gs_shader_set_float(gs_sparam_t *param, float val);
EXPORT void gs_shader_set_int(gs_sparam_t *param, int val);
EXPORT void gs_shader_set_matrix3(gs_sparam_t *param, const struct matrix3 *val);
EXPORT void gs_shader_set_matrix4(gs_sparam_t *param, const struct matrix4 *val);
EXPORT void gs_shader_set_vec2(gs_sparam_t *param, const struct vec2 *val);
EXPORT void gs_shader_set_vec3(gs_sparam_t *param, const struct vec3 *val);
EXPORT void gs_shader_set_vec4(gs_sparam_t *param, const struct vec4 *val);
EXPORT void gs_shader_set_texture(gs_sparam_t *param, gs_texture_t *val);
EXPORT void gs_shader_set_val(gs_sparam_t *param, const void *val, size_t size);
EXPORT void gs_shader_set_default(gs_sparam_t *param);
EXPORT void gs_shader_set_next_sampler(gs_sparam_t *param, gs_samplerstate_t *sampler);

/* --- resources: vertex and index buffers ----------------------------------------------- */

/* The buffer takes ownership of data, unless flags has GS_DUP_BUFFER: then it gets a copy
 * and the caller keeps (and frees) its own record. */
EXPORT gs_vertbuffer_t *gs_vertexbuffer_create(struct gs_vb_data *data, uint32_t flags);
EXPORT void gs_vertexbuffer_destroy(gs_vertbuffer_t *vertbuffer);
EXPORT void gs_vertexbuffer_flush(gs_vertbuffer_t *vertbuffer);
EXPORT void gs_vertexbuffer_flush_direct(gs_vertbuffer_t *vertbuffer,
					 const struct gs_vb_data *data);
/* The buffer's own, writable record. */
EXPORT struct gs_vb_data *gs_vertexbuffer_get_data(const gs_vertbuffer_t *vertbuffer);

/* The buffer takes ownership of indices (bmalloc) unless flags has GS_DUP_BUFFER. */
EXPORT gs_indexbuffer_t *gs_indexbuffer_create(enum gs_index_type type, void *indices, size_t num,
					       uint32_t flags);
EXPORT void gs_indexbuffer_destroy(gs_indexbuffer_t *indexbuffer);
EXPORT void gs_indexbuffer_flush(gs_indexbuffer_t *indexbuffer);
EXPORT void gs_indexbuffer_flush_direct(gs_indexbuffer_t *indexbuffer, const void *data);
EXPORT void *gs_indexbuffer_get_data(const gs_indexbuffer_t *indexbuffer);
EXPORT size_t gs_indexbuffer_get_num_indices(const gs_indexbuffer_t *indexbuffer);
EXPORT enum gs_index_type gs_indexbuffer_get_type(const gs_indexbuffer_t *indexbuffer);

/* --- resources: timers ----------------------------------------------------------------- */

EXPORT gs_timer_t *gs_timer_create(void);
EXPORT void gs_timer_destroy(gs_timer_t *timer);
EXPORT void gs_timer_begin(gs_timer_t *timer);
EXPORT void gs_timer_end(gs_timer_t *timer);
EXPORT bool gs_timer_get_data(gs_timer_t *timer, uint64_t *ticks);
/* May be null (OpenGL); the range functions accept that null. */
EXPORT gs_timer_range_t *gs_timer_range_create(void);
EXPORT void gs_timer_range_destroy(gs_timer_range_t *range);
EXPORT void gs_timer_range_begin(gs_timer_range_t *range);
EXPORT void gs_timer_range_end(gs_timer_range_t *range);
EXPORT bool gs_timer_range_get_data(gs_timer_range_t *range, bool *disjoint, uint64_t *frequency);

/* --- swap chains, duplicators, monitors, device loss ----------------------------------- */

/* data must not be null; a back-buffer count of 0 is asked for as 1. */
EXPORT gs_swapchain_t *gs_swapchain_create(const struct gs_init_data *data);
EXPORT void gs_swapchain_destroy(gs_swapchain_t *swapchain);

EXPORT gs_duplicator_t *gs_duplicator_create(int monitor_idx);
EXPORT void gs_duplicator_destroy(gs_duplicator_t *duplicator);
EXPORT bool gs_duplicator_update_frame(gs_duplicator_t *duplicator);
EXPORT gs_texture_t *gs_duplicator_get_texture(gs_duplicator_t *duplicator);
EXPORT bool gs_get_duplicator_monitor_info(int monitor_idx, struct gs_monitor_info *monitor_info);
EXPORT int gs_duplicator_get_monitor_index(void *monitor);
EXPORT bool gs_is_monitor_hdr(void *monitor);

/* The backend keeps a copy of *callbacks. */
EXPORT void gs_register_loss_callbacks(const struct gs_device_loss *callbacks);
EXPORT void gs_unregister_loss_callbacks(void *data);

/* --- render-to-texture ------------------------------------------------------------------ */

/* A render-target texture (and optional depth buffer, zsformat GS_ZS_NONE for none) that
 * is (re)made at the size given to begin.  Begin saves and end restores the render target,
 * depth target, colour space, viewport, projection and matrix.  After an end, begin
 * refuses until gs_texrender_reset.  Use only inside the graphics context. */
EXPORT gs_texrender_t *gs_texrender_create(enum gs_color_format format,
					   enum gs_zstencil_format zsformat);
EXPORT void gs_texrender_destroy(gs_texrender_t *texrender);
/* False (and nothing pushed) for a null object, a rendered object, a zero size, or a
 * texture that could not be made at this size.  The caller sets its own projection. */
EXPORT bool gs_texrender_begin(gs_texrender_t *texrender, uint32_t cx, uint32_t cy);
EXPORT bool gs_texrender_begin_with_color_space(gs_texrender_t *texrender, uint32_t cx, uint32_t cy,
						enum gs_color_space space);
/* Must follow only a successful begin. */
EXPORT void gs_texrender_end(gs_texrender_t *texrender);
EXPORT void gs_texrender_reset(gs_texrender_t *texrender);
/* Owned by the texrender; null before the first successful begin. */
EXPORT gs_texture_t *gs_texrender_get_texture(const gs_texrender_t *texrender);
EXPORT enum gs_color_format gs_texrender_get_format(const gs_texrender_t *texrender);

ZUB_EXTERN_C_END
