/* Initial-data copies and shader views shared by the 2D, cube and volume textures. */
#include "d3d11-texture-data.h"

static uint32_t full_chain(uint32_t size)
{
	uint32_t levels = 1;
	while (size > 1) {
		size /= 2;
		levels++;
	}
	return levels;
}

void make_initial_data(initial_data &out, const uint8_t *const *data, uint32_t faces,
		       uint32_t levels, uint32_t width, uint32_t height, uint32_t depth,
		       uint32_t bpp, bool genMipmaps)
{
	out.copies.assign((size_t)faces * levels, std::vector<uint8_t>());
	out.levels = levels;
	bool all_copied = levels != 0;
	for (uint32_t f = 0; f < faces; f++) {
		uint32_t w = width, h = height, d = depth;
		for (uint32_t l = 0; l < levels; l++) {
			const uint8_t *src = data[f * levels + l];
			if (!src) {
				all_copied = false;
				break;
			}
			const size_t size = (size_t)bpp * w * h * d / 8;
			out.copies[f * levels + l].assign(src, src + size);
			all_copied = all_copied && size > 0;
			w = w >= 2 ? w / 2 : w;
			h = h >= 2 ? h / 2 : h;
			d = d >= 2 ? d / 2 : d;
		}
	}

	uint32_t largest = width > height ? width : height;
	largest = largest > depth ? largest : depth;
	const uint32_t chain = levels ? levels : full_chain(largest);
	/* Pitches follow each level's own size, as the copies do (halving down to 1): a
	 * pitch halved from the top level can exceed a level of odd size and would read past
	 * its copy. */
	out.srd.clear();
	size_t next = 0;
	for (uint32_t f = 0; f < faces; f++) {
		uint32_t w = width, h = height;
		for (uint32_t l = 0; l < chain; l++) {
			D3D11_SUBRESOURCE_DATA entry{};
			if (next < out.copies.size() && !out.copies[next].empty())
				entry.pSysMem = out.copies[next].data();
			next++;
			entry.SysMemPitch = w * bpp / 8;
			entry.SysMemSlicePitch = w * h * bpp / 8;
			out.srd.push_back(entry);
			w = w >= 2 ? w / 2 : w;
			h = h >= 2 ? h / 2 : h;
		}
	}
	out.complete = all_copied && !genMipmaps;
}

void create_views(gs_device_t *device, ID3D11Resource *resource, DXGI_FORMAT linearFormat,
		  gs_texture &tex, const char *failure, const char *linearFailure)
{
	HRESULT hr = device->device->CreateShaderResourceView(resource, &tex.viewDesc,
							      tex.shaderRes.Assign());
	if (FAILED(hr))
		throw HRError(failure, hr);

	tex.viewDescLinear = tex.viewDesc;
	tex.viewDescLinear.Format = linearFormat;
	if (tex.viewDescLinear.Format == tex.viewDesc.Format) {
		tex.shaderResLinear = tex.shaderRes;
		return;
	}
	hr = device->device->CreateShaderResourceView(resource, &tex.viewDescLinear,
						      tex.shaderResLinear.Assign());
	if (FAILED(hr))
		throw HRError(linearFailure, hr);
}
