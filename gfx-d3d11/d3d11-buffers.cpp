/* Buffer exports of the Direct3D 11 backend: refilling dynamic vertex and index buffers
 * and reading their fields. */
#include "d3d11-subsystem.h"

// Refills GPU buffers from memory on the CPU side. The plain flushes send the data the buffer
// object already points to, which the get_data calls hand out for editing; the direct ones send
// the caller's data instead. Vertex refills run under guarded, which handles what FlushBuffers
// raises, while index refills map the buffer themselves and give up silently on failure.
static void flush_vertices(const char *name, gs_vertbuffer_t *vertbuffer, const gs_vb_data *data)
{
	guarded(name, vertbuffer->device, false, [&] {
		vertbuffer->FlushBuffers(data);
		return true;
	});
}

void gs_vertexbuffer_flush(gs_vertbuffer_t *vertbuffer)
{
	flush_vertices("gs_vertexbuffer_flush", vertbuffer, vertbuffer->vbd);
}

void gs_vertexbuffer_flush_direct(gs_vertbuffer_t *vertbuffer, const struct gs_vb_data *data)
{
	flush_vertices("gs_vertexbuffer_flush_direct", vertbuffer, data);
}

struct gs_vb_data *gs_vertexbuffer_get_data(const gs_vertbuffer_t *vertbuffer)
{
	return vertbuffer->vbd;
}

static void flush_indices(gs_indexbuffer_t *indexbuffer, const void *indices)
{
	// A buffer not created as dynamic cannot be mapped for writing, so the flush does nothing.
	if (!indexbuffer->dynamic)
		return;
	ID3D11DeviceContext *context = indexbuffer->device->context.Get();
	D3D11_MAPPED_SUBRESOURCE map;
	if (FAILED(
		context->Map(indexbuffer->indexBuffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &map)))
		return;
	// WRITE_DISCARD hands back memory with undefined contents, so the whole buffer is rewritten
	// and the source must hold num indices: 6 indices of 2 bytes copy 12 bytes.
	memcpy(map.pData, indices, indexbuffer->num * indexbuffer->indexSize);
	context->Unmap(indexbuffer->indexBuffer.Get(), 0);
}

void gs_indexbuffer_flush(gs_indexbuffer_t *indexbuffer)
{
	flush_indices(indexbuffer, indexbuffer->indices);
}

void gs_indexbuffer_flush_direct(gs_indexbuffer_t *indexbuffer, const void *data)
{
	flush_indices(indexbuffer, data);
}

void *gs_indexbuffer_get_data(const gs_indexbuffer_t *indexbuffer)
{
	return indexbuffer->indices;
}

size_t gs_indexbuffer_get_num_indices(const gs_indexbuffer_t *indexbuffer)
{
	return indexbuffer->num;
}

enum gs_index_type gs_indexbuffer_get_type(const gs_indexbuffer_t *indexbuffer)
{
	return indexbuffer->type;
}
