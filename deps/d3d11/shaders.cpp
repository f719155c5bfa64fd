/* Shader objects and input layouts of the stand-in: made only from the stand-in
 * compiler's bytecode of the right stage, which they keep. */
#include "d3d11-internal.h"

#include <cstring>

namespace d3d11s
{

namespace
{

// One template serves both stages. The constructor copies the bytes, so the caller may free its
// code afterwards, but it checks nothing: is_bytecode() is the test for that.
template <class Interface> class ShaderObject final : public Interface, ComCount
{
      public:
	ShaderObject(const void *code, size_t size)
	    : bytecode((const uint8_t *)code, (const uint8_t *)code + size)
	{
	}
	D3D11S_UNKNOWN(Interface)
	std::vector<uint8_t> bytecode;

      private:
	void *offer(REFIID) { return nullptr; }
};

// Keeps only the number of elements, not their descriptions.
class InputLayout final : public ID3D11InputLayout, ComCount
{
      public:
	explicit InputLayout(UINT count) : count_(count) {}
	D3D11S_UNKNOWN(ID3D11InputLayout)
	UINT GetElementCount() override { return count_; }

      private:
	void *offer(REFIID) { return nullptr; }
	UINT count_;
};

} // namespace

// The size is checked before the header is read, so short input is refused. The header is copied
// out because code may not be aligned for the struct. The magic is compared as four bytes, without
// a terminator.
bool is_bytecode(const void *code, size_t size, char stage)
{
	d3d11_standin_bytecode header;
	if (!code || size < sizeof(header))
		return false;
	memcpy(&header, code, sizeof(header));
	return memcmp(header.magic, "TVSB", 4) == 0 && header.stage == stage;
}

ID3D11VertexShader *new_vertex_shader(const void *code, size_t size)
{
	return new ShaderObject<ID3D11VertexShader>(code, size);
}

ID3D11PixelShader *new_pixel_shader(const void *code, size_t size)
{
	return new ShaderObject<ID3D11PixelShader>(code, size);
}

ID3D11InputLayout *new_input_layout(UINT count)
{
	return new InputLayout(count);
}

} // namespace d3d11s
