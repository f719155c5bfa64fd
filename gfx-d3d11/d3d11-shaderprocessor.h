/* The translator from the effect language to HLSL: one per shader construction.  It parses
 * the text with the core's shader parser and gives the HLSL text, the parameter records,
 * a pixel shader's sampler states and a vertex shader's input elements.  Failures are raised
 * as plain messages (const char *) or HRError, like every construction step of the
 * backend. */
#pragma once

#include "d3d11-subsystem.h"
#include "graphics/shader-parser.h"

#include <memory>
#include <string>

/* A shader parameter; the shader keeps them in declaration order and hands out pointers to
 * them as parameter handles. */
struct gs_shader_param {
	std::string name;
	gs_shader_param_type type = GS_SHADER_PARAM_UNKNOWN;
	uint32_t textureID = 0; /* textures declared before this one, for a texture */
	gs_sampler_state *nextSampler = nullptr;
	int arrayCount = 0;
	size_t pos = 0; /* byte offset into the constant buffer */
	std::vector<uint8_t> curValue;
	std::vector<uint8_t> defaultValue;
	bool changed = false;
};

/* A sampler_state block of a pixel shader with the state made from it; the position in the
 * shader's list is the sampler slot it binds to. */
struct ShaderSampler {
	std::string name;
	std::unique_ptr<gs_sampler_state> sampler;
};

class ShaderProcessor
{
      public:
	explicit ShaderProcessor(gs_device_t *device);
	~ShaderProcessor();
	ShaderProcessor(const ShaderProcessor &) = delete;
	ShaderProcessor &operator=(const ShaderProcessor &) = delete;

	/* Parses text (file labels messages); logs the parser's messages and raises
	 * "Failed to parse shader" on failure. */
	void Process(const char *text, const char *file);
	/* The HLSL source: the backend's prologue and every token with the rewrites. */
	std::string BuildString();
	void BuildParams(std::vector<gs_shader_param> &params);
	void BuildSamplers(std::vector<ShaderSampler> &samplers);
	void BuildInputLayout(std::vector<D3D11_INPUT_ELEMENT_DESC> &inputs);

      private:
	void AddInputs(const shader_var &var, std::vector<D3D11_INPUT_ELEMENT_DESC> &inputs,
		       int depth);

	gs_device_t *device;
	shader_parser parser;
};

/* --- parameter values and the constant-buffer layout (d3d11-shaderparams.cpp) ----------- */

/* Stores size bytes as the parameter's value; marks it changed only when the bytes or the
 * size differ from what it holds.  A null parameter is ignored. */
void shader_param_store(gs_shader_param *param, const void *data, size_t size);
/* Bytes of one value of a constant parameter; 0 for textures, strings and unknown types. */
size_t shader_param_value_size(gs_shader_param_type type);
/* Gives each constant parameter its position (values never straddle a 16-byte boundary
 * unless they start on one) and returns the constant size; then stores every default. */
size_t shader_layout_params(std::vector<gs_shader_param> &params);

/* --- compiling (d3d11-shadercompile.cpp) --------------------------------------------------- */

/* A compile that failed with messages: the compiler's message blob and its result. */
struct ShaderError {
	ComPtr<ID3DBlob> errors;
	HRESULT hr;
	ShaderError(ID3DBlob *blob, HRESULT hr) : hr(hr) { errors.Set(blob); }
	const char *text() const { return (const char *)errors->GetBufferPointer(); }
};

/* Compiles hlsl (its entry point "main") for target with the device's compiler and gives
 * the bytecode.  Raises "No shader string specified" for a null text, ShaderError for a
 * failure with messages and HRError "Failed to compile shader" for one without. */
std::vector<uint8_t> compile_hlsl(gs_device_t *device, const char *hlsl, const char *file,
				  const char *target);
