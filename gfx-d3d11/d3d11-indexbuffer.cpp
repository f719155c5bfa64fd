/* Index buffers of the Direct3D 11 backend: 16- or 32-bit indices owned by the buffer,
 * with the description and initial data kept for a rebuild. */
#include "d3d11-subsystem.h"

gs_index_buffer::gs_index_buffer(gs_device_t *device, gs_index_type type, void *indices, size_t num,
				 uint32_t flags)
    : gs_obj(device, gs_type::gs_index_buffer), dynamic((flags & GS_DYNAMIC) != 0), type(type),
      indexSize(raw_enum(type) == GS_UNSIGNED_SHORT ? 2 : 4), num(num), indices(indices)
{
	try {
		InitBuffer(device, D3D11_BIND_INDEX_BUFFER, dynamic, indexSize, num, indices, &bd,
			   &srd, &indexBuffer);
	} catch (...) {
		bfree(this->indices);
		this->indices = nullptr;
		throw;
	}
}

gs_index_buffer::~gs_index_buffer()
{
	bfree(indices);
}
