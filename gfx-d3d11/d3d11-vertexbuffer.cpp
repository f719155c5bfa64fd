/* Vertex buffers of the Direct3D 11 backend: one native buffer per vertex stream of the
 * owned vertex data, refilled from the CPU when dynamic, and the stream list a vertex
 * shader binds. */
#include "d3d11-subsystem.h"

// Turns the arrays of a gs_vb_data into one native buffer per stream, all with the same vertex
// count. The constructor takes ownership of the data and builds the buffers through InitBuffer.
// FlushBuffers later overwrites dynamic ones from the same or another record, and MakeBufferList
// picks the streams that a shader needs. Normals, tangents and colours are optional, so their
// buffers may be null, and uvBuffers and uvSizes run in parallel by index.
void InitBuffer(gs_device_t *device, uint32_t bindFlags, bool dynamic, size_t elementSize,
		size_t count, const void *array, D3D11_BUFFER_DESC *bd, D3D11_SUBRESOURCE_DATA *srd,
		ComPtr<ID3D11Buffer> *buffer)
{
	*bd = D3D11_BUFFER_DESC{};
	bd->ByteWidth = (UINT)(elementSize * count);
	// Map with write access needs both dynamic usage and the CPU write flag, so the two are chosen
	// together.
	bd->Usage = dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
	bd->BindFlags = bindFlags;
	bd->CPUAccessFlags = dynamic ? D3D11_CPU_ACCESS_WRITE : 0;
	*srd = D3D11_SUBRESOURCE_DATA{array, 0, 0};
	HRESULT hr = device->device->CreateBuffer(bd, srd, buffer->Assign());
	if (FAILED(hr))
		throw HRError("Failed to create buffer", hr);
}

gs_vertex_buffer::gs_vertex_buffer(gs_device_t *device, gs_vb_data *data, uint32_t flags)
    : gs_obj(device, gs_type::gs_vertex_buffer), dynamic((flags & GS_DYNAMIC) != 0), vbd(data),
      numVerts(data ? data->num : 0)
{
	// The destructor does not run for an object whose constructor throws, so the data is destroyed
	// here. The caller has given it up even when creation fails.
	try {
		BuildBuffers();
	} catch (...) {
		gs_vbdata_destroy(vbd);
		vbd = nullptr;
		throw;
	}
}

gs_vertex_buffer::~gs_vertex_buffer()
{
	gs_vbdata_destroy(vbd);
}

void gs_vertex_buffer::BuildBuffers()
{
	// This check comes first because it also covers null data, for which numVerts is 0; the next
	// one dereferences vbd.
	if (!numVerts)
		throw "Cannot initialize vertex buffer with 0 vertices";
	if (!vbd->points)
		throw "No points specified for vertex buffer";

	D3D11_BUFFER_DESC bd;
	D3D11_SUBRESOURCE_DATA srd;
	auto stream = [&](size_t size, const void *array, ComPtr<ID3D11Buffer> *buffer) {
		InitBuffer(device, D3D11_BIND_VERTEX_BUFFER, dynamic, size, numVerts, array, &bd,
			   &srd, buffer);
	};
	stream(sizeof(vec3), vbd->points, &vertexBuffer);
	if (vbd->normals)
		stream(sizeof(vec3), vbd->normals, &normalBuffer);
	if (vbd->tangents)
		stream(sizeof(vec3), vbd->tangents, &tangentBuffer);
	if (vbd->colors)
		stream(sizeof(uint32_t), vbd->colors, &colorBuffer);

	// Cleared so that a further run replaces the texture streams instead of appending to them.
	uvBuffers.clear();
	uvSizes.clear();
	for (size_t i = 0; i < vbd->num_tex; i++) {
		const gs_texcoord_set &tv = vbd->tvarray[i];
		if (tv.width != 2 && tv.width != 4)
			throw "Invalid texture vertex size specified";
		if (!tv.array)
			throw "No texture vertices specified";
		ComPtr<ID3D11Buffer> buffer;
		// The width counts floats: a width of 2 gives 8 bytes per vertex, 4 gives 16. The same
		// figure is kept in uvSizes as the stride.
		stream(tv.width * sizeof(float), tv.array, &buffer);
		uvBuffers.push_back(buffer);
		uvSizes.push_back(tv.width * sizeof(float));
	}
}

/* Writes count elements over a dynamic native buffer. */
static void FlushBuffer(gs_device_t *device, ID3D11Buffer *buffer, const void *array,
			size_t elementSize, size_t count)
{
	D3D11_MAPPED_SUBRESOURCE map;
	// Discarding gives new memory for the whole buffer, so the CPU need not wait for draws that
	// still read the old contents.
	HRESULT hr = device->context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &map);
	if (FAILED(hr))
		throw HRError("Failed to map buffer", hr);
	memcpy(map.pData, array, elementSize * count);
	device->context->Unmap(buffer, 0);
}

// Refills only streams that exist natively and are present in data; a stream absent at build time
// is not created here. The native buffers keep their size.
void gs_vertex_buffer::FlushBuffers(const gs_vb_data *data)
{
	if (!dynamic) {
		blog(LOG_ERROR, "gs_vertexbuffer_flush: vertex buffer is not dynamic");
		return;
	}
	/* A record shorter than the buffer is read no further than its own end. */
	const size_t count = data->num < numVerts ? data->num : numVerts;
	if (data->points)
		FlushBuffer(device, vertexBuffer.Get(), data->points, sizeof(vec3), count);
	if (normalBuffer && data->normals)
		FlushBuffer(device, normalBuffer.Get(), data->normals, sizeof(vec3), count);
	if (tangentBuffer && data->tangents)
		FlushBuffer(device, tangentBuffer.Get(), data->tangents, sizeof(vec3), count);
	if (colorBuffer && data->colors)
		FlushBuffer(device, colorBuffer.Get(), data->colors, sizeof(uint32_t), count);

	// Only sets present on both sides are copied: 3 sets in data against 2 buffers copies 2.
	const size_t sets = data->num_tex < uvBuffers.size() ? data->num_tex : uvBuffers.size();
	for (size_t i = 0; i < sets; i++) {
		const gs_texcoord_set &tv = data->tvarray[i];
		/* A set of another width would not fit the buffer's rows. */
		if (!tv.array || tv.width * sizeof(float) != uvSizes[i])
			continue;
		FlushBuffer(device, uvBuffers[i].Get(), tv.array, uvSizes[i], count);
	}
}

// Streams come out in a fixed order: points, normals, colours, tangents, then texture units. The
// entries hold raw pointers, so this object must outlive the use of the list.
std::vector<vb_stream> gs_vertex_buffer::MakeBufferList(bool hasNormals, bool hasColors,
							bool hasTangents, uint32_t texUnits) const
{
	std::vector<vb_stream> streams;
	auto add = [&](const ComPtr<ID3D11Buffer> &buffer, uint32_t stride, const char *name) {
		if (buffer)
			streams.push_back(vb_stream{buffer.Get(), stride});
		else
			blog(LOG_ERROR, "This vertex shader requires a %s buffer", name);
	};
	add(vertexBuffer, sizeof(vec3), "point");
	if (hasNormals)
		add(normalBuffer, sizeof(vec3), "normal");
	if (hasColors)
		add(colorBuffer, sizeof(uint32_t), "color");
	if (hasTangents)
		add(tangentBuffer, sizeof(vec3), "tangent");
	// With too few texture buffers none are added; the error is logged and the streams gathered so
	// far are still returned.
	if (uvBuffers.size() < texUnits) {
		blog(LOG_ERROR, "This vertex shader requires at least %u texture buffers.",
		     texUnits);
	} else {
		for (uint32_t i = 0; i < texUnits; i++)
			streams.push_back(vb_stream{uvBuffers[i].Get(), (uint32_t)uvSizes[i]});
	}
	return streams;
}
