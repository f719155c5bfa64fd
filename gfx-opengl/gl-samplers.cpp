/* Sampler states: conversion of the sampler description to GL parameters, reference
 * counting, and loading into the device's sampler slots. */
#include "gl-subsystem.h"

namespace
{

// Translates a sampler description once, at creation, into GL values stored in a reference-counted
// state. Loading a state puts it in a device slot and applies it to the textures that the current
// pixel shader reads through that slot. The slots hold plain pointers without a reference, so
// destruction clears them before giving up its own reference. Creation can query GL limits and so
// needs a current context.
void convert_filter(uint32_t filter, GLint *min_filter, GLint *mag_filter)
{
	switch (filter) {
	case GS_FILTER_POINT:
		*min_filter = GL_NEAREST_MIPMAP_NEAREST;
		*mag_filter = GL_NEAREST;
		return;
	case GS_FILTER_LINEAR:
	// Anisotropic filtering uses the same pair as linear; its strength is carried by
	// max_anisotropy.
	case GS_FILTER_ANISOTROPIC:
		*min_filter = GL_LINEAR_MIPMAP_LINEAR;
		*mag_filter = GL_LINEAR;
		return;
	case GS_FILTER_MIN_MAG_POINT_MIP_LINEAR:
		*min_filter = GL_NEAREST_MIPMAP_LINEAR;
		*mag_filter = GL_NEAREST;
		return;
	case GS_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT:
		*min_filter = GL_NEAREST_MIPMAP_NEAREST;
		*mag_filter = GL_LINEAR;
		return;
	case GS_FILTER_MIN_POINT_MAG_MIP_LINEAR:
		*min_filter = GL_NEAREST_MIPMAP_LINEAR;
		*mag_filter = GL_LINEAR;
		return;
	case GS_FILTER_MIN_LINEAR_MAG_MIP_POINT:
		*min_filter = GL_LINEAR_MIPMAP_NEAREST;
		*mag_filter = GL_NEAREST;
		return;
	case GS_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR:
		*min_filter = GL_LINEAR_MIPMAP_LINEAR;
		*mag_filter = GL_NEAREST;
		return;
	case GS_FILTER_MIN_MAG_LINEAR_MIP_POINT:
		*min_filter = GL_LINEAR_MIPMAP_NEAREST;
		*mag_filter = GL_LINEAR;
		return;
	}
	*min_filter = GL_NEAREST_MIPMAP_NEAREST;
	*mag_filter = GL_NEAREST;
}

// An unknown mode falls back to wrapping.
GLint convert_address_mode(uint32_t mode)
{
	switch (mode) {
	case GS_ADDRESS_CLAMP:
		return GL_CLAMP_TO_EDGE;
	case GS_ADDRESS_WRAP:
		return GL_REPEAT;
	case GS_ADDRESS_MIRROR:
		return GL_MIRRORED_REPEAT;
	case GS_ADDRESS_BORDER:
		return GL_CLAMP_TO_BORDER;
	case GS_ADDRESS_MIRRORONCE:
		return GL_MIRROR_CLAMP_EXT;
	}
	return GL_REPEAT;
}

void convert_sampler_info(gs_samplerstate_t *sampler, const struct gs_sampler_desc *info)
{
	convert_filter(GL_RAW_ENUM(info->filter), &sampler->min_filter, &sampler->mag_filter);
	sampler->address_u = convert_address_mode(GL_RAW_ENUM(info->address_u));
	sampler->address_v = convert_address_mode(GL_RAW_ENUM(info->address_v));
	sampler->address_w = convert_address_mode(GL_RAW_ENUM(info->address_w));

	/* The border colour's bytes, lowest first, are red, green, blue and alpha. */
	uint32_t color = info->border_color;
	// Each byte is scaled from 0..255 to 0..1: 0xFF0000FF becomes red 1, green 0, blue 0, alpha 1.
	vec4_set(&sampler->border_color, (float)(color & 0xFF) / 255.0f,
		 (float)((color >> 8) & 0xFF) / 255.0f, (float)((color >> 16) & 0xFF) / 255.0f,
		 (float)((color >> 24) & 0xFF) / 255.0f);

	// Without the extension the limit stays 1, which means no anisotropy.
	GLint max_limit = 1;
	if (GLAD_GL_EXT_texture_filter_anisotropic) {
		glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &max_limit);
		gl_check_errors("glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT)");
	}

	int requested = info->max_anisotropy;
	if (requested >= 1 && requested <= max_limit) {
		sampler->max_anisotropy = requested;
		return;
	}
	// With a limit of 8, a request of 0 becomes 1 and a request of 16 becomes 8.
	sampler->max_anisotropy = requested < 1 ? 1 : max_limit;
	blog(LOG_DEBUG,
	     "convert_sampler_info: 1 <= max_anisotropy <= %d violated, selected: %d, set: %d",
	     max_limit, requested, sampler->max_anisotropy);
}

bool load_samplerstate(gs_device_t *device, gs_samplerstate_t *ss, int unit)
{
	if (unit < 0 || unit >= GL_DEVICE_TEXTURE_UNITS)
		return false;
	gs_shader_t *shader = device->cur_pixel_shader;
	// With no pixel shader there are no parameters to match, so the slot is cleared instead. This
	// also guarantees that shader is not null in the loop below.
	if (!shader)
		ss = nullptr;
	if (device->cur_samplers[unit] == ss)
		return true;
	device->cur_samplers[unit] = ss;
	if (!ss)
		return true;

	for (size_t i = 0; i < shader->params.num; i++) {
		struct gs_shader_param *param = shader->params.array + i;
		// Several textures may share one sampler slot, so the search goes on after a match.
		if (param->type != GS_SHADER_PARAM_TEXTURE || param->sampler_id != unit ||
		    !param->texture)
			continue;
		// The texture's own unit is selected first, since texture parameters act on the active
		// unit. That unit stays active afterwards.
		if (!gl_active_texture(GL_TEXTURE0 + param->texture_id))
			return false;
		if (param->texture->cur_sampler != ss && !gl_apply_sampler(param->texture, ss))
			return false;
	}
	return true;
}

} // namespace

extern "C" {

void samplerstate_addref(gs_samplerstate_t *ss)
{
	__atomic_add_fetch(&ss->ref, 1, __ATOMIC_ACQ_REL);
}

void samplerstate_release(gs_samplerstate_t *ss)
{
	// The thread that drops the last reference frees the state; acquire-release order makes the
	// other threads' earlier writes visible to it.
	if (__atomic_sub_fetch(&ss->ref, 1, __ATOMIC_ACQ_REL) == 0)
		bfree(ss);
}

gs_samplerstate_t *device_samplerstate_create(gs_device_t *device,
					      const struct gs_sampler_desc *info)
{
	auto sampler = (gs_samplerstate_t *)bzalloc(sizeof(gs_samplerstate_t));
	sampler->device = device;
	// This first reference belongs to the caller and is dropped by gs_samplerstate_destroy.
	sampler->ref = 1;
	convert_sampler_info(sampler, info);
	return sampler;
}

void gs_samplerstate_destroy(gs_samplerstate_t *ss)
{
	if (!ss)
		return;
	if (ss->device)
		for (auto &slot : ss->device->cur_samplers)
			if (slot == ss)
				slot = nullptr;
	// The memory stays if someone else still holds a reference.
	samplerstate_release(ss);
}

void device_load_samplerstate(gs_device_t *device, gs_samplerstate_t *ss, int unit)
{
	if (!load_samplerstate(device, ss, unit))
		blog(LOG_ERROR, "device_load_samplerstate (GL) failed");
}

} // extern "C"
