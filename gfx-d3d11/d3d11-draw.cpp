/* One draw and what surrounds it: output views, vertex streams, the view-projection
 * matrix, the state objects and the parameter upload in their fixed order; clearing,
 * flushing and the debug markers. */
#include "d3d11-shaders.h"

#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "util/text-convert.h"

#include <cwchar>

// Turns the state recorded on the device into Direct3D calls just before a draw. device_draw first
// checks that the needed objects are set, then runs the binding steps inside guarded, and only
// when they succeed does it set the topology and issue the draw. Output views, vertex streams and
// topology are each compared with what was bound last, through a flag or a remembered pointer or
// value, so draws with unchanged state skip those calls. device_clear uses the same current target
// and depth buffer, but clears their views directly without binding them.
bool gs_device::BindOutputViews()
{
	if (!curFramebufferInvalidate)
		return true;
	// Without a current render target the view stays null, and slot 0 is then bound empty, which
	// removes whatever was there. Only a texture that lacks the chosen view counts as an error.
	ID3D11RenderTargetView *view = nullptr;
	if (curRenderTarget) {
		const int side = curRenderSide;
		view = curFramebufferSrgb ? curRenderTarget->renderTargetLinear[side].Get()
					  : curRenderTarget->renderTarget[side].Get();
		if (!view) {
			// The invalidate flag stays set on this path, so the next draw tries the binding
			// again.
			log_message_error("device_draw", "texture is not a render target");
			return false;
		}
	}
	ID3D11DepthStencilView *depth = curZStencilBuffer ? curZStencilBuffer->view.Get() : nullptr;
	context->OMSetRenderTargets(1, &view, depth);
	curFramebufferInvalidate = false;
	return true;
}

void gs_device::BindVertexBuffers()
{
	// The stream list depends on both objects: the buffer supplies the streams and the shader
	// decides which of them are wanted. A change of either one therefore needs a new binding.
	if (curVertexBuffer == lastVertexBuffer && curVertexShader == lastVertexShader)
		return;
	gs_vertex_shader *vs = static_cast<gs_vertex_shader *>(curVertexShader);
	std::vector<ID3D11Buffer *> buffers;
	std::vector<UINT> strides;
	if (vs && curVertexBuffer) {
		for (const vb_stream &stream :
		     curVertexBuffer->MakeBufferList(vs->hasNormals, vs->hasColors, vs->hasTangents,
						     vs->nTexUnits)) {
			buffers.push_back(stream.buffer);
			strides.push_back(stream.stride);
		}
	} else if (vs) {
		// With a shader but no buffer, the slots the shader would use are bound to null, so that
		// no stream of an earlier draw stays in them. A shader with normals, no colours or
		// tangents and two texture units gives 1 + 2 + 1 = 4 slots.
		size_t count = 1 + vs->nTexUnits + (vs->hasNormals ? 1 : 0) +
			       (vs->hasColors ? 1 : 0) + (vs->hasTangents ? 1 : 0);
		buffers.assign(count, nullptr);
		strides.assign(count, 0);
	}
	std::vector<UINT> offsets(buffers.size(), 0);
	context->IASetVertexBuffers(0, (UINT)buffers.size(), buffers.data(), strides.data(),
				    offsets.data());
	lastVertexBuffer = curVertexBuffer;
	lastVertexShader = curVertexShader;
}

void gs_device::UpdateViewProjMatrix()
{
	gs_matrix_get(&curViewMatrix);
	/* The core's matrices look down positive z; Direct3D's down negative z.  Negated in
	 * a copy, so that a draw outside a graphics context (which leaves the view matrix
	 * as it was) does not flip it at every draw. */
	matrix4 view = curViewMatrix;
	// Negating the z member of all four rows flips only the resulting z: a point that the view
	// matrix puts at z = 5 comes out at -5, with x and y unchanged.
	view.x.z = -view.x.z;
	view.y.z = -view.y.z;
	view.z.z = -view.z.z;
	view.t.z = -view.t.z;
	matrix4_mul(&curViewProjMatrix, &view, &curProjMatrix);
	// matrix4 is laid out by rows, while HLSL packs constant-buffer matrices by columns unless
	// told otherwise, hence the transpose after the multiplication.
	matrix4_transpose(&curViewProjMatrix, &curViewProjMatrix);
	// Needs a current vertex shader; device_draw has checked for one before it gets here.
	gs_vertex_shader *vs = static_cast<gs_vertex_shader *>(curVertexShader);
	if (vs->viewProj)
		gs_shader_set_matrix4(vs->viewProj, &curViewProjMatrix);
}

void gs_device::SetTopology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
	if (topology == curTopology)
		return;
	context->IASetPrimitiveTopology(topology);
	curTopology = topology;
}

void gs_device::DrawPrimitives(uint32_t startVert, uint32_t numVerts)
{
	// A count of 0 stands for the buffer's own count. With an index buffer both numbers are in
	// indices, so startVert is then the first index and not the first vertex.
	if (curIndexBuffer) {
		if (numVerts == 0)
			numVerts = (uint32_t)curIndexBuffer->num;
		context->DrawIndexed(numVerts, startVert, 0);
	} else {
		// The vertex buffer is read only for a zero count, the case device_draw refuses when no
		// buffer is set.
		if (numVerts == 0)
			numVerts = (uint32_t)curVertexBuffer->numVerts;
		context->Draw(numVerts, startVert);
	}
}

static D3D11_PRIMITIVE_TOPOLOGY ConvertGSTopology(uint32_t mode)
{
	switch (mode) {
	case GS_LINES:
		return D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
	case GS_LINESTRIP:
		return D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
	case GS_TRIS:
		return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
	case GS_TRISTRIP:
		return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
	// GS_POINTS and any unknown value end up here.
	default:
		return D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
	}
}

extern "C" {

EXPORT void device_draw(gs_device_t *device, enum gs_draw_mode draw_mode, uint32_t start_vert,
			uint32_t num_verts)
{
	// The checks are chained, so only the first missing object is reported. A draw without a
	// vertex buffer passes when the caller gives a count, since a vertex shader can work from the
	// vertex index alone.
	const char *missing = nullptr;
	if (!device->curVertexShader)
		missing = "No vertex shader specified";
	else if (!device->curPixelShader)
		missing = "No pixel shader specified";
	else if (!device->curVertexBuffer && num_verts == 0)
		missing = "No vertex buffer specified";
	else if (!device->curSwapChain && !device->curRenderTarget)
		missing = "No render target or swap chain to render to";
	if (missing) {
		log_message_error("device_draw", missing);
		return;
	}

	bool ready = guarded("device_draw", device, false, [&] {
		if (!device->BindOutputViews())
			return false;
		if (gs_effect_t *effect = gs_get_effect())
			gs_effect_update_params(effect);
		device->BindVertexBuffers();
		ApplyBlendState(device);
		ApplyRasterState(device);
		ApplyDepthStencilState(device);
		// Writes the matrix parameter of the current vertex shader, so it has to come before
		// UploadParams; otherwise the shader would draw with the previous matrix.
		device->UpdateViewProjMatrix();
		device->curVertexShader->UploadParams();
		device->curPixelShader->UploadParams();
		return true;
	});
	if (!ready)
		return;

	device->SetTopology(ConvertGSTopology(raw_enum(draw_mode)));
	device->DrawPrimitives(start_vert, num_verts);
}

EXPORT void device_clear(gs_device_t *device, uint32_t clear_flags, const struct vec4 *color,
			 float depth, uint8_t stencil)
{
	// The linear or plain view is chosen as in BindOutputViews, so a clear and the draws after it
	// treat the colour alike. A target without that view is skipped silently.
	if ((clear_flags & GS_CLEAR_COLOR) && device->curRenderTarget) {
		const int side = device->curRenderSide;
		ID3D11RenderTargetView *view =
		    device->curFramebufferSrgb
			? device->curRenderTarget->renderTargetLinear[side].Get()
			: device->curRenderTarget->renderTarget[side].Get();
		if (view)
			device->context->ClearRenderTargetView(view, color->ptr);
	}
	if (device->curZStencilBuffer && device->curZStencilBuffer->view &&
	    (clear_flags & (GS_CLEAR_DEPTH | GS_CLEAR_STENCIL))) {
		// Only the requested parts are cleared: with GS_CLEAR_DEPTH alone the stencil values keep
		// their contents and the stencil argument has no effect.
		UINT flags = ((clear_flags & GS_CLEAR_DEPTH) ? D3D11_CLEAR_DEPTH : 0) |
			     ((clear_flags & GS_CLEAR_STENCIL) ? D3D11_CLEAR_STENCIL : 0);
		device->context->ClearDepthStencilView(device->curZStencilBuffer->view.Get(),
						       flags, depth, stencil);
	}
}

EXPORT void device_flush(gs_device_t *device)
{
	device->context->Flush();
}

EXPORT void device_debug_marker_begin(gs_device_t *device, const char *markername,
				      const float color[4])
{
	(void)device;
	// Filled with zeros, and at most 63 of the 64 characters are copied, so a longer name is cut
	// but still terminated. If the conversion gives nothing, the marker gets an empty name.
	wchar_t name[64] = {};
	wchar_t *wide = nullptr;
	os_utf8_to_wcs_ptr(markername, 0, &wide);
	if (wide)
		wcsncpy(name, wide, 63);
	bfree(wide);
	DWORD packed = 0;
	// The index order puts alpha in the top byte, followed by red, green and blue. The colour
	// {1.0, 0.5, 0.0, 1.0} becomes the bytes 255, 255, 127, 0 and so 0xFFFF7F00. Components are
	// expected between 0 and 1.
	for (int i : {3, 0, 1, 2})
		packed = (packed << 8) | (DWORD)(uint8_t)(color[i] * 255.0f);
	D3DPERF_BeginEvent(packed, name);
}

EXPORT void device_debug_marker_end(gs_device_t *device)
{
	(void)device;
	D3DPERF_EndEvent();
}
}
