/* Steps that 2D, cube and volume textures share: the copies of initial data with their
 * subresource list, native creation with or without that data, and the two shader views. */
#pragma once

#include "d3d11-subsystem.h"

#include <utility>

/* Copies the initial data (faces x levels pointers, face-major; a null pointer ends a
 * face) and lists one subresource per face and level of the chain (levels, or the full
 * chain when levels is 0), with the pitches of that level's size.  The list is complete only when every entry has a full copy
 * and the native texture gets exactly these levels. */
void make_initial_data(initial_data &out, const uint8_t *const *data, uint32_t faces,
		       uint32_t levels, uint32_t width, uint32_t height, uint32_t depth,
		       uint32_t bpp, bool genMipmaps);

/* Runs create (which makes the native texture from a subresource list or none and
 * answers the resource with its native level count).  A complete list goes in at
 * creation; otherwise the texture is made empty and the copies there are uploaded to
 * their levels, so that no subresource entry ever points outside the copies. */
template <class Create>
void create_with_data(gs_device_t *device, const initial_data &data, Create create)
{
	if (data.complete) {
		create(data.srd.data());
		return;
	}
	std::pair<ID3D11Resource *, uint32_t> made = create(nullptr);
	for (size_t i = 0; i < data.copies.size(); i++) {
		if (data.copies[i].empty())
			continue;
		const uint32_t face = (uint32_t)(i / data.levels),
			       level = (uint32_t)(i % data.levels);
		device->context->UpdateSubresource(made.first, face * made.second + level, nullptr,
						   data.copies[i].data(), data.srd[i].SysMemPitch,
						   data.srd[i].SysMemSlicePitch);
	}
}

/* Makes tex.shaderRes from tex.viewDesc and tex.shaderResLinear from a copy in the sRGB
 * format (the same object when the formats are equal). */
void create_views(gs_device_t *device, ID3D11Resource *resource, DXGI_FORMAT linearFormat,
		  gs_texture &tex, const char *failure, const char *linearFailure);
