/* Compiling generated HLSL with the compiler library the device loaded. */
#include "d3d11-shaderprocessor.h"

// Runs the compiler entry point held by the device over HLSL text and copies the bytecode out of
// the compiler's blob, so the result outlives it.
std::vector<uint8_t> compile_hlsl(gs_device_t *device, const char *hlsl, const char *file,
				  const char *target)
{
	if (!hlsl)
		throw "No shader string specified";

	ComPtr<ID3DBlob> code;
	ComPtr<ID3DBlob> errors;
	auto compile = reinterpret_cast<pD3DCompile>(device->d3dCompile);
	HRESULT hr = compile(hlsl, strlen(hlsl), file, nullptr, nullptr, "main", target, 0, 0,
			     code.Assign(), errors.Assign());
	if (FAILED(hr)) {
		// Messages are looked at only after a failure; warnings from a successful compile are
		// dropped.
		if (errors && errors->GetBufferSize() > 0)
			throw ShaderError(errors.Get(), hr);
		throw HRError("Failed to compile shader", hr);
	}
	const uint8_t *bytes = (const uint8_t *)code->GetBufferPointer();
	return std::vector<uint8_t>(bytes, bytes + code->GetBufferSize());
}
