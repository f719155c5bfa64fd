/* Copies of the Direct3D 11 backend: texture to texture, whole or by region, and texture
 * to stage surface, with the stage surfaces' own queries and mapping. */
#include "d3d11-subsystem.h"

// Checks each copy on the CPU and logs a refusal, then queues it on the device context. Every
// refusal, those of device_stage_texture included, is logged under the name device_copy_texture.
// To read pixels back, a texture is staged into a surface of equal size, the surface is mapped,
// its rows are read, and it is unmapped again.
static void copy_error(const char *message)
{
	log_message_error("device_copy_texture", message);
}

void device_copy_texture_region(gs_device_t *device, gs_texture_t *dst, uint32_t dst_x,
				uint32_t dst_y, gs_texture_t *src, uint32_t src_x, uint32_t src_y,
				uint32_t src_w, uint32_t src_h)
{
	if (!src) {
		copy_error("Source texture is NULL");
		return;
	}
	if (!dst) {
		copy_error("Destination texture is NULL");
		return;
	}
	gs_texture_2d *s = as_2d(src), *d = as_2d(dst);
	if (!s || !d) {
		copy_error("Source and destination textures must be a 2D textures");
		return;
	}
	// Formats are compared after ToCopyFormat, so two different formats that it maps to the same
	// value can be copied into each other.
	if (ToCopyFormat(s->format) != ToCopyFormat(d->format)) {
		copy_error("Source and destination formats do not match");
		return;
	}

	/* 64-bit sums: an offset past either texture must not wrap into range. */
	const uint64_t copyWidth = src_w ? src_w : (src_x < s->width ? s->width - src_x : 0);
	// A size of 0 means up to the edge: with a source height of 1080 and src_y 1000, 80 rows are
	// copied. An offset at or past the edge gives 0 and avoids an unsigned wrap.
	const uint64_t copyHeight = src_h ? src_h : (src_y < s->height ? s->height - src_y : 0);
	if ((uint64_t)dst_x + copyWidth > d->width || (uint64_t)dst_y + copyHeight > d->height ||
	    dst_x > d->width || dst_y > d->height) {
		copy_error(
		    "Destination texture region is not big enough to hold the source region");
		return;
	}
	if ((uint64_t)src_x + copyWidth > s->width || (uint64_t)src_y + copyHeight > s->height ||
	    src_x > s->width || src_y > s->height) {
		copy_error("Source texture region is outside the source texture");
		return;
	}

	// CopyResource takes every subresource, mip levels included, while the region copy below takes
	// subresource 0 alone.
	if (!dst_x && !dst_y && !src_x && !src_y && !src_w && !src_h) {
		device->context->CopyResource(d->texture.Get(), s->texture.Get());
		return;
	}
	// Reached when an offset lies exactly on the source's edge: there is nothing to copy, and it
	// is not an error.
	if (!copyWidth || !copyHeight)
		return;
	// Right and bottom are exclusive, so src_x 10 with width 100 gives 10 to 110. The casts lose
	// nothing, as both sums were checked against the source size. Depth 0 to 1 is the single slice
	// of a 2D texture.
	D3D11_BOX box{src_x, src_y, 0, (UINT)(src_x + copyWidth), (UINT)(src_y + copyHeight), 1};
	device->context->CopySubresourceRegion(d->texture.Get(), 0, dst_x, dst_y, 0,
					       s->texture.Get(), 0, &box);
}

void device_copy_texture(gs_device_t *device, gs_texture_t *dst, gs_texture_t *src)
{
	device_copy_texture_region(device, dst, 0, 0, src, 0, 0, 0, 0);
}

void device_stage_texture(gs_device_t *device, gs_stagesurf_t *dst, gs_texture_t *src)
{
	if (!src) {
		copy_error("Source texture is NULL");
		return;
	}
	gs_texture_2d *s = as_2d(src);
	if (!s) {
		copy_error("Source texture must be a 2D texture");
		return;
	}
	if (!dst) {
		copy_error("Destination surface is NULL");
		return;
	}
	// Formats must be equal here, without ToCopyFormat; a surface whose format is GS_UNKNOWN skips
	// the test.
	if (dst->format != GS_UNKNOWN && dst->format != s->format) {
		copy_error("Source and destination formats do not match");
		return;
	}
	// CopyResource cannot scale or crop, so both sizes have to be equal.
	if (dst->width != s->width || dst->height != s->height) {
		copy_error("Source and destination must have the same dimensions");
		return;
	}
	device->context->CopyResource(dst->texture.Get(), s->texture.Get());
}

uint32_t gs_stagesurface_get_width(const gs_stagesurf_t *stagesurf)
{
	return stagesurf->width;
}

uint32_t gs_stagesurface_get_height(const gs_stagesurf_t *stagesurf)
{
	return stagesurf->height;
}

enum gs_color_format gs_stagesurface_get_color_format(const gs_stagesurf_t *stagesurf)
{
	return stagesurf->format;
}

bool gs_stagesurface_map(gs_stagesurf_t *stagesurf, uint8_t **data, uint32_t *linesize)
{
	D3D11_MAPPED_SUBRESOURCE map;
	// With no flags set, Map waits until the GPU has finished the copies into this surface. On
	// failure the outputs stay unwritten. Rows are RowPitch bytes apart, which can be more than
	// the pixels of a row need.
	if (FAILED(stagesurf->device->context->Map(stagesurf->texture.Get(), 0, D3D11_MAP_READ, 0,
						   &map)))
		return false;
	*data = static_cast<uint8_t *>(map.pData);
	*linesize = map.RowPitch;
	return true;
}

void gs_stagesurface_unmap(gs_stagesurf_t *stagesurf)
{
	// The pointer from gs_stagesurface_map is invalid after this.
	stagesurf->device->context->Unmap(stagesurf->texture.Get(), 0);
}
