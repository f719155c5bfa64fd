// Effect compilation: parameters and techniques of the effect, and for every pass and
// stage a self-contained shader text holding only what the stage's entry function needs.
#include "effect-parser.h"
#include "effect-grammar.h"
#include "shader-parser.h"
#include "util/base.h"

namespace {

// One stage's text under construction.
struct StageText {
	struct dstr text = {};
	DARRAY(char *) used_params = {}; // uniform parameters declared, in order
	// The pass's call with blank tokens left out; write_main places it after "return".
	struct dstr call = {};

	// Frees the copied names along with both strings. These members are raw owning pointers, so
	// pass a StageText by reference: a copy would free them a second time.
	~StageText()
	{
		dstr_free(&text);
		dstr_free(&call);
		for (size_t i = 0; i < used_params.num; i++)
			bfree(used_params.array[i]);
		da_free(used_params);
	}
};

// Each prefix ends in a space so that write_var can append the type directly; other kinds are
// written without a keyword.
const char *kind_prefix(enum effect_var_kind kind)
{
	switch (kind) {
	case EFFECT_VAR_INOUT:
		return "inout ";
	case EFFECT_VAR_OUT:
		return "out ";
	case EFFECT_VAR_UNIFORM:
		return "uniform ";
	default:
		return "";
	}
}

// Serves structure members and function parameters alike and adds no separator, so the caller
// writes the ";" or ", ". An output mapped to COLOR comes out as "out float4 c : COLOR".
void write_var(struct dstr *out, const struct effect_parser_var *var)
{
	dstr_cat(out, kind_prefix(var->var_type));
	dstr_cat(out, var->type);
	dstr_cat(out, " ");
	dstr_cat(out, var->name);
	if (var->mapping) {
		dstr_cat(out, " : ");
		dstr_cat(out, var->mapping);
	}
}

// The written mark turns a repeated call within one stage into a no-op, so callers need not check
// it first and a uniform enters used_params only once.
void write_param(StageText &st, struct effect_parser_param *param)
{
	if (param->written)
		return;
	if (param->is_const) {
		dstr_cat(&st.text, "const ");
	} else if (param->is_uniform) {
		dstr_cat(&st.text, "uniform ");
		// Only uniforms that are not const are recorded, because link_params looks up each
		// recorded name in the compiled shader and fails if one is absent.
		char *name = bstrdup(param->name);
		da_push_back(st.used_params, &name);
	}
	dstr_cat(&st.text, param->type);
	dstr_cat(&st.text, " ");
	dstr_cat(&st.text, param->name);
	if (param->array_count)
		dstr_catf(&st.text, "[%u]", param->array_count);
	dstr_cat(&st.text, ";\n");
	param->written = true;
}

void write_struct(StageText &st, struct effect_parser_struct *s)
{
	dstr_cat(&st.text, "struct ");
	dstr_cat(&st.text, s->name);
	dstr_cat(&st.text, " {");
	for (size_t i = 0; i < s->vars.num; i++) {
		dstr_cat(&st.text, "\n\t");
		write_var(&st.text, &s->vars.array[i]);
		dstr_cat(&st.text, ";");
	}
	dstr_cat(&st.text, "\n};\n");
	s->written = true;
}

// Values are read with the index of states, so the two lists must run in parallel.
void write_sampler(StageText &st, struct effect_parser_sampler *s)
{
	dstr_cat(&st.text, "sampler_state ");
	dstr_cat(&st.text, s->name);
	dstr_cat(&st.text, " {");
	for (size_t i = 0; i < s->states.num; i++) {
		dstr_cat(&st.text, "\n\t");
		dstr_cat(&st.text, s->states.array[i]);
		dstr_cat(&st.text, " = ");
		dstr_cat(&st.text, s->values.array[i]);
		dstr_cat(&st.text, ";\n");
	}
	dstr_cat(&st.text, "\n};\n");
	s->written = true;
}

// Appends everything the function depends on before the function itself, depth first, so that a
// name is declared above its first use. If an entry function calls a helper that reads a uniform,
// the text holds the uniform, then the helper, then the entry function.
void write_function(struct effect_parser *ep, StageText &st, struct effect_parser_func *f)
{
	// Set before the dependencies are walked: a function that depends on itself, directly or
	// through others, is then not entered again and the recursion ends.
	f->written = true;

	for (size_t i = 0; i < f->param_deps.num; i++) {
		if (auto *param = ep_getparam(ep, f->param_deps.array[i]))
			write_param(st, param);
	}
	if (f->param_deps.num)
		dstr_cat(&st.text, "\n\n");

	for (size_t i = 0; i < f->sampler_deps.num; i++) {
		auto *s = ep_getsampler(ep, f->sampler_deps.array[i]);
		if (s && !s->written) {
			write_sampler(st, s);
			dstr_cat(&st.text, "\n");
		}
	}
	for (size_t i = 0; i < f->struct_deps.num; i++) {
		auto *s = ep_getstruct(ep, f->struct_deps.array[i]);
		if (s && !s->written) {
			write_struct(st, s);
			dstr_cat(&st.text, "\n");
		}
	}
	for (size_t i = 0; i < f->func_deps.num; i++) {
		auto *dep = ep_getfunc(ep, f->func_deps.array[i]);
		if (dep && !dep->written) {
			write_function(ep, st, dep);
			dstr_cat(&st.text, "\n\n");
		}
	}

	dstr_cat(&st.text, f->ret_type);
	dstr_cat(&st.text, " ");
	dstr_cat(&st.text, f->name);
	dstr_cat(&st.text, "(");
	for (size_t i = 0; i < f->param_vars.num; i++) {
		if (i)
			dstr_cat(&st.text, ", ");
		write_var(&st.text, &f->param_vars.array[i]);
	}
	dstr_cat(&st.text, ")\n");
	// The contents must bring their own braces, as none are written here. The function's own
	// mapping is also left out; write_main puts it on main.
	dstr_cat_dstr(&st.text, &f->contents);
	dstr_cat(&st.text, "\n");
}

// A parameter reaches main when it has a mapping or is a structure whose first member has.
bool is_mapped(struct effect_parser *ep, const struct effect_parser_var *var)
{
	if (var->mapping)
		return true;
	auto *s = ep_getstruct(ep, var->type);
	// A plain type such as float4 finds no structure, so without a mapping of its own it stays out
	// of main.
	return s && s->vars.num && s->vars.array[0].mapping;
}

// Wraps the entry function: "float4 PSDraw(VertInOut v) : TARGET" called as "PSDraw(v);" becomes
// "float4 main(VertInOut v) : TARGET" returning that call. Main keeps the entry function's
// parameter names, so the pass has to use the same names in its call.
void write_main(struct effect_parser *ep, StageText &st, struct effect_parser_func *f)
{
	dstr_cat(&st.text, "\n");
	dstr_cat(&st.text, f->ret_type);
	dstr_cat(&st.text, " main(");
	// The index cannot decide the comma as it does in write_function, since earlier parameters may
	// have been skipped as unmapped.
	bool first = true;
	for (size_t i = 0; i < f->param_vars.num; i++) {
		const struct effect_parser_var *var = &f->param_vars.array[i];
		if (!is_mapped(ep, var))
			continue;
		if (!first)
			dstr_cat(&st.text, ", ");
		first = false;
		dstr_cat(&st.text, var->type);
		dstr_cat(&st.text, " ");
		dstr_cat(&st.text, var->name);
		if (var->mapping) {
			dstr_cat(&st.text, " : ");
			dstr_cat(&st.text, var->mapping);
		}
	}
	dstr_cat(&st.text, ")");
	if (f->mapping) {
		dstr_cat(&st.text, " : ");
		dstr_cat(&st.text, f->mapping);
	}
	dstr_cat(&st.text, "\n{\n\treturn ");
	// No ";" is added after the call, so it has to come from the call's own tokens.
	dstr_cat_dstr(&st.text, &st.call);
	dstr_cat(&st.text, "\n}\n");
}

// The marks sit in the parser's records, which all stages share. Left set, they would make the
// next stage omit declarations it needs.
void clear_written(struct effect_parser *ep)
{
	for (size_t i = 0; i < ep->params.num; i++)
		ep->params.array[i].written = false;
	for (size_t i = 0; i < ep->structs.num; i++)
		ep->structs.array[i].written = false;
	for (size_t i = 0; i < ep->funcs.num; i++)
		ep->funcs.array[i].written = false;
	for (size_t i = 0; i < ep->samplers.num; i++)
		ep->samplers.array[i].written = false;
}

void build_stage_text(struct effect_parser *ep, StageText &st, const effect_call_tokens &call)
{
	const struct cf_token *t = call.array;
	if (!t)
		return;
	// The scans here have no length check; the token list must end with a CF_TOKEN_NONE token.
	while (t->type != CF_TOKEN_NONE && token_is_blank(t))
		t++;
	// A stage given as NULL, or with no tokens, leaves the text empty. Nothing has been marked as
	// written yet, so skipping clear_written is fine.
	if (t->type == CF_TOKEN_NONE || token_equals(t, "NULL"))
		return;

	const struct cf_token *entry = t;
	for (; t->type != CF_TOKEN_NONE; t++) {
		if (token_is_blank(t))
			continue;
		struct dstr word = {};
		dstr_copy_strref(&word, &t->str);
		if (word.array) {
			// A uniform may appear only as an argument in the pass's call, where the entry
			// function's own dependencies would not list it, so words of the call are checked too.
			if (auto *param = ep_getparam(ep, word.array))
				write_param(st, param);
		}
		dstr_free(&word);
		// Tokens are joined without blanks: "PSDraw( v, 1.0 );" is stored as "PSDraw(v,1.0);".
		dstr_cat_strref(&st.call, &t->str);
	}

	struct dstr entry_name = {};
	dstr_copy_strref(&entry_name, &entry->str);
	auto *func = entry_name.array ? ep_getfunc(ep, entry_name.array) : nullptr;
	dstr_free(&entry_name);
	if (func) {
		write_function(ep, st, func);
		write_main(ep, st, func);
	}
	clear_written(ep);
}

// Pairs each recorded uniform's effect parameter with its shader parameter by name. The effect's
// parameters must already be filled in, which is why effect_parser_compile runs compile_params
// before any pass.
bool link_params(gs_effect_t *effect, gs_shader_t *shader, const StageText &st,
		 pass_param_list &links)
{
	for (size_t i = 0; i < st.used_params.num; i++) {
		struct pass_shaderparam link;
		link.eparam = gs_effect_get_param_by_name(effect, st.used_params.array[i]);
		link.sparam = gs_shader_get_param_by_name(shader, st.used_params.array[i]);
		if (!link.sparam) {
			blog(LOG_ERROR, "Effect shader parameter not found");
			return false;
		}
		da_push_back(links, &link);
	}
	return true;
}

void compile_params(struct effect_parser *ep, decltype(gs_effect::params) &out,
		    decltype(effect_parser::params) &in)
{
	for (size_t i = 0; i < in.num; i++) {
		struct effect_parser_param *src = &in.array[i];
		struct gs_effect_param *param = (struct gs_effect_param *)da_push_back_new(out);
		param->name = bstrdup(src->name);
		param->type = get_shader_param_type(src->type);
		param->effect = ep->effect;
		// Moves the buffer instead of copying it, so the parser's record no longer holds the
		// default value afterwards.
		da_move(param->default_val, src->default_val);

		for (size_t j = 0; j < src->annotations.num; j++) {
			struct effect_parser_param *a = &src->annotations.array[j];
			struct gs_effect_param *ann =
				(struct gs_effect_param *)da_push_back_new(param->annotations);
			ann->name = bstrdup(a->name);
			ann->type = get_shader_param_type(a->type);
			ann->effect = ep->effect;
			da_move(ann->default_val, a->default_val);
		}
	}
}

} // namespace

// Builds, creates and links one stage of one pass. It returns false both when the shader cannot be
// created and when one of its uniforms cannot be linked.
bool effect_parser_compile_pass_shader(struct effect_parser *ep,
				       struct effect_parser_technique *tech,
				       struct effect_parser_pass *pass_rec, gs_epass_t *pass,
				       size_t pass_idx, bool vertex)
{
	StageText st;
	build_stage_text(ep, st, vertex ? pass_rec->vertex_program : pass_rec->fragment_program);

	// This label names the shader to the create call, for example "draw.effect (Vertex shader,
	// technique Draw, pass 0)".
	struct dstr name = {};
	dstr_copy(&name, ep->effect->effect_path);
	dstr_cat(&name, vertex ? " (Vertex " : " (Pixel ");
	dstr_catf(&name, "shader, technique %s, pass %u)", tech->name, (unsigned)pass_idx);

	const char *text = st.text.array ? st.text.array : "";
	gs_shader_t *shader = nullptr;
	if (vertex) {
		shader = gs_vertexshader_create(text, name.array, nullptr);
		// Stored before the result is checked, so the pass holds the shader even if linking fails
		// later.
		pass->vertshader = shader;
	} else {
		shader = gs_pixelshader_create(text, name.array, nullptr);
		pass->pixelshader = shader;
	}
	dstr_free(&name);

	if (!shader)
		return false;
	return link_params(ep->effect, shader, st,
			   vertex ? pass->vertshader_params : pass->pixelshader_params);
}

bool effect_parser_compile(struct effect_parser *ep)
{
	gs_effect_t *effect = ep->effect;
	compile_params(ep, effect->params, ep->params);
	// Addresses are taken only after compile_params has added every parameter, because growing the
	// array could move its elements.
	for (size_t i = 0; i < effect->params.num; i++) {
		struct gs_effect_param *param = &effect->params.array[i];
		ep->params.array[i].param = param;
		if (strcmp(param->name, "ViewProj") == 0)
			effect->view_proj = param;
		else if (strcmp(param->name, "World") == 0)
			effect->world = param;
	}

	bool success = true;
	for (size_t t = 0; t < ep->techniques.num; t++) {
		struct effect_parser_technique *tech_rec = &ep->techniques.array[t];
		struct gs_effect_technique *tech =
			(struct gs_effect_technique *)da_push_back_new(effect->techniques);
		tech->name = bstrdup(tech_rec->name);
		tech->effect = effect;
		// Sized once up front, so the pass pointers kept in the parser's records stay valid while
		// the loop runs.
		da_resize(tech->passes, tech_rec->passes.num);

		for (size_t i = 0; i < tech_rec->passes.num; i++) {
			struct effect_parser_pass *pass_rec = &tech_rec->passes.array[i];
			gs_epass_t *pass = &tech->passes.array[i];
			pass->name = bstrdup(pass_rec->name);
			pass_rec->pass = pass;

			// A failure does not stop the loops: the other stage and the remaining passes are
			// still compiled, so one run logs every failing stage.
			if (!effect_parser_compile_pass_shader(ep, tech_rec, pass_rec, pass, i, true)) {
				blog(LOG_ERROR, "Pass (%zu) <%s> missing vertex shader!", i,
				     pass->name ? pass->name : "");
				success = false;
			}
			if (!effect_parser_compile_pass_shader(ep, tech_rec, pass_rec, pass, i, false)) {
				blog(LOG_ERROR, "Pass (%zu) <%s> missing pixel shader!", i,
				     pass->name ? pass->name : "");
				success = false;
			}
		}
	}
	return success;
}
