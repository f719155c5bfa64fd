/* Building vertex and pixel shaders, their constant buffers, and the gs_shader_ exports
 * that create, query and destroy them. */
#include "d3d11-shaders.h"

// Builds shaders from effect text and feeds their parameters to the device. A constructor
// translates the text, takes the input layout or the samplers from the processor, lays out the
// constants, compiles the HLSL and creates the native object. At draw time UploadParams binds
// textures and rewrites the constant buffer if a constant changed. Parameter handles, including
// world and viewProj, point into the params vector, so it must not grow or be reallocated after
// construction.
void gs_shader::BuildConstantBuffer()
{
	constantSize = shader_layout_params(params);
	if (!constantSize)
		return;
	// Direct3D wants a multiple of 16, so 20 bytes of constants make a 32-byte buffer.
	// constantSize itself stays unrounded because UploadParams compares its data with it.
	bd.ByteWidth = (UINT)((constantSize + 15) & ~(size_t)15);
	// Dynamic usage with CPU write access is what allows UploadParams to map the buffer with
	// discard.
	bd.Usage = D3D11_USAGE_DYNAMIC;
	bd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
	bd.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
	CreateConstantBuffer();
}

void gs_shader::CreateConstantBuffer()
{
	// No initial data is given, so the contents are undefined until the first upload.
	HRESULT hr = device->device->CreateBuffer(&bd, nullptr, constants.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create constant buffer", hr);
}

std::string gs_shader::Translate(ShaderProcessor &processor, const char *text, const char *file)
{
	// Must come first, as the HLSL text and the parameters are both read from the parser it fills.
	processor.Process(text, file);
	std::string hlsl = processor.BuildString();
	processor.BuildParams(params);
	return hlsl;
}

gs_vertex_shader::gs_vertex_shader(gs_device_t *device, const char *file, const char *text)
    : gs_shader(device, gs_type::gs_vertex_shader, GS_SHADER_VERTEX)
{
	std::string hlsl;
	{
		// The inner block frees the parser before the compile. layoutData survives this because
		// its semantic names point into a static table.
		ShaderProcessor processor(device);
		hlsl = Translate(processor, text, file);
		processor.BuildInputLayout(layoutData);
	}
	// Records which streams the shader reads; position sets no flag. The exact comparison works
	// because the names come from that same table.
	for (const D3D11_INPUT_ELEMENT_DESC &element : layoutData) {
		if (strcmp(element.SemanticName, "NORMAL") == 0)
			hasNormals = true;
		else if (strcmp(element.SemanticName, "TANGENT") == 0)
			hasTangents = true;
		else if (strcmp(element.SemanticName, "COLOR") == 0)
			hasColors = true;
		else if (strcmp(element.SemanticName, "TEXCOORD") == 0)
			nTexUnits++;
	}
	BuildConstantBuffer();
	data = compile_hlsl(device, hlsl.c_str(), file, "vs_4_0");
	CreateNative();
	// Looked up once the parameter list is final. Either stays null when the shader does not
	// declare that name.
	viewProj = gs_shader_get_param_by_name(this, "ViewProj");
	world = gs_shader_get_param_by_name(this, "World");
}

void gs_vertex_shader::CreateNative()
{
	HRESULT hr =
	    device->device->CreateVertexShader(data.data(), data.size(), nullptr, shader.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create vertex shader", hr);
	// A shader whose only input is VERTEXID has no elements, and layout then stays null. Otherwise
	// Direct3D checks the elements against the input signature in the bytecode, so both must come
	// from the same text.
	if (!layoutData.empty()) {
		hr = device->device->CreateInputLayout(layoutData.data(), (UINT)layoutData.size(),
						       data.data(), data.size(), layout.Assign());
		if (FAILED(hr))
			throw HRError("Failed to create input layout", hr);
	}
}

gs_pixel_shader::gs_pixel_shader(gs_device_t *device, const char *file, const char *text)
    : gs_shader(device, gs_type::gs_pixel_shader, GS_SHADER_PIXEL)
{
	std::string hlsl;
	{
		ShaderProcessor processor(device);
		hlsl = Translate(processor, text, file);
		processor.BuildSamplers(samplers);
	}
	BuildConstantBuffer();
	data = compile_hlsl(device, hlsl.c_str(), file, "ps_4_0");
	CreateNative();
}

void gs_pixel_shader::CreateNative()
{
	HRESULT hr =
	    device->device->CreatePixelShader(data.data(), data.size(), nullptr, shader.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create pixel shader", hr);
}

/* The value the effect system stores for a texture: the handle and the sRGB flag. */
static bool texture_value(const gs_shader_param &param, gs_texture_t **tex, bool *srgb)
{
	// A texture that was never set has an empty value and is turned away here.
	if (param.curValue.size() != sizeof(gs_texture_param_value))
		return false;
	gs_texture_param_value value;
	// Copied out because a byte vector is no object of this type to read through a cast.
	memcpy(&value, param.curValue.data(), sizeof(value));
	*tex = value.tex;
	*srgb = value.srgb;
	return true;
}

void gs_shader::UploadParams()
{
	// Collects the complete constant data on each call, changed or not, because a discarding map
	// loses the previous contents.
	std::vector<uint8_t> constData;
	constData.reserve(constantSize);
	std::vector<gs_shader_param *> changed;
	for (gs_shader_param &param : params) {
		if (param.type == GS_SHADER_PARAM_TEXTURE) {
			gs_texture_t *tex;
			bool srgb;
			// Skipping leaves the slot's current binding in place and keeps a pending next sampler
			// for a later call.
			if (!texture_value(param, &tex, &srgb))
				continue;
			if (srgb)
				device_load_texture_srgb(device, tex, (int)param.textureID);
			else
				device_load_texture(device, tex, (int)param.textureID);
			// The sampler serves one upload: it is bound to the texture's own slot and then
			// forgotten, so it has to be set again for the next one.
			if (param.nextSampler) {
				device_load_samplerstate(device, param.nextSampler,
							 (int)param.textureID);
				param.nextSampler = nullptr;
			}
			continue;
		}
		/* Untyped and string parameters have no place in the constant data. */
		if (!shader_param_value_size(param.type))
			continue;
		// Textures handled earlier in the loop are already bound when this is raised.
		if (param.curValue.empty())
			throw "Not all shader parameters were set";
		// Fills alignment gaps with zeros: after a float at 0, a vec4 at 16 needs 12 bytes of
		// padding.
		if (constData.size() < param.pos)
			constData.resize(param.pos, 0);
		constData.insert(constData.end(), param.curValue.begin(), param.curValue.end());
		if (param.changed)
			changed.push_back(&param);
	}
	// Checked before mapping, so the copy below cannot run past the buffer, which is at least
	// constantSize long.
	if (constData.size() != constantSize)
		throw "Invalid constant data size given to shader";
	// Also the way out for a shader without constants, whose buffer is null and must not be
	// mapped.
	if (changed.empty())
		return;

	D3D11_MAPPED_SUBRESOURCE map;
	HRESULT hr = device->context->Map(constants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &map);
	if (FAILED(hr))
		throw HRError("Could not lock constant buffer", hr);
	memcpy(map.pData, constData.data(), constData.size());
	device->context->Unmap(constants.Get(), 0);
	// Cleared only after the copy, so a failed map leaves the flags up and the next call tries
	// again.
	for (gs_shader_param *param : changed)
		param->changed = false;
}

namespace
{

/* The creating exports: a compile error with messages hands a copy of them to the caller
 * and is logged with the export's own wording. */
template <class Shader>
gs_shader_t *create_shader(const char *name, const char *compile_words, gs_device_t *device,
			   const char *text, const char *file, char **error_string)
{
	// Compile messages are handled inside the callback; other exceptions pass on to guarded.
	return guarded<gs_shader_t *>(name, device, nullptr, [&]() -> gs_shader_t * {
		try {
			return new Shader(device, file, text);
		} catch (const ShaderError &error) {
			// The text belongs to the blob held by error and goes away with it, so the caller
			// receives its own bmemdup copy, to be released with bfree.
			const char *messages = error.text();
			if (error_string)
				*error_string =
				    messages ? (char *)bmemdup(messages, strlen(messages) + 1)
					     : nullptr;
			blog(LOG_ERROR, "%s (D3D11): %s for %s:\n%s", name, compile_words, file,
			     messages);
			return nullptr;
		}
	});
}

} // namespace

extern "C" {

EXPORT gs_shader_t *device_vertexshader_create(gs_device_t *device, const char *shader,
					       const char *file, char **error_string)
{
	return create_shader<gs_vertex_shader>("device_vertexshader_create",
					       "Compile warnings/errors", device, shader, file,
					       error_string);
}

EXPORT gs_shader_t *device_pixelshader_create(gs_device_t *device, const char *shader,
					      const char *file, char **error_string)
{
	return create_shader<gs_pixel_shader>("device_pixelshader_create",
					      "Compiler warnings/errors", device, shader, file,
					      error_string);
}

EXPORT void gs_shader_destroy(gs_shader_t *shader)
{
	if (!shader)
		return;
	// The device must not keep a pointer to freed memory, nor take a new shader at the same
	// address for the old one.
	if (shader->device->lastVertexShader == shader)
		shader->device->lastVertexShader = nullptr;
	delete shader;
}

EXPORT int gs_shader_get_num_params(const gs_shader_t *shader)
{
	return (int)shader->params.size();
}

EXPORT gs_sparam_t *gs_shader_get_param_by_idx(gs_shader_t *shader, uint32_t param)
{
	// An index past the end gives null. A handle is a pointer into the shader and dies with it.
	return param < shader->params.size() ? &shader->params[param] : nullptr;
}

EXPORT gs_sparam_t *gs_shader_get_param_by_name(gs_shader_t *shader, const char *name)
{
	// Case matters, and the first of several equal names wins.
	for (gs_shader_param &param : shader->params)
		if (param.name == name)
			return &param;
	return nullptr;
}

EXPORT gs_sparam_t *gs_shader_get_viewproj_matrix(const gs_shader_t *shader)
{
	// This test is what makes the downcast below valid.
	if (shader->type != GS_SHADER_VERTEX)
		return nullptr;
	return static_cast<const gs_vertex_shader *>(shader)->viewProj;
}

EXPORT gs_sparam_t *gs_shader_get_world_matrix(const gs_shader_t *shader)
{
	if (shader->type != GS_SHADER_VERTEX)
		return nullptr;
	return static_cast<const gs_vertex_shader *>(shader)->world;
}
}
