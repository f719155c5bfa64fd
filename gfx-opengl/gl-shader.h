/* Records of the OpenGL backend's shaders, programs and buffers, and the steps of a draw
 * that the shader, program and buffer files provide to each other.  Only the thread that
 * holds the graphics context calls any of these. */
#pragma once

#include "gl-subsystem.h"

ZUB_EXTERN_C_BEGIN

enum gl_attrib_kind {
	ATTRIB_POSITION = 0,
	ATTRIB_NORMAL = 1,
	ATTRIB_TANGENT = 2,
	ATTRIB_COLOR = 3,
	ATTRIB_TEXCOORD = 4,
	ATTRIB_TARGET = 5,
};

/* One input of a vertex shader. */
struct gl_shader_attrib {
	char *name;   /* the GLSL name, such as "_input_attrib0" */
	size_t index; /* texture-coordinate set of a ATTRIB_TEXCOORD input */
	enum gl_attrib_kind type;
};

struct program_param {
	GLint obj; /* uniform location */
	struct gs_shader_param *param;
};

/* One vertex shader linked with one pixel shader, kept in the device's list. */
struct gs_program {
	gs_device_t *device;
	GLuint obj;
	gs_shader_t *vertex_shader;
	gs_shader_t *pixel_shader;

	DARRAY(struct program_param) params;
	DARRAY(GLint) attribs; /* one location per vertex-shader input, same order */

	struct gs_program **prev_next;
	struct gs_program *next;
};

/* Links the device's current vertex and pixel shader; null after logging on failure. */
struct gs_program *gl_link_program(gs_shader_t *vs, gs_shader_t *ps);
/* Sends the values of every parameter the current program uses. */
void gl_upload_program_params(struct gs_program *program);

struct gs_vertex_buffer {
	GLuint vao;
	GLuint vertex_buffer;
	GLuint normal_buffer;
	GLuint tangent_buffer;
	GLuint color_buffer;
	DARRAY(GLuint) uv_buffers;
	DARRAY(size_t) uv_sizes;

	gs_device_t *device;
	size_t num;
	bool dynamic;
	struct gs_vb_data *data; /* kept only when dynamic */
};

struct gs_index_buffer {
	GLuint buffer;
	enum gs_index_type type;
	GLuint gl_type;

	gs_device_t *device;
	void *data; /* kept only when dynamic */
	size_t num;
	size_t width;
	size_t size;
	bool dynamic;
};

/* Binds the buffer's vertex array with one attribute pointer per input of the program's
 * vertex shader, and the index buffer when there is one; false after logging when the
 * buffer lacks an input or GL refused. */
bool gl_bind_vertex_buffer(struct gs_program *program, gs_vertbuffer_t *vb, gs_indexbuffer_t *ib);

/* A GL buffer of `size` bytes with the data (may be null); false when GL refused. */
bool gl_create_buffer(GLenum target, GLuint *buffer, GLsizeiptr size, const GLvoid *data,
		      GLenum usage);
/* Replaces the whole contents of a GL buffer through a write mapping. */
bool gl_update_buffer(GLenum target, GLuint buffer, const void *data, size_t size);

ZUB_EXTERN_C_END
