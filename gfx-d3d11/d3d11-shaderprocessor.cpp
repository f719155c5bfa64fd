/* The effect-language to HLSL translator: token rewrites, parameter records, sampler states
 * and the input layout of a vertex shader's main function. */
#include "d3d11-shaderprocessor.h"

#include "util/base.h"
#include "util/dstr.h"

#include <cctype>
#include <cstdlib>

namespace
{

/* Effect semantic names and the Direct3D names they become; searched in this order. */
const char *const semantic_names[][2] = {
    {"POSITION", "SV_Position"}, {"NORMAL", "NORMAL"},     {"COLOR", "COLOR"},
    {"TANGENT", "TANGENT"},      {"TEXCOORD", "TEXCOORD"}, {"VERTEXID", "VERTEXID"},
};

// BuildString compares these with whole tokens, so a longer identifier that merely contains TARGET
// is left alone.
const char *const token_rewrites[][2] = {
    {"POSITION", "SV_Position"}, {"TARGET", "SV_Target"},         {"texture2d", "Texture2D"},
    {"texture3d", "Texture3D"},  {"texture_cube", "TextureCube"}, {"sampler_state", "SamplerState"},
    {"VERTEXID", "SV_VertexID"},
};

/* Structures of structures are followed, but a structure that holds itself ends here. */
const int max_struct_depth = 32;

// The mapping still carries its digits here, so the exact comparisons accept COLOR, POSITION,
// NORMAL and TANGENT only without an index. TEXCOORD is matched by its first eight letters, and
// its format comes from the width of the HLSL type.
DXGI_FORMAT input_format(const char *mapping, const char *type)
{
	if (strcmp(mapping, "COLOR") == 0)
		return DXGI_FORMAT_R8G8B8A8_UNORM;
	if (strcmp(mapping, "POSITION") == 0 || strcmp(mapping, "NORMAL") == 0 ||
	    strcmp(mapping, "TANGENT") == 0)
		return DXGI_FORMAT_R32G32B32A32_FLOAT;
	if (astrcmp_n(mapping, "TEXCOORD", 8) != 0)
		return DXGI_FORMAT_UNKNOWN;
	/* The width digit follows a five-letter word ("float2"); a shorter word has none. */
	size_t len = strlen(type);
	if (len == 5)
		return DXGI_FORMAT_R32_FLOAT;
	if (len < 5)
		return DXGI_FORMAT_UNKNOWN;
	switch (type[5]) {
	case '2':
		return DXGI_FORMAT_R32G32_FLOAT;
	// Three components share the four-component format, so each element is read as 16 bytes.
	case '3':
	case '4':
		return DXGI_FORMAT_R32G32B32A32_FLOAT;
	default:
		return DXGI_FORMAT_UNKNOWN;
	}
}

D3D11_INPUT_ELEMENT_DESC make_element(const char *mapping, const char *type)
{
	// Splits the semantic at its first digit: "TEXCOORD12" gives the name TEXCOORD and index 12,
	// while "NORMAL" has no digits and gets index 0.
	size_t split = 0;
	while (mapping[split] && !isdigit((unsigned char)mapping[split]))
		split++;
	std::string name(mapping, split);
	UINT index = mapping[split] ? (UINT)strtoul(mapping + split, nullptr, 10) : 0;

	// This ends up pointing into the static table, never at the local name or the parser's text,
	// so SemanticName stays valid after both are gone.
	const char *semantic = nullptr;
	for (const auto &entry : semantic_names)
		if (name == entry[0]) {
			semantic = entry[1];
			break;
		}
	if (!semantic)
		throw "Unknown Semantic Name";

	// Zeroed so that the byte offset is 0, as each stream has a slot of its own; assign_slots
	// fills in InputSlot later.
	D3D11_INPUT_ELEMENT_DESC element{};
	element.SemanticName = semantic;
	element.SemanticIndex = index;
	element.Format = input_format(mapping, type);
	element.InputSlotClass = D3D11_INPUT_PER_VERTEX_DATA;
	return element;
}

// Ignores case and returns the first match. The pointer refers into the vector, so it must not be
// kept while elements are being added.
D3D11_INPUT_ELEMENT_DESC *find_element(std::vector<D3D11_INPUT_ELEMENT_DESC> &inputs,
				       const char *semantic, UINT index)
{
	for (auto &element : inputs)
		if (astrcmpi(element.SemanticName, semantic) == 0 && element.SemanticIndex == index)
			return &element;
	return nullptr;
}

/* Slots in the order a vertex buffer hands out its streams: position, normal, colour,
 * tangent, then the texture coordinates by index while they are present. */
void assign_slots(std::vector<D3D11_INPUT_ELEMENT_DESC> &inputs)
{
	// Absent semantics leave no gap: a shader with position, colour and two texture coordinates
	// gets slots 0, 1, 2 and 3.
	UINT slot = 0;
	for (const char *semantic : {"SV_Position", "NORMAL", "COLOR", "TANGENT"}) {
		D3D11_INPUT_ELEMENT_DESC *element = find_element(inputs, semantic, 0);
		if (element)
			element->InputSlot = slot++;
	}
	// Texture coordinate indices must run from 0 without a hole, since the first missing one ends
	// the loop.
	for (UINT index = 0;; index++) {
		D3D11_INPUT_ELEMENT_DESC *element = find_element(inputs, "TEXCOORD", index);
		if (!element)
			break;
		element->InputSlot = slot++;
	}
}

} // namespace

ShaderProcessor::ShaderProcessor(gs_device_t *device) : device(device)
{
	shader_parser_init(&parser);
}

ShaderProcessor::~ShaderProcessor()
{
	shader_parser_free(&parser);
}

void ShaderProcessor::Process(const char *text, const char *file)
{
	// The messages are fetched before the result is tested, so warnings from a successful parse
	// are logged too.
	bool success = shader_parse(&parser, text, file);
	char *messages = error_data_buildstring(&parser.cfp.error_list);
	if (messages) {
		blog(LOG_WARNING, "Shader parser errors/warnings:\n%s\n", messages);
		bfree(messages);
	}
	if (!success)
		throw "Failed to parse shader";
}

std::string ShaderProcessor::BuildString()
{
	// Placed ahead of the tokens so that the shader text can refer to the constant from its first
	// line on.
	std::string out = "static const bool zub_glsl_compile = false;\n\n";
	for (cf_token *token = cf_preprocessor_get_tokens(&parser.cfp.pp);
	     token && token->type != CF_TOKEN_NONE; token++) {
		// The token text is a slice with a length and no terminator, which is why it is compared
		// with strref_cmp and appended by length. Nothing is inserted between tokens; spacing
		// comes from the tokens themselves.
		const char *replacement = nullptr;
		if (strref_cmp(&token->str, "texture_rect") == 0)
			throw "texture_rect is not supported in D3D";
		for (const auto &entry : token_rewrites)
			if (strref_cmp(&token->str, entry[0]) == 0) {
				replacement = entry[1];
				break;
			}
		if (replacement)
			out += replacement;
		else
			out.append(token->str.array, token->str.len);
	}
	return out;
}

void ShaderProcessor::BuildParams(std::vector<gs_shader_param> &params)
{
	// Counts textures only. For a texture, a float4 and another texture, the two textures get 0
	// and 1, and UploadParams uses these numbers as binding slots.
	uint32_t textures = 0;
	for (size_t i = 0; i < parser.params.num; i++) {
		const shader_var &var = parser.params.array[i];
		// Samplers are left to BuildSamplers, and variables that are not uniforms are not settable
		// from outside.
		if (var.var_type != SHADER_VAR_UNIFORM || strcmp(var.type, "sampler") == 0)
			continue;

		gs_shader_param param;
		param.name = var.name;
		param.type = get_shader_param_type(var.type);
		param.arrayCount = var.array_count;
		// The bytes are copied because the parser that owns them is freed with the processor.
		param.defaultValue.assign(var.default_val.array,
					  var.default_val.array + var.default_val.num);
		if (param.type == GS_SHADER_PARAM_TEXTURE)
			param.textureID = textures++;
		params.push_back(std::move(param));
	}
}

void ShaderProcessor::BuildSamplers(std::vector<ShaderSampler> &samplers)
{
	for (size_t i = 0; i < parser.samplers.num; i++) {
		shader_sampler &block = parser.samplers.array[i];
		gs_sampler_desc desc{};
		shader_sampler_convert(&block, &desc);
		ShaderSampler record;
		record.name = block.name;
		// The constructor creates the native sampler at once, so HRError can leave from here; the
		// samplers already in the list stay owned by it.
		record.sampler.reset(new gs_sampler_state(device, &desc));
		samplers.push_back(std::move(record));
	}
}

void ShaderProcessor::AddInputs(const shader_var &var,
				std::vector<D3D11_INPUT_ELEMENT_DESC> &inputs, int depth)
{
	// A semantic marks a leaf, even when the type is a structure. VERTEXID is skipped because the
	// runtime generates it and no vertex buffer supplies it.
	if (var.mapping) {
		if (strcmp(var.mapping, "VERTEXID") != 0)
			inputs.push_back(make_element(var.mapping, var.type));
		return;
	}
	// With no semantic, the variable counts only as a container. A type that is not a structure
	// yields null and adds no input.
	shader_struct *st = shader_parser_getstruct(&parser, var.type);
	if (!st || depth >= max_struct_depth)
		return;
	for (size_t i = 0; i < st->vars.num; i++)
		AddInputs(st->vars.array[i], inputs, depth + 1);
}

void ShaderProcessor::BuildInputLayout(std::vector<D3D11_INPUT_ELEMENT_DESC> &inputs)
{
	shader_func *main = shader_parser_getfunc(&parser, "main");
	if (!main)
		throw "Failed to find 'main' shader function";
	for (size_t i = 0; i < main->params.num; i++)
		AddInputs(main->params.array[i], inputs, 0);
	// Slots follow the semantic rather than the declaration order, so they can be given out only
	// once the inputs of all parameters are collected.
	assign_slots(inputs);
}
