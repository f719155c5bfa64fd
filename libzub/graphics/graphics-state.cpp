/* Render state: the matrix stack, projection and viewport, blending with its stack, the
 * pipeline state forwarded to the device, render targets, frames and debug markers. */
#include "graphics-internal.h"
#include "quat.h"

#include <cmath>
#include <cstdio>

// Fronts the device's function table with plain gs_ functions: most of them check the context with
// gs_valid, then forward their arguments through EXPORTS. State is shared through thread_graphics,
// which holds the matrix stack, the viewport and blend stacks, the current blend state and the
// linear sRGB flag. Matrix calls edit the top stack entry in memory and do not touch the device
// here, while projection and viewport changes go straight to it. Blend setters write both the
// stored copy and the device, because push and reset read the stored copy. Pushes and pops must be
// balanced by the caller.
#define G thread_graphics
// EXPORTS and DEVICE dereference thread_graphics without a check of their own, so a function has
// to get past gs_valid before it uses either.
#define EXPORTS thread_graphics->exports
#define DEVICE thread_graphics->device

// The pointer goes into the stack's own storage, so it must be fetched again after anything that
// can grow or shrink the stack. It is valid only while cur_matrix is the index of the last entry.
static inline struct matrix4 *top_matrix(graphics_t *graphics)
{
	return graphics->matrix_stack.array + graphics->cur_matrix;
}

/* --- matrix stack --------------------------------------------------------------------- */

void gs_matrix_push(void)
{
	if (!gs_valid("gs_matrix_push"))
		return;

	// The top is copied to a local first because growing the array can move its storage, which
	// would leave a pointer into the old block as the source of the copy. The new entry starts
	// equal to the old top, so later transforms build on it.
	struct matrix4 mat = *top_matrix(G);
	da_push_back(G->matrix_stack, &mat);
	// Array and index move together: with one entry and index 0, a push gives two entries and
	// index 1.
	G->cur_matrix++;
}

void gs_matrix_pop(void)
{
	if (!gs_valid("gs_matrix_pop"))
		return;

	// Index 0 is the bottom entry. It is never removed, so top_matrix still has an entry to point
	// at after unbalanced pops; the extra pop is logged and ignored.
	if (G->cur_matrix == 0) {
		blog(LOG_ERROR, "Tried to pop last matrix on stack");
		return;
	}

	// The entry is erased while cur_matrix still names it; lowering the index first would erase
	// the matrix that is meant to become the new top.
	da_erase(G->matrix_stack, G->cur_matrix);
	G->cur_matrix--;
}

void gs_matrix_identity(void)
{
	if (!gs_valid("gs_matrix_identity"))
		return;
	matrix4_identity(top_matrix(G));
}

void gs_matrix_transpose(void)
{
	if (!gs_valid("gs_matrix_transpose"))
		return;
	// Source and destination are the same entry, so the transpose replaces the top in place.
	struct matrix4 *top = top_matrix(G);
	matrix4_transpose(top, top);
}

void gs_matrix_set(const struct matrix4 *matrix)
{
	if (!gs_valid("gs_matrix_set"))
		return;
	// Overwrites the top entry outright, so earlier transforms at this level are lost unless they
	// were pushed. Lower entries keep their values.
	matrix4_copy(top_matrix(G), matrix);
}

void gs_matrix_get(struct matrix4 *dst)
{
	// When the check fails dst is left as it was, so a caller must not read it as a fresh matrix.
	if (!gs_valid("gs_matrix_get"))
		return;
	matrix4_copy(dst, top_matrix(G));
}

void gs_matrix_mul(const struct matrix4 *matrix)
{
	if (!gs_valid("gs_matrix_mul"))
		return;
	struct matrix4 *top = top_matrix(G);
	// The argument is the left operand and the current top the right one. Matrix products do not
	// commute, so swapping the two would change the result of chained transforms.
	matrix4_mul(top, matrix, top);
}

void gs_matrix_rotquat(const struct quat *rot)
{
	if (!gs_valid("gs_matrix_rotquat"))
		return;
	struct matrix4 *top = top_matrix(G);
	matrix4_rotate_i(top, rot, top);
}

void gs_matrix_rotaa(const struct axisang *rot)
{
	if (!gs_valid("gs_matrix_rotaa"))
		return;
	struct matrix4 *top = top_matrix(G);
	matrix4_rotate_aa_i(top, rot, top);
}

void gs_matrix_translate(const struct vec3 *pos)
{
	if (!gs_valid("gs_matrix_translate"))
		return;
	struct matrix4 *top = top_matrix(G);
	matrix4_translate3v_i(top, pos, top);
}

void gs_matrix_scale(const struct vec3 *scale)
{
	if (!gs_valid("gs_matrix_scale"))
		return;
	struct matrix4 *top = top_matrix(G);
	matrix4_scale_i(top, scale, top);
}

void gs_matrix_rotaa4f(float x, float y, float z, float angle)
{
	if (!gs_valid("gs_matrix_rotaa4f"))
		return;
	// Packs the four floats into an axis-angle value and then takes the same path as
	// gs_matrix_rotaa.
	struct axisang aa;
	axisang_set(&aa, x, y, z, angle);
	struct matrix4 *top = top_matrix(G);
	matrix4_rotate_aa_i(top, &aa, top);
}

void gs_matrix_translate3f(float x, float y, float z)
{
	if (!gs_valid("gs_matrix_translate3f"))
		return;
	// The vector lives only for this call; the work is the same as in gs_matrix_translate, with
	// the result written back over the top entry.
	struct vec3 v;
	vec3_set(&v, x, y, z);
	struct matrix4 *top = top_matrix(G);
	matrix4_translate3v_i(top, &v, top);
}

void gs_matrix_scale3f(float x, float y, float z)
{
	if (!gs_valid("gs_matrix_scale3f"))
		return;
	struct vec3 v;
	vec3_set(&v, x, y, z);
	struct matrix4 *top = top_matrix(G);
	matrix4_scale_i(top, &v, top);
}

/* --- projection and viewport ---------------------------------------------------------- */

void gs_ortho(float left, float right, float top, float bottom, float znear, float zfar)
{
	if (!gs_valid("gs_ortho"))
		return;
	// The projection belongs to the device and not to the matrix stack, so gs_matrix_push does not
	// save it; gs_projection_push does.
	EXPORTS.device_ortho(DEVICE, left, right, top, bottom, znear, zfar);
}

void gs_frustum(float left, float right, float top, float bottom, float znear, float zfar)
{
	if (!gs_valid("gs_frustum"))
		return;
	EXPORTS.device_frustum(DEVICE, left, right, top, bottom, znear, zfar);
}

void gs_perspective(float angle, float aspect, float znear, float zfar)
{
	if (!gs_valid("gs_perspective"))
		return;

	// Half the vertical extent of the near plane: the angle is turned from degrees into radians,
	// halved, and its tangent scaled by znear. With angle 90, znear 1 and aspect 2, the half angle
	// is 45 degrees, ymax is about 1 and xmax about 2.
	float ymax = znear * tanf(angle * 0.017453292f * 0.5f);
	float xmax = ymax * aspect;
	// The frustum is symmetric about the view axis. The negative ymax is passed as top and the
	// positive one as bottom, matching the parameter order of gs_frustum.
	EXPORTS.device_frustum(DEVICE, -xmax, xmax, -ymax, ymax, znear, zfar);
}

void gs_set_2d_mode(void)
{
	if (!gs_valid("gs_set_2d_mode"))
		return;

	// Starting from zero gives the values a defined content even if the device writes nothing.
	uint32_t cx = 0, cy = 0;
	EXPORTS.device_get_size(DEVICE, &cx, &cy);
	// Maps one unit to one pixel of the current size with y growing downwards: at 1920 by 1080, x
	// runs from 0 to 1920 and y from 0 at the top to 1080 at the bottom.
	EXPORTS.device_ortho(DEVICE, 0.0f, (float)cx, 0.0f, (float)cy, -1.0f, -1024.0f);
}

void gs_set_3d_mode(double fovy, double znear, double zfar)
{
	UNUSED_PARAMETER(fovy);
	UNUSED_PARAMETER(znear);
	UNUSED_PARAMETER(zfar);
}

void gs_draw_cube_backdrop(gs_texture_t *cubetex, const struct quat *rot, float left, float right,
			   float top, float bottom, float znear)
{
	UNUSED_PARAMETER(cubetex);
	UNUSED_PARAMETER(rot);
	UNUSED_PARAMETER(left);
	UNUSED_PARAMETER(right);
	UNUSED_PARAMETER(top);
	UNUSED_PARAMETER(bottom);
	UNUSED_PARAMETER(znear);
}

void gs_projection_push(void)
{
	if (!gs_valid("gs_projection_push"))
		return;
	// The projection stack is kept behind the device interface, unlike the matrix, viewport and
	// blend stacks, which live in thread_graphics.
	EXPORTS.device_projection_push(DEVICE);
}

void gs_projection_pop(void)
{
	if (!gs_valid("gs_projection_pop"))
		return;
	EXPORTS.device_projection_pop(DEVICE);
}

void gs_set_viewport(int x, int y, int width, int height)
{
	if (!gs_valid("gs_set_viewport"))
		return;
	EXPORTS.device_set_viewport(DEVICE, x, y, width, height);
}

void gs_get_viewport(struct gs_rect *rect)
{
	// The pointer is checked along with the context because the device fills in the rectangle
	// through it.
	if (!gs_valid_p("gs_get_viewport", rect, "rect"))
		return;
	EXPORTS.device_get_viewport(DEVICE, rect);
}

void gs_reset_viewport(void)
{
	if (!gs_valid("gs_reset_viewport"))
		return;

	// The size is asked for on each call, so the viewport follows whatever the device reports now,
	// not a remembered value.
	uint32_t cx = 0, cy = 0;
	EXPORTS.device_get_size(DEVICE, &cx, &cy);
	gs_set_viewport(0, 0, (int)cx, (int)cy);
}

void gs_viewport_push(void)
{
	if (!gs_valid("gs_viewport_push"))
		return;

	// A new slot is added and the device writes the viewport straight into it. The pointer is used
	// at once, before another push could move the storage.
	struct gs_rect *rect = (struct gs_rect *)da_push_back_new(G->viewport_stack);
	EXPORTS.device_get_viewport(DEVICE, rect);
}

void gs_viewport_pop(void)
{
	if (!gs_valid("gs_viewport_pop"))
		return;
	// An unmatched pop returns silently and leaves the viewport alone.
	if (!G->viewport_stack.num)
		return;

	struct gs_rect *rect = (struct gs_rect *)da_end(G->viewport_stack);
	// The rectangle still lives inside the stack, so it is applied before the slot is removed.
	gs_set_viewport(rect->x, rect->y, rect->cx, rect->cy);
	da_pop_back(G->viewport_stack);
}

void gs_set_scissor_rect(const struct gs_rect *rect)
{
	if (!gs_valid("gs_set_scissor_rect"))
		return;
	// The scissor is not part of the saved viewport, so gs_viewport_push and gs_viewport_pop do
	// not bring back an earlier one.
	EXPORTS.device_set_scissor_rect(DEVICE, rect);
}

/* --- blending ------------------------------------------------------------------------- */

void gs_enable_blending(bool enable)
{
	if (!gs_valid("gs_enable_blending"))
		return;
	// The stored copy must change with the device. A blend change that skipped it would make
	// gs_blend_state_push save stale values and let gs_reset_blend_state misjudge what needs
	// setting.
	G->cur_blend_state.enabled = enable;
	EXPORTS.device_enable_blending(DEVICE, enable);
}

void gs_blend_function(enum gs_blend_type src, enum gs_blend_type dest)
{
	if (!gs_valid("gs_blend_function"))
		return;
	// One pair of factors serves both colour and alpha, so all four stored fields are filled.
	// Leaving the alpha pair out would make a later push and pop restore the wrong alpha factors.
	G->cur_blend_state.src_c = src;
	G->cur_blend_state.dest_c = dest;
	G->cur_blend_state.src_a = src;
	G->cur_blend_state.dest_a = dest;
	EXPORTS.device_blend_function(DEVICE, src, dest);
}

void gs_blend_function_separate(enum gs_blend_type src_c, enum gs_blend_type dest_c,
				enum gs_blend_type src_a, enum gs_blend_type dest_a)
{
	if (!gs_valid("gs_blend_function_separate"))
		return;
	G->cur_blend_state.src_c = src_c;
	G->cur_blend_state.dest_c = dest_c;
	G->cur_blend_state.src_a = src_a;
	G->cur_blend_state.dest_a = dest_a;
	EXPORTS.device_blend_function_separate(DEVICE, src_c, dest_c, src_a, dest_a);
}

void gs_blend_op(enum gs_blend_op_type op)
{
	if (!gs_valid("gs_blend_op"))
		return;
	G->cur_blend_state.op = op;
	EXPORTS.device_blend_op(DEVICE, op);
}

void gs_blend_state_push(void)
{
	if (!gs_valid("gs_blend_state_push"))
		return;
	// Saves the stored copy by value, without asking the device. The current state stays in force
	// until a setter changes it.
	da_push_back(G->blend_state_stack, &G->cur_blend_state);
}

void gs_blend_state_pop(void)
{
	if (!gs_valid("gs_blend_state_pop"))
		return;

	// The null test covers an empty stack, in which case the blend state is left as it is.
	struct blend_state *state = (struct blend_state *)da_end(G->blend_state_stack);
	if (!state)
		return;

	// Restoring through the public setters updates the device and the stored copy together. They
	// do not touch the stack, so the pointer to the saved entry stays good until it is popped at
	// the end.
	gs_enable_blending(state->enabled);
	gs_blend_function_separate(state->src_c, state->dest_c, state->src_a, state->dest_a);
	gs_blend_op(state->op);
	da_pop_back(G->blend_state_stack);
}

void gs_reset_blend_state(void)
{
	if (!gs_valid("gs_reset_blend_state"))
		return;

	// Compares with the stored copy first so that a device call is made only if blending is off.
	if (!G->cur_blend_state.enabled)
		gs_enable_blending(true);

	// A reference and not a copy: it reads the live state, so it would show the new factors once
	// the setter below has run.
	const struct blend_state &cur = G->cur_blend_state;
	if (cur.src_c != GS_BLEND_SRCALPHA || cur.dest_c != GS_BLEND_INVSRCALPHA ||
	    cur.src_a != GS_BLEND_ONE || cur.dest_a != GS_BLEND_INVSRCALPHA) {
		gs_blend_function_separate(GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_ONE,
					   GS_BLEND_INVSRCALPHA);
		gs_blend_op(GS_BLEND_OP_ADD);
	}
}

/* --- pipeline state ------------------------------------------------------------------- */

void gs_enable_depth_test(bool enable)
{
	if (!gs_valid("gs_enable_depth_test"))
		return;
	EXPORTS.device_enable_depth_test(DEVICE, enable);
}

void gs_enable_stencil_test(bool enable)
{
	if (!gs_valid("gs_enable_stencil_test"))
		return;
	EXPORTS.device_enable_stencil_test(DEVICE, enable);
}

void gs_enable_stencil_write(bool enable)
{
	if (!gs_valid("gs_enable_stencil_write"))
		return;
	EXPORTS.device_enable_stencil_write(DEVICE, enable);
}

void gs_enable_color(bool red, bool green, bool blue, bool alpha)
{
	if (!gs_valid("gs_enable_color"))
		return;
	EXPORTS.device_enable_color(DEVICE, red, green, blue, alpha);
}

void gs_depth_function(enum gs_depth_test test)
{
	if (!gs_valid("gs_depth_function"))
		return;
	EXPORTS.device_depth_function(DEVICE, test);
}

void gs_stencil_function(enum gs_stencil_side side, enum gs_depth_test test)
{
	if (!gs_valid("gs_stencil_function"))
		return;
	EXPORTS.device_stencil_function(DEVICE, side, test);
}

void gs_stencil_op(enum gs_stencil_side side, enum gs_stencil_op_type fail,
		   enum gs_stencil_op_type zfail, enum gs_stencil_op_type zpass)
{
	if (!gs_valid("gs_stencil_op"))
		return;
	EXPORTS.device_stencil_op(DEVICE, side, fail, zfail, zpass);
}

void gs_set_cull_mode(enum gs_cull_mode mode)
{
	if (!gs_valid("gs_set_cull_mode"))
		return;
	EXPORTS.device_set_cull_mode(DEVICE, mode);
}

enum gs_cull_mode gs_get_cull_mode(void)
{
	// GS_NEITHER doubles as the answer when the context check fails, so it does not prove that the
	// device has culling turned off.
	if (!gs_valid("gs_get_cull_mode"))
		return GS_NEITHER;
	return EXPORTS.device_get_cull_mode(DEVICE);
}

void gs_enable_framebuffer_srgb(bool enable)
{
	if (!gs_valid("gs_enable_framebuffer_srgb"))
		return;
	EXPORTS.device_enable_framebuffer_srgb(DEVICE, enable);
}

bool gs_framebuffer_srgb_enabled(void)
{
	if (!gs_valid("gs_framebuffer_srgb_enabled"))
		return false;
	return EXPORTS.device_framebuffer_srgb_enabled(DEVICE);
}

bool gs_set_linear_srgb(bool linear_srgb)
{
	if (!gs_valid("gs_set_linear_srgb"))
		return false;
	// Hands back the old flag so a caller can set its own value, draw, and then restore what was
	// there. The flag is only stored here; no device call is made.
	bool previous = G->linear_srgb;
	G->linear_srgb = linear_srgb;
	return previous;
}

bool gs_get_linear_srgb(void)
{
	if (!gs_valid("gs_get_linear_srgb"))
		return false;
	return G->linear_srgb;
}

/* --- render targets and colour space -------------------------------------------------- */

void gs_set_render_target(gs_texture_t *tex, gs_zstencil_t *zstencil)
{
	if (!gs_valid("gs_set_render_target"))
		return;
	// No earlier target is remembered. Code that switches temporarily has to read the current
	// target, depth buffer and colour space first and set them again later, as
	// gs_texrender_begin_with_color_space and gs_texrender_end do.
	EXPORTS.device_set_render_target(DEVICE, tex, zstencil);
}

void gs_set_render_target_with_color_space(gs_texture_t *tex, gs_zstencil_t *zstencil,
					   enum gs_color_space space)
{
	if (!gs_valid("gs_set_render_target_with_color_space"))
		return;
	EXPORTS.device_set_render_target_with_color_space(DEVICE, tex, zstencil, space);
}

void gs_set_cube_render_target(gs_texture_t *cubetex, int side, gs_zstencil_t *zstencil)
{
	if (!gs_valid("gs_set_cube_render_target"))
		return;
	EXPORTS.device_set_cube_render_target(DEVICE, cubetex, side, zstencil);
}

gs_texture_t *gs_get_render_target(void)
{
	if (!gs_valid("gs_get_render_target"))
		return nullptr;
	return EXPORTS.device_get_render_target(DEVICE);
}

gs_zstencil_t *gs_get_zstencil_target(void)
{
	if (!gs_valid("gs_get_zstencil_target"))
		return nullptr;
	return EXPORTS.device_get_zstencil_target(DEVICE);
}

enum gs_color_space gs_get_color_space(void)
{
	// Without a valid context the answer falls back to GS_CS_SRGB, the same space
	// gs_texrender_begin asks for.
	if (!gs_valid("gs_get_color_space"))
		return GS_CS_SRGB;
	return EXPORTS.device_get_color_space(DEVICE);
}

void gs_update_color_space(void)
{
	if (!gs_valid("gs_update_color_space"))
		return;
	EXPORTS.device_update_color_space(DEVICE);
}

/* --- frames, binding and drawing ------------------------------------------------------ */

void gs_begin_frame(void)
{
	if (!gs_valid("gs_begin_frame"))
		return;
	// The frame and scene calls are forwarded one to one. Nothing here tracks whether a scene is
	// open, so pairing begin with end is up to the caller.
	EXPORTS.device_begin_frame(DEVICE);
}

void gs_begin_scene(void)
{
	if (!gs_valid("gs_begin_scene"))
		return;
	EXPORTS.device_begin_scene(DEVICE);
}

void gs_end_scene(void)
{
	if (!gs_valid("gs_end_scene"))
		return;
	EXPORTS.device_end_scene(DEVICE);
}

void gs_present(void)
{
	if (!gs_valid("gs_present"))
		return;
	EXPORTS.device_present(DEVICE);
}

void gs_flush(void)
{
	if (!gs_valid("gs_flush"))
		return;
	EXPORTS.device_flush(DEVICE);
}

void gs_clear(uint32_t clear_flags, const struct vec4 *color, float depth, uint8_t stencil)
{
	if (!gs_valid("gs_clear"))
		return;
	EXPORTS.device_clear(DEVICE, clear_flags, color, depth, stencil);
}

void gs_draw(enum gs_draw_mode draw_mode, uint32_t start_vert, uint32_t num_verts)
{
	if (!gs_valid("gs_draw"))
		return;
	// Only the draw mode and vertex range are passed; buffers, shaders, textures and samplers must
	// have been set by earlier load calls.
	EXPORTS.device_draw(DEVICE, draw_mode, start_vert, num_verts);
}

void gs_load_vertexbuffer(gs_vertbuffer_t *vertbuffer)
{
	if (!gs_valid("gs_load_vertexbuffer"))
		return;
	EXPORTS.device_load_vertexbuffer(DEVICE, vertbuffer);
}

void gs_load_indexbuffer(gs_indexbuffer_t *indexbuffer)
{
	if (!gs_valid("gs_load_indexbuffer"))
		return;
	EXPORTS.device_load_indexbuffer(DEVICE, indexbuffer);
}

void gs_load_texture(gs_texture_t *tex, int unit)
{
	if (!gs_valid("gs_load_texture"))
		return;
	EXPORTS.device_load_texture(DEVICE, tex, unit);
}

void gs_load_samplerstate(gs_samplerstate_t *samplerstate, int unit)
{
	if (!gs_valid("gs_load_samplerstate"))
		return;
	EXPORTS.device_load_samplerstate(DEVICE, samplerstate, unit);
}

void gs_load_vertexshader(gs_shader_t *vertshader)
{
	if (!gs_valid("gs_load_vertexshader"))
		return;
	EXPORTS.device_load_vertexshader(DEVICE, vertshader);
}

void gs_load_pixelshader(gs_shader_t *pixelshader)
{
	if (!gs_valid("gs_load_pixelshader"))
		return;
	EXPORTS.device_load_pixelshader(DEVICE, pixelshader);
}

void gs_load_default_samplerstate(bool b_3d, int unit)
{
	if (!gs_valid("gs_load_default_samplerstate"))
		return;
	EXPORTS.device_load_default_samplerstate(DEVICE, b_3d, unit);
}

void gs_load_swapchain(gs_swapchain_t *swapchain)
{
	if (!gs_valid("gs_load_swapchain"))
		return;
	EXPORTS.device_load_swapchain(DEVICE, swapchain);
}

gs_shader_t *gs_get_vertex_shader(void)
{
	if (!gs_valid("gs_get_vertex_shader"))
		return nullptr;
	return EXPORTS.device_get_vertex_shader(DEVICE);
}

gs_shader_t *gs_get_pixel_shader(void)
{
	if (!gs_valid("gs_get_pixel_shader"))
		return nullptr;
	return EXPORTS.device_get_pixel_shader(DEVICE);
}

void gs_resize(uint32_t x, uint32_t y)
{
	if (!gs_valid("gs_resize"))
		return;
	EXPORTS.device_resize(DEVICE, x, y);
}

void gs_get_size(uint32_t *x, uint32_t *y)
{
	// On a failed check x and y are not written, so a caller that needs defined numbers must set
	// them beforehand.
	if (!gs_valid("gs_get_size"))
		return;
	EXPORTS.device_get_size(DEVICE, x, y);
}

uint32_t gs_get_width(void)
{
	if (!gs_valid("gs_get_width"))
		return 0;
	return EXPORTS.device_get_width(DEVICE);
}

uint32_t gs_get_height(void)
{
	if (!gs_valid("gs_get_height"))
		return 0;
	return EXPORTS.device_get_height(DEVICE);
}

/* --- debug markers -------------------------------------------------------------------- */

void gs_debug_marker_begin(const float color[4], const char *markername)
{
	if (!gs_valid("gs_debug_marker_begin"))
		return;
	// A null name becomes readable text instead of reaching the device. The order of the arguments
	// also changes: colour comes first here, the name first in the device call.
	EXPORTS.device_debug_marker_begin(DEVICE, markername ? markername : "(null)", color);
}

void gs_debug_marker_begin_format(const float color[4], const char *format, ...)
{
	if (!gs_valid("gs_debug_marker_begin_format"))
		return;

	// Tested before va_start, so this early return has no argument list to close, and vsnprintf is
	// not given a null format.
	if (!format) {
		EXPORTS.device_debug_marker_begin(DEVICE, "(null)", color);
		return;
	}

	char markername[64];
	va_list args;
	va_start(args, format);
	// At most 63 characters and the terminator fit; a longer name is cut short by vsnprintf, not
	// written past the buffer.
	vsnprintf(markername, sizeof(markername), format, args);
	va_end(args);
	EXPORTS.device_debug_marker_begin(DEVICE, markername, color);
}

void gs_debug_marker_end(void)
{
	if (!gs_valid("gs_debug_marker_end"))
		return;
	EXPORTS.device_debug_marker_end(DEVICE);
}
