/* Vertex buffers: one GL buffer per attribute stream and a vertex array, flushed from the
 * CPU when dynamic, and bound to a program's inputs at each draw; plus the two buffer
 * helpers the index buffers share. */
#include "gl-shader.h"

#include <string.h>

namespace
{

// Creates one GL buffer for each stream present in vb->data, then the vertex array. Positions are
// uploaded unconditionally, the other streams only if their arrays are set; a stream left out
// keeps buffer name 0, which attrib_buffer later reports as a missing input.
bool create_buffers(gs_vertbuffer_t *vb)
{
	struct gs_vb_data *data = vb->data;
	GLenum usage = vb->dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
	GLsizeiptr vec3_size = (GLsizeiptr)(sizeof(struct vec3) * vb->num);

	if (!gl_create_buffer(GL_ARRAY_BUFFER, &vb->vertex_buffer, vec3_size, data->points, usage))
		return false;
	if (data->normals &&
	    !gl_create_buffer(GL_ARRAY_BUFFER, &vb->normal_buffer, vec3_size, data->normals, usage))
		return false;
	if (data->tangents && !gl_create_buffer(GL_ARRAY_BUFFER, &vb->tangent_buffer, vec3_size,
						data->tangents, usage))
		return false;
	if (data->colors &&
	    !gl_create_buffer(GL_ARRAY_BUFFER, &vb->color_buffer,
			      (GLsizeiptr)(sizeof(uint32_t) * vb->num), data->colors, usage))
		return false;

	for (size_t i = 0; data->tvarray && i < data->num_tex; i++) {
		struct gs_texcoord_set *tv = data->tvarray + i;
		GLuint buffer = 0;
		GLsizeiptr size = (GLsizeiptr)(sizeof(float) * tv->width * vb->num);
		if (!gl_create_buffer(GL_ARRAY_BUFFER, &buffer, size, tv->array, usage))
			return false;
		// Both arrays grow together, so index i gives the buffer and the component count of the
		// same texture coordinate set.
		da_push_back(vb->uv_buffers, &buffer);
		da_push_back(vb->uv_sizes, &tv->width);
	}

	// A static buffer needs no CPU copy once it is uploaded. From here on gs_vertexbuffer_get_data
	// returns null for it.
	if (!vb->dynamic) {
		gs_vbdata_destroy(vb->data);
		vb->data = nullptr;
	}

	glGenVertexArrays(1, &vb->vao);
	return gl_check_errors("glGenVertexArrays");
}

// Rewrites the GL buffers from data, which may be the buffer's own copy or one passed by the
// caller. Streams without a GL buffer or without new data are skipped and keep their contents.
bool flush(gs_vertbuffer_t *vb, const struct gs_vb_data *data)
{
	// This test must come before data is read: a static buffer has given up its own data, so
	// gs_vertexbuffer_flush passes null for it.
	if (!vb->dynamic) {
		blog(LOG_ERROR, "vertex buffer is not dynamic");
		return false;
	}

	// The sizes follow data->num, while the GL buffers were allocated for vb->num vertices. A
	// larger count makes the mapping in gl_update_buffer fail.
	size_t vec3_size = sizeof(struct vec3) * data->num;
	if (data->points &&
	    !gl_update_buffer(GL_ARRAY_BUFFER, vb->vertex_buffer, data->points, vec3_size))
		return false;
	if (vb->normal_buffer && data->normals &&
	    !gl_update_buffer(GL_ARRAY_BUFFER, vb->normal_buffer, data->normals, vec3_size))
		return false;
	if (vb->tangent_buffer && data->tangents &&
	    !gl_update_buffer(GL_ARRAY_BUFFER, vb->tangent_buffer, data->tangents, vec3_size))
		return false;
	if (vb->color_buffer && data->colors &&
	    !gl_update_buffer(GL_ARRAY_BUFFER, vb->color_buffer, data->colors,
			      sizeof(uint32_t) * data->num))
		return false;

	// Use the smallest of the counts in the new data, in the buffer's own data and in the GL
	// buffers. With 3 sets passed in and 2 buffers created, only 2 are written.
	size_t num_tex = data->num_tex;
	if (vb->data && vb->data->num_tex < num_tex)
		num_tex = vb->data->num_tex;
	if (num_tex > vb->uv_buffers.num)
		num_tex = vb->uv_buffers.num;
	for (size_t i = 0; data->tvarray && i < num_tex; i++) {
		struct gs_texcoord_set *tv = data->tvarray + i;
		if (!gl_update_buffer(GL_ARRAY_BUFFER, vb->uv_buffers.array[i], tv->array,
				      sizeof(float) * tv->width * data->num))
			return false;
	}
	return true;
}

// Picks the buffer and element layout for one shader input. Returns false if the vertex buffer has
// no such stream, which shows as a buffer name of 0 or a texture coordinate index past the end.
bool attrib_buffer(gs_vertbuffer_t *vb, const struct gl_shader_attrib *attrib, GLuint *buffer,
		   GLint *components, GLenum *type)
{
	*components = 4;
	*type = GL_FLOAT;
	switch (attrib->type) {
	case ATTRIB_POSITION:
		*buffer = vb->vertex_buffer;
		break;
	case ATTRIB_NORMAL:
		*buffer = vb->normal_buffer;
		break;
	case ATTRIB_TANGENT:
		*buffer = vb->tangent_buffer;
		break;
	// A colour is one uint32_t, read as four unsigned bytes rather than four floats.
	case ATTRIB_COLOR:
		*buffer = vb->color_buffer;
		*type = GL_UNSIGNED_BYTE;
		break;
	case ATTRIB_TEXCOORD:
		if (attrib->index >= vb->uv_buffers.num)
			return false;
		*buffer = vb->uv_buffers.array[attrib->index];
		*components = (GLint)vb->uv_sizes.array[attrib->index];
		break;
	case ATTRIB_TARGET:
		return false;
	}
	return *buffer != 0;
}

// Connects one stream to a program input in the vertex array that is bound at the moment, so
// gl_bind_vertex_buffer has to bind the array first.
bool load_attrib(gs_vertbuffer_t *vb, const struct gl_shader_attrib *attrib, GLint location)
{
	GLuint buffer = 0;
	GLint components = 0;
	GLenum type = GL_FLOAT;
	if (!attrib_buffer(vb, attrib, &buffer, &components, &type)) {
		blog(LOG_ERROR, "Vertex buffer does not have the required inputs for vertex "
				"shader");
		return false;
	}

	if (!gl_bind_buffer(GL_ARRAY_BUFFER, buffer))
		return false;
	// This call stores the buffer bound to GL_ARRAY_BUFFER in the vertex array, which is why that
	// binding can be cleared afterwards. Stride 0 means tightly packed elements. GL_TRUE scales
	// the colour bytes to the range 0 to 1, so 255 becomes 1.0; floats are unaffected.
	glVertexAttribPointer((GLuint)location, components, type, GL_TRUE, 0, nullptr);
	if (!gl_check_errors("glVertexAttribPointer"))
		return false;
	glEnableVertexAttribArray((GLuint)location);
	if (!gl_check_errors("glEnableVertexAttribArray"))
		return false;
	return gl_bind_buffer(GL_ARRAY_BUFFER, 0);
}

} // namespace

extern "C" {

// Creates a buffer and fills it with size bytes, or leaves the contents undefined if data is null.
// The name stays in *buffer even when filling fails, and the caller has to delete it.
bool gl_create_buffer(GLenum target, GLuint *buffer, GLsizeiptr size, const GLvoid *data,
		      GLenum usage)
{
	if (!gl_gen_buffers(1, buffer))
		return false;
	if (!gl_bind_buffer(target, *buffer))
		return false;
	glBufferData(target, size, data, usage);
	bool success = gl_check_errors("glBufferData");
	gl_bind_buffer(target, 0);
	return success;
}

bool gl_update_buffer(GLenum target, GLuint buffer, const void *data, size_t size)
{
	if (!gl_bind_buffer(target, buffer))
		return false;

	// Invalidating the buffer lets the driver hand out fresh storage instead of waiting for draws
	// that still use the old contents. Anything beyond the size bytes written here becomes
	// undefined.
	void *ptr = glMapBufferRange(target, 0, (GLsizeiptr)size,
				     GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
	bool success = gl_check_errors("glMapBufferRange");
	if (success && ptr) {
		memcpy(ptr, data, size);
		glUnmapBuffer(target);
	}

	gl_bind_buffer(target, 0);
	return success;
}

// Takes ownership of data, also on failure: it is freed after the upload of a static buffer, and
// otherwise by gs_vertexbuffer_destroy. The caller must not free it.
gs_vertbuffer_t *device_vertexbuffer_create(gs_device_t *device, struct gs_vb_data *data,
					    uint32_t flags)
{
	auto vb = (gs_vertbuffer_t *)bzalloc(sizeof(gs_vertbuffer_t));
	vb->device = device;
	vb->data = data;
	vb->num = data->num;
	vb->dynamic = (flags & GS_DYNAMIC) != 0;

	if (!create_buffers(vb)) {
		blog(LOG_ERROR, "device_vertexbuffer_create (GL) failed");
		gs_vertexbuffer_destroy(vb);
		return nullptr;
	}
	return vb;
}

// Also cleans up after a failed create_buffers, so each GL name is tested before it is deleted.
void gs_vertexbuffer_destroy(gs_vertbuffer_t *vb)
{
	if (!vb)
		return;

	if (vb->vertex_buffer)
		gl_delete_buffers(1, &vb->vertex_buffer);
	if (vb->normal_buffer)
		gl_delete_buffers(1, &vb->normal_buffer);
	if (vb->tangent_buffer)
		gl_delete_buffers(1, &vb->tangent_buffer);
	if (vb->color_buffer)
		gl_delete_buffers(1, &vb->color_buffer);
	if (vb->uv_buffers.num)
		gl_delete_buffers((GLsizei)vb->uv_buffers.num, vb->uv_buffers.array);
	if (vb->vao) {
		glDeleteVertexArrays(1, &vb->vao);
		gl_check_errors("glDeleteVertexArrays");
	}

	da_free(vb->uv_buffers);
	da_free(vb->uv_sizes);
	gs_vbdata_destroy(vb->data);
	bfree(vb);
}

void gs_vertexbuffer_flush(gs_vertbuffer_t *vertbuffer)
{
	if (!flush(vertbuffer, vertbuffer->data))
		blog(LOG_ERROR, "gs_vertexbuffer_flush (GL) failed");
}

void gs_vertexbuffer_flush_direct(gs_vertbuffer_t *vertbuffer, const struct gs_vb_data *data)
{
	if (!flush(vertbuffer, data))
		blog(LOG_ERROR, "gs_vertexbuffer_flush (GL) failed");
}

// The pointer still belongs to the vertex buffer. For a dynamic buffer the caller can write
// through it and then call gs_vertexbuffer_flush.
struct gs_vb_data *gs_vertexbuffer_get_data(const gs_vertbuffer_t *vertbuffer)
{
	return vertbuffer->data;
}

// Only remembers the buffer. The GL binding waits for gl_bind_vertex_buffer, which needs to know
// the program's inputs.
void device_load_vertexbuffer(gs_device_t *device, gs_vertbuffer_t *vertbuffer)
{
	device->cur_vertex_buffer = vertbuffer;
}

bool gl_bind_vertex_buffer(struct gs_program *program, gs_vertbuffer_t *vb, gs_indexbuffer_t *ib)
{
	// Comes first, because the attribute pointers and the index buffer binding below are both
	// stored in the bound vertex array. It stays bound on return for the draw.
	glBindVertexArray(vb->vao);
	if (!gl_check_errors("glBindVertexArray"))
		return false;

	gs_shader_t *vs = program->vertex_shader;
	for (size_t i = 0; i < vs->attribs.num; i++) {
		// program->attribs runs parallel to the vertex shader's attribs and holds the location of
		// each input. A location of -1 means the linked program has no such active input, so the
		// vertex buffer need not supply it.
		GLint location = program->attribs.array[i];
		if (location != -1 && !load_attrib(vb, vs->attribs.array + i, location))
			return false;
	}

	// ib may be null for draws without indices; the index binding is then left as it was.
	if (ib && !gl_bind_buffer(GL_ELEMENT_ARRAY_BUFFER, ib->buffer))
		return false;
	return true;
}

} // extern "C"
