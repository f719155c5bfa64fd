/* What the device binds for the next draw: render targets with their colour space, vertex
 * and index buffers, textures, samplers and shaders, the viewport and the scissor
 * rectangle, and their getters.  Each binding reaches Direct3D only when it changes. */
#include "d3d11-shaders.h"

// Keeps a record of the current bindings in gs_device beside the real ones in the Direct3D
// context. The loaders for textures, samplers, shaders and the index buffer compare against that
// record and skip a call that would change nothing, so record and context have to change together.
// Render targets, the vertex buffer and the scissor switch are only recorded here;
// curFramebufferInvalidate and rasterStateChanged mark targets and rasteriser state as still to be
// applied. Loading a pixel shader empties the texture units and rebinds the samplers, so textures
// and separately chosen samplers have to be loaded after it.
void gs_device::ClearTextureBindings()
{
	ID3D11ShaderResourceView *views[D3D11_DEVICE_UNITS] = {};
	// The record is emptied along with the real units. If a pointer stayed, load_texture would
	// take that texture for bound and return early, and the shader would read an empty unit.
	for (gs_texture *&tex : curTextures)
		tex = nullptr;
	// Null views in all units also release the textures for use as render targets: Direct3D 11
	// does not let one resource be shader input and output at once.
	context->PSSetShaderResources(0, D3D11_DEVICE_UNITS, views);
}

// Records a 2D target, depth buffer and colour space without calling Direct3D. Null for the
// texture or the depth buffer means the swap chain's own one while a swap chain is current, and no
// target otherwise. A texture of another kind is logged and leaves the former target in place.
void gs_device::SetRenderTarget(gs_texture_t *tex, gs_zstencil_t *zstencil, gs_color_space space)
{
	if (curSwapChain) {
		if (!tex)
			tex = &curSwapChain->target;
		if (!zstencil)
			zstencil = &curSwapChain->zs;
	}
	// The early return below does not look at the colour space, so a call that changes nothing
	// else has to store the new space here.
	if (tex == curRenderTarget && zstencil == curZStencilBuffer)
		curColorSpace = space;

	gs_texture_2d *target = nullptr;
	if (tex) {
		target = as_2d(tex);
		if (!target) {
			log_message_error("device_set_render_target_internal",
					  "texture is not a 2D texture");
			return;
		}
	}
	// A side other than 0, left by SetCubeRenderTarget, counts as a change even when both pointers
	// are the same.
	if (target == curRenderTarget && zstencil == curZStencilBuffer && curRenderSide == 0)
		return;
	curRenderTarget = target;
	curZStencilBuffer = zstencil;
	curRenderSide = 0;
	curColorSpace = space;
	curFramebufferInvalidate = true;
}

// Works like SetRenderTarget for one face of a cube texture. It takes no colour space and records
// sRGB with the new target.
void gs_device::SetCubeRenderTarget(gs_texture_t *cubetex, int side, gs_zstencil_t *zstencil)
{
	if (curSwapChain) {
		if (!cubetex) {
			cubetex = &curSwapChain->target;
			side = 0;
		}
		if (!zstencil)
			zstencil = &curSwapChain->zs;
	}
	if (cubetex == curRenderTarget && side == curRenderSide && zstencil == curZStencilBuffer)
		return;
	// The kind is checked before any field is written, so a rejected texture leaves target, depth
	// buffer, side and colour space as they were.
	gs_texture_2d *target = as_kind(cubetex, GS_TEXTURE_CUBE);
	if (!target) {
		log_message_error("device_set_cube_render_target", "texture is not a cube texture");
		return;
	}
	curRenderTarget = target;
	curZStencilBuffer = zstencil;
	curRenderSide = side;
	curColorSpace = GS_CS_SRGB;
	curFramebufferInvalidate = true;
}

namespace
{

/* Binds one pixel-shader view when the slot's texture changes. */
void load_texture(gs_device_t *device, gs_texture_t *tex, int unit, bool srgb)
{
	// The range test comes first, so a bad unit is ignored before it can index curTextures.
	if (unit < 0 || unit >= D3D11_DEVICE_UNITS || device->curTextures[unit] == tex)
		return;
	device->curTextures[unit] = tex;
	// One texture carries two views: the sRGB load takes shaderResLinear, the plain load
	// shaderRes. A null texture gives a null view, which empties the unit.
	ID3D11ShaderResourceView *view =
	    tex ? (srgb ? tex->shaderResLinear.Get() : tex->shaderRes.Get()) : nullptr;
	device->context->PSSetShaderResources((UINT)unit, 1, &view);
}

} // namespace

extern "C" {

EXPORT void device_set_render_target(gs_device_t *device, gs_texture_t *tex,
				     gs_zstencil_t *zstencil)
{
	device->SetRenderTarget(tex, zstencil, GS_CS_SRGB);
}

EXPORT void device_set_render_target_with_color_space(gs_device_t *device, gs_texture_t *tex,
						      gs_zstencil_t *zstencil,
						      enum gs_color_space space)
{
	device->SetRenderTarget(tex, zstencil, space);
}

EXPORT void device_set_cube_render_target(gs_device_t *device, gs_texture_t *cubetex, int side,
					  gs_zstencil_t *zstencil)
{
	device->SetCubeRenderTarget(cubetex, side, zstencil);
}

/* The swap chain's own target and depth buffer are not the caller's objects: null. */
EXPORT gs_texture_t *device_get_render_target(const gs_device_t *device)
{
	const gs_swap_chain *swap = device->curSwapChain;
	// Null can be handed back to the setter later: SetRenderTarget turns it into the target of the
	// swap chain that is current by then.
	if (swap && device->curRenderTarget == &swap->target)
		return nullptr;
	return device->curRenderTarget;
}

EXPORT gs_zstencil_t *device_get_zstencil_target(const gs_device_t *device)
{
	const gs_swap_chain *swap = device->curSwapChain;
	if (swap && device->curZStencilBuffer == &swap->zs)
		return nullptr;
	return device->curZStencilBuffer;
}

EXPORT enum gs_color_space device_get_color_space(gs_device_t *device)
{
	return device->curColorSpace;
}

EXPORT void device_load_vertexbuffer(gs_device_t *device, gs_vertbuffer_t *vertbuffer)
{
	// Only remembered; unlike the index buffer below, nothing is sent to the context here.
	device->curVertexBuffer = vertbuffer;
}

EXPORT void device_load_indexbuffer(gs_device_t *device, gs_indexbuffer_t *indexbuffer)
{
	if (indexbuffer == device->curIndexBuffer)
		return;
	device->curIndexBuffer = indexbuffer;
	// An index size of 2 selects 16-bit indices, everything else 32-bit. With a null buffer the
	// format has no effect.
	DXGI_FORMAT format = indexbuffer && indexbuffer->indexSize == 2 ? DXGI_FORMAT_R16_UINT
									: DXGI_FORMAT_R32_UINT;
	device->context->IASetIndexBuffer(indexbuffer ? indexbuffer->indexBuffer.Get() : nullptr,
					  format, 0);
}

EXPORT void device_load_texture(gs_device_t *device, gs_texture_t *tex, int unit)
{
	load_texture(device, tex, unit, false);
}

EXPORT void device_load_texture_srgb(gs_device_t *device, gs_texture_t *tex, int unit)
{
	load_texture(device, tex, unit, true);
}

EXPORT void device_load_samplerstate(gs_device_t *device, gs_samplerstate_t *samplerstate,
				     int unit)
{
	if (unit < 0 || unit >= D3D11_DEVICE_UNITS || device->curSamplers[unit] == samplerstate)
		return;
	// This replaces whatever the pixel shader put in the unit and lasts until
	// device_load_pixelshader sets all units again.
	device->curSamplers[unit] = samplerstate;
	ID3D11SamplerState *state = samplerstate ? samplerstate->state.Get() : nullptr;
	device->context->PSSetSamplers((UINT)unit, 1, &state);
}

EXPORT void device_load_vertexshader(gs_device_t *device, gs_shader_t *vertshader)
{
	if (device->curVertexShader == vertshader)
		return;
	// The static_cast below is unchecked, so the type has to be tested first. A shader of the
	// wrong type leaves the former one bound.
	if (vertshader && vertshader->type != GS_SHADER_VERTEX) {
		log_message_error("device_load_vertexshader",
				  "Specified shader is not a vertex shader");
		return;
	}
	gs_vertex_shader *vs = static_cast<gs_vertex_shader *>(vertshader);
	device->curVertexShader = vertshader;
	ID3D11Buffer *constants = vs ? vs->constants.Get() : nullptr;
	device->context->VSSetShader(vs ? vs->shader.Get() : nullptr, nullptr, 0);
	// The input layout is stored with the vertex shader and has to change with it, since it maps
	// vertex data to that shader's inputs.
	device->context->IASetInputLayout(vs ? vs->layout.Get() : nullptr);
	device->context->VSSetConstantBuffers(0, 1, &constants);
}

EXPORT void device_load_pixelshader(gs_device_t *device, gs_shader_t *pixelshader)
{
	if (device->curPixelShader == pixelshader)
		return;
	if (pixelshader && pixelshader->type != GS_SHADER_PIXEL) {
		log_message_error("device_load_pixelshader",
				  "Specified shader is not a pixel shader");
		return;
	}
	gs_pixel_shader *ps = static_cast<gs_pixel_shader *>(pixelshader);
	ID3D11SamplerState *states[D3D11_DEVICE_UNITS] = {};
	// The shader's samplers fill the units from 0 upwards. With two samplers, units 0 and 1 get
	// their states and the others null, which selects Direct3D's default sampling.
	for (size_t i = 0; ps && i < ps->samplers.size() && i < D3D11_DEVICE_UNITS; i++)
		states[i] = ps->samplers[i].sampler->state.Get();
	ID3D11Buffer *constants = ps ? ps->constants.Get() : nullptr;

	device->ClearTextureBindings();
	device->curPixelShader = pixelshader;
	device->context->PSSetShader(ps ? ps->shader.Get() : nullptr, nullptr, 0);
	device->context->PSSetConstantBuffers(0, 1, &constants);
	device->context->PSSetSamplers(0, D3D11_DEVICE_UNITS, states);
	// Forgets recorded samplers that the call above has just replaced. If unit 0 held sampler A
	// and the new shader binds B there, a kept A would make a later load of A return early while B
	// stayed bound.
	for (int i = 0; i < D3D11_DEVICE_UNITS; i++) {
		gs_sampler_state *&slot = device->curSamplers[i];
		if (slot && slot->state.Get() != states[i])
			slot = nullptr;
	}
}

EXPORT gs_shader_t *device_get_vertex_shader(const gs_device_t *device)
{
	return device->curVertexShader;
}

EXPORT gs_shader_t *device_get_pixel_shader(const gs_device_t *device)
{
	return device->curPixelShader;
}

EXPORT void device_begin_scene(gs_device_t *device)
{
	// Textures loaded before the scene starts are dropped, so they have to be loaded after this
	// call.
	device->ClearTextureBindings();
}

/* Lets each desktop duplicator of the process take one new frame in this frame. */
EXPORT void device_begin_frame(gs_device_t *device)
{
	(void)device;
	reset_duplicators();
}

EXPORT void device_set_viewport(gs_device_t *device, int x, int y, int width, int height)
{
	D3D11_VIEWPORT vp;
	vp.TopLeftX = (float)x;
	vp.TopLeftY = (float)y;
	vp.Width = (float)width;
	vp.Height = (float)height;
	vp.MinDepth = 0.0f;
	vp.MaxDepth = 1.0f;
	device->context->RSSetViewports(1, &vp);
	// The integers are kept as given, so device_get_viewport returns them without a round trip
	// through float.
	device->viewport.x = x;
	device->viewport.y = y;
	device->viewport.cx = width;
	device->viewport.cy = height;
}

EXPORT void device_get_viewport(const gs_device_t *device, struct gs_rect *rect)
{
	*rect = device->viewport;
}

EXPORT void device_set_scissor_rect(gs_device_t *device, const struct gs_rect *rect)
{
	// A null rectangle only switches the test off; the last rectangle stays set in the context.
	device->rasterState.scissorEnabled = rect != nullptr;
	if (rect) {
		D3D11_RECT r;
		// gs_rect holds a position and a size, D3D11_RECT holds edges: x 10 with cx 100 becomes
		// left 10 and right 110, the right edge being exclusive.
		r.left = rect->x;
		r.top = rect->y;
		r.right = rect->x + rect->cx;
		r.bottom = rect->y + rect->cy;
		device->context->RSSetScissorRects(1, &r);
	}
	// The scissor switch belongs to Direct3D's rasteriser state object, so it is flagged here and
	// not set directly.
	device->rasterStateChanged = true;
}
}
