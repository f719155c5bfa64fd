/* What every texture kind shares: level upload, the texture's framebuffer, destruction,
 * type and format queries, loading into texture units and applying sampler states. */
#include "gl-subsystem.h"

namespace
{

// Rectangle textures have no mip levels, so a mipmap filter is reduced to its filter within one
// level: GL_LINEAR_MIPMAP_NEAREST becomes GL_LINEAR, and GL_NEAREST_MIPMAP_LINEAR falls to the
// default, GL_NEAREST.
GLint rect_min_filter(GLint filter)
{
	switch (filter) {
	case GL_NEAREST:
	case GL_LINEAR:
		return filter;
	case GL_LINEAR_MIPMAP_NEAREST:
	case GL_LINEAR_MIPMAP_LINEAR:
		return GL_LINEAR;
	default:
		return GL_NEAREST;
	}
}

/* A destroyed texture must not stay in the device's slots, or later binds would reach
 * freed memory. */
void forget_texture(gs_texture_t *tex)
{
	gs_device_t *device = tex->device;
	if (!device)
		return;
	for (auto &slot : device->cur_textures)
		if (slot == tex)
			slot = nullptr;
	if (device->cur_render_target == tex)
		device->cur_render_target = nullptr;
	// The framebuffer is freed together with its texture, so go back to framebuffer 0 and drop the
	// device's pointer before that happens.
	if (tex->fb && device->cur_fbo == tex->fb) {
		glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
		gl_check_errors("glBindFramebuffer");
		device->cur_fbo = nullptr;
	}
}

// Common end of all texture kinds, also used on half-built textures when creation fails. Objects
// whose name is still 0 or whose pointer is null are skipped, which relies on the zeroed
// allocation in the create functions.
void texture_destroy(gs_texture_t *tex)
{
	if (!tex)
		return;

	// Has to run before the framebuffer and the texture are freed, since it compares their
	// pointers with the device's slots.
	forget_texture(tex);
	// Gives back the reference that gl_apply_sampler took.
	if (tex->cur_sampler)
		samplerstate_release(tex->cur_sampler);

	// Placeholders return from their init function before an unpack buffer is made. The casts rely
	// on base being at the start of the 2D and 3D structs; a cube texture has no such buffer and
	// leaves unpack null.
	if (tex->is_dynamic && !tex->is_dummy) {
		GLuint *unpack = nullptr;
		if (tex->type == GS_TEXTURE_2D)
			unpack = &((struct gs_texture_2d *)tex)->unpack_buffer;
		else if (tex->type == GS_TEXTURE_3D)
			unpack = &((struct gs_texture_3d *)tex)->unpack_buffer;
		if (unpack && *unpack)
			gl_delete_buffers(1, unpack);
	}
	if (tex->texture)
		gl_delete_textures(1, &tex->texture);
	if (tex->fb)
		gl_framebuffer_free(tex->fb);
	// The pointer to base is also the start of the whole allocation, so this frees the 2D, 3D or
	// cube struct around it.
	bfree(tex);
}

// Finds the first texture parameter that the shader reads from this unit, or null if the shader
// has none there.
struct gs_shader_param *texture_param_of_unit(gs_shader_t *shader, int unit)
{
	for (size_t i = 0; i < shader->params.num; i++) {
		struct gs_shader_param *param = shader->params.array + i;
		if (param->type == GS_SHADER_PARAM_TEXTURE && param->texture_id == unit)
			return param;
	}
	return nullptr;
}

// Puts a texture on a unit for the current pixel shader, or clears the unit when tex is null. A
// pixel shader must be loaded first, because its parameters decide which sampler goes with the
// texture.
bool load_texture(gs_device_t *device, gs_texture_t *tex, int unit, GLint decode)
{
	if (!device->cur_pixel_shader || unit < 0 || unit >= GL_DEVICE_TEXTURE_UNITS)
		return false;
	if (device->cur_textures[unit] == tex)
		return true;

	// The bind and parameter calls below act on the active unit, so select it before any of them.
	if (!gl_active_texture(GL_TEXTURE0 + unit))
		return false;

	// A unit keeps a separate binding for each target. Binding a cube map would leave an earlier
	// 2D texture bound beside it, so the old target is cleared when the targets differ or nothing
	// replaces it. With equal targets the new bind overwrites the old one.
	gs_texture_t *cur = device->cur_textures[unit];
	if (cur && (!tex || cur->gl_target != tex->gl_target))
		if (!gl_bind_texture(cur->gl_target, 0))
			return false;

	device->cur_textures[unit] = tex;

	// A unit the shader does not read still counts as loaded: the slot is already recorded, and
	// the function succeeds without binding.
	struct gs_shader_param *param = texture_param_of_unit(device->cur_pixel_shader, unit);
	if (!param)
		return true;
	param->texture = tex;
	if (!tex)
		return true;

	gs_samplerstate_t *sampler = nullptr;
	// A sampler_id of -1 means the shader reads the texture without a sampler of its own, so the
	// device's raw load sampler is used. Any other id outside the range leaves the texture's
	// present sampler settings in place.
	if (param->sampler_id == -1)
		sampler = device->raw_load_sampler;
	else if (param->sampler_id >= 0 && param->sampler_id < GL_DEVICE_TEXTURE_UNITS)
		sampler = device->cur_samplers[param->sampler_id];

	if (!gl_bind_texture(tex->gl_target, tex->texture))
		return false;
	if (!gl_tex_param_i(tex->gl_target, GL_TEXTURE_SRGB_DECODE_EXT, decode))
		return false;
	if (sampler && !gl_apply_sampler(tex, sampler))
		return false;
	return true;
}

void gl_load_texture(gs_device_t *device, gs_texture_t *tex, int unit, GLint decode)
{
	if (!load_texture(device, tex, unit, decode))
		blog(LOG_ERROR, "device_load_texture (GL) failed");
}

} // namespace

extern "C" {

// Uploads one chain of levels to the bound texture, where target may be a single cube face. data
// points to the caller's cursor into an array of level pointers; the cursor moves on by one per
// level, so a following call continues with the next face. A null cursor allocates the levels
// without filling them. An error is remembered, but the remaining levels are still uploaded.
bool gl_upload_face(GLenum target, GLenum type, uint32_t levels, GLenum format,
		    GLint internal_format, bool compressed, uint32_t width, uint32_t height,
		    uint32_t size, const uint8_t ***data)
{
	bool success = true;
	for (uint32_t i = 0; i < levels; i++) {
		const uint8_t *pixels = (data && *data) ? **data : nullptr;

		if (compressed) {
			glCompressedTexImage2D(target, (GLint)i, (GLenum)internal_format,
					       (GLsizei)width, (GLsizei)height, 0, (GLsizei)size,
					       pixels);
			if (!gl_check_errors("glCompressedTexImage2D"))
				success = false;
		} else {
			glTexImage2D(target, (GLint)i, internal_format, (GLsizei)width,
				     (GLsizei)height, 0, format, type, pixels);
			if (!gl_check_errors("glTexImage2D"))
				success = false;
		}

		// Each side halves and stops at 1, so 8 by 2 goes on as 4 by 1, 2 by 1 and 1 by 1.
		if (width > 1)
			width /= 2;
		if (height > 1)
			height /= 2;
		size /= 4;
		if (data && *data)
			(*data)++;
	}
	return success;
}

// Does not touch device->cur_fbo; callers clear it first if it points here.
void gl_framebuffer_free(struct gl_framebuffer *fb)
{
	if (!fb)
		return;
	glDeleteFramebuffers(1, &fb->fbo);
	gl_check_errors("glDeleteFramebuffers");
	bfree(fb);
}

// Returns the texture's cached framebuffer if size and format match, otherwise replaces it. The
// texture owns the result, and a new one has no attachments yet.
struct gl_framebuffer *gl_texture_framebuffer(gs_texture_t *tex, uint32_t width, uint32_t height,
					      enum gs_color_format format)
{
	struct gl_framebuffer *fb = tex->fb;
	if (fb && fb->width == width && fb->height == height && fb->format == format)
		return fb;

	// The new name is generated before the old framebuffer is freed, so on failure the texture
	// keeps the one it had.
	GLuint fbo = 0;
	glGenFramebuffers(1, &fbo);
	if (!gl_check_errors("glGenFramebuffers"))
		return nullptr;

	auto new_fb = (struct gl_framebuffer *)bzalloc(sizeof(struct gl_framebuffer));
	new_fb->fbo = fbo;
	new_fb->width = width;
	new_fb->height = height;
	new_fb->format = format;

	if (fb) {
		/* Deleting a bound framebuffer unbinds it; the device must not keep it. */
		if (tex->device && tex->device->cur_fbo == fb)
			tex->device->cur_fbo = nullptr;
		gl_framebuffer_free(fb);
	}
	tex->fb = new_fb;
	return new_fb;
}

void gs_texture_destroy(gs_texture_t *tex)
{
	texture_destroy(tex);
}

void gs_voltexture_destroy(gs_texture_t *voltex)
{
	texture_destroy(voltex);
}

void gs_cubetexture_destroy(gs_texture_t *cubetex)
{
	texture_destroy(cubetex);
}

enum gs_texture_type device_get_texture_type(const gs_texture_t *texture)
{
	return texture->type;
}

enum gs_color_format gs_texture_get_color_format(const gs_texture_t *tex)
{
	return tex->format;
}

enum gs_color_format gs_cubetexture_get_color_format(const gs_texture_t *cubetex)
{
	return cubetex->format;
}

void device_load_texture(gs_device_t *device, gs_texture_t *tex, int unit)
{
	gl_load_texture(device, tex, unit, GL_SKIP_DECODE_EXT);
}

void device_load_texture_srgb(gs_device_t *device, gs_texture_t *tex, int unit)
{
	gl_load_texture(device, tex, unit, GL_DECODE_EXT);
}

// Sets the sampler's state on the texture object itself, so the texture must already be bound to
// its target on the active unit. cur_sampler remembers what was applied last and saves the GL
// calls when the same sampler comes again.
bool gl_apply_sampler(gs_texture_t *tex, gs_samplerstate_t *ss)
{
	if (tex->cur_sampler == ss)
		return true;

	if (tex->cur_sampler)
		samplerstate_release(tex->cur_sampler);
	tex->cur_sampler = ss;
	if (!ss)
		return true;
	// The texture holds a reference while the sampler is in cur_sampler; it is dropped when
	// another sampler replaces it or the texture is destroyed.
	samplerstate_addref(ss);

	GLenum target = tex->gl_target;
	GLint min_filter = ss->min_filter;
	if (target == GL_TEXTURE_RECTANGLE)
		min_filter = rect_min_filter(min_filter);

	bool success = true;
	success &= gl_tex_param_i(target, GL_TEXTURE_MIN_FILTER, min_filter);
	success &= gl_tex_param_i(target, GL_TEXTURE_MAG_FILTER, ss->mag_filter);
	success &= gl_tex_param_i(target, GL_TEXTURE_WRAP_S, ss->address_u);
	success &= gl_tex_param_i(target, GL_TEXTURE_WRAP_T, ss->address_v);
	success &= gl_tex_param_i(target, GL_TEXTURE_WRAP_R, ss->address_w);

	// The border colour matters only if at least one axis clamps to the border.
	if (ss->address_u == GL_CLAMP_TO_BORDER || ss->address_v == GL_CLAMP_TO_BORDER ||
	    ss->address_w == GL_CLAMP_TO_BORDER) {
		glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, ss->border_color.ptr);
		success &= gl_check_errors("glTexParameterf");
	}

	// Without the extension this parameter name is unknown to GL and would raise an error.
	if (GLAD_GL_EXT_texture_filter_anisotropic)
		success &=
		    gl_tex_param_i(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, ss->max_anisotropy);

	/* A8 is stored in the red channel: read it back as white with that alpha. */
	if (tex->format == GS_A8) {
		gl_tex_param_i(target, GL_TEXTURE_SWIZZLE_R, GL_ONE);
		gl_tex_param_i(target, GL_TEXTURE_SWIZZLE_G, GL_ONE);
		gl_tex_param_i(target, GL_TEXTURE_SWIZZLE_B, GL_ONE);
		gl_tex_param_i(target, GL_TEXTURE_SWIZZLE_A, GL_RED);
	}
	return success;
}

} // extern "C"
