/* Index buffers of 16- or 32-bit indices; dynamic ones keep their indices for flushes. */
#include "gl-shader.h"

namespace
{

// Creates index buffers, refills dynamic ones and selects one for the device. Creation takes over
// the caller's index array: a static buffer frees it after the upload, a dynamic one keeps it
// until destruction. Both flush entry points share one helper, which refuses static buffers and
// uploads the full byte size.
bool flush(gs_indexbuffer_t *ib, const void *data)
{
	if (!ib->dynamic) {
		blog(LOG_ERROR, "Index buffer is not dynamic");
		return false;
	}
	return gl_update_buffer(GL_ELEMENT_ARRAY_BUFFER, ib->buffer, data, ib->size);
}

} // namespace

extern "C" {

gs_indexbuffer_t *device_indexbuffer_create(gs_device_t *device, enum gs_index_type type,
					    void *indices, size_t num, uint32_t flags)
{
	auto ib = (gs_indexbuffer_t *)bzalloc(sizeof(gs_indexbuffer_t));
	ib->device = device;
	ib->data = indices;
	ib->num = num;
	ib->type = type;
	ib->dynamic = (flags & GS_DYNAMIC) != 0;
	// Any type other than GS_UNSIGNED_LONG is treated as 16-bit. Six such indices take 2 * 6 = 12
	// bytes.
	ib->width = type == GS_UNSIGNED_LONG ? 4 : 2;
	ib->gl_type = type == GS_UNSIGNED_LONG ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
	ib->size = ib->width * num;

	GLenum usage = ib->dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
	bool success = gl_create_buffer(GL_ELEMENT_ARRAY_BUFFER, &ib->buffer, (GLsizeiptr)ib->size,
					indices, usage);
	// This runs before the success test, so the array is released on failure too; for a dynamic
	// buffer the destroy call below does it.
	if (!ib->dynamic) {
		bfree(ib->data);
		ib->data = nullptr;
	}

	if (!success) {
		blog(LOG_ERROR, "device_indexbuffer_create (GL) failed");
		gs_indexbuffer_destroy(ib);
		return nullptr;
	}
	return ib;
}

void gs_indexbuffer_destroy(gs_indexbuffer_t *indexbuffer)
{
	if (!indexbuffer)
		return;
	// The name is 0 when no GL buffer was made.
	if (indexbuffer->buffer)
		gl_delete_buffers(1, &indexbuffer->buffer);
	bfree(indexbuffer->data);
	bfree(indexbuffer);
}

void gs_indexbuffer_flush(gs_indexbuffer_t *indexbuffer)
{
	if (!flush(indexbuffer, indexbuffer->data))
		blog(LOG_ERROR, "gs_indexbuffer_flush (GL) failed");
}

void gs_indexbuffer_flush_direct(gs_indexbuffer_t *indexbuffer, const void *data)
{
	// The data must hold at least the buffer's full size; the kept array is not changed.
	if (!flush(indexbuffer, data))
		blog(LOG_ERROR, "gs_indexbuffer_flush (GL) failed");
}

void *gs_indexbuffer_get_data(const gs_indexbuffer_t *indexbuffer)
{
	// Null for a static buffer.
	return indexbuffer->data;
}

size_t gs_indexbuffer_get_num_indices(const gs_indexbuffer_t *indexbuffer)
{
	return indexbuffer->num;
}

enum gs_index_type gs_indexbuffer_get_type(const gs_indexbuffer_t *indexbuffer)
{
	return indexbuffer->type;
}

void device_load_indexbuffer(gs_device_t *device, gs_indexbuffer_t *indexbuffer)
{
	device->cur_index_buffer = indexbuffer;
}

} // extern "C"
