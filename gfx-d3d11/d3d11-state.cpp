/* Render settings of the device: setters that only record a change and mark the state the
 * next draw must apply, their getters, and the projection matrix with its stack. */
#include "d3d11-subsystem.h"

namespace
{

/* Stores value and marks flag when it differs from what is held. */
template <class T> void set_if_changed(T &field, const T &value, bool &flag)
{
	// An equal value leaves the flag as it was. The flag is only raised here, never lowered, so an
	// earlier pending change is not lost.
	if (field == value)
		return;
	field = value;
	flag = true;
}

/* The four blend factors, held as the codes the caller passed. */
void set_blend_factors(gs_device_t *device, uint32_t src_c, uint32_t dest_c, uint32_t src_a,
		       uint32_t dest_a)
{
	// Works on a copy so that the four factors are compared and stored as one change, while the
	// blend switch, operation and colour mask keep their current values.
	BlendState state = device->blendState;
	state.srcFactorC = src_c;
	state.destFactorC = dest_c;
	state.srcFactorA = src_a;
	state.destFactorA = dest_a;
	set_if_changed(device->blendState, state, device->blendStateChanged);
}

} // namespace

extern "C" {

EXPORT void device_enable_blending(gs_device_t *device, bool enable)
{
	set_if_changed(device->blendState.blendEnabled, enable, device->blendStateChanged);
}

EXPORT void device_blend_function(gs_device_t *device, enum gs_blend_type src,
				  enum gs_blend_type dest)
{
	// Colour and alpha share the same pair of factors.
	set_blend_factors(device, raw_enum(src), raw_enum(dest), raw_enum(src), raw_enum(dest));
}

EXPORT void device_blend_function_separate(gs_device_t *device, enum gs_blend_type src_c,
					   enum gs_blend_type dest_c, enum gs_blend_type src_a,
					   enum gs_blend_type dest_a)
{
	set_blend_factors(device, raw_enum(src_c), raw_enum(dest_c), raw_enum(src_a),
			  raw_enum(dest_a));
}

EXPORT void device_blend_op(gs_device_t *device, enum gs_blend_op_type op)
{
	set_if_changed(device->blendState.op, raw_enum(op), device->blendStateChanged);
}

EXPORT void device_enable_color(gs_device_t *device, bool red, bool green, bool blue, bool alpha)
{
	// The channel write mask is part of the blend state in Direct3D 11, hence the blend flag. The
	// copy keeps the factors and the operation.
	BlendState state = device->blendState;
	state.redEnabled = red;
	state.greenEnabled = green;
	state.blueEnabled = blue;
	state.alphaEnabled = alpha;
	set_if_changed(device->blendState, state, device->blendStateChanged);
}

EXPORT void device_enable_depth_test(gs_device_t *device, bool enable)
{
	set_if_changed(device->zstencilState.depthEnabled, enable, device->zstencilStateChanged);
}

EXPORT void device_depth_function(gs_device_t *device, enum gs_depth_test test)
{
	set_if_changed(device->zstencilState.depthFunc, test, device->zstencilStateChanged);
}

EXPORT void device_enable_stencil_test(gs_device_t *device, bool enable)
{
	set_if_changed(device->zstencilState.stencilEnabled, enable, device->zstencilStateChanged);
}

EXPORT void device_enable_stencil_write(gs_device_t *device, bool enable)
{
	set_if_changed(device->zstencilState.stencilWriteEnabled, enable,
		       device->zstencilStateChanged);
}

EXPORT void device_stencil_function(gs_device_t *device, enum gs_stencil_side side,
				    enum gs_depth_test test)
{
	// The side is a bit mask, so both tests can succeed and one call can set both faces.
	if (raw_enum(side) & GS_STENCIL_FRONT)
		set_if_changed(device->zstencilState.stencilFront.test, test,
			       device->zstencilStateChanged);
	if (raw_enum(side) & GS_STENCIL_BACK)
		set_if_changed(device->zstencilState.stencilBack.test, test,
			       device->zstencilStateChanged);
}

EXPORT void device_stencil_op(gs_device_t *device, enum gs_stencil_side side,
			      enum gs_stencil_op_type fail, enum gs_stencil_op_type zfail,
			      enum gs_stencil_op_type zpass)
{
	StencilSide *sides[] = {&device->zstencilState.stencilFront,
				&device->zstencilState.stencilBack};
	for (int i = 0; i < 2; i++) {
		// Bit 0 selects the first entry of sides and bit 1 the second, so the array order must
		// follow the bits of gs_stencil_side. A side of 2 skips the front and changes only the
		// back.
		if (!(raw_enum(side) & (1u << i)))
			continue;
		// Starting from the current side preserves its test function, which
		// device_stencil_function sets.
		StencilSide ops = *sides[i];
		ops.fail = fail;
		ops.zfail = zfail;
		ops.zpass = zpass;
		set_if_changed(*sides[i], ops, device->zstencilStateChanged);
	}
}

EXPORT void device_set_cull_mode(gs_device_t *device, enum gs_cull_mode mode)
{
	set_if_changed(device->rasterState.cullMode, mode, device->rasterStateChanged);
}

EXPORT enum gs_cull_mode device_get_cull_mode(const gs_device_t *device)
{
	// Gives the recorded mode, even if no draw has applied it yet.
	return device->rasterState.cullMode;
}

EXPORT void device_enable_framebuffer_srgb(gs_device_t *device, bool enable)
{
	// Raises the framebuffer's flag instead of a state flag, since Direct3D 11 ties sRGB
	// conversion on write to the render target view.
	set_if_changed(device->curFramebufferSrgb, enable, device->curFramebufferInvalidate);
}

EXPORT bool device_framebuffer_srgb_enabled(gs_device_t *device)
{
	return device->curFramebufferSrgb;
}

EXPORT void device_ortho(gs_device_t *device, float left, float right, float top, float bottom,
			 float zNear, float zFar)
{
	// Maps the box to clip space, with depth from 0 to 1. For left 0, right 1920, top 0 and bottom
	// 1080, t.x is -1 and t.y is 1, so x = 0 lands on -1, x = 1920 on 1, y = 0 on 1 and y = 1080
	// on -1. Opposite edges must differ, and so must zNear and zFar, or the divisions break down.
	matrix4 &m = device->curProjMatrix;
	memset(&m, 0, sizeof(m));
	m.x.x = 2.0f / (right - left);
	m.y.y = 2.0f / (top - bottom);
	m.z.z = 1.0f / (zFar - zNear);
	m.t.x = (left + right) / (left - right);
	m.t.y = (top + bottom) / (bottom - top);
	m.t.z = zNear / (zNear - zFar);
	m.t.w = 1.0f;
}

EXPORT void device_frustum(gs_device_t *device, float left, float right, float top, float bottom,
			   float zNear, float zFar)
{
	matrix4 &m = device->curProjMatrix;
	memset(&m, 0, sizeof(m));
	m.x.x = 2.0f * zNear / (right - left);
	m.y.y = 2.0f * zNear / (top - bottom);
	// Shifts an off-centre view; both terms are zero when the edges lie symmetrically about the
	// axis.
	m.z.x = (left + right) / (left - right);
	m.z.y = (top + bottom) / (bottom - top);
	m.z.z = zFar / (zFar - zNear);
	// Copies view depth into w for the perspective divide; t.w stays 0 from the memset. With zNear
	// 1 and zFar 3, z.z is 1.5 and t.z is -1.5: depth 1 gives 0, and depth 3 gives 3, which
	// divided by w = 3 is 1.
	m.z.w = 1.0f;
	m.t.z = zNear * zFar / (zNear - zFar);
}

EXPORT void device_projection_push(gs_device_t *device)
{
	// Saves a copy; the current matrix stays in force until it is replaced.
	device->projStack.push_back(device->curProjMatrix);
}

EXPORT void device_projection_pop(gs_device_t *device)
{
	// A pop without a matching push keeps the current matrix.
	if (device->projStack.empty())
		return;
	device->curProjMatrix = device->projStack.back();
	device->projStack.pop_back();
}
}
