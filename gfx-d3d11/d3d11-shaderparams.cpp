/* Shader parameter values: the gs_shader_set_ exports with their change detection, the
 * parameter info and the layout of the constant buffer. */
#include "d3d11-shaderprocessor.h"

#include "graphics/matrix3.h"
#include "graphics/vec2.h"
#include "graphics/vec3.h"
#include "graphics/vec4.h"

// Keeps parameter values as raw bytes and decides where each constant sits in the buffer. The
// value setters end in shader_param_store, which compares before it copies, so setting an equal
// value again raises no changed flag. shader_layout_params needs the complete parameter list: it
// hands out the offsets first and then stores the defaults through the same path.
void shader_param_store(gs_shader_param *param, const void *data, size_t size)
{
	if (!param)
		return;
	std::vector<uint8_t> &value = param->curValue;
	if (value.size() == size && (size == 0 || memcmp(value.data(), data, size) == 0))
		return;
	value.assign((const uint8_t *)data, (const uint8_t *)data + size);
	param->changed = true;
}

size_t shader_param_value_size(gs_shader_param_type type)
{
	switch (type) {
	case GS_SHADER_PARAM_BOOL:
	case GS_SHADER_PARAM_FLOAT:
	case GS_SHADER_PARAM_INT:
		return 4;
	case GS_SHADER_PARAM_VEC2:
	case GS_SHADER_PARAM_INT2:
		return 8;
	case GS_SHADER_PARAM_VEC3:
	case GS_SHADER_PARAM_INT3:
		return 12;
	case GS_SHADER_PARAM_VEC4:
	case GS_SHADER_PARAM_INT4:
		return 16;
	case GS_SHADER_PARAM_MATRIX4X4:
		return 64;
	default:
		return 0;
	}
}

size_t shader_layout_params(std::vector<gs_shader_param> &params)
{
	size_t size = 0;
	for (gs_shader_param &param : params) {
		size_t value = shader_param_value_size(param.type);
		if (!value)
			continue;
		// A count of zero or less marks a parameter that is not an array and keeps the size of one
		// value.
		if (param.arrayCount > 0)
			value *= (size_t)param.arrayCount;
		// Rounds size up to the next multiple of 16. A float followed by a vec4 gives size 4 and
		// boundary 16; 4 + 16 exceeds 16, so the vec4 moves to 16. A vec3 followed by a float
		// gives 12 + 4 = 16, which fits, so the float stays at 12.
		size_t boundary = (size + 15) & ~(size_t)15;
		if (size % 16 != 0 && size + value > boundary)
			size = boundary;
		param.pos = size;
		size += value;
	}
	// Storing a default marks the parameter as changed, so the first upload writes it.
	for (gs_shader_param &param : params)
		gs_shader_set_default(&param);
	return size;
}

extern "C" {

EXPORT void gs_shader_get_param_info(const gs_sparam_t *param, struct gs_shader_param_info *info)
{
	if (!param)
		return;
	info->type = param->type;
	// The name is borrowed from the parameter and is valid only as long as the parameter lives.
	info->name = param->name.c_str();
}

EXPORT void gs_shader_set_bool(gs_sparam_t *param, bool val)
{
	// A bool takes four bytes in HLSL constant data, matching shader_param_value_size.
	int32_t value = val ? 1 : 0;
	shader_param_store(param, &value, sizeof(value));
}

EXPORT void gs_shader_set_float(gs_sparam_t *param, float val)
{
	shader_param_store(param, &val, sizeof(val));
}

EXPORT void gs_shader_set_int(gs_sparam_t *param, int val)
{
	int32_t value = val;
	shader_param_store(param, &value, sizeof(value));
}

EXPORT void gs_shader_set_vec2(gs_sparam_t *param, const struct vec2 *val)
{
	shader_param_store(param, val->ptr, 8);
}

EXPORT void gs_shader_set_vec3(gs_sparam_t *param, const struct vec3 *val)
{
	shader_param_store(param, val->ptr, 12);
}

EXPORT void gs_shader_set_vec4(gs_sparam_t *param, const struct vec4 *val)
{
	shader_param_store(param, val->ptr, 16);
}

EXPORT void gs_shader_set_matrix3(gs_sparam_t *param, const struct matrix3 *val)
{
	// Widened to four rows because matrix parameters are laid out as 64 bytes.
	struct matrix4 mat;
	matrix4_from_matrix3(&mat, val);
	gs_shader_set_matrix4(param, &mat);
}

EXPORT void gs_shader_set_matrix4(gs_sparam_t *param, const struct matrix4 *val)
{
	shader_param_store(param, val, 64);
}

EXPORT void gs_shader_set_texture(gs_sparam_t *param, gs_texture_t *val)
{
	shader_param_store(param, &val, sizeof(val));
}

EXPORT void gs_shader_set_val(gs_sparam_t *param, const void *val, size_t size)
{
	shader_param_store(param, val, size);
}

EXPORT void gs_shader_set_default(gs_sparam_t *param)
{
	// Without a default the current value is left alone, not emptied.
	if (param && !param->defaultValue.empty())
		shader_param_store(param, param->defaultValue.data(), param->defaultValue.size());
}

EXPORT void gs_shader_set_next_sampler(gs_sparam_t *param, gs_samplerstate_t *sampler)
{
	// Held until UploadParams binds it together with this parameter's texture, which also clears
	// it.
	param->nextSampler = sampler;
}
}
