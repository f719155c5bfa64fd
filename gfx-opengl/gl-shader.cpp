/* Vertex and pixel shaders: translation and compilation, their parameters and setters,
 * vertex-shader inputs, selection for the next draw and destruction. */
#include "gl-shader.h"
#include "gl-shaderparser.h"

#include "graphics/matrix3.h"
#include "graphics/vec2.h"
#include "graphics/vec3.h"

#include <string.h>

namespace
{

// Builds shaders from effect text: the text is translated to GLSL and compiled, and the
// translator's findings then become the shader's parameters, inputs and samplers. Setters store
// values in the parameters without touching GL; they reach it when a program is uploaded.
// Selecting a shader records it on the device, and a pixel shader also fills the sampler slots.
// Destroying one first destroys the programs linked from it, because they point into its parameter
// array.
enum gl_attrib_kind attrib_kind(const char *mapping, size_t *index)
{
	*index = 0;
	if (!mapping)
		return ATTRIB_POSITION;
	if (strcmp(mapping, "POSITION") == 0)
		return ATTRIB_POSITION;
	if (strcmp(mapping, "NORMAL") == 0)
		return ATTRIB_NORMAL;
	if (strcmp(mapping, "TANGENT") == 0)
		return ATTRIB_TANGENT;
	if (strcmp(mapping, "COLOR") == 0)
		return ATTRIB_COLOR;
	// TEXCOORD3 gives index 3. A bare TEXCOORD puts the terminator at position 8, which is no
	// digit, so the index becomes the largest size_t.
	if (strncmp(mapping, "TEXCOORD", 8) == 0) {
		/* Without a digit the index can match no texture-coordinate set of a buffer. */
		char digit = mapping[8];
		*index = (digit >= '0' && digit <= '9') ? (size_t)(digit - '0') : (size_t)-1;
		return ATTRIB_TEXCOORD;
	}
	if (strcmp(mapping, "TARGET") == 0)
		return ATTRIB_TARGET;
	return ATTRIB_POSITION;
}

// Must run before the translator is freed, and once per translation, since it moves the default
// values out of the parser's variables.
void build_params(gs_shader_t *shader, struct glsl_translator *gt)
{
	GLint tex_id = 0;
	for (size_t i = 0; i < gt->parser.params.num; i++) {
		struct shader_var *var = gt->parser.params.array + i;
		auto param = (struct gs_shader_param *)da_push_back_new(shader->params);
		param->type = get_shader_param_type(var->type);
		param->name = bstrdup(var->name);
		param->shader = shader;
		param->array_count = (size_t)(var->array_count > 0 ? var->array_count : 0);
		if (param->type == GS_SHADER_PARAM_TEXTURE) {
			// Textures get units 0, 1, 2 and so on in declaration order; other parameters do not
			// use up a number.
			param->texture_id = tex_id++;
			param->sampler_id = var->gl_sampler_index;
		}
		// The default is moved and then copied, so that later setters change the current value and
		// leave the default intact.
		da_move(param->def_value, var->default_val);
		da_copy(param->cur_value, param->def_value);
	}

	// Looked up after the loop because the array may move while it grows, which would leave
	// earlier pointers dangling. Either is null when the shader does not declare that name.
	shader->viewproj =
	    (struct gs_shader_param *)gs_shader_get_param_by_name(shader, "ViewProj");
	shader->world = (struct gs_shader_param *)gs_shader_get_param_by_name(shader, "World");
}

void build_attribs(gs_shader_t *shader, struct glsl_translator *gt)
{
	for (size_t i = 0; i < gt->attribs.num; i++) {
		struct glsl_attrib *attrib = gt->attribs.array + i;
		// Outputs are skipped: they have no attribute location to look up at link time.
		if (!attrib->input)
			continue;
		auto sa = (struct gl_shader_attrib *)da_push_back_new(shader->attribs);
		sa->name = attrib->name.array;
		dstr_init(&attrib->name); /* taken over */
		sa->type = attrib_kind(attrib->mapping, &sa->index);
	}
}

// A sampler's position in this list becomes its device slot when the pixel shader is loaded. The
// shader owns the reference that creation returns.
void build_samplers(gs_shader_t *shader, struct glsl_translator *gt)
{
	for (size_t i = 0; i < gt->parser.samplers.num; i++) {
		struct gs_sampler_desc desc;
		shader_sampler_convert(gt->parser.samplers.array + i, &desc);
		gs_samplerstate_t *ss = device_samplerstate_create(shader->device, &desc);
		da_push_back(shader->samplers, &ss);
	}
}

/* Reads the compiler's log; null when there is none. */
char *shader_info_log(GLuint obj)
{
	GLint len = 0;
	glGetShaderiv(obj, GL_INFO_LOG_LENGTH, &len);
	if (!gl_check_errors("glGetProgramiv") || len <= 0)
		return nullptr;
	// One zeroed byte more than GL reports keeps the text terminated.
	auto log = (char *)bzalloc((size_t)len + 1);
	glGetShaderInfoLog(obj, len, nullptr, log);
	gl_check_errors("glGetShaderInfoLog");
	return log;
}

// A failure leaves a partly built shader for the caller to destroy. The parameter, input and
// sampler lists are filled after a successful compile.
bool gl_shader_init(gs_shader_t *shader, struct glsl_translator *gt, const char *file,
		    char **error_string)
{
	GLenum type = shader->type == GS_SHADER_VERTEX ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
	shader->obj = glCreateShader(type);
	if (!gl_check_errors("glCreateShader") || !shader->obj)
		return false;

	const GLchar *text = gt->glsl.array;
	// A null length array tells GL that the text ends at its terminator.
	glShaderSource(shader->obj, 1, &text, nullptr);
	if (!gl_check_errors("glShaderSource"))
		return false;
	glCompileShader(shader->obj);
	if (!gl_check_errors("glCompileShader"))
		return false;

	GLint compiled = 0;
	glGetShaderiv(shader->obj, GL_COMPILE_STATUS, &compiled);
	if (!gl_check_errors("glGetShaderiv"))
		return false;

	if (!compiled) {
		char *log = shader_info_log(shader->obj);
		blog(LOG_ERROR, "Error compiling shader:\n%s\n", log ? log : "");
		bfree(log);
	}

	// Read again for both outcomes, since a successful compile can have warnings. The log goes to
	// the caller through error_string, who must then free it; with no log, error_string is left
	// untouched.
	char *log = shader_info_log(shader->obj);
	if (log) {
		blog(LOG_DEBUG, "Compiler warnings/errors for %s:\n%s", file ? file : "", log);
		if (error_string)
			*error_string = log;
		else
			bfree(log);
	}

	if (!compiled)
		return false;

	build_params(shader, gt);
	if (shader->type == GS_SHADER_VERTEX)
		build_attribs(shader, gt);
	build_samplers(shader, gt);
	return true;
}

gs_shader_t *gl_shader_create(gs_device_t *device, enum gs_shader_kind type, const char *text,
			      const char *file, char **error_string)
{
	auto shader = (gs_shader_t *)bzalloc(sizeof(gs_shader_t));
	shader->device = device;
	shader->type = type;

	struct glsl_translator gt;
	glsl_translator_init(&gt, type);
	bool success =
	    glsl_translate(&gt, text, file) && gl_shader_init(shader, &gt, file, error_string);
	// Freed after initialisation, which reads the GLSL text and takes names and values out of the
	// translator.
	glsl_translator_free(&gt);

	if (!success) {
		// Works on a partly built shader because the allocation was zeroed: empty lists and a GL
		// name of 0 are skipped.
		gs_shader_destroy(shader);
		return nullptr;
	}
	return shader;
}

// Replaces the whole value and its size. The type is not checked here; a wrong size shows up at
// upload, where it is logged and skipped.
void set_value(gs_sparam_t *param, const void *data, size_t size)
{
	da_resize(param->cur_value, size);
	memcpy(param->cur_value.array, data, size);
}

// Gives the bytes of one array element, or 0 for types that cannot be set by value.
size_t element_size(enum gs_shader_param_type type)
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
	case GS_SHADER_PARAM_TEXTURE:
		return sizeof(struct gs_texture_param_value);
	case GS_SHADER_PARAM_MATRIX4X4:
		return 64;
	case GS_SHADER_PARAM_UNKNOWN:
	case GS_SHADER_PARAM_STRING:
		break;
	}
	return 0;
}

} // namespace

extern "C" {

gs_shader_t *device_vertexshader_create(gs_device_t *device, const char *shader, const char *file,
					char **error_string)
{
	gs_shader_t *obj = gl_shader_create(device, GS_SHADER_VERTEX, shader, file, error_string);
	if (!obj)
		blog(LOG_ERROR, "device_vertexshader_create (GL) failed");
	return obj;
}

gs_shader_t *device_pixelshader_create(gs_device_t *device, const char *shader, const char *file,
				       char **error_string)
{
	gs_shader_t *obj = gl_shader_create(device, GS_SHADER_PIXEL, shader, file, error_string);
	if (!obj)
		blog(LOG_ERROR, "device_pixelshader_create (GL) failed");
	return obj;
}

void gs_shader_destroy(gs_shader_t *shader)
{
	if (!shader)
		return;

	gs_device_t *device = shader->device;
	if (device) {
		struct gs_program *program = device->first_program;
		while (program) {
			// Saved first, because destroying the program frees the node.
			struct gs_program *next = program->next;
			if ((shader->type == GS_SHADER_VERTEX &&
			     program->vertex_shader == shader) ||
			    (shader->type == GS_SHADER_PIXEL && program->pixel_shader == shader))
				gl_program_destroy(program);
			program = next;
		}
	}

	// The names were taken over from the translator, so they are freed one by one before the
	// array.
	for (size_t i = 0; i < shader->attribs.num; i++)
		bfree(shader->attribs.array[i].name);
	for (size_t i = 0; i < shader->samplers.num; i++)
		gs_samplerstate_destroy(shader->samplers.array[i]);
	for (size_t i = 0; i < shader->params.num; i++) {
		struct gs_shader_param *param = shader->params.array + i;
		bfree(param->name);
		da_free(param->cur_value);
		da_free(param->def_value);
	}

	if (shader->obj) {
		glDeleteShader(shader->obj);
		gl_check_errors("glDeleteShader");
	}

	da_free(shader->attribs);
	da_free(shader->params);
	da_free(shader->samplers);
	bfree(shader);
}

int gs_shader_get_num_params(const gs_shader_t *shader)
{
	return (int)shader->params.num;
}

// The result points into the shader and is valid until the shader is destroyed.
gs_sparam_t *gs_shader_get_param_by_idx(gs_shader_t *shader, uint32_t param)
{
	if (param >= shader->params.num)
		return nullptr;
	return shader->params.array + param;
}

gs_sparam_t *gs_shader_get_param_by_name(gs_shader_t *shader, const char *name)
{
	for (size_t i = 0; i < shader->params.num; i++) {
		struct gs_shader_param *param = shader->params.array + i;
		if (strcmp(param->name, name) == 0)
			return param;
	}
	return nullptr;
}

gs_sparam_t *gs_shader_get_viewproj_matrix(const gs_shader_t *shader)
{
	return shader->viewproj;
}

gs_sparam_t *gs_shader_get_world_matrix(const gs_shader_t *shader)
{
	return shader->world;
}

void gs_shader_get_param_info(const gs_sparam_t *param, struct gs_shader_param_info *info)
{
	info->type = param->type;
	info->name = param->name;
}

void gs_shader_set_bool(gs_sparam_t *param, bool val)
{
	// Widened to an int because the upload expects 4 bytes.
	int int_val = val ? 1 : 0;
	set_value(param, &int_val, sizeof(int_val));
}

void gs_shader_set_float(gs_sparam_t *param, float val)
{
	set_value(param, &val, sizeof(val));
}

void gs_shader_set_int(gs_sparam_t *param, int val)
{
	set_value(param, &val, sizeof(val));
}

void gs_shader_set_matrix3(gs_sparam_t *param, const struct matrix3 *val)
{
	// Expanded to 4x4, as the upload takes matrices of 64 bytes.
	struct matrix4 mat;
	matrix4_from_matrix3(&mat, val);
	set_value(param, &mat, sizeof(mat));
}

void gs_shader_set_matrix4(gs_sparam_t *param, const struct matrix4 *val)
{
	set_value(param, val, sizeof(*val));
}

void gs_shader_set_vec2(gs_sparam_t *param, const struct vec2 *val)
{
	set_value(param, val->ptr, 2 * sizeof(float));
}

void gs_shader_set_vec3(gs_sparam_t *param, const struct vec3 *val)
{
	// Copies three floats and not the whole struct, since the upload accepts exactly 12 bytes.
	set_value(param, val->ptr, 3 * sizeof(float));
}

void gs_shader_set_vec4(gs_sparam_t *param, const struct vec4 *val)
{
	set_value(param, val->ptr, 4 * sizeof(float));
}

void gs_shader_set_texture(gs_sparam_t *param, gs_texture_t *val)
{
	// Stores just the pointer; the texture is loaded at the next parameter upload.
	param->texture = val;
}

void gs_shader_set_next_sampler(gs_sparam_t *param, gs_samplerstate_t *sampler)
{
	// Holds for one upload, which moves it into the sampler slot and resets this field.
	param->next_sampler = sampler;
}

void gs_shader_set_val(gs_sparam_t *param, const void *val, size_t size)
{
	size_t expected = element_size(param->type);
	if (!expected)
		return;
	// A count of 0 marks a non-array and counts as one element: a single vec4 needs 16 bytes, an
	// array of three needs 48.
	expected *= param->array_count ? param->array_count : 1;

	if (size != expected) {
		blog(LOG_ERROR, "gs_shader_set_val (GL): Size of shader param does not match the "
				"size of the input");
		return;
	}

	if (param->type == GS_SHADER_PARAM_TEXTURE) {
		// A texture value carries the pointer together with its sRGB choice, so it is unpacked
		// into two fields and not stored as bytes.
		struct gs_texture_param_value value;
		memcpy(&value, val, sizeof(value));
		param->texture = value.tex;
		param->srgb = value.srgb;
	} else {
		set_value(param, val, size);
	}
}

void gs_shader_set_default(gs_sparam_t *param)
{
	// A parameter without a default passes 0 bytes, which fails the size check and leaves the
	// current value as it was.
	gs_shader_set_val(param, param->def_value.array, param->def_value.num);
}

/* --- selection ------------------------------------------------------------------------ */

void device_load_vertexshader(gs_device_t *device, gs_shader_t *vertshader)
{
	// Selecting the same shader again does nothing. Null deselects, and a shader of the wrong kind
	// is refused with the old selection kept.
	if (device->cur_vertex_shader == vertshader)
		return;
	if (vertshader && vertshader->type != GS_SHADER_VERTEX) {
		blog(LOG_ERROR, "Specified shader is not a vertex shader");
		blog(LOG_ERROR, "device_load_vertexshader (GL) failed");
		return;
	}
	device->cur_vertex_shader = vertshader;
}

void device_load_pixelshader(gs_device_t *device, gs_shader_t *pixelshader)
{
	if (device->cur_pixel_shader == pixelshader)
		return;
	if (pixelshader && pixelshader->type != GS_SHADER_PIXEL) {
		blog(LOG_ERROR, "Specified shader is not a pixel shader");
		blog(LOG_ERROR, "device_load_pixelshader (GL) failed");
		return;
	}

	device->cur_pixel_shader = pixelshader;
	device_begin_scene(device);
	if (!pixelshader)
		return;

	size_t num = pixelshader->samplers.num;
	// The device has a fixed number of slots, so the count is capped before it is used as an index
	// limit.
	if (num > GL_DEVICE_TEXTURE_UNITS) {
		blog(LOG_ERROR, "Pixel shader has %zu sampler states; only the first %d are used",
		     num, GL_DEVICE_TEXTURE_UNITS);
		num = GL_DEVICE_TEXTURE_UNITS;
	}
	// Slots beyond the shader's own samplers are cleared, so none is left over from the previous
	// shader.
	for (size_t i = 0; i < GL_DEVICE_TEXTURE_UNITS; i++)
		device->cur_samplers[i] = i < num ? pixelshader->samplers.array[i] : nullptr;
}

} // extern "C"
