/* Records of the OpenGL backend and the helpers its files share.
 *
 * The device record is complete: the shader, program and buffer code fills the slots that
 * belong to it (current shaders and buffers, the program list) through the records declared
 * here.  Every function runs on the one thread that holds the graphics context, with the
 * device's GL context current. */
#pragma once

#include <glad/gl.h>
#include <string.h>

#include "graphics/device-exports.h"
#include "graphics/matrix4.h"
#include "graphics/vec4.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/darray.h"

#include "gl-platform.h"

ZUB_EXTERN_C_BEGIN

#define GL_DEVICE_TEXTURE_UNITS 8

/* An enumeration value as the caller passed it.  Callers may send numbers outside the named
 * values (the tables map them to defaults), so these are read as plain integers, never
 * through the enumeration type. */
#define GL_RAW_ENUM(e) gl_raw_enum(&(e), sizeof(e))
static inline uint32_t gl_raw_enum(const void *value, size_t size)
{
	uint32_t raw = 0;
	memcpy(&raw, value, size < sizeof(raw) ? size : sizeof(raw));
	return raw;
}

/* Not a device_ export the core binds: loads a texture for sampling with sRGB decoding. */
EXPORT void device_load_texture_srgb(gs_device_t *device, gs_texture_t *tex, int unit);
/* Not bound either: true when GL_RENDERER names one of Mesa's CPU rasterisers. */
EXPORT bool device_is_software_rasterizer(gs_device_t *device);

/* --- GL error checks and small wrappers (gl-helpers.cpp) ------------------------------ */

/* Reads glGetError until it is clear (at most eight logged errors); true when there was
 * none.  The label names the GL call in the log lines. */
bool gl_check_errors(const char *label);

bool gl_gen_textures(GLsizei num, GLuint *textures);
bool gl_bind_texture(GLenum target, GLuint texture);
void gl_delete_textures(GLsizei num, GLuint *textures);
bool gl_gen_buffers(GLsizei num, GLuint *buffers);
bool gl_bind_buffer(GLenum target, GLuint buffer);
void gl_delete_buffers(GLsizei num, GLuint *buffers);
bool gl_tex_param_i(GLenum target, GLenum param, GLint value);
bool gl_active_texture(GLenum texture_unit);
bool gl_enable(GLenum capability);
bool gl_disable(GLenum capability);

/* --- colour formats (gl-formats.cpp) -------------------------------------------------- */

GLenum convert_gs_format(enum gs_color_format format);          /* GL pixel format */
GLenum convert_gs_internal_format(enum gs_color_format format); /* GL internal format */
GLenum get_gl_format_type(enum gs_color_format format);         /* GL component type */
uint32_t gl_format_bits(enum gs_color_format format);           /* bits per pixel */
bool gs_is_compressed_format(enum gs_color_format format);
/* Bytes of one row of a texture: bits x width / 8 raised to a multiple of 4. */
uint32_t gl_texture_row_pitch(enum gs_color_format format, uint32_t width);
/* Bytes of one row of a stage surface: (bits / 8) x width raised to a multiple of 4. */
uint32_t gl_stage_row_pitch(enum gs_color_format format, uint32_t width);
/* 1 plus the number of halvings of size down to 1. */
uint32_t gl_full_mip_levels(uint32_t size);

/* --- textures (gl-texture*.cpp) ------------------------------------------------------- */

/* A framebuffer owned by a texture (at most one per texture). */
struct gl_framebuffer {
	GLuint fbo;
	uint32_t width, height;
	enum gs_color_format format;
	gs_texture_t *cur_render_target;
	int cur_render_side;
	gs_zstencil_t *cur_zstencil_buffer;
};

struct gs_texture {
	gs_device_t *device;
	enum gs_texture_type type;
	enum gs_color_format format;
	GLenum gl_format;
	GLenum gl_target;
	GLenum gl_internal_format;
	GLenum gl_type;
	GLuint texture;
	uint32_t levels;
	bool is_dynamic;
	bool is_render_target;
	bool is_dummy;
	bool gen_mipmaps;

	gs_samplerstate_t *cur_sampler;
	struct gl_framebuffer *fb;
};

struct gs_texture_2d {
	struct gs_texture base;
	uint32_t width, height;
	GLuint unpack_buffer;
};

struct gs_texture_3d {
	struct gs_texture base;
	uint32_t width, height, depth;
	GLuint unpack_buffer;
};

struct gs_texture_cube {
	struct gs_texture base;
	uint32_t size;
};

/* Uploads `levels` levels of one face; *data (may be null) walks the per-level pointers
 * and is left after the last one.  False when some level failed (later levels still go). */
bool gl_upload_face(GLenum target, GLenum type, uint32_t levels, GLenum format,
		    GLint internal_format, bool compressed, uint32_t width, uint32_t height,
		    uint32_t size, const uint8_t ***data);

/* The texture's framebuffer for a width, height and format, made anew when its record is
 * for other ones; null when GL could not make one. */
struct gl_framebuffer *gl_texture_framebuffer(gs_texture_t *tex, uint32_t width, uint32_t height,
					      enum gs_color_format format);
void gl_framebuffer_free(struct gl_framebuffer *fb);

/* --- sampler states (gl-samplers.cpp) ------------------------------------------------- */

struct gs_sampler_state {
	gs_device_t *device;
	long ref; /* changed atomically */
	GLint min_filter;
	GLint mag_filter;
	GLint address_u;
	GLint address_v;
	GLint address_w;
	GLint max_anisotropy;
	struct vec4 border_color;
};

void samplerstate_addref(gs_samplerstate_t *ss);
/* Drops one reference; the last one frees the sampler. */
void samplerstate_release(gs_samplerstate_t *ss);
/* Makes ss the current sampler of the texture bound on the active unit and sets its GL
 * parameters; false when a filter, wrap, border or anisotropy call failed. */
bool gl_apply_sampler(gs_texture_t *tex, gs_samplerstate_t *ss);

/* --- stage surfaces (gl-stagesurf.cpp) ------------------------------------------------ */

struct gs_stage_surface {
	gs_device_t *device;
	enum gs_color_format format;
	uint32_t width;
	uint32_t height;
	uint32_t bytes_per_pixel;
	GLenum gl_format;
	GLint gl_internal_format;
	GLenum gl_type;
	GLuint pack_buffer;
	/* The last staging into the pack buffer failed: the buffer holds an older picture or
	 * a partly written one, and is not mapped until a staging succeeds. */
	bool stage_failed;
};

/* The seam where a test build of the module makes a staging into dst fail on purpose
 * (having written bytes of no picture into its buffer and logged why): true when this one
 * fails.  The shipped module never fails one (gl-stagesurf.cpp); the test build's
 * definition, with its exported control, is test-build/gl-stage-fault-test.cpp.  Graphics
 * thread. */
bool gl_stage_fault(gs_stagesurf_t *dst);

/* --- records of the shader, program and buffer code ----------------------------------- */

struct gs_shader_param {
	enum gs_shader_param_type type;
	char *name;
	gs_shader_t *shader;
	gs_samplerstate_t *next_sampler;
	GLint texture_id; /* texture unit of a texture parameter */
	int sampler_id;   /* sampler slot; -1: sampled without a sampler state */
	size_t array_count;
	gs_texture_t *texture;
	bool srgb;
	DARRAY(uint8_t) cur_value;
	DARRAY(uint8_t) def_value;
};

enum gs_shader_kind {
	GS_SHADER_VERTEX = 0,
	GS_SHADER_PIXEL = 1,
};

struct gl_shader_attrib;

struct gs_shader {
	gs_device_t *device;
	enum gs_shader_kind type;
	GLuint obj;
	struct gs_shader_param *viewproj;
	struct gs_shader_param *world;
	DARRAY(struct gl_shader_attrib) attribs;
	DARRAY(struct gs_shader_param) params;
	DARRAY(gs_samplerstate_t *) samplers;
};

struct gs_program;

/* Destroys a linked program and takes it out of the device's list (gl-program.cpp). */
void gl_program_destroy(struct gs_program *program);

struct gs_zstencil_buffer {
	gs_device_t *device;
	GLuint buffer;
	GLuint attachment;
	GLenum format;
};

/* --- timers --------------------------------------------------------------------------- */

struct gs_timer {
	GLuint queries[2];
};

/* --- swap chains (gl-swapchain.cpp) --------------------------------------------------- */

struct gs_swap_chain {
	gs_device_t *device;
	struct gl_windowinfo *wi;
	struct gs_init_data info;
};

/* Client size of the swap chain's window; 0 by 0 for null. */
void gl_get_client_size(const gs_swapchain_t *swap, uint32_t *width, uint32_t *height);

/* --- the device (gl-subsystem.cpp) ---------------------------------------------------- */

enum copy_type {
	COPY_TYPE_ARB,
	COPY_TYPE_NV,
	COPY_TYPE_FBO_BLIT,
};

struct gs_device {
	struct gl_platform *plat;
	enum copy_type copy_type;
	bool software; /* the renderer rasterises on the CPU */

	GLuint empty_vao;
	gs_samplerstate_t *raw_load_sampler;

	gs_texture_t *cur_render_target;
	gs_zstencil_t *cur_zstencil_buffer;
	int cur_render_side;
	gs_texture_t *cur_textures[GL_DEVICE_TEXTURE_UNITS];
	gs_samplerstate_t *cur_samplers[GL_DEVICE_TEXTURE_UNITS];
	gs_vertbuffer_t *cur_vertex_buffer;
	gs_indexbuffer_t *cur_index_buffer;
	gs_shader_t *cur_vertex_shader;
	gs_shader_t *cur_pixel_shader;
	gs_swapchain_t *cur_swap;
	struct gs_program *cur_program;
	enum gs_color_space cur_color_space;

	struct gs_program *first_program;

	enum gs_cull_mode cur_cull_mode;
	struct gs_rect cur_viewport;

	struct matrix4 cur_proj;
	struct matrix4 cur_view;
	struct matrix4 cur_viewproj;

	DARRAY(struct matrix4) proj_stack;

	struct gl_framebuffer *cur_fbo;
};

ZUB_EXTERN_C_END
