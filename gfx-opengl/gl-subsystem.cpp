/* The OpenGL device: creation and destruction, render state, projection, render targets,
 * texture copies, clears, timers, debug markers and the simple queries. */
#include "gl-subsystem.h"

#include <string.h>

namespace
{

// Takes a plain integer because callers may send numbers outside the enumeration. A number that
// matches no case falls through to GL_ONE, so the blend call still gets a factor GL accepts.
GLenum convert_gs_blend_type(uint32_t type)
{
	switch (type) {
	case GS_BLEND_ZERO:
		return GL_ZERO;
	case GS_BLEND_ONE:
		return GL_ONE;
	case GS_BLEND_SRCCOLOR:
		return GL_SRC_COLOR;
	case GS_BLEND_INVSRCCOLOR:
		return GL_ONE_MINUS_SRC_COLOR;
	case GS_BLEND_SRCALPHA:
		return GL_SRC_ALPHA;
	case GS_BLEND_INVSRCALPHA:
		return GL_ONE_MINUS_SRC_ALPHA;
	case GS_BLEND_DSTCOLOR:
		return GL_DST_COLOR;
	case GS_BLEND_INVDSTCOLOR:
		return GL_ONE_MINUS_DST_COLOR;
	case GS_BLEND_DSTALPHA:
		return GL_DST_ALPHA;
	case GS_BLEND_INVDSTALPHA:
		return GL_ONE_MINUS_DST_ALPHA;
	case GS_BLEND_SRCALPHASAT:
		return GL_SRC_ALPHA_SATURATE;
	}
	return GL_ONE;
}

GLenum convert_gs_blend_op_type(uint32_t type)
{
	switch (type) {
	case GS_BLEND_OP_ADD:
		return GL_FUNC_ADD;
	case GS_BLEND_OP_SUBTRACT:
		return GL_FUNC_SUBTRACT;
	case GS_BLEND_OP_REVERSE_SUBTRACT:
		return GL_FUNC_REVERSE_SUBTRACT;
	case GS_BLEND_OP_MIN:
		return GL_MIN;
	case GS_BLEND_OP_MAX:
		return GL_MAX;
	}
	return GL_FUNC_ADD;
}

// Serves both the depth test and the stencil test, since GL uses the same comparison constants for
// the two. An unknown number becomes GL_NEVER, which rejects every fragment.
GLenum convert_gs_depth_test(uint32_t test)
{
	switch (test) {
	case GS_NEVER:
		return GL_NEVER;
	case GS_LESS:
		return GL_LESS;
	case GS_LEQUAL:
		return GL_LEQUAL;
	case GS_EQUAL:
		return GL_EQUAL;
	case GS_GEQUAL:
		return GL_GEQUAL;
	case GS_GREATER:
		return GL_GREATER;
	case GS_NOTEQUAL:
		return GL_NOTEQUAL;
	case GS_ALWAYS:
		return GL_ALWAYS;
	}
	return GL_NEVER;
}

GLenum convert_gs_stencil_side(uint32_t side)
{
	switch (side) {
	case GS_STENCIL_FRONT:
		return GL_FRONT;
	case GS_STENCIL_BACK:
		return GL_BACK;
	case GS_STENCIL_BOTH:
		return GL_FRONT_AND_BACK;
	}
	return GL_FRONT;
}

// GL_INCR and GL_DECR stop at the ends of the stencil range instead of wrapping: on an 8-bit
// buffer, incrementing 255 leaves 255 and decrementing 0 leaves 0. An unknown number keeps the
// stored value.
GLenum convert_gs_stencil_op(uint32_t op)
{
	switch (op) {
	case GS_KEEP:
		return GL_KEEP;
	case GS_ZERO:
		return GL_ZERO;
	case GS_REPLACE:
		return GL_REPLACE;
	case GS_INCR:
		return GL_INCR;
	case GS_DECR:
		return GL_DECR;
	case GS_INVERT:
		return GL_INVERT;
	}
	return GL_KEEP;
}

// Compares the major number first and looks at the minor one only when the majors are equal. Asked
// for 4.3, version 4.6 passes on the minor number, 5.0 passes on the major one although 0 is less
// than 3, and 3.3 fails.
bool gl_supports_version(int version, int major, int minor)
{
	return GLAD_VERSION_MAJOR(version) > major ||
	       (GLAD_VERSION_MAJOR(version) == major && GLAD_VERSION_MINOR(version) >= minor);
}

void set_enabled(GLenum capability, bool enable)
{
	if (enable)
		gl_enable(capability);
	else
		gl_disable(capability);
}

/* --- render targets ------------------------------------------------------------------- */

bool get_tex_dimensions(gs_texture_t *tex, uint32_t *width, uint32_t *height)
{
	// The type tag decides which record the pointer really leads to. The casts work because
	// gs_texture is the first member of both records, so that order has to stay. For any other
	// type the outputs are left unwritten.
	if (tex->type == GS_TEXTURE_2D) {
		auto tex2d = (struct gs_texture_2d *)tex;
		*width = tex2d->width;
		*height = tex2d->height;
		return true;
	}
	if (tex->type == GS_TEXTURE_CUBE) {
		auto cube = (struct gs_texture_cube *)tex;
		*width = cube->size;
		*height = cube->size;
		return true;
	}
	blog(LOG_ERROR, "Texture must be 2D or cubemap");
	return false;
}

// Switches the draw framebuffer, with null meaning framebuffer 0, the window's own. The read
// binding is left alone, which is why copy_texture_fbo can use it separately. On a GL error the
// device keeps its old record.
bool set_current_fbo(gs_device_t *device, struct gl_framebuffer *fb)
{
	if (device->cur_fbo == fb)
		return true;

	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb ? fb->fbo : 0);
	if (!gl_check_errors("glBindFramebuffer"))
		return false;

	// Forgets what the framebuffer being left had attached, so the next bind of it attaches its
	// colour and depth buffers afresh rather than relying on pointers whose textures may have been
	// destroyed in the meantime.
	if (device->cur_fbo) {
		device->cur_fbo->cur_render_target = nullptr;
		device->cur_fbo->cur_zstencil_buffer = nullptr;
	}
	device->cur_fbo = fb;
	return true;
}

// Acts on whatever is bound to GL_DRAW_FRAMEBUFFER, so set_current_fbo must have bound fb first.
// The attachment is recorded only after GL accepted it, so a refused one is not taken for attached
// here.
bool attach_rendertarget(struct gl_framebuffer *fb, gs_texture_t *tex, int side)
{
	if (fb->cur_render_target == tex && fb->cur_render_side == side)
		return true;

	// GL numbers the six cube faces consecutively from positive X, so side must be 0 to 5: side 2
	// gives GL_TEXTURE_CUBE_MAP_POSITIVE_Y. A 2D texture ignores side, and its callers pass 0.
	GLenum target = tex->type == GS_TEXTURE_CUBE
			    ? (GLenum)(GL_TEXTURE_CUBE_MAP_POSITIVE_X + side)
			    : GL_TEXTURE_2D;
	glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, tex->texture, 0);
	if (!gl_check_errors("glFramebufferTexture2D"))
		return false;

	fb->cur_render_target = tex;
	fb->cur_render_side = side;
	return true;
}

bool attach_zstencil(struct gl_framebuffer *fb, gs_zstencil_t *zs)
{
	if (fb->cur_zstencil_buffer == zs)
		return true;
	fb->cur_zstencil_buffer = zs;

	// With no depth buffer, renderbuffer 0 goes to the combined attachment point, which detaches
	// depth and stencil together. Otherwise the buffer's own record says which point it belongs
	// to.
	GLenum attachment = zs ? zs->attachment : GL_DEPTH_STENCIL_ATTACHMENT;
	GLuint buffer = zs ? zs->buffer : 0;
	glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
	return gl_check_errors("glFramebufferRenderbuffer");
}

// Binds in a fixed order: find the texture's framebuffer, make it the draw framebuffer, then
// attach colour and depth to it, since both attach calls work on the current binding. A null
// texture selects the window and skips the attachments.
bool bind_render_target(gs_device_t *device, gs_texture_t *tex, int side, gs_zstencil_t *zs,
			enum gs_color_space space)
{
	// Stored ahead of the early return below, so a call that changes nothing but the colour space
	// still takes effect.
	device->cur_color_space = space;

	if (device->cur_render_target == tex && device->cur_render_side == side &&
	    device->cur_zstencil_buffer == zs)
		return true;

	device->cur_render_target = tex;
	device->cur_render_side = side;
	device->cur_zstencil_buffer = zs;

	if (!tex)
		return set_current_fbo(device, nullptr);

	uint32_t width, height;
	if (!get_tex_dimensions(tex, &width, &height))
		return false;

	struct gl_framebuffer *fb = gl_texture_framebuffer(tex, width, height, tex->format);
	if (!fb)
		return false;
	if (!set_current_fbo(device, fb))
		return false;
	if (!attach_rendertarget(fb, tex, side))
		return false;
	return attach_zstencil(fb, zs);
}

// Vets a target before any state is touched. Null passes because it stands for drawing to the
// window; a texture must have the wanted type and must have been made as a render target.
bool check_render_target(gs_texture_t *tex, enum gs_texture_type type, const char *type_text)
{
	if (!tex)
		return true;
	if (tex->type != type) {
		blog(LOG_ERROR, "Texture is not a %s texture", type_text);
		return false;
	}
	if (!tex->is_render_target) {
		blog(LOG_ERROR, "Texture is not a render target");
		return false;
	}
	return true;
}

/* --- copies --------------------------------------------------------------------------- */

bool copy_texture_fbo(gs_device_t *device, gs_texture_t *dst, uint32_t dst_x, uint32_t dst_y,
		      gs_texture_t *src, uint32_t src_x, uint32_t src_y, uint32_t width,
		      uint32_t height)
{
	(void)device;
	struct gl_framebuffer *fb = gl_texture_framebuffer(src, width, height, src->format);
	if (!fb)
		return false;

	// The read binding is asked from GL rather than taken from the device record, because the
	// device tracks just the draw framebuffer. It is put back at the end.
	GLint last_fbo = 0;
	glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &last_fbo);
	if (!gl_check_errors("glGetIntegerv"))
		return false;

	bool success = false;
	glBindFramebuffer(GL_READ_FRAMEBUFFER, fb->fbo);
	if (!gl_check_errors("glBindFramebuffer"))
		return false;

	// glCopyTexSubImage2D reads from the bound read framebuffer and writes into the bound texture.
	// So the destination is bound as a texture while the source is attached as colour buffer, and
	// each step runs only if the one before it succeeded.
	if (gl_bind_texture(dst->gl_target, dst->texture)) {
		glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, src->gl_target,
				       src->texture, 0);
		if (gl_check_errors("glFrameBufferTexture2D")) {
			glReadBuffer(GL_COLOR_ATTACHMENT0);
			if (gl_check_errors("glReadBuffer")) {
				glCopyTexSubImage2D(dst->gl_target, 0, (GLint)dst_x, (GLint)dst_y,
						    (GLint)src_x, (GLint)src_y, (GLsizei)width,
						    (GLsizei)height);
				success = gl_check_errors("glCopyTexSubImage2D");
			}
		}
	}

	// Reached by the copy that worked and by those that stopped partway through the nested steps,
	// so neither leaves the destination bound or the source's framebuffer as the read target.
	gl_bind_texture(dst->gl_target, 0);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)last_fbo);
	gl_check_errors("glBindFramebuffer");
	return success;
}

// Uses the method device_create picked once for this context. The two image-copy calls need no
// binding or framebuffer; they take level 0, layer 0 and a depth of 1, which is a plain 2D region.
// A failed call is reported, not retried with another method.
bool gl_copy_texture(gs_device_t *device, gs_texture_t *dst, uint32_t dst_x, uint32_t dst_y,
		     gs_texture_t *src, uint32_t src_x, uint32_t src_y, uint32_t width,
		     uint32_t height)
{
	switch (device->copy_type) {
	case COPY_TYPE_ARB:
		glCopyImageSubData(src->texture, src->gl_target, 0, (GLint)src_x, (GLint)src_y, 0,
				   dst->texture, dst->gl_target, 0, (GLint)dst_x, (GLint)dst_y, 0,
				   (GLsizei)width, (GLsizei)height, 1);
		return gl_check_errors("glCopyImageSubData");
	case COPY_TYPE_NV:
		glCopyImageSubDataNV(src->texture, src->gl_target, 0, (GLint)src_x, (GLint)src_y, 0,
				     dst->texture, dst->gl_target, 0, (GLint)dst_x, (GLint)dst_y, 0,
				     (GLsizei)width, (GLsizei)height, 1);
		return gl_check_errors("glCopyImageSubDataNV");
	case COPY_TYPE_FBO_BLIT:
		if (copy_texture_fbo(device, dst, dst_x, dst_y, src, src_x, src_y, width, height))
			return true;
		blog(LOG_ERROR, "gl_copy_texture failed");
		return false;
	}
	return false;
}

/* Checks a copy and fills in a zero width or height from the source offset. */
bool check_copy(gs_texture_t *dst, uint32_t dst_x, uint32_t dst_y, gs_texture_t *src,
		uint32_t src_x, uint32_t src_y, uint32_t *width, uint32_t *height)
{
	if (!src) {
		blog(LOG_ERROR, "Source texture is NULL");
		return false;
	}
	if (!dst) {
		blog(LOG_ERROR, "Destination texture is NULL");
		return false;
	}
	if (dst->type != GS_TEXTURE_2D || src->type != GS_TEXTURE_2D) {
		blog(LOG_ERROR, "Source and destination textures must be 2D textures");
		return false;
	}
	// The copies move pixels without converting them, so the two formats have to be identical.
	if (dst->format != src->format) {
		blog(LOG_ERROR, "Source and destination formats do not match");
		return false;
	}

	// Safe to cast only after the type test above, which has established that both are 2D records.
	// With a source 100 wide and an offset of 30, a zero width becomes 70.
	auto src2d = (struct gs_texture_2d *)src;
	auto dst2d = (struct gs_texture_2d *)dst;
	/* An offset past the source's edge leaves nothing to copy rather than wrapping. */
	if (*width == 0)
		*width = src2d->width > src_x ? src2d->width - src_x : 0;
	if (*height == 0)
		*height = src2d->height > src_y ? src2d->height - src_y : 0;

	// The offsets are tested first because the subtractions are unsigned: an offset beyond the
	// edge would wrap to a huge remainder and pass. With a destination 100 wide, an offset of 40
	// leaves 60, so a width of 70 is refused and one of 60 fits exactly.
	if (dst_x > dst2d->width || dst_y > dst2d->height || dst2d->width - dst_x < *width ||
	    dst2d->height - dst_y < *height) {
		blog(LOG_ERROR, "Destination texture region is not big enough to hold the source "
				"region");
		return false;
	}
	return true;
}

/* --- projection ----------------------------------------------------------------------- */

void matrix_zero(struct matrix4 *m)
{
	vec4_zero(&m->x);
	vec4_zero(&m->y);
	vec4_zero(&m->z);
	vec4_zero(&m->t);
}

/* --- creation ------------------------------------------------------------------------- */

/* Mesa's CPU drivers name themselves in GL_RENDERER ("llvmpipe (LLVM 15.0.6, 256 bits)",
 * "softpipe", "Software Rasterizer"). */
bool renderer_is_software(const char *renderer)
{
	// glGetString returns null on an error; such a renderer is treated as hardware.
	if (!renderer)
		return false;
	static const char *const names[] = {"llvmpipe", "softpipe", "Software Rasterizer",
					    "SWR"};
	for (const char *name : names)
		if (strstr(renderer, name))
			return true;
	return false;
}

// Makes the sampler the device holds for raw loads: point filtering returns single texels
// unblended, and border addressing gives the border colour outside the texture instead of
// repeating or stretching its edge. The device keeps the reference until device_destroy.
bool create_raw_load_sampler(gs_device_t *device)
{
	struct gs_sampler_desc desc = {};
	desc.filter = GS_FILTER_POINT;
	desc.address_u = GS_ADDRESS_BORDER;
	desc.address_v = GS_ADDRESS_BORDER;
	desc.address_w = GS_ADDRESS_BORDER;
	desc.max_anisotropy = 1;
	desc.border_color = 0;
	device->raw_load_sampler = device_samplerstate_create(device, &desc);
	return device->raw_load_sampler != nullptr;
}

} // namespace

extern "C" {

/* --- identity and life ---------------------------------------------------------------- */

const char *device_get_name(void)
{
	return "OpenGL";
}

int device_get_type(void)
{
	return GS_DEVICE_OPENGL;
}

const char *device_preprocessor_name(void)
{
	return "_OPENGL";
}

// Returns 0 with the new device in *p_device, or a negative code with *p_device null: -1 when the
// platform part could not be made, -3 when the context lacks a needed GL version or extension.
int device_create(gs_device_t **p_device, uint32_t adapter)
{
	// Zeroed memory matters here: the program list, the bound textures, the projection stack and
	// the current targets all start out empty without being set one by one.
	auto device = (gs_device_t *)bzalloc(sizeof(gs_device_t));
	int errorcode = -1;

	blog(LOG_INFO, "---------------------------------");
	blog(LOG_INFO, "Initializing OpenGL...");

	// Has to come before any GL call in this function, since those need a current context and
	// loaded function pointers.
	device->plat = gl_platform_create(device, adapter);
	if (!device->plat)
		goto fail;

	blog(LOG_INFO, "Loading up OpenGL on adapter %s %s", (const char *)glGetString(GL_VENDOR),
	     (const char *)glGetString(GL_RENDERER));
	device->software = renderer_is_software((const char *)glGetString(GL_RENDERER));

	{
		GLint major = 0, minor = 0;
		glGetIntegerv(GL_MAJOR_VERSION, &major);
		glGetIntegerv(GL_MINOR_VERSION, &minor);
		int version = GLAD_MAKE_VERSION(major, minor);

		if (!GLAD_GL_VERSION_3_3) {
			blog(LOG_ERROR, "zub-studio requires OpenGL version 3.3 or higher.");
			errorcode = -3;
			goto fail;
		}
		// Checked apart from the version because this is an extension, not part of core GL, so a
		// 3.3 context may lack it.
		if (!GLAD_GL_EXT_texture_sRGB_decode) {
			blog(LOG_ERROR, "OpenGL extension EXT_texture_sRGB_decode is required.");
			errorcode = -3;
			goto fail;
		}

		gl_enable(GL_FRAMEBUFFER_SRGB);

		// Image copying became core in 4.3, but older contexts may offer the same call through the
		// ARB extension. The NV variant is next, and the framebuffer route, which needs neither,
		// is the last resort.
		if (gl_supports_version(version, 4, 3) || GLAD_GL_ARB_copy_image)
			device->copy_type = COPY_TYPE_ARB;
		else if (GLAD_GL_NV_copy_image)
			device->copy_type = COPY_TYPE_NV;
		else
			device->copy_type = COPY_TYPE_FBO_BLIT;
	}

	blog(LOG_INFO, "OpenGL loaded successfully, version %s, shading language %s",
	     (const char *)glGetString(GL_VERSION),
	     (const char *)glGetString(GL_SHADING_LANGUAGE_VERSION));

	gl_enable(GL_CULL_FACE);
	// A core profile refuses to draw without a vertex array object bound, even when a draw reads
	// no vertex buffers. This one has no attributes.
	glGenVertexArrays(1, &device->empty_vao);
	gl_check_errors("glGenVertexArrays");

	create_raw_load_sampler(device);

	device_leave_context(device);
	device->cur_swap = nullptr;

	blog(LOG_INFO, "Warning: The OpenGL renderer is currently in use.  On windows, the "
		       "OpenGL renderer can decrease capture performance due to the lack of "
		       "specific features used to maximize capture performance.  The Direct3D "
		       "11 renderer is recommended instead.");

	*p_device = device;
	return 0;

// Each jump here happens before the vertex array and the sampler are made, so the platform part
// and the record are all there is to release. A new failure exit placed after those would have to
// free them too.
fail:
	blog(LOG_ERROR, "device_create (GL) failed");
	gl_platform_destroy(device->plat);
	bfree(device);
	*p_device = nullptr;
	return errorcode;
}

// Tears down in reverse order of dependence: GL objects go while the context still exists, then
// the platform part that owns the context, then the record itself. Null is accepted.
void device_destroy(gs_device_t *device)
{
	if (!device)
		return;

	// Always takes the head, since gl_program_destroy unlinks the program it frees. The loop ends
	// when the list is empty; a destroy that left the list unchanged would make it spin on freed
	// memory.
	while (device->first_program)
		gl_program_destroy(device->first_program);

	gs_samplerstate_destroy(device->raw_load_sampler);

	glDeleteVertexArrays(1, &device->empty_vao);
	gl_check_errors("glDeleteVertexArrays");

	da_free(device->proj_stack);
	gl_platform_destroy(device->plat);
	bfree(device);
}

/* Not in the table the graphics object binds: the core asks it by name, so it can hand
 * work a CPU does better than a rasteriser running on it to the CPU. */
bool device_is_software_rasterizer(gs_device_t *device)
{
	return device->software;
}

// Hands out the platform's context without giving up ownership; it is not to be used after
// device_destroy.
void *device_get_device_obj(gs_device_t *device)
{
	return device->plat->context;
}

enum gs_color_space device_get_color_space(gs_device_t *device)
{
	return device->cur_color_space;
}

/* --- no operation and always false ---------------------------------------------------- */

void device_begin_frame(gs_device_t *device)
{
	(void)device;
}

void device_end_scene(gs_device_t *device)
{
	(void)device;
}

void device_load_default_samplerstate(gs_device_t *device, bool b_3d, int unit)
{
	(void)device;
	(void)b_3d;
	(void)unit;
}

void gs_timer_range_begin(gs_timer_range_t *range)
{
	(void)range;
}

void gs_timer_range_end(gs_timer_range_t *range)
{
	(void)range;
}

void gs_timer_range_destroy(gs_timer_range_t *range)
{
	(void)range;
}

bool device_is_monitor_hdr(gs_device_t *device, void *monitor)
{
	(void)device;
	(void)monitor;
	return false;
}

bool device_gdi_texture_available(void)
{
	return false;
}

bool device_shared_texture_available(void)
{
	return false;
}

/* --- scene and state ------------------------------------------------------------------ */

void device_begin_scene(gs_device_t *device)
{
	for (int i = 0; i < GL_DEVICE_TEXTURE_UNITS; i++) {
		gs_texture_t *tex = device->cur_textures[i];
		if (!tex)
			continue;
		// gl_bind_texture works on the active unit, so the unit must be selected first. The last
		// unit cleared stays active afterwards.
		gl_active_texture(GL_TEXTURE0 + i);
		gl_bind_texture(tex->gl_target, 0);
		device->cur_textures[i] = nullptr;
	}
}

void device_enable_blending(gs_device_t *device, bool enable)
{
	(void)device;
	set_enabled(GL_BLEND, enable);
}

void device_enable_depth_test(gs_device_t *device, bool enable)
{
	(void)device;
	set_enabled(GL_DEPTH_TEST, enable);
}

void device_enable_stencil_test(gs_device_t *device, bool enable)
{
	(void)device;
	set_enabled(GL_STENCIL_TEST, enable);
}

void device_enable_framebuffer_srgb(gs_device_t *device, bool enable)
{
	(void)device;
	set_enabled(GL_FRAMEBUFFER_SRGB, enable);
}

// Asks GL itself instead of a cached flag, so the answer holds whichever code last changed the
// setting.
bool device_framebuffer_srgb_enabled(gs_device_t *device)
{
	(void)device;
	GLboolean enabled = glIsEnabled(GL_FRAMEBUFFER_SRGB);
	gl_check_errors("glIsEnabled");
	return enabled == GL_TRUE;
}

// Masks writes alone; the stencil test goes on comparing. The mask also governs glClear, so with
// writing off a stencil clear in device_clear changes nothing.
void device_enable_stencil_write(gs_device_t *device, bool enable)
{
	(void)device;
	glStencilMask(enable ? 0xFFFFFFFF : 0);
}

void device_enable_color(gs_device_t *device, bool red, bool green, bool blue, bool alpha)
{
	(void)device;
	glColorMask(red, green, blue, alpha);
}

// Submits the queued commands to the driver but does not wait for them to finish.
void device_flush(gs_device_t *device)
{
	(void)device;
	glFlush();
}

// Uses one pair of factors for colour and alpha alike. With GS_BLEND_SRCALPHA and
// GS_BLEND_INVSRCALPHA under the add operation, a source alpha of 0.25 gives a quarter of the
// source plus three quarters of what is already there.
void device_blend_function(gs_device_t *device, enum gs_blend_type src, enum gs_blend_type dest)
{
	(void)device;
	glBlendFunc(convert_gs_blend_type(GL_RAW_ENUM(src)),
		    convert_gs_blend_type(GL_RAW_ENUM(dest)));
	if (!gl_check_errors("glBlendFunc"))
		blog(LOG_ERROR, "device_blend_function (GL) failed");
}

void device_blend_function_separate(gs_device_t *device, enum gs_blend_type src_c,
				    enum gs_blend_type dest_c, enum gs_blend_type src_a,
				    enum gs_blend_type dest_a)
{
	(void)device;
	glBlendFuncSeparate(
	    convert_gs_blend_type(GL_RAW_ENUM(src_c)), convert_gs_blend_type(GL_RAW_ENUM(dest_c)),
	    convert_gs_blend_type(GL_RAW_ENUM(src_a)), convert_gs_blend_type(GL_RAW_ENUM(dest_a)));
	if (!gl_check_errors("glBlendFuncSeparate"))
		blog(LOG_ERROR, "device_blend_function_separate (GL) failed");
}

void device_blend_op(gs_device_t *device, enum gs_blend_op_type op)
{
	(void)device;
	glBlendEquation(convert_gs_blend_op_type(GL_RAW_ENUM(op)));
	if (!gl_check_errors("glBlendEquation"))
		blog(LOG_ERROR, "device_blend_op (GL) failed");
}

void device_depth_function(gs_device_t *device, enum gs_depth_test test)
{
	(void)device;
	glDepthFunc(convert_gs_depth_test(GL_RAW_ENUM(test)));
	if (!gl_check_errors("glDepthFunc"))
		blog(LOG_ERROR, "device_depth_function (GL) failed");
}

// The reference value is fixed at 0 and all bits are compared, so tests ask how 0 relates to the
// stored value: GS_EQUAL passes where the stencil holds 0, GS_NOTEQUAL and GS_LESS where it holds
// something else.
void device_stencil_function(gs_device_t *device, enum gs_stencil_side side,
			     enum gs_depth_test test)
{
	(void)device;
	glStencilFuncSeparate(convert_gs_stencil_side(GL_RAW_ENUM(side)),
			      convert_gs_depth_test(GL_RAW_ENUM(test)), 0, 0xFFFFFFFF);
	if (!gl_check_errors("glStencilFuncSeparate"))
		blog(LOG_ERROR, "device_stencil_function (GL) failed");
}

// The three operations apply when the stencil test fails, when it passes but the depth test fails,
// and when both pass. GS_REPLACE writes the reference value, which device_stencil_function sets to
// 0.
void device_stencil_op(gs_device_t *device, enum gs_stencil_side side, enum gs_stencil_op_type fail,
		       enum gs_stencil_op_type zfail, enum gs_stencil_op_type zpass)
{
	(void)device;
	glStencilOpSeparate(
	    convert_gs_stencil_side(GL_RAW_ENUM(side)), convert_gs_stencil_op(GL_RAW_ENUM(fail)),
	    convert_gs_stencil_op(GL_RAW_ENUM(zfail)), convert_gs_stencil_op(GL_RAW_ENUM(zpass)));
	if (!gl_check_errors("glStencilOpSeparate"))
		blog(LOG_ERROR, "device_stencil_op (GL) failed");
}

void device_set_cull_mode(gs_device_t *device, enum gs_cull_mode mode)
{
	if (device->cur_cull_mode == mode)
		return;

	// Culling is switched off only by the GS_NEITHER branch below, so it needs switching on again
	// only when that mode is left. This has to look at the old mode, before it is overwritten.
	if (device->cur_cull_mode == GS_NEITHER)
		gl_enable(GL_CULL_FACE);

	device->cur_cull_mode = mode;
	if (mode == GS_BACK) {
		glCullFace(GL_BACK);
		gl_check_errors("glCullFace");
	} else if (mode == GS_FRONT) {
		glCullFace(GL_FRONT);
		gl_check_errors("glCullFace");
	} else {
		gl_disable(GL_CULL_FACE);
	}
}

enum gs_cull_mode device_get_cull_mode(const gs_device_t *device)
{
	return device->cur_cull_mode;
}

// A null rectangle turns scissoring off. Both branches return on success, so the log line at the
// end is reached by a failure in either.
void device_set_scissor_rect(gs_device_t *device, const struct gs_rect *rect)
{
	(void)device;
	if (rect) {
		glScissor(rect->x, rect->y, rect->cx, rect->cy);
		if (gl_check_errors("glScissor") && gl_enable(GL_SCISSOR_TEST))
			return;
	} else if (gl_disable(GL_SCISSOR_TEST)) {
		return;
	}
	blog(LOG_ERROR, "device_set_scissor_rect (GL) failed");
}

// The flip depends on the target in force at this moment, so the target is to be set first and the
// viewport after it. With neither a target nor a swap chain the height stays 0 and y goes through
// unchanged.
void device_set_viewport(gs_device_t *device, int x, int y, int width, int height)
{
	uint32_t base_height = 0;

	gs_texture_t *target = device->cur_render_target;
	if (target) {
		uint32_t w;
		get_tex_dimensions(target, &w, &base_height);
	} else if (device->cur_swap) {
		uint32_t w;
		gl_get_client_size(device->cur_swap, &w, &base_height);
	}

	/* The window's origin lies at its bottom; framebuffers keep the caller's y. */
	int gl_y = y;
	// Turns a y measured from the top into one measured from the bottom. In a window 1080 high, a
	// viewport at y 0 with height 270 gets 1080 - 0 - 270 = 810, the top quarter in GL's terms.
	if (base_height && !device->cur_fbo)
		gl_y = (int)base_height - y - height;

	glViewport(x, gl_y, width, height);
	if (!gl_check_errors("glViewport"))
		blog(LOG_ERROR, "device_set_viewport (GL) failed");

	// Keeps the caller's y, not the flipped one, so a rectangle from device_get_viewport can be
	// passed back to device_set_viewport without being flipped twice.
	device->cur_viewport.x = x;
	device->cur_viewport.y = y;
	device->cur_viewport.cx = width;
	device->cur_viewport.cy = height;
}

void device_get_viewport(const gs_device_t *device, struct gs_rect *rect)
{
	*rect = device->cur_viewport;
}

gs_shader_t *device_get_vertex_shader(const gs_device_t *device)
{
	return device->cur_vertex_shader;
}

gs_shader_t *device_get_pixel_shader(const gs_device_t *device)
{
	return device->cur_pixel_shader;
}

gs_texture_t *device_get_render_target(const gs_device_t *device)
{
	return device->cur_render_target;
}

gs_zstencil_t *device_get_zstencil_target(const gs_device_t *device)
{
	return device->cur_zstencil_buffer;
}

/* --- projection ----------------------------------------------------------------------- */

void device_ortho(gs_device_t *device, float left, float right, float top, float bottom, float near,
		  float far)
{
	struct matrix4 *dst = &device->cur_proj;
	matrix_zero(dst);

	float rml = right - left;
	float bmt = bottom - top;
	float fmn = far - near;

	dst->x.x = 2.0f / rml;
	dst->y.y = 2.0f / -bmt;
	dst->z.z = -2.0f / fmn;
	dst->t.x = (left + right) / -rml;
	dst->t.y = (bottom + top) / bmt;
	dst->t.z = (far + near) / -fmn;
	dst->t.w = 1.0f;
}

// Builds a perspective projection looking down negative z; near and far must be positive and
// different. With near 1 and far 3, z.z is -2 and t.z is -3: a point at z -1 gives -1 over a w of
// 1, so depth -1, and one at z -3 gives 3 over 3, so depth 1.
void device_frustum(gs_device_t *device, float left, float right, float top, float bottom,
		    float near, float far)
{
	struct matrix4 *dst = &device->cur_proj;
	matrix_zero(dst);

	float rml = right - left;
	float tmb = top - bottom;
	float nmf = near - far;
	float nearx2 = 2.0f * near;

	dst->x.x = nearx2 / rml;
	dst->y.y = nearx2 / tmb;
	dst->z.x = (left + right) / rml;
	dst->z.y = (top + bottom) / tmb;
	dst->z.z = (far + near) / nmf;
	// Makes the resulting w equal to -z, which is what divides distant points down in size. The t
	// row's w stays 0 from matrix_zero, unlike in device_ortho, where it is 1 and no such division
	// occurs.
	dst->z.w = -1.0f;
	dst->t.z = 2.0f * near * far / nmf;
}

// Saves a copy and leaves the current projection in place, so a caller can push, set another with
// device_ortho or device_frustum, and pop to return to this one.
void device_projection_push(gs_device_t *device)
{
	da_push_back(device->proj_stack, &device->cur_proj);
}

void device_projection_pop(gs_device_t *device)
{
	// A pop without a matching push keeps the current projection; without this test the index
	// below would run to before the array.
	if (!device->proj_stack.num)
		return;
	struct matrix4 *end = device->proj_stack.array + device->proj_stack.num - 1;
	matrix4_copy(&device->cur_proj, end);
	da_pop_back(device->proj_stack);
}

/* --- render targets ------------------------------------------------------------------- */

void device_set_render_target(gs_device_t *device, gs_texture_t *tex, gs_zstencil_t *zstencil)
{
	if (check_render_target(tex, GS_TEXTURE_2D, "2D") &&
	    bind_render_target(device, tex, 0, zstencil, GS_CS_SRGB))
		return;
	blog(LOG_ERROR, "device_set_render_target (GL) failed");
}

void device_set_render_target_with_color_space(gs_device_t *device, gs_texture_t *tex,
					       gs_zstencil_t *zstencil, enum gs_color_space space)
{
	if (check_render_target(tex, GS_TEXTURE_2D, "2D") &&
	    bind_render_target(device, tex, 0, zstencil, space))
		return;
	blog(LOG_ERROR, "device_set_render_target_with_color_space (GL) failed");
}

void device_set_cube_render_target(gs_device_t *device, gs_texture_t *cubetex, int side,
				   gs_zstencil_t *zstencil)
{
	if (check_render_target(cubetex, GS_TEXTURE_CUBE, "cube") &&
	    bind_render_target(device, cubetex, side, zstencil, GS_CS_SRGB))
		return;
	blog(LOG_ERROR, "device_set_cube_render_target (GL) failed");
}

/* --- copies and clears ---------------------------------------------------------------- */

void device_copy_texture_region(gs_device_t *device, gs_texture_t *dst, uint32_t dst_x,
				uint32_t dst_y, gs_texture_t *src, uint32_t src_x, uint32_t src_y,
				uint32_t src_w, uint32_t src_h)
{
	// Local copies, because check_copy replaces zero sizes with the real ones and the copy must
	// use the results.
	uint32_t width = src_w, height = src_h;
	if (check_copy(dst, dst_x, dst_y, src, src_x, src_y, &width, &height) &&
	    gl_copy_texture(device, dst, dst_x, dst_y, src, src_x, src_y, width, height))
		return;
	blog(LOG_ERROR, "device_copy_texture (GL) failed");
}

void device_copy_texture(gs_device_t *device, gs_texture_t *dst, gs_texture_t *src)
{
	// Zero sizes ask for everything from the source's origin to its edges. A source of 1920 by
	// 1080 therefore does not go into a destination of 1280 by 720: check_copy refuses it rather
	// than cropping.
	device_copy_texture_region(device, dst, 0, 0, src, 0, 0, 0, 0);
}

void device_clear(gs_device_t *device, uint32_t clear_flags, const struct vec4 *color, float depth,
		  uint8_t stencil)
{
	(void)device;
	GLbitfield gl_flags = 0;

	// The colour is read only under this flag, so callers clearing just depth or stencil may pass
	// null for it.
	if (clear_flags & GS_CLEAR_COLOR) {
		glClearColor(color->x, color->y, color->z, color->w);
		gl_flags |= GL_COLOR_BUFFER_BIT;
	}
	if (clear_flags & GS_CLEAR_DEPTH) {
		glClearDepth(depth);
		gl_flags |= GL_DEPTH_BUFFER_BIT;
	}
	if (clear_flags & GS_CLEAR_STENCIL) {
		glClearStencil(stencil);
		gl_flags |= GL_STENCIL_BUFFER_BIT;
	}

	// One call clears the chosen buffers together. GL applies the scissor rectangle and the
	// colour, depth and stencil write masks to clears too, so those settings limit what is wiped.
	glClear(gl_flags);
	if (!gl_check_errors("glClear"))
		blog(LOG_ERROR, "device_clear (GL) failed");
}

/* --- timers --------------------------------------------------------------------------- */

gs_timer_t *device_timer_create(gs_device_t *device)
{
	(void)device;
	auto timer = (gs_timer_t *)bzalloc(sizeof(gs_timer_t));
	glGenQueries(2, timer->queries);
	if (!gl_check_errors("glGenQueries")) {
		bfree(timer);
		return nullptr;
	}
	return timer;
}

void gs_timer_destroy(gs_timer_t *timer)
{
	if (!timer)
		return;
	glDeleteQueries(2, timer->queries);
	gl_check_errors("glDeleteQueries");
	bfree(timer);
}

// Queues a request for the time at which the GPU has completed the commands before it; the CPU
// does not wait. Query 0 holds the start and query 1 the end.
void gs_timer_begin(gs_timer_t *timer)
{
	glQueryCounter(timer->queries[0], GL_TIMESTAMP);
	gl_check_errors("glQueryCounter");
}

void gs_timer_end(gs_timer_t *timer)
{
	glQueryCounter(timer->queries[1], GL_TIMESTAMP);
	gl_check_errors("glQueryCounter");
}

// Needs both gs_timer_begin and gs_timer_end to have been called. Reading GL_QUERY_RESULT waits
// until the GPU has produced the value, so calling this soon after the end can stall the thread;
// there is no "not ready yet" answer.
bool gs_timer_get_data(gs_timer_t *timer, uint64_t *ticks)
{
	GLuint64 begin = 0, end = 0;
	glGetQueryObjectui64v(timer->queries[0], GL_QUERY_RESULT, &begin);
	gl_check_errors("glGetQueryObjectui64v");
	glGetQueryObjectui64v(timer->queries[1], GL_QUERY_RESULT, &end);
	gl_check_errors("glGetQueryObjectui64v");
	*ticks = end - begin;
	return true;
}

/* Timer ranges do nothing on OpenGL, and volume textures report no size or format. */
gs_timer_range_t *device_timer_range_create(gs_device_t *device)
{
	(void)device;
	return nullptr;
}

uint32_t gs_voltexture_get_width(const gs_texture_t *voltex)
{
	(void)voltex;
	return 0;
}

uint32_t gs_voltexture_get_height(const gs_texture_t *voltex)
{
	(void)voltex;
	return 0;
}

uint32_t gs_voltexture_get_depth(const gs_texture_t *voltex)
{
	(void)voltex;
	return 0;
}

enum gs_color_format gs_voltexture_get_color_format(const gs_texture_t *voltex)
{
	(void)voltex;
	return GS_UNKNOWN;
}

// GL timestamps count nanoseconds, hence a fixed billion ticks per second: 2,000,000 ticks from
// gs_timer_get_data are 2 ms. The range is not read, so the null from device_timer_range_create is
// fine here.
bool gs_timer_range_get_data(gs_timer_range_t *range, bool *disjoint, uint64_t *frequency)
{
	(void)range;
	*disjoint = false;
	*frequency = 1000000000;
	return true;
}

/* --- debug markers -------------------------------------------------------------------- */

void device_debug_marker_begin(gs_device_t *device, const char *markername, const float color[4])
{
	(void)device;
	(void)color;
	/* The debug-group calls are core in 4.3 and come with KHR_debug; without them the
	 * markers are dropped. */
	if (glPushDebugGroup)
		glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, markername);
}

void device_debug_marker_end(gs_device_t *device)
{
	(void)device;
	// The same kind of test as in the begin call, so where pushes are dropped the pops are too and
	// the group stack stays balanced.
	if (glPopDebugGroup)
		glPopDebugGroup();
}

} // extern "C"
