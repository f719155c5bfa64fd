/* GLSL text from a parsed effect-language shader: declarations, rewritten function bodies,
 * the entry function and the positional naming of inputs and outputs. */
#include "gl-shaderparser.h"

#include <stdio.h>
#include <string.h>

namespace
{

const char *const type_map[][2] = {
    {"float2", "vec2"},
    {"float3", "vec3"},
    {"float4", "vec4"},
    {"int2", "ivec2"},
    {"int3", "ivec3"},
    {"int4", "ivec4"},
    {"float3x3", "mat3x3"},
    {"float3x4", "mat3x4"},
    {"float4x4", "mat4x4"},
    {"texture2d", "sampler2D"},
    {"texture3d", "sampler3D"},
    {"texture_cube", "samplerCube"},
    {"texture_rect", "sampler2DRect"},
};

const char *const renames[][2] = {
    {"atan2", "atan"}, {"ddx", "dFdx"}, {"ddy", "dFdy"},          {"frac", "fract"},
    {"lerp", "mix"},   {"fmod", "mod"}, {"rsqrt", "inversesqrt"},
};

const char *map_type(const char *type, size_t len)
{
	for (const auto &entry : type_map)
		if (strlen(entry[0]) == len && strncmp(entry[0], type, len) == 0)
			return entry[1];
	return nullptr;
}

void write_type(struct glsl_translator *gt, const char *type)
{
	const char *mapped = map_type(type, strlen(type));
	dstr_cat(&gt->glsl, mapped ? mapped : type);
}

bool is_space(const struct cf_token *token)
{
	return token->type == CF_TOKEN_SPACETAB || token->type == CF_TOKEN_NEWLINE;
}

/* Moves to the next significant token; false when the end was reached. */
bool next_token(struct cf_token **p_token)
{
	struct cf_token *token = *p_token;
	if (!is_space(token) && token->type != CF_TOKEN_NONE)
		token++;
	while (is_space(token))
		token++;
	*p_token = token;
	return token->type != CF_TOKEN_NONE;
}

bool token_is(const struct cf_token *token, const char *text)
{
	return strref_cmp(&token->str, text) == 0;
}

struct shader_struct *find_struct(struct glsl_translator *gt, const char *name)
{
	return shader_parser_getstruct(&gt->parser, name);
}

struct cf_token *write_until(struct glsl_translator *gt, struct cf_token *token, const char *end);

/* Writes one token by the token rules; may consume more tokens (intrinsics, texture
 * calls, nested runs) and leaves *p_token on the last one it used. */
void write_token(struct glsl_translator *gt, struct cf_token **p_token, bool nested);

/* --- intrinsics ----------------------------------------------------------------------- */

bool write_saturate(struct glsl_translator *gt, struct cf_token **p_token)
{
	struct cf_token *token = *p_token;
	if (!next_token(&token) || !token_is(token, "("))
		return false;
	dstr_cat(&gt->glsl, "clamp");
	token = write_until(gt, token, ")");
	dstr_cat(&gt->glsl, ", 0.0, 1.0)");
	*p_token = token;
	return true;
}

bool write_mul(struct glsl_translator *gt, struct cf_token **p_token)
{
	struct cf_token *token = *p_token;
	if (!next_token(&token) || !token_is(token, "("))
		return false;
	dstr_cat(&gt->glsl, "(");
	token = write_until(gt, token, ",");
	dstr_cat(&gt->glsl, ") * (");
	if (token->type != CF_TOKEN_NONE && next_token(&token))
		token = write_until(gt, token, ")");
	dstr_cat(&gt->glsl, "))");
	*p_token = token;
	return true;
}

bool write_sincos(struct glsl_translator *gt, struct cf_token **p_token)
{
	struct cf_token *token = *p_token;
	if (!next_token(&token) || !token_is(token, "("))
		return false;

	struct dstr var = {};
	dstr_printf(&var, "sincos_var_internal_%d", (int)gt->sincos_counter++);

	dstr_cat(&gt->glsl, "float ");
	dstr_cat_dstr(&gt->glsl, &var);
	dstr_cat(&gt->glsl, " = ");
	token = write_until(gt, token, ",");
	dstr_cat(&gt->glsl, "); ");

	if (token->type != CF_TOKEN_NONE && next_token(&token))
		token = write_until(gt, token, ",");
	dstr_cat(&gt->glsl, " = sin(");
	dstr_cat_dstr(&gt->glsl, &var);
	dstr_cat(&gt->glsl, "); ");

	if (token->type != CF_TOKEN_NONE && next_token(&token))
		token = write_until(gt, token, ")");
	dstr_cat(&gt->glsl, " = cos(");
	dstr_cat_dstr(&gt->glsl, &var);
	dstr_cat(&gt->glsl, ")");

	dstr_free(&var);
	*p_token = token;
	return true;
}

struct shader_var *texture_var(struct glsl_translator *gt, const struct cf_token *token)
{
	for (size_t i = 0; i < gt->parser.params.num; i++) {
		struct shader_var *var = gt->parser.params.array + i;
		if (strncmp(var->type, "texture", 7) == 0 && token_is(token, var->name))
			return var;
	}
	return nullptr;
}

bool write_texture_call(struct glsl_translator *gt, struct cf_token **p_token)
{
	struct shader_var *var = texture_var(gt, *p_token);
	if (!var)
		return false;

	struct cf_token *token = *p_token;
	if (!next_token(&token) || !token_is(token, "."))
		return false;
	if (!next_token(&token))
		return false;

	const char *function = nullptr;
	bool sampled = true;
	if (token_is(token, "Sample") || token_is(token, "SampleBias")) {
		function = "texture";
	} else if (token_is(token, "SampleGrad")) {
		function = "textureGrad";
	} else if (token_is(token, "SampleLevel")) {
		function = "textureLod";
	} else if (token_is(token, "Load")) {
		function = strcmp(var->type, "texture3d") == 0 ? "zub_load_3d" : "zub_load_2d";
		sampled = false;
	} else {
		return false;
	}

	if (!next_token(&token) || !token_is(token, "("))
		return false;

	if (sampled) {
		if (!next_token(&token))
			return false;
		int sampler_id = -1;
		for (size_t i = 0; i < gt->parser.samplers.num; i++) {
			if (token_is(token, gt->parser.samplers.array[i].name)) {
				sampler_id = (int)i;
				break;
			}
		}
		if (sampler_id == -1)
			return false;
		if (!next_token(&token) || !token_is(token, ","))
			return false;
		var->gl_sampler_index = sampler_id;
	}

	dstr_cat(&gt->glsl, function);
	dstr_cat(&gt->glsl, "(");
	dstr_cat(&gt->glsl, var->name);
	dstr_cat(&gt->glsl, ", ");
	if (next_token(&token))
		token = write_until(gt, token, ")");
	dstr_cat(&gt->glsl, ")");
	*p_token = token;
	return true;
}

bool write_intrinsic(struct glsl_translator *gt, struct cf_token **p_token)
{
	struct cf_token *token = *p_token;
	for (const auto &entry : renames) {
		if (token_is(token, entry[0])) {
			dstr_cat(&gt->glsl, entry[1]);
			return true;
		}
	}
	if (token_is(token, "saturate"))
		return write_saturate(gt, p_token);
	if (token_is(token, "mul"))
		return write_mul(gt, p_token);
	if (token_is(token, "sincos"))
		return write_sincos(gt, p_token);
	return write_texture_call(gt, p_token);
}

void write_token(struct glsl_translator *gt, struct cf_token **p_token, bool nested)
{
	struct cf_token *token = *p_token;
	if (token->type == CF_TOKEN_NAME) {
		const char *mapped = map_type(token->str.array, token->str.len);
		if (mapped)
			dstr_cat(&gt->glsl, mapped);
		else if (!write_intrinsic(gt, p_token))
			dstr_cat_strref(&gt->glsl, &token->str);
		return;
	}

	if (nested && token->type == CF_TOKEN_OTHER &&
	    (*token->str.array == '{' || *token->str.array == '(')) {
		const char *end = *token->str.array == '{' ? "}" : ")";
		token = write_until(gt, token, end);
		if (token->type != CF_TOKEN_NONE)
			dstr_cat_strref(&gt->glsl, &token->str);
		*p_token = token;
		return;
	}

	dstr_cat_strref(&gt->glsl, &token->str);
}

struct cf_token *write_until(struct glsl_translator *gt, struct cf_token *token, const char *end)
{
	write_token(gt, &token, false);
	while (token->type != CF_TOKEN_NONE) {
		token++;
		if (token->type == CF_TOKEN_NONE)
			break;
		if (end && token_is(token, end))
			break;
		write_token(gt, &token, true);
	}
	return token;
}

/* --- declarations --------------------------------------------------------------------- */

void write_var(struct glsl_translator *gt, const struct shader_var *var)
{
	switch (var->var_type) {
	case SHADER_VAR_UNIFORM:
		dstr_cat(&gt->glsl, "uniform ");
		break;
	case SHADER_VAR_CONST:
		dstr_cat(&gt->glsl, "const ");
		break;
	case SHADER_VAR_INOUT:
		dstr_cat(&gt->glsl, "inout ");
		break;
	case SHADER_VAR_OUT:
		dstr_cat(&gt->glsl, "out ");
		break;
	case SHADER_VAR_NONE:
		break;
	}
	write_type(gt, var->type);
	dstr_cat(&gt->glsl, " ");
	dstr_cat(&gt->glsl, var->name);
}

void write_float(struct dstr *out, float value)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "%.9g", value);
	dstr_cat(out, buf);
	if (!strpbrk(buf, ".eEn")) /* "2" alone would be an int in GLSL */
		dstr_cat(out, ".0");
}

/* GLSL wants a constant's value in its declaration; the effect text's default is written
 * as a literal of the declared type. */
void write_const_value(struct glsl_translator *gt, const struct shader_var *var)
{
	size_t size = var->default_val.num;
	const uint8_t *bytes = var->default_val.array;
	if (!size || size % 4 || var->array_count)
		return;

	if (strcmp(var->type, "int") == 0 && size == 4) {
		int value;
		memcpy(&value, bytes, 4);
		dstr_catf(&gt->glsl, " = %d", value);
		return;
	}
	if (strncmp(var->type, "float", 5) != 0)
		return;

	dstr_cat(&gt->glsl, " = ");
	if (size > 4) {
		write_type(gt, var->type);
		dstr_cat(&gt->glsl, "(");
	}
	for (size_t i = 0; i < size / 4; i++) {
		float value;
		memcpy(&value, bytes + i * 4, 4);
		if (i)
			dstr_cat(&gt->glsl, ", ");
		write_float(&gt->glsl, value);
	}
	if (size > 4)
		dstr_cat(&gt->glsl, ")");
}

/* A global: its declaration, its array count and a constant's value. */
void write_global(struct glsl_translator *gt, const struct shader_var *var)
{
	write_var(gt, var);
	if (var->array_count > 0)
		dstr_catf(&gt->glsl, "[%d]", var->array_count);
	if (var->var_type == SHADER_VAR_CONST)
		write_const_value(gt, var);
	dstr_cat(&gt->glsl, ";\n");
}

bool mapping_is(const char *mapping, const char *text)
{
	return mapping && strcmp(mapping, text) == 0;
}

void write_inputs_outputs(struct glsl_translator *gt, const struct shader_var *var, bool input,
			  const char *prefix)
{
	struct shader_struct *st = find_struct(gt, var->type);
	if (st) {
		struct dstr member_prefix = {};
		dstr_copy(&member_prefix, prefix);
		dstr_cat(&member_prefix, var->name);
		dstr_cat(&member_prefix, "_");
		for (size_t i = 0; i < st->vars.num; i++)
			write_inputs_outputs(gt, st->vars.array + i, input, member_prefix.array);
		dstr_free(&member_prefix);
		return;
	}

	if (input && mapping_is(var->mapping, "VERTEXID"))
		return;
	if (mapping_is(var->mapping, "POSITION") &&
	    ((input && gt->type == GS_SHADER_PIXEL) || (!input && gt->type == GS_SHADER_VERTEX)))
		return;

	dstr_cat(&gt->glsl, input ? "in " : "out ");
	write_type(gt, var->type);
	dstr_cat(&gt->glsl, " ");

	auto attrib = (struct glsl_attrib *)da_push_back_new(gt->attribs);
	dstr_copy(&attrib->name, prefix);
	dstr_cat(&attrib->name, var->name);
	attrib->mapping = var->mapping;
	attrib->input = input;

	dstr_cat_dstr(&gt->glsl, &attrib->name);
	dstr_cat(&gt->glsl, ";\n");
}

void write_structs(struct glsl_translator *gt)
{
	for (size_t i = 0; i < gt->parser.structs.num; i++) {
		struct shader_struct *st = gt->parser.structs.array + i;
		dstr_cat(&gt->glsl, "struct ");
		dstr_cat(&gt->glsl, st->name);
		dstr_cat(&gt->glsl, " {\n");
		for (size_t j = 0; j < st->vars.num; j++) {
			dstr_cat(&gt->glsl, "\t");
			write_var(gt, st->vars.array + j);
			dstr_cat(&gt->glsl, ";\n");
		}
		dstr_cat(&gt->glsl, "};\n\n");
	}
}

void write_functions(struct glsl_translator *gt)
{
	for (size_t i = 0; i < gt->parser.funcs.num; i++) {
		struct shader_func *func = gt->parser.funcs.array + i;
		write_type(gt, func->return_type);
		dstr_cat(&gt->glsl, " ");
		dstr_cat(&gt->glsl, strcmp(func->name, "main") == 0 ? "_main_wrap" : func->name);
		dstr_cat(&gt->glsl, "(");
		for (size_t j = 0; j < func->params.num; j++) {
			if (j)
				dstr_cat(&gt->glsl, ", ");
			write_var(gt, func->params.array + j);
		}
		dstr_cat(&gt->glsl, ")\n");
		if (func->start)
			write_until(gt, func->start, "}");
		dstr_cat(&gt->glsl, "}\n\n");
	}
}

/* --- the entry function --------------------------------------------------------------- */

const char *input_value(struct glsl_translator *gt, const struct shader_var *var)
{
	if (mapping_is(var->mapping, "VERTEXID"))
		return "uint(gl_VertexID)";
	if (gt->type == GS_SHADER_PIXEL && mapping_is(var->mapping, "POSITION"))
		return "gl_FragCoord";
	return nullptr;
}

void copy_member(struct glsl_translator *gt, const struct shader_var *member, const char *dst,
		 const char *src_prefix)
{
	struct dstr new_dst = {};
	dstr_printf(&new_dst, "%s.%s", dst, member->name);

	struct shader_struct *st = find_struct(gt, member->type);
	if (st) {
		struct dstr new_src = {};
		dstr_printf(&new_src, "%s%s_", src_prefix, member->name);
		for (size_t i = 0; i < st->vars.num; i++)
			copy_member(gt, st->vars.array + i, new_dst.array, new_src.array);
		dstr_free(&new_src);
	} else {
		const char *value = input_value(gt, member);
		if (value)
			dstr_catf(&gt->glsl, "%s = %s;\n", new_dst.array, value);
		else
			dstr_catf(&gt->glsl, "%s = %s%s;\n", new_dst.array, src_prefix,
				  member->name);
	}
	dstr_free(&new_dst);
}

void copy_inputs(struct glsl_translator *gt, const struct shader_func *main)
{
	if (!main->params.num)
		return;
	const struct shader_var *param = main->params.array;

	struct shader_struct *st = find_struct(gt, param->type);
	if (st) {
		struct dstr dst = {}, src = {};
		dstr_printf(&dst, "\t%s", param->name);
		dstr_printf(&src, "inputval_%s_", param->name);
		for (size_t i = 0; i < st->vars.num; i++)
			copy_member(gt, st->vars.array + i, dst.array, src.array);
		dstr_free(&dst);
		dstr_free(&src);
		return;
	}

	const char *value = input_value(gt, param);
	if (value)
		dstr_catf(&gt->glsl, "\t%s = %s;\n", param->name, value);
	else
		dstr_catf(&gt->glsl, "\t%s = inputval_%s;\n", param->name, param->name);
}

void copy_output_member(struct glsl_translator *gt, const struct shader_var *member,
			const char *dst, const char *src_prefix)
{
	struct dstr new_dst = {};
	dstr_printf(&new_dst, "%s_%s", dst, member->name);

	struct shader_struct *st = find_struct(gt, member->type);
	if (st) {
		struct dstr new_src = {};
		dstr_printf(&new_src, "%s%s.", src_prefix, member->name);
		for (size_t i = 0; i < st->vars.num; i++)
			copy_output_member(gt, st->vars.array + i, new_dst.array, new_src.array);
		dstr_free(&new_src);
	} else if (gt->type == GS_SHADER_VERTEX && mapping_is(member->mapping, "POSITION")) {
		dstr_catf(&gt->glsl, "\tgl_Position = %s%s;\n", src_prefix, member->name);
	} else {
		dstr_catf(&gt->glsl, "%s = %s%s;\n", new_dst.array, src_prefix, member->name);
	}
	dstr_free(&new_dst);
}

void write_main(struct glsl_translator *gt, const struct shader_func *main)
{
	dstr_cat(&gt->glsl, "void main(void)\n{\n");
	for (size_t i = 0; i < main->params.num; i++) {
		const struct shader_var *param = main->params.array + i;
		dstr_cat(&gt->glsl, "\t");
		write_type(gt, param->type);
		dstr_cat(&gt->glsl, " ");
		dstr_cat(&gt->glsl, param->name);
		dstr_cat(&gt->glsl, ";\n");
	}

	/* Without a mapping a structure result is copied member by member into the outputs;
	 * any other result already has its output variable "outputval" declared above. */
	struct shader_struct *ret = find_struct(gt, main->return_type);
	bool copy_out = !main->mapping && ret;
	if (copy_out) {
		dstr_cat(&gt->glsl, "\t");
		dstr_cat(&gt->glsl, main->return_type);
		dstr_cat(&gt->glsl, " outputval;\n\n");
	}

	copy_inputs(gt, main);

	dstr_cat(&gt->glsl, "\n\toutputval = _main_wrap(");
	for (size_t i = 0; i < main->params.num; i++) {
		if (i)
			dstr_cat(&gt->glsl, ", ");
		dstr_cat(&gt->glsl, main->params.array[i].name);
	}
	dstr_cat(&gt->glsl, ");\n");

	if (copy_out) {
		dstr_cat(&gt->glsl, "\n");
		for (size_t i = 0; i < ret->vars.num; i++)
			copy_output_member(gt, ret->vars.array + i, "\toutputval", "outputval.");
	}
	dstr_cat(&gt->glsl, "}\n");
}

/* --- final naming --------------------------------------------------------------------- */

bool is_name_char(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
	       c == '_';
}

/* Replaces every whole identifier `find` in the text; a longer name that merely begins or
 * ends with it is left alone. */
void replace_identifier(struct dstr *text, const char *find, const char *replace)
{
	size_t find_len = strlen(find);
	if (!find_len || !text->len)
		return;

	struct dstr out = {};
	const char *cur = text->array;
	const char *end = text->array + text->len;
	while (cur < end) {
		const char *hit = strstr(cur, find);
		if (!hit)
			break;
		bool whole =
		    (hit == text->array || !is_name_char(hit[-1])) && !is_name_char(hit[find_len]);
		dstr_ncat(&out, cur, (size_t)(hit - cur));
		if (whole)
			dstr_cat(&out, replace);
		else
			dstr_ncat(&out, hit, find_len);
		cur = hit + find_len;
	}
	dstr_ncat(&out, cur, (size_t)(end - cur));
	dstr_free(text);
	*text = out;
}

void rename_attribs(struct glsl_translator *gt)
{
	unsigned int inputs = 0, outputs = 0;
	struct dstr new_name = {};
	for (size_t i = 0; i < gt->attribs.num; i++) {
		struct glsl_attrib *attrib = gt->attribs.array + i;
		if (attrib->input)
			dstr_printf(&new_name, "%s%u", gt->input_prefix, inputs++);
		else
			dstr_printf(&new_name, "%s%u", gt->output_prefix, outputs++);
		replace_identifier(&gt->glsl, attrib->name.array, new_name.array);
		dstr_copy_dstr(&attrib->name, &new_name);
	}
	dstr_free(&new_name);
}

void write_load_functions(struct glsl_translator *gt)
{
	dstr_cat(&gt->glsl, "vec4 zub_load_2d(sampler2D s, ivec3 p_lod)\n");
	dstr_cat(&gt->glsl, "{\n");
	dstr_cat(&gt->glsl, "\tint lod = p_lod.z;\n");
	dstr_cat(&gt->glsl, "\tvec2 size = textureSize(s, lod);\n");
	dstr_cat(&gt->glsl, "\tvec2 p = (vec2(p_lod.xy) + 0.5) / size;\n");
	dstr_cat(&gt->glsl, "\tvec4 color = textureLod(s, p, lod);\n");
	dstr_cat(&gt->glsl, "\treturn color;\n");
	dstr_cat(&gt->glsl, "}\n\n");

	dstr_cat(&gt->glsl, "vec4 zub_load_3d(sampler3D s, ivec4 p_lod)\n");
	dstr_cat(&gt->glsl, "{\n");
	dstr_cat(&gt->glsl, "\tint lod = p_lod.w;\n");
	dstr_cat(&gt->glsl, "\tvec3 size = textureSize(s, lod);\n");
	dstr_cat(&gt->glsl, "\tvec3 p = (vec3(p_lod.xyz) + 0.5) / size;\n");
	dstr_cat(&gt->glsl, "\tvec4 color = textureLod(s, p, lod);\n");
	dstr_cat(&gt->glsl, "\treturn color;\n");
	dstr_cat(&gt->glsl, "}\n\n");
}

} // namespace

extern "C" {

void glsl_translator_init(struct glsl_translator *gt, enum gs_shader_kind type)
{
	memset(gt, 0, sizeof(*gt));
	gt->type = type;
	gt->input_prefix = type == GS_SHADER_VERTEX ? "_input_attrib" : "_vertex_shader_attrib";
	gt->output_prefix =
	    type == GS_SHADER_VERTEX ? "_vertex_shader_attrib" : "_pixel_shader_attrib";
	shader_parser_init(&gt->parser);
	gt->sincos_counter = 1;
}

void glsl_translator_free(struct glsl_translator *gt)
{
	for (size_t i = 0; i < gt->attribs.num; i++)
		dstr_free(&gt->attribs.array[i].name);
	da_free(gt->attribs);
	dstr_free(&gt->glsl);
	shader_parser_free(&gt->parser);
}

bool glsl_translate(struct glsl_translator *gt, const char *shader, const char *file)
{
	bool success = shader_parse(&gt->parser, shader, file);
	char *messages = error_data_buildstring(&gt->parser.cfp.error_list);
	if (messages) {
		if (*messages)
			blog(LOG_WARNING, "Shader parser errors/warnings:\n%s\n", messages);
		bfree(messages);
	}
	if (!success)
		return false;
	return glsl_build(gt);
}

bool glsl_build(struct glsl_translator *gt)
{
	struct shader_func *main = shader_parser_getfunc(&gt->parser, "main");
	if (!main) {
		blog(LOG_ERROR, "function 'main' not found");
		return false;
	}

	dstr_copy(&gt->glsl, "#version 330\n\n");
	dstr_cat(&gt->glsl, "const bool zub_glsl_compile = true;\n\n");
	write_load_functions(gt);

	for (size_t i = 0; i < gt->parser.params.num; i++)
		write_global(gt, gt->parser.params.array + i);
	dstr_cat(&gt->glsl, "\n");

	for (size_t i = 0; i < main->params.num; i++)
		write_inputs_outputs(gt, main->params.array + i, true, "inputval_");
	dstr_cat(&gt->glsl, "\n");

	struct shader_var outputval = {};
	outputval.type = main->return_type;
	outputval.name = (char *)"outputval";
	outputval.mapping = main->mapping;
	write_inputs_outputs(gt, &outputval, false, "");
	dstr_cat(&gt->glsl, "\n");

	if (gt->type == GS_SHADER_VERTEX)
		dstr_cat(&gt->glsl, "out gl_PerVertex {\n\tvec4 gl_Position;\n};\n\n");

	write_structs(gt);
	write_functions(gt);
	write_main(gt, main);
	rename_attribs(gt);
	return true;
}

} // extern "C"
