/* Shader objects of the Direct3D 11 backend: a vertex or pixel shader built from
 * effect-language text, its parameters laid out in one constant buffer, and what a vertex
 * shader tells the vertex buffer about the streams it reads. */
#pragma once

#include "d3d11-shaderprocessor.h"

enum gs_shader_type {
	GS_SHADER_VERTEX = 0,
	GS_SHADER_PIXEL = 1,
};

struct gs_shader : gs_obj {
	gs_shader_type type;
	std::vector<gs_shader_param> params;
	ComPtr<ID3D11Buffer> constants;
	size_t constantSize = 0;
	D3D11_BUFFER_DESC bd{};
	std::vector<uint8_t> data; /* the compiled bytecode */

	gs_shader(gs_device_t *device, gs_type obj_type, gs_shader_type type)
	    : gs_obj(device, obj_type), type(type)
	{
	}

	/* Before a draw: binds the textures of texture parameters (and their next
	 * samplers) and writes the constant data when a value changed.  Raises "Not all
	 * shader parameters were set", "Invalid constant data size given to shader" or
	 * HRError "Could not lock constant buffer"; values and changed flags then stay as
	 * they were. */
	void UploadParams();
	/* After a rebuild: every parameter back at its default (or empty), no next
	 * sampler. */
	void ResetParams();

      protected:
	/* Parses text and fills the parameters; gives the HLSL text. */
	std::string Translate(ShaderProcessor &processor, const char *text, const char *file);
	/* Lays out the parameters and makes the constant buffer when there is constant data. */
	void BuildConstantBuffer();
	/* The constant buffer from bd. */
	void CreateConstantBuffer();
};

struct gs_vertex_shader : gs_shader {
	ComPtr<ID3D11VertexShader> shader;
	ComPtr<ID3D11InputLayout> layout;
	gs_shader_param *world = nullptr;
	gs_shader_param *viewProj = nullptr;
	std::vector<D3D11_INPUT_ELEMENT_DESC> layoutData;
	bool hasNormals = false;
	bool hasColors = false;
	bool hasTangents = false;
	uint32_t nTexUnits = 0;

	gs_vertex_shader(gs_device_t *device, const char *file, const char *text);

	void ReleaseNative() override;
	void Rebuild() override;

      private:
	/* Shader and input layout from the bytecode. */
	void CreateNative();
};

struct gs_pixel_shader : gs_shader {
	ComPtr<ID3D11PixelShader> shader;
	std::vector<ShaderSampler> samplers;

	gs_pixel_shader(gs_device_t *device, const char *file, const char *text);

	void ReleaseNative() override;
	void Rebuild() override;

      private:
	void CreateNative();
};
