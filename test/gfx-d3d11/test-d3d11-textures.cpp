/* Textures and stage surfaces: native descriptions and views of each form, render-target
 * views of 2D and cube textures, initial data and mip chains of 2D, cube and volume
 * textures, sharing, NV12/P010 pairs, GDI textures and stage-surface formats. */
#include "d3d11-fixture.h"

namespace
{

using D3D11Textures = d3d11_device_test;

D3D11_SHADER_RESOURCE_VIEW_DESC srv_desc(const ComPtr<ID3D11ShaderResourceView> &view)
{
	D3D11_SHADER_RESOURCE_VIEW_DESC d{};
	view->GetDesc(&d);
	return d;
}

D3D11_RENDER_TARGET_VIEW_DESC rtv_desc(const ComPtr<ID3D11RenderTargetView> &view)
{
	D3D11_RENDER_TARGET_VIEW_DESC d{};
	view->GetDesc(&d);
	return d;
}

TEST_F(D3D11Textures, NativeFormatAndViewsPerColourFormat)
{
	const struct {
		gs_color_format format;
		// GS_RGBA and GS_BGRA are created typeless, because Direct3D lets one typeless texture
		// carry both a UNORM and an sRGB view. The formats without an sRGB twin use a single
		// format throughout.
		DXGI_FORMAT native, view, linear;
	} cases[] = {
	    {GS_RGBA, DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM,
	     DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
	    {GS_BGRA, DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM,
	     DXGI_FORMAT_B8G8R8A8_UNORM_SRGB},
	    {GS_RGBA16F, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT,
	     DXGI_FORMAT_R16G16B16A16_FLOAT},
	    {GS_BGRA_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM,
	     DXGI_FORMAT_B8G8R8A8_UNORM},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE((int)c.format);
		gs_texture_t *tex =
		    device_texture_create(device, 64, 32, c.format, 1, nullptr, GS_RENDER_TARGET);
		ASSERT_NE(tex, nullptr);
		gs_texture_2d *t = tex2d(tex);
		D3D11_TEXTURE2D_DESC td;
		t->texture->GetDesc(&td);
		EXPECT_EQ(td.Format, c.native);
		EXPECT_EQ(td.BindFlags, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
		EXPECT_EQ(srv_desc(t->shaderRes).Format, c.view);
		EXPECT_EQ(srv_desc(t->shaderResLinear).Format, c.linear);
		EXPECT_EQ(srv_desc(t->shaderRes).ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2D);
		// When both formats agree, no second view is made: the plain and the linear member hold
		// the same object. The pointers are compared, since two equal descriptions would not prove
		// this.
		const bool one_view = c.view == c.linear;
		EXPECT_EQ(t->shaderRes.Get() == t->shaderResLinear.Get(), one_view);
		EXPECT_EQ(t->renderTarget[0].Get() == t->renderTargetLinear[0].Get(), one_view);
		EXPECT_EQ(rtv_desc(t->renderTargetLinear[0]).Format, c.linear);
		// A 2D texture uses slot 0; the other slots are for the faces of a cube.
		EXPECT_FALSE(t->renderTarget[1]);
		EXPECT_EQ(device_get_texture_type(tex), GS_TEXTURE_2D);
		EXPECT_EQ(gs_texture_get_width(tex), 64u);
		EXPECT_EQ(gs_texture_get_height(tex), 32u);
		EXPECT_EQ(gs_texture_get_color_format(tex), c.format);
		EXPECT_EQ(gs_texture_get_obj(tex), t->texture.Get());
		gs_texture_destroy(tex);
	}
}

TEST_F(D3D11Textures, RenderTargetCubeHasTwelveViews)
{
	gs_texture_t *cube =
	    device_cubetexture_create(device, 16, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	ASSERT_NE(cube, nullptr);
	gs_texture_2d *t = tex2d(cube);
	D3D11_TEXTURE2D_DESC td;
	t->texture->GetDesc(&td);
	// A cube is a 2D texture array with six slices and the cube flag, which is why it is held in a
	// gs_texture_2d.
	EXPECT_EQ(td.ArraySize, 6u);
	EXPECT_EQ(td.MiscFlags, D3D11_RESOURCE_MISC_TEXTURECUBE);
	EXPECT_EQ(srv_desc(t->shaderRes).ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBE);
	for (UINT face = 0; face < 6; face++) {
		SCOPED_TRACE(face);
		const D3D11_RENDER_TARGET_VIEW_DESC plain = rtv_desc(t->renderTarget[face]);
		const D3D11_RENDER_TARGET_VIEW_DESC srgb = rtv_desc(t->renderTargetLinear[face]);
		EXPECT_NE(t->renderTarget[face].Get(), t->renderTargetLinear[face].Get());
		EXPECT_EQ(plain.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
		EXPECT_EQ(srgb.Format, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
		for (const auto &d : {plain, srgb}) {
			// Each view shows exactly one face, as a single slice of the array, so drawing to a
			// face leaves the other five alone.
			EXPECT_EQ(d.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DARRAY);
			EXPECT_EQ(d.FirstArraySlice, face);
			EXPECT_EQ(d.ArraySize, 1u);
		}
	}
	EXPECT_EQ(gs_cubetexture_get_size(cube), 16u);
	EXPECT_EQ(gs_cubetexture_get_color_format(cube), GS_BGRA);
	/* The 2D queries do not answer for a cube, nor the cube queries for a 2D texture. */
	EXPECT_EQ(gs_texture_get_width(cube), 0u);
	// A query on the wrong kind of texture gives 0 or null instead of reading fields as if the
	// type matched.
	EXPECT_EQ(gs_texture_get_obj(cube), nullptr);
	gs_texture_t *flat = device_texture_create(device, 8, 8, GS_BGRA, 1, nullptr, 0);
	EXPECT_EQ(gs_cubetexture_get_size(flat), 0u);
	EXPECT_EQ(gs_voltexture_get_width(flat), 0u);
	gs_texture_destroy(flat);
	gs_cubetexture_destroy(cube);
}

/* Reads one level of one slice of a texture through a staging copy of that subresource. */
std::vector<uint8_t> read_subresource(gs_device_t *device, ID3D11Resource *resource, UINT sub,
				      UINT width, UINT height, DXGI_FORMAT format, UINT bpp)
{
	// The staging texture has one level and one slice, so width and height must be those of the
	// level being read, not of the whole texture.
	D3D11_TEXTURE2D_DESC td{
	    width, height, 1, 1, format, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
	ComPtr<ID3D11Texture2D> stage;
	EXPECT_EQ(device->device->CreateTexture2D(&td, nullptr, stage.Assign()), S_OK);
	// A null box copies the whole subresource. The copy is needed because the source itself was
	// not created for CPU reading.
	device->context->CopySubresourceRegion(stage.Get(), 0, 0, 0, 0, resource, sub, nullptr);
	D3D11_MAPPED_SUBRESOURCE map;
	EXPECT_EQ(device->context->Map(stage.Get(), 0, D3D11_MAP_READ, 0, &map), S_OK);
	std::vector<uint8_t> out;
	for (UINT y = 0; y < height; y++) {
		// Rows in mapped memory lie RowPitch bytes apart, which may be more than width * bpp.
		// Taking each row by itself leaves the padding out of the result.
		const uint8_t *row = static_cast<uint8_t *>(map.pData) + (size_t)y * map.RowPitch;
		out.insert(out.end(), row, row + width * bpp);
	}
	// The bytes have been copied to out by now, so the mapping can end; map.pData is invalid
	// afterwards.
	device->context->Unmap(stage.Get(), 0);
	return out;
}

TEST_F(D3D11Textures, CubeInitialDataIsFaceMajor)
{
	// The three levels are 8x8, 4x4 and 2x2 texels.
	const uint32_t levels = 3, size = 8;
	std::vector<std::vector<uint8_t>> images;
	std::vector<const uint8_t *> data;
	for (uint32_t f = 0; f < 6; f++)
		for (uint32_t l = 0; l < levels; l++) {
			const uint32_t s = size >> l;
			// Every image gets its own fill byte, so a swapped face or level shows up: face 5,
			// level 2 is filled with 5 * 16 + 2 = 82.
			images.emplace_back((size_t)s * s * 4, (uint8_t)(f * 16 + l));
		}
	// The pointers keep the order of the images, all levels of face 0 first and then those of face
	// 1, which is the order the creation call expects.
	for (const auto &image : images)
		data.push_back(image.data());

	gs_texture_t *cube =
	    device_cubetexture_create(device, size, GS_RGBA_UNORM, levels, data.data(), 0);
	ASSERT_NE(cube, nullptr);
	gs_texture_2d *t = tex2d(cube);
	// Six faces with three levels each make 18 entries.
	ASSERT_EQ(t->data.srd.size(), 6u * levels);
	EXPECT_TRUE(t->data.complete);
	for (uint32_t f = 0; f < 6; f++)
		for (uint32_t l = 0; l < levels; l++) {
			SCOPED_TRACE(testing::Message() << "face " << f << " level " << l);
			const uint32_t s = size >> l;
			// This is Direct3D's own subresource numbering, level + face * levels. Face 5, level 2
			// is entry 5 * 3 + 2 = 17, the last one.
			const D3D11_SUBRESOURCE_DATA &e = t->data.srd[f * levels + l];
			// Both pitches follow the level's own size: a 2x2 level has rows of 8 bytes and a
			// slice of 16.
			EXPECT_EQ(e.SysMemPitch, s * 4);
			EXPECT_EQ(e.SysMemSlicePitch, s * s * 4);
			const std::vector<uint8_t> got =
			    read_subresource(device, t->texture.Get(), f * levels + l, s, s,
					     DXGI_FORMAT_R8G8B8A8_UNORM, 4);
			EXPECT_EQ(got,
				  std::vector<uint8_t>((size_t)s * s * 4, (uint8_t)(f * 16 + l)));
		}
	gs_cubetexture_destroy(cube);
}

TEST_F(D3D11Textures, MipChainsOf2DTextures)
{
	/* levels given, levels 0 (the full chain listed, nothing copied), and the mipmap flag
	 * (the native texture gets the full chain, the given levels are uploaded). */
	std::vector<uint8_t> level0(16 * 8 * 4, 0x11), level1(8 * 4 * 4, 0x22),
	    level2(4 * 2 * 4, 0x33);
	const uint8_t *data[] = {level0.data(), level1.data(), level2.data()};
	const struct {
		uint32_t levels, flags;
		// list counts the entries describing a level, copies the levels whose bytes were stored.
		// They differ when the full chain is listed without data.
		size_t list, copies;
		uint32_t native_levels;
		// True when the stored data covers every level of the native texture: 3 of 3 in the first
		// case, but 0 of 5 and 2 of 5 in the others.
		bool complete;
	} cases[] = {
	    {3, 0, 3, 3, 3, true},
	    {0, 0, 5, 0, 5, false},
	    {2, GS_BUILD_MIPMAPS, 2, 2, 5, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.levels << " levels, flags " << c.flags);
		// The same three pointers are passed each time; levels decides how many are read, so the
		// second case ignores them all.
		gs_texture_t *tex =
		    device_texture_create(device, 16, 8, GS_RGBA_UNORM, c.levels, data, c.flags);
		ASSERT_NE(tex, nullptr);
		gs_texture_2d *t = tex2d(tex);
		EXPECT_EQ(t->data.srd.size(), c.list);
		EXPECT_EQ(t->data.copies.size(), c.copies);
		EXPECT_EQ(t->data.complete, c.complete);
		D3D11_TEXTURE2D_DESC td;
		t->texture->GetDesc(&td);
		// A full chain for 16x8 has five levels, as the larger side halves from 16 to 1.
		EXPECT_EQ(td.MipLevels, c.native_levels);
		// 0xFFFFFFFF is Direct3D's value for all levels from the first one on. The view uses it
		// whenever the texture has the full chain, and otherwise names the given count.
		EXPECT_EQ(srv_desc(t->shaderRes).MipLevels,
			  c.levels && !c.flags ? c.levels : 0xFFFFFFFFu);
		/* Pitches follow each level's size (16x8, 8x4, 4x2, 2x1, 1x1). */
		const uint32_t rows[] = {64, 32, 16, 8, 4}, slices[] = {512, 128, 32, 8, 4};
		// The loop follows the listed entries, so a short list checks just the first pitches of
		// the table.
		for (size_t i = 0; i < t->data.srd.size(); i++) {
			EXPECT_EQ(t->data.srd[i].SysMemPitch, rows[i]);
			EXPECT_EQ(t->data.srd[i].SysMemSlicePitch, slices[i]);
		}
		for (size_t l = 0; l < c.copies; l++) {
			// For the sizes here this gives 512, 128 and 32 bytes. No side reaches zero, because
			// at most three levels are copied.
			EXPECT_EQ(t->data.copies[l].size(), (16u >> l) * (8u >> l) * 4);
			const uint32_t w = 16 >> l, h = 8 >> l;
			// Reads the level back from the native texture, which also proves the upload in the
			// mipmap case, where the data does not cover the chain. Each level has a uniform fill,
			// so its first byte stands for all of it.
			EXPECT_EQ(read_subresource(device, t->texture.Get(), (UINT)l, w, h,
						   DXGI_FORMAT_R8G8B8A8_UNORM, 4),
				  std::vector<uint8_t>((size_t)w * h * 4, data[l][0]));
		}
		gs_texture_destroy(tex);
	}
}

TEST_F(D3D11Textures, OddSizedMipChainsStayInsideTheirCopies)
{
	/* 3x4 then 1x2: a pitch halved from the top level (6 bytes) would read past the
	 * second level's 8 bytes. */
	std::vector<uint8_t> level0(3 * 4 * 4, 0x10), level1(1 * 2 * 4);
	// Distinct bytes make a wrong row offset visible: the second row must start with 0x24, four
	// bytes in.
	for (size_t i = 0; i < level1.size(); i++)
		level1[i] = (uint8_t)(0x20 + i);
	const uint8_t *data[] = {level0.data(), level1.data()};
	gs_texture_t *tex = device_texture_create(device, 3, 4, GS_RGBA_UNORM, 2, data, 0);
	ASSERT_NE(tex, nullptr);
	gs_texture_2d *t = tex2d(tex);
	// The second level is one texel wide, so a row is 4 bytes, and two rows make the slice pitch
	// of 8. A pitch of 6 would place the second row at bytes 6 to 10.
	EXPECT_EQ(t->data.srd[1].SysMemPitch, 4u);
	EXPECT_EQ(t->data.srd[1].SysMemSlicePitch, 8u);
	EXPECT_EQ(
	    read_subresource(device, t->texture.Get(), 1, 1, 2, DXGI_FORMAT_R8G8B8A8_UNORM, 4),
	    level1);
	gs_texture_destroy(tex);
}

TEST_F(D3D11Textures, VolumeTextureMipChain)
{
	// The depth halves along with the other sides: 8x4x2 is 256 bytes and 4x2x1 is 32.
	std::vector<uint8_t> level0(8 * 4 * 2 * 4, 1), level1(4 * 2 * 1 * 4, 2);
	const uint8_t *data[] = {level0.data(), level1.data()};
	gs_texture_t *vol =
	    device_voltexture_create(device, 8, 4, 2, GS_RGBA_UNORM, 2, data, GS_SHARED_TEX);
	ASSERT_NE(vol, nullptr);
	gs_texture_3d *t = static_cast<gs_texture_3d *>(vol);
	EXPECT_EQ(device_get_texture_type(vol), GS_TEXTURE_3D);
	EXPECT_EQ(t->obj_type, gs_type::gs_texture_3d);
	ASSERT_EQ(t->data.copies.size(), 2u);
	EXPECT_EQ(t->data.copies[0].size(), level0.size());
	EXPECT_EQ(t->data.copies[1].size(), level1.size());
	ASSERT_EQ(t->data.srd.size(), 2u);
	EXPECT_EQ(t->data.srd[0].SysMemPitch, 32u);
	// The slice pitch covers one depth slice, 32 * 4 = 128 bytes, which is half of this level.
	EXPECT_EQ(t->data.srd[0].SysMemSlicePitch, 128u);
	EXPECT_EQ(t->data.srd[1].SysMemPitch, 16u);
	// Two rows of 16 bytes; with a depth of one, the slice is the whole level.
	EXPECT_EQ(t->data.srd[1].SysMemSlicePitch, 32u);
	D3D11_TEXTURE3D_DESC td;
	t->texture->GetDesc(&td);
	EXPECT_EQ(td.Depth, 2u);
	EXPECT_EQ(td.MiscFlags, D3D11_RESOURCE_MISC_SHARED);
	EXPECT_EQ(srv_desc(t->shaderRes).ViewDimension, D3D11_SRV_DIMENSION_TEXTURE3D);
	// 0xFFFFFFFF means that there is no handle, so the shared volume did get one.
	EXPECT_NE(t->sharedHandle, 0xFFFFFFFFu);
	// The shared texture is given the highest priority, so it is among the last to be moved out of
	// video memory.
	EXPECT_EQ(t->texture->GetEvictionPriority(), DXGI_RESOURCE_PRIORITY_MAXIMUM);
	/* The volume queries answer 0, and 2D-only exports refuse it. */
	EXPECT_EQ(gs_voltexture_get_width(vol), 0u);
	EXPECT_EQ(gs_voltexture_get_depth(vol), 0u);
	EXPECT_EQ(gs_voltexture_get_color_format(vol), GS_UNKNOWN);
	// The object does hold a handle, as checked above, but this export answers for 2D textures
	// alone.
	EXPECT_EQ(device_texture_get_shared_handle(vol), 0xFFFFFFFFu);
	EXPECT_EQ(device_texture_acquire_sync(vol, 0, 0), -1);
	gs_voltexture_destroy(vol);
}

TEST_F(D3D11Textures, SharedTexturesAndKeyedMutex)
{
	// Three textures differ in their sharing flags: keyed mutex, plain sharing and none.
	gs_texture_t *km = device_texture_create(device, 16, 16, GS_BGRA, 1, nullptr,
						 GS_SHARED_KM_TEX | GS_RENDER_TARGET);
	gs_texture_t *plain =
	    device_texture_create(device, 16, 16, GS_BGRA, 1, nullptr, GS_SHARED_TEX);
	gs_texture_t *unshared = device_texture_create(device, 16, 16, GS_BGRA, 1, nullptr, 0);
	ASSERT_TRUE(km && plain && unshared);

	D3D11_TEXTURE2D_DESC td;
	tex2d(km)->texture->GetDesc(&td);
	EXPECT_EQ(td.MiscFlags, D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX);
	EXPECT_NE(device_texture_get_shared_handle(km), 0xFFFFFFFFu);
	// Creation already takes the keyed mutex, so the texture starts out held by its maker.
	EXPECT_TRUE(tex2d(km)->acquired);
	/* Held already: answered at once. */
	EXPECT_EQ(device_texture_acquire_sync(km, 7, 0), 0);

	tex2d(plain)->texture->GetDesc(&td);
	EXPECT_EQ(td.MiscFlags, D3D11_RESOURCE_MISC_SHARED);
	EXPECT_NE(device_texture_get_shared_handle(plain), 0xFFFFFFFFu);
	// Separate textures must have separate handles, or opening one could yield the other.
	EXPECT_NE(device_texture_get_shared_handle(plain), device_texture_get_shared_handle(km));
	EXPECT_FALSE(tex2d(plain)->acquired);
	EXPECT_EQ(device_texture_acquire_sync(plain, 0, 0), -1); /* no keyed mutex */
	EXPECT_EQ(device_texture_release_sync(plain, 0), 0);     /* not held */

	EXPECT_EQ(device_texture_get_shared_handle(unshared), 0xFFFFFFFFu);

	/* A handle opened on the same device: a 2D texture with no render-target views. */
	gs_texture_t *opened =
	    device_texture_open_shared(device, device_texture_get_shared_handle(km));
	ASSERT_NE(opened, nullptr);
	EXPECT_EQ(gs_texture_get_color_format(opened), GS_BGRA);
	EXPECT_EQ(gs_texture_get_width(opened), 16u);
	EXPECT_FALSE(tex2d(opened)->renderTarget[0]);
	// The acquired flag belongs to each wrapper: the opened texture does not inherit it from km,
	// although both refer to the same shared resource.
	EXPECT_FALSE(tex2d(opened)->acquired);
	// The opened texture keeps the handle it was opened with, so it can be passed on again.
	EXPECT_EQ(device_texture_get_shared_handle(opened), device_texture_get_shared_handle(km));

	/* A wrapped native texture: no handle, no render-target views either. */
	gs_texture_t *wrapped = device_texture_wrap_obj(device, gs_texture_get_obj(km));
	ASSERT_NE(wrapped, nullptr);
	EXPECT_FALSE(tex2d(wrapped)->renderTarget[0]);
	EXPECT_EQ(device_texture_get_shared_handle(wrapped), 0xFFFFFFFFu);
	// Wrapping makes no copy: both objects refer to the same native texture.
	EXPECT_EQ(gs_texture_get_obj(wrapped), gs_texture_get_obj(km));

	LogCapture log;
	// A handle that no texture owns gives null, and the log carries 80070057, which is
	// E_INVALIDARG.
	EXPECT_EQ(device_texture_open_shared(device, 0x12345678), nullptr);
	EXPECT_TRUE(log.has(LOG_ERROR, "gs_texture_open_shared (D3D11): Failed to open shared 2D "
				       "texture (80070057)"))
	    << log.dump();

	for (gs_texture_t *t : {wrapped, opened, unshared, plain, km})
		gs_texture_destroy(t);
}

TEST_F(D3D11Textures, SharingStepsThatFail)
{
	/* Failures while fetching a handle are only warnings; a missing keyed mutex or GDI
	 * surface fails the creation. */
	const struct {
		const char *call;
		// Zero flags select the GDI creation in the loop below; the other cases go through
		// device_texture_create.
		uint32_t flags;
		// Whether a texture still comes back although the step failed.
		bool made;
		const char *line;
		int level;
	} cases[] = {
	    {"QueryInterface(IDXGIResource)", GS_SHARED_KM_TEX, true,
	     "InitTexture: Failed to query interface: 80004005", LOG_WARNING},
	    {"GetSharedHandle", GS_SHARED_TEX, true,
	     "GetSharedHandle: Failed to get shared handle: 80004005", LOG_WARNING},
	    {"QueryInterface(IDXGISurface1)", 0, false,
	     "device_texture_create_gdi (D3D11): Failed to create GDI surface (80004005)",
	     LOG_ERROR},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.call);
		d3d11_standin_fail(c.call, E_FAIL, 1);
		LogCapture log;
		gs_texture_t *tex =
		    c.flags ? device_texture_create(device, 8, 8, GS_BGRA, 1, nullptr, c.flags)
			    : device_texture_create_gdi(device, 8, 8);
		EXPECT_EQ(tex != nullptr, c.made);
		// The whole log is compared, so the step must report exactly once, at the given level, and
		// nothing else may follow.
		const std::vector<LogCapture::Line> expected = {{c.level, c.line}};
		EXPECT_EQ(log.lines(), expected);
		if (tex) {
			/* No handle, and a keyed mutex that was never taken. */
			EXPECT_EQ(device_texture_get_shared_handle(tex), 0xFFFFFFFFu);
			EXPECT_FALSE(tex2d(tex)->acquired);
			gs_texture_destroy(tex);
		}
	}
}

TEST_F(D3D11Textures, Nv12AndP010Pairs)
{
	// These pointers are markers and are never followed. They are not null, so an output that gets
	// cleared can be told from one left alone.
	gs_texture_t *y = reinterpret_cast<gs_texture_t *>(1),
		     *uv = reinterpret_cast<gs_texture_t *>(2);
	/* As after a probe that found a broken driver. */
	device->nv12Supported = device->p010Supported = false;
	// Without driver support the call returns before it touches the outputs, so both markers
	// survive.
	EXPECT_FALSE(device_texture_create_nv12(device, &y, &uv, 1920, 1080, GS_RENDER_TARGET));
	EXPECT_EQ(y, reinterpret_cast<gs_texture_t *>(1));
	EXPECT_EQ(uv, reinterpret_cast<gs_texture_t *>(2));

	/* As after a probe that found a working driver. */
	device->nv12Supported = device->p010Supported = true;
	const struct {
		bool p010;
		gs_color_format luma, chroma;
		// Direct3D picks the plane by the view format: a one-channel format reads the luma plane
		// and a two-channel format the chroma plane. P010 uses the 16-bit formats for this.
		DXGI_FORMAT native, chroma_view, luma_view;
	} cases[] = {
	    {false, GS_R8, GS_R8G8, DXGI_FORMAT_NV12, DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8_UNORM},
	    {true, GS_R16, GS_RG16, DXGI_FORMAT_P010, DXGI_FORMAT_R16G16_UNORM,
	     DXGI_FORMAT_R16_UNORM},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.p010 ? "P010" : "NV12");
		const uint32_t flags = GS_RENDER_TARGET | GS_SHARED_KM_TEX;
		ASSERT_TRUE(c.p010
				? device_texture_create_p010(device, &y, &uv, 1920, 1080, flags)
				: device_texture_create_nv12(device, &y, &uv, 1920, 1080, flags));
		gs_texture_2d *luma = tex2d(y), *chroma = tex2d(uv);
		EXPECT_EQ(gs_texture_get_width(y), 1920u);
		EXPECT_EQ(gs_texture_get_height(y), 1080u);
		EXPECT_EQ(gs_texture_get_color_format(y), c.luma);
		// The chroma plane has half the width and half the height, 960x540 for 1920x1080.
		EXPECT_EQ(gs_texture_get_width(uv), 960u);
		EXPECT_EQ(gs_texture_get_height(uv), 540u);
		EXPECT_EQ(gs_texture_get_color_format(uv), c.chroma);
		// Both objects hold one native texture and differ in their views and sizes.
		EXPECT_EQ(luma->texture.Get(), chroma->texture.Get());
		D3D11_TEXTURE2D_DESC td;
		luma->texture->GetDesc(&td);
		EXPECT_EQ(td.Format, c.native);
		EXPECT_EQ(srv_desc(luma->shaderRes).Format, c.luma_view);
		EXPECT_EQ(srv_desc(chroma->shaderRes).Format, c.chroma_view);
		EXPECT_EQ(rtv_desc(chroma->renderTarget[0]).Format, c.chroma_view);
		EXPECT_TRUE(luma->twoPlane && chroma->twoPlane && chroma->chroma && !luma->chroma);
		// The planes point at each other, so destroying either must clear the link in its partner.
		EXPECT_EQ(luma->pairedTexture, chroma);
		EXPECT_EQ(chroma->pairedTexture, luma);
		// The mutex and the shared handle exist once for the native texture, so the luma object
		// carries both and the chroma object reports none.
		EXPECT_TRUE(luma->acquired);
		EXPECT_FALSE(chroma->acquired);
		EXPECT_EQ(chroma->sharedHandle, 0xFFFFFFFFu);

		/* Destroying one plane leaves no link to it in the other. */
		gs_texture_destroy(y);
		EXPECT_EQ(chroma->pairedTexture, nullptr);
		gs_texture_destroy(uv);
	}

	/* A chroma plane that cannot be made takes the luma plane with it. */
	d3d11_standin_fail("CreateShaderResourceView", E_OUTOFMEMORY, 2);
	LogCapture log;
	EXPECT_FALSE(device_texture_create_nv12(device, &y, &uv, 64, 64, 0));
	// Unlike the unsupported case, a failure halfway sets both outputs to null, so the caller
	// keeps no pointer to the released luma plane. 8007000E in the log line is E_OUTOFMEMORY.
	EXPECT_EQ(y, nullptr);
	EXPECT_EQ(uv, nullptr);
	EXPECT_TRUE(log.has(LOG_ERROR, "gs_texture_create_nv12 (D3D11): Failed to create SRV "
				       "(8007000E)"))
	    << log.dump();
}

TEST_F(D3D11Textures, GdiTextures)
{
	gs_texture_t *gdi = device_texture_create_gdi(device, 32, 16);
	ASSERT_NE(gdi, nullptr);
	D3D11_TEXTURE2D_DESC td;
	tex2d(gdi)->texture->GetDesc(&td);
	EXPECT_EQ(gs_texture_get_color_format(gdi), GS_BGRA_UNORM);
	EXPECT_EQ(td.MipLevels, 1u);
	// Direct3D requires the render-target binding for a GDI-compatible texture, so it is there
	// although the caller passes no flags.
	EXPECT_EQ(td.BindFlags, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
	EXPECT_EQ(td.MiscFlags, D3D11_RESOURCE_MISC_GDI_COMPATIBLE);
	// The device context is borrowed from the texture and must be given back before the texture is
	// used for drawing.
	void *dc = gs_texture_get_dc(gdi);
	EXPECT_NE(dc, nullptr);
	gs_texture_release_dc(gdi);
	EXPECT_NE(gs_texture_get_dc(gdi), nullptr); /* released, so it can be taken again */
	gs_texture_release_dc(gdi);

	gs_texture_t *plain = device_texture_create(device, 8, 8, GS_BGRA, 1, nullptr, 0);
	gs_texture_t *cube = device_cubetexture_create(device, 8, GS_BGRA, 1, nullptr, 0);
	LogCapture log;
	// A 2D texture made without GDI support gives null and logs an error, for the release as well
	// as the get.
	EXPECT_EQ(gs_texture_get_dc(plain), nullptr);
	gs_texture_release_dc(plain);
	EXPECT_EQ(gs_texture_get_dc(cube), nullptr);
	gs_texture_release_dc(cube);
	// The list has two lines for four calls: those on the cube do nothing and log nothing.
	const std::vector<LogCapture::Line> expected = {
	    {LOG_ERROR, "gs_texture_get_dc (D3D11): Texture is not GDI compatible"},
	    {LOG_ERROR, "gs_texture_release_dc (D3D11): Texture is not GDI compatible"}};
	EXPECT_EQ(log.lines(), expected);
	for (gs_texture_t *t : {gdi, plain, cube})
		gs_texture_destroy(t);
}

TEST_F(D3D11Textures, StageSurfaceFormats)
{
	const struct {
		gs_color_format format;
		// Stage surfaces take the concrete format, so GS_RGBA becomes R8G8B8A8_UNORM here, where a
		// texture of the same colour format is typeless.
		DXGI_FORMAT dxgi;
	} cases[] = {{GS_BGRX, DXGI_FORMAT_B8G8R8X8_UNORM},
		     {GS_RGBA, DXGI_FORMAT_R8G8B8A8_UNORM},
		     {GS_BGRA, DXGI_FORMAT_B8G8R8A8_UNORM},
		     {GS_R16F, DXGI_FORMAT_R16_FLOAT}};
	for (const auto &c : cases) {
		gs_stagesurf_t *s = device_stagesurface_create(device, 40, 20, c.format);
		ASSERT_NE(s, nullptr);
		D3D11_TEXTURE2D_DESC td;
		s->texture->GetDesc(&td);
		EXPECT_EQ(td.Format, c.dxgi) << (int)c.format;
		// A staging resource exists for reading on the CPU and cannot be bound to the pipeline,
		// hence no bind flags.
		EXPECT_EQ(td.Usage, D3D11_USAGE_STAGING);
		EXPECT_EQ(td.CPUAccessFlags, D3D11_CPU_ACCESS_READ);
		EXPECT_EQ(td.BindFlags, 0u);
		EXPECT_EQ(gs_stagesurface_get_width(s), 40u);
		EXPECT_EQ(gs_stagesurface_get_height(s), 20u);
		EXPECT_EQ(gs_stagesurface_get_color_format(s), c.format);
		gs_stagesurface_destroy(s);
	}
	for (bool p010 : {false, true}) {
		gs_stagesurf_t *s = p010 ? device_stagesurface_create_p010(device, 64, 32)
					 : device_stagesurface_create_nv12(device, 64, 32);
		ASSERT_NE(s, nullptr);
		// No single colour format describes two planes, so the surface reports GS_UNKNOWN and
		// dxgiFormat tells which of the two it is.
		EXPECT_EQ(gs_stagesurface_get_color_format(s), GS_UNKNOWN);
		EXPECT_EQ(s->dxgiFormat, p010 ? DXGI_FORMAT_P010 : DXGI_FORMAT_NV12);
		gs_stagesurface_destroy(s);
	}
}

TEST_F(D3D11Textures, DynamicTexturesMapForWriting)
{
	gs_texture_t *dyn = device_texture_create(device, 4, 2, GS_RGBA, 1, nullptr, GS_DYNAMIC);
	gs_texture_t *fixed = device_texture_create(device, 4, 2, GS_RGBA, 1, nullptr, 0);
	ASSERT_TRUE(dyn && fixed);
	uint8_t *ptr = nullptr;
	uint32_t linesize = 0;
	// The test stops here on failure, because the memset below writes through ptr.
	ASSERT_TRUE(gs_texture_map(dyn, &ptr, &linesize));
	EXPECT_EQ(linesize, 16u);
	// Two rows of 16 bytes. One fill over both rows is correct because linesize was just checked
	// to equal the row's own 4 * 4 bytes, without padding.
	memset(ptr, 0x5A, 32);
	// The texture must be unmapped before the GPU can copy from it, which the read-back needs.
	gs_texture_unmap(dyn);
	EXPECT_EQ(read_back(dyn, 4), std::vector<uint8_t>(32, 0x5A));

	/* A texture made without the dynamic flag cannot be mapped; the outputs stay. */
	ptr = nullptr;
	EXPECT_FALSE(gs_texture_map(fixed, &ptr, &linesize));
	EXPECT_EQ(ptr, nullptr);
	gs_texture_destroy(dyn);
	gs_texture_destroy(fixed);
}

} // namespace
