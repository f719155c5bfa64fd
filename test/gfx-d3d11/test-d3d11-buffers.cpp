/* Vertex and index buffers, samplers and depth buffers: their native descriptions, the
 * refusals of vertex data, the stream list a vertex shader gets, refilling dynamic buffers
 * (including records that do not fit the buffer), and the native sampler and depth
 * descriptions. */
#include "d3d11-fixture.h"

namespace
{

using D3D11Buffers = d3d11_device_test;

/* The bytes of a native buffer, read through a staging copy. */
std::vector<uint8_t> read_buffer(gs_device_t *device, ID3D11Buffer *buffer)
{
	D3D11_BUFFER_DESC bd;
	buffer->GetDesc(&bd);
	// A default or dynamic buffer cannot be mapped for reading, so its bytes are copied into a
	// staging buffer first. CopyResource needs both buffers to have the same width, and a staging
	// resource may have no bind flags, hence ByteWidth from the source and 0 for the binding.
	D3D11_BUFFER_DESC sd{bd.ByteWidth, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
	ComPtr<ID3D11Buffer> stage;
	EXPECT_EQ(device->device->CreateBuffer(&sd, nullptr, stage.Assign()), S_OK);
	device->context->CopyResource(stage.Get(), buffer);
	D3D11_MAPPED_SUBRESOURCE map;
	EXPECT_EQ(device->context->Map(stage.Get(), 0, D3D11_MAP_READ, 0, &map), S_OK);
	const uint8_t *p = static_cast<uint8_t *>(map.pData);
	// The bytes are copied out before Unmap, because pData is valid only while the buffer is
	// mapped.
	std::vector<uint8_t> out(p, p + bd.ByteWidth);
	device->context->Unmap(stage.Get(), 0);
	return out;
}

/* Vertex data of n vertices: points, optional colours, coordinate sets of the widths
 * given; every float and colour holds fill. */
gs_vb_data *make_vb(size_t n, bool colors, std::vector<size_t> widths, float fill = 1.0f)
{
	// The arrays come from the core's allocator because the record is freed with it: by the vertex
	// buffer that takes the record over, or by gs_vbdata_destroy when a test keeps it.
	gs_vb_data *vb = gs_vbdata_create();
	vb->num = n;
	vb->points = (vec3 *)bzalloc(sizeof(vec3) * n);
	// Just x is filled; the other components of a point stay 0 from bzalloc. Checks of point data
	// therefore look at the float at the start of a 16-byte vertex.
	for (size_t i = 0; i < n; i++)
		vb->points[i].x = fill;
	if (colors) {
		vb->colors = (uint32_t *)bzalloc(sizeof(uint32_t) * n);
		// The fill is converted to an integer, so 7.0f gives a colour of 7 and not the bits of the
		// float.
		for (size_t i = 0; i < n; i++)
			vb->colors[i] = (uint32_t)fill;
	}
	// An empty list of widths gives num_tex 0 and skips the loop, which makes a record without
	// texture coordinates.
	vb->num_tex = widths.size();
	vb->tvarray = (gs_texcoord_set *)bzalloc(sizeof(gs_texcoord_set) * widths.size());
	for (size_t i = 0; i < widths.size(); i++) {
		vb->tvarray[i].width = widths[i];
		// A set holds width floats for every vertex: width 2 with 3 vertices is 6 floats, or 24
		// bytes.
		float *a = (float *)bzalloc(sizeof(float) * widths[i] * n);
		for (size_t j = 0; j < widths[i] * n; j++)
			a[j] = fill;
		vb->tvarray[i].array = a;
	}
	return vb;
}

// Gives the raw bytes of count equal floats, so that a result of read_buffer can be compared bit
// for bit: floats(6, 1.0f) is 24 bytes.
std::vector<uint8_t> floats(size_t count, float value)
{
	std::vector<float> f(count, value);
	const uint8_t *p = reinterpret_cast<const uint8_t *>(f.data());
	return std::vector<uint8_t>(p, p + count * sizeof(float));
}

TEST_F(D3D11Buffers, VertexBufferStreamsAndStrides)
{
	// The vertex buffer takes the record over, so the test destroys the buffer and not the record.
	gs_vertbuffer_t *vb = device_vertexbuffer_create(device, make_vb(3, false, {2, 4}), 0);
	ASSERT_NE(vb, nullptr);
	// Strides are in bytes: 2 floats make 8 and 4 floats make 16.
	EXPECT_EQ(vb->uvSizes, (std::vector<size_t>{8, 16}));
	D3D11_BUFFER_DESC bd;
	vb->vertexBuffer->GetDesc(&bd);
	// 3 vertices of 16 bytes; a vec3 takes the room of four floats.
	EXPECT_EQ(bd.ByteWidth, 48u);
	EXPECT_EQ(bd.BindFlags, D3D11_BIND_VERTEX_BUFFER);
	EXPECT_EQ(bd.Usage, D3D11_USAGE_DEFAULT);
	vb->uvBuffers[1]->GetDesc(&bd);
	// The second set is 4 floats wide, so 3 vertices of 16 bytes again give 48.
	EXPECT_EQ(bd.ByteWidth, 48u);
	EXPECT_FALSE(vb->colorBuffer);
	EXPECT_EQ(read_buffer(device, vb->uvBuffers[0].Get()), floats(6, 1.0f));
	// The buffer hands back the record it was made from, not a copy.
	EXPECT_EQ(gs_vertexbuffer_get_data(vb), vb->vbd);
	gs_vertexbuffer_destroy(vb);
}

TEST_F(D3D11Buffers, RefusedVertexData)
{
	// Each record is sound but for one fault, so the line logged shows which check refused it. The
	// two lambdas run while the table is built, since they need a finished record to damage.
	const struct {
		gs_vb_data *data;
		const char *line;
	} cases[] = {
	    {make_vb(3, false, {3}),
	     "device_vertexbuffer_create (D3D11): Invalid texture vertex size specified"},
	    {make_vb(0, false, {}),
	     "device_vertexbuffer_create (D3D11): Cannot initialize vertex buffer with 0 vertices"},
	    {[] {
		     gs_vb_data *vb = make_vb(3, false, {});
		     // The array is freed before the pointer is cleared; otherwise nothing could free it
		     // later and the leak check would count it.
		     bfree(vb->points);
		     vb->points = nullptr;
		     return vb;
	     }(),
	     "device_vertexbuffer_create (D3D11): No points specified for vertex buffer"},
	    {[] {
		     gs_vb_data *vb = make_vb(3, false, {2});
		     bfree(vb->tvarray[0].array);
		     vb->tvarray[0].array = nullptr;
		     return vb;
	     }(),
	     "device_vertexbuffer_create (D3D11): No texture vertices specified"},
	};
	for (const auto &c : cases) {
		LogCapture log;
		// The call takes the record even when it refuses it. Destroying c.data here as well would
		// free it twice.
		EXPECT_EQ(device_vertexbuffer_create(device, c.data, GS_DYNAMIC), nullptr);
		const std::vector<LogCapture::Line> expected = {{LOG_ERROR, c.line}};
		// The whole log is compared, so a refusal must write one line and stop at the first fault.
		EXPECT_EQ(log.lines(), expected);
	}
	/* The refused records were freed: the fixture's leak check covers them. */
}

TEST_F(D3D11Buffers, StreamListForAVertexShader)
{
	gs_vertbuffer_t *vb = device_vertexbuffer_create(device, make_vb(4, false, {2}), 0);
	ASSERT_NE(vb, nullptr);
	// A missing normal, colour or tangent stream is logged and left out, while the streams that
	// exist stay in the list. Texture units behave differently: asking for 2 when the record has 1
	// set leaves out that one set too, so just the points remain. The lines come in the order
	// normal, colour, tangent.
	const struct {
		bool normals, colors, tangents;
		uint32_t units;
		std::vector<ID3D11Buffer *> streams;
		std::vector<uint32_t> strides;
		std::vector<std::string> lines;
	} cases[] = {
	    {false, false, false, 1, {vb->vertexBuffer.Get(), vb->uvBuffers[0].Get()}, {16, 8}, {}},
	    {false,
	     true,
	     false,
	     1,
	     {vb->vertexBuffer.Get(), vb->uvBuffers[0].Get()},
	     {16, 8},
	     {"This vertex shader requires a color buffer"}},
	    {true,
	     true,
	     true,
	     0,
	     {vb->vertexBuffer.Get()},
	     {16},
	     {"This vertex shader requires a normal buffer",
	      "This vertex shader requires a color buffer",
	      "This vertex shader requires a tangent buffer"}},
	    {false,
	     false,
	     false,
	     2,
	     {vb->vertexBuffer.Get()},
	     {16},
	     {"This vertex shader requires at least 2 texture buffers."}},
	};
	for (const auto &c : cases) {
		LogCapture log;
		std::vector<vb_stream> list =
		    vb->MakeBufferList(c.normals, c.colors, c.tangents, c.units);
		std::vector<ID3D11Buffer *> streams;
		std::vector<uint32_t> strides;
		for (const vb_stream &s : list) {
			streams.push_back(s.buffer);
			strides.push_back(s.stride);
		}
		EXPECT_EQ(streams, c.streams);
		EXPECT_EQ(strides, c.strides);
		std::vector<LogCapture::Line> expected;
		for (const std::string &l : c.lines)
			expected.emplace_back(LOG_ERROR, l);
		EXPECT_EQ(log.lines(), expected);
	}
	gs_vertexbuffer_destroy(vb);
}

TEST_F(D3D11Buffers, FlushingDynamicVertexBuffers)
{
	// 4 vertices make 64 bytes of points. The fill is 1.0, so bytes a flush leaves alone can be
	// told from the 7.0 and 3.0 written below.
	gs_vertbuffer_t *vb =
	    device_vertexbuffer_create(device, make_vb(4, true, {2, 4}), GS_DYNAMIC);
	ASSERT_NE(vb, nullptr);
	D3D11_BUFFER_DESC bd;
	vb->vertexBuffer->GetDesc(&bd);
	EXPECT_EQ(bd.Usage, D3D11_USAGE_DYNAMIC);
	EXPECT_EQ(bd.CPUAccessFlags, D3D11_CPU_ACCESS_WRITE);

	/* More coordinate sets than the buffer has, one of another width, and fewer
	 * vertices than the buffer: the shorter record is read no further than its end, the
	 * set of another width is not written, the extra set is ignored. */
	gs_vb_data *update = make_vb(2, true, {2, 2, 4}, 7.0f);
	gs_vertexbuffer_flush_direct(vb, update);
	std::vector<uint8_t> points = read_buffer(device, vb->vertexBuffer.Get());
	EXPECT_EQ(points[0 * 16 + 0], floats(1, 7.0f)[0]);
	float p1, p2;
	// Byte 16 is the x of the second vertex, the last one the update supplies. Byte 32 is the x of
	// the third, which must still hold the 1.0 from creation.
	memcpy(&p1, &points[1 * 16], 4);
	memcpy(&p2, &points[2 * 16], 4);
	EXPECT_EQ(p1, 7.0f);
	EXPECT_EQ(p2, 1.0f);
	// Two vertices of width 2 replace the first 4 floats of set 0; the other 4 of its 8 floats
	// keep their old value.
	std::vector<uint8_t> uv0 = floats(4, 7.0f), rest = floats(4, 1.0f);
	uv0.insert(uv0.end(), rest.begin(), rest.end());
	EXPECT_EQ(read_buffer(device, vb->uvBuffers[0].Get()), uv0);
	// Set 1 is 4 floats wide in the buffer and 2 in the update, so all 16 floats stay as they
	// were.
	EXPECT_EQ(read_buffer(device, vb->uvBuffers[1].Get()), floats(16, 1.0f));
	// flush_direct reads the record without taking it over, so the test frees it.
	gs_vbdata_destroy(update);

	/* The plain flush uploads the buffer's own record. */
	vb->vbd->tvarray[1].array = memcpy(vb->vbd->tvarray[1].array, floats(16, 3.0f).data(), 64);
	// The 64 bytes copied into the record are 4 vertices of 4 floats. They reach the native buffer
	// just through this flush.
	gs_vertexbuffer_flush(vb);
	EXPECT_EQ(read_buffer(device, vb->uvBuffers[1].Get()), floats(16, 3.0f));

	/* A failed map ends the flush with the export's line. */
	d3d11_standin_fail("Map", DXGI_ERROR_DEVICE_REMOVED, 1);
	// The failure is armed for one Map call. Colours and two coordinate sets would follow the
	// points, yet the log holds a single pair of lines, which shows that the flush went no
	// further.
	LogCapture log;
	gs_vertexbuffer_flush(vb);
	const std::vector<LogCapture::Line> expected = {
	    {LOG_ERROR, "gs_vertexbuffer_flush (D3D11): Failed to map buffer (887A0005)"},
	    {LOG_ERROR, "  Device Removed Reason: 887A0005"}};
	EXPECT_EQ(log.lines(), expected);
	gs_vertexbuffer_destroy(vb);

	/* A static buffer refuses both flushes with one text. */
	gs_vertbuffer_t *fixed = device_vertexbuffer_create(device, make_vb(2, false, {}), 0);
	LogCapture log2;
	gs_vertexbuffer_flush(fixed);
	gs_vertexbuffer_flush_direct(fixed, fixed->vbd);
	EXPECT_EQ(log2.count(LOG_ERROR, "gs_vertexbuffer_flush: vertex buffer is not dynamic"), 2);
	EXPECT_EQ(log2.count(), 2u);
	gs_vertexbuffer_destroy(fixed);
}

TEST_F(D3D11Buffers, IndexBuffers)
{
	// bytes is 6 indices times their size: 6 * 2 = 12 for 16-bit indices and 6 * 4 = 24 for 32-bit
	// ones.
	const struct {
		gs_index_type type;
		uint32_t flags;
		UINT bytes;
		size_t size;
	} cases[] = {{GS_UNSIGNED_SHORT, 0, 12, 2},
		     {GS_UNSIGNED_LONG, 0, 24, 4},
		     {GS_UNSIGNED_SHORT, GS_DYNAMIC, 12, 2}};
	for (const auto &c : cases) {
		// The index buffer keeps this very pointer, as the check of get_data shows, and the test
		// does not free it. The test can thus change the buffer's own indices through it further
		// down.
		uint8_t *indices = (uint8_t *)bmalloc(c.bytes);
		memset(indices, 0x11, c.bytes);
		gs_indexbuffer_t *ib =
		    device_indexbuffer_create(device, c.type, indices, 6, c.flags);
		ASSERT_NE(ib, nullptr);
		D3D11_BUFFER_DESC bd;
		ib->indexBuffer->GetDesc(&bd);
		EXPECT_EQ(bd.ByteWidth, c.bytes);
		EXPECT_EQ(bd.BindFlags, D3D11_BIND_INDEX_BUFFER);
		EXPECT_EQ(ib->indexSize, c.size);
		EXPECT_EQ(gs_indexbuffer_get_num_indices(ib), 6u);
		EXPECT_EQ(gs_indexbuffer_get_type(ib), c.type);
		EXPECT_EQ(gs_indexbuffer_get_data(ib), indices);
		EXPECT_EQ(read_buffer(device, ib->indexBuffer.Get()),
			  std::vector<uint8_t>(c.bytes, 0x11));

		/* Only a dynamic buffer takes new indices; failures stay silent. */
		std::vector<uint8_t> next(c.bytes, 0x22);
		LogCapture log;
		gs_indexbuffer_flush_direct(ib, next.data());
		EXPECT_EQ(read_buffer(device, ib->indexBuffer.Get()),
			  std::vector<uint8_t>(c.bytes, c.flags ? 0x22 : 0x11));
		// A static buffer is refused before it reaches Map. A failure armed for it would still be
		// waiting and would hit the Map inside read_buffer instead.
		if (c.flags)
			d3d11_standin_fail("Map", E_FAIL, 1);
		// The buffer's own indices are now 0x33, but the flush fails, so a dynamic buffer still
		// holds the 0x22 of the direct flush.
		memset(indices, 0x33, c.bytes);
		gs_indexbuffer_flush(ib);
		EXPECT_EQ(read_buffer(device, ib->indexBuffer.Get()),
			  std::vector<uint8_t>(c.bytes, c.flags ? 0x22 : 0x11));
		// S_OK with 0 takes the failure back, and the same flush then brings the 0x33 into a
		// dynamic buffer.
		d3d11_standin_fail("Map", S_OK, 0);
		gs_indexbuffer_flush(ib);
		EXPECT_EQ(read_buffer(device, ib->indexBuffer.Get()),
			  std::vector<uint8_t>(c.bytes, c.flags ? 0x33 : 0x11));
		EXPECT_EQ(log.count(), 0u);
		gs_indexbuffer_destroy(ib);
	}
}

TEST_F(D3D11Buffers, SamplerDescriptions)
{
	// The native values are written as numbers where a filter mixes point and linear steps. Filter
	// 9 is expected to give the same native value as filter 0, and address mode 5 the same as mode
	// 1.
	const struct {
		int filter;
		D3D11_FILTER native;
	} filters[] = {{0, D3D11_FILTER_MIN_MAG_MIP_POINT},
		       {1, D3D11_FILTER_MIN_MAG_MIP_LINEAR},
		       {2, D3D11_FILTER_ANISOTROPIC},
		       {3, (D3D11_FILTER)0x01},
		       {4, (D3D11_FILTER)0x04},
		       {5, (D3D11_FILTER)0x05},
		       {6, (D3D11_FILTER)0x10},
		       {7, (D3D11_FILTER)0x11},
		       {8, (D3D11_FILTER)0x14},
		       {9, (D3D11_FILTER)0x00}};
	const struct {
		int address;
		D3D11_TEXTURE_ADDRESS_MODE native;
	} modes[] = {{0, D3D11_TEXTURE_ADDRESS_CLAMP},       {1, D3D11_TEXTURE_ADDRESS_WRAP},
		     {2, D3D11_TEXTURE_ADDRESS_MIRROR},      {3, D3D11_TEXTURE_ADDRESS_BORDER},
		     {4, D3D11_TEXTURE_ADDRESS_MIRROR_ONCE}, {5, D3D11_TEXTURE_ADDRESS_WRAP}};
	for (size_t i = 0; i < sizeof(filters) / sizeof(filters[0]); i++) {
		// Ten filters share six address modes: filter 6 takes mode 0 again, and filter 9 takes
		// mode 3. One pass therefore covers both tables.
		const auto &m = modes[i % (sizeof(modes) / sizeof(modes[0]))];
		gs_sampler_desc info{};
		info.filter = (gs_sample_filter)filters[i].filter;
		info.address_u = (gs_address_mode)m.address;
		// V stays at clamp while U and W follow the table, so that a mix-up of the axes would
		// show.
		info.address_v = GS_ADDRESS_CLAMP;
		info.address_w = (gs_address_mode)m.address;
		info.max_anisotropy = 4;
		info.border_color = 0xFF0000FF;
		gs_samplerstate_t *s = device_samplerstate_create(device, &info);
		ASSERT_NE(s, nullptr);
		D3D11_SAMPLER_DESC sd;
		s->state->GetDesc(&sd);
		EXPECT_EQ(sd.Filter, filters[i].native) << filters[i].filter;
		EXPECT_EQ(sd.AddressU, m.native) << m.address;
		EXPECT_EQ(sd.AddressV, D3D11_TEXTURE_ADDRESS_CLAMP);
		EXPECT_EQ(sd.AddressW, m.native);
		EXPECT_EQ(sd.MaxAnisotropy, 4u);
		EXPECT_EQ(sd.ComparisonFunc, D3D11_COMPARISON_ALWAYS);
		// The outer bytes of the border colour are FF, which become 255 / 255 = 1.0; the two
		// middle bytes become 0.0.
		EXPECT_EQ(sd.BorderColor[0], 1.0f);
		EXPECT_EQ(sd.BorderColor[1], 0.0f);
		EXPECT_EQ(sd.BorderColor[2], 0.0f);
		EXPECT_EQ(sd.BorderColor[3], 1.0f);
		EXPECT_EQ(sd.MinLOD, 0.0f);
		// The largest float as the upper limit leaves every mip level open to the sampler.
		EXPECT_EQ(sd.MaxLOD, 3.402823466e38f);
		/* A sampler in a slot leaves it when destroyed. */
		device->curSamplers[3] = s;
		// Destroying must clear the slot, or the device would go on holding a pointer to a freed
		// sampler.
		gs_samplerstate_destroy(s);
		EXPECT_EQ(device->curSamplers[3], nullptr);
	}
}

TEST_F(D3D11Buffers, DepthBuffers)
{
	const struct {
		gs_zstencil_format format;
		DXGI_FORMAT dxgi;
	} cases[] = {{GS_Z16, DXGI_FORMAT_D16_UNORM},
		     {GS_Z24_S8, DXGI_FORMAT_D24_UNORM_S8_UINT},
		     {GS_Z32F, DXGI_FORMAT_D32_FLOAT},
		     {GS_Z32F_S8X24, DXGI_FORMAT_D32_FLOAT_S8X24_UINT}};
	for (const auto &c : cases) {
		// Width and height differ, so that swapping them would be noticed.
		gs_zstencil_t *z = device_zstencil_create(device, 64, 48, c.format);
		ASSERT_NE(z, nullptr);
		D3D11_TEXTURE2D_DESC td;
		z->texture->GetDesc(&td);
		D3D11_DEPTH_STENCIL_VIEW_DESC dd;
		z->view->GetDesc(&dd);
		EXPECT_EQ(td.Format, c.dxgi);
		// The view has the same depth format as its texture, which is not made typeless.
		EXPECT_EQ(dd.Format, c.dxgi);
		EXPECT_EQ(dd.ViewDimension, D3D11_DSV_DIMENSION_TEXTURE2D);
		EXPECT_EQ(td.BindFlags, D3D11_BIND_DEPTH_STENCIL);
		EXPECT_EQ(td.Width, 64u);
		EXPECT_EQ(td.Height, 48u);
		gs_zstencil_destroy(z);
	}
}

} // namespace
