/* Desktop duplication of the stand-in: each output's desktop (a picture read from a raw
 * file, or black; optionally numbered frame by frame) and the duplication objects that
 * hand its frames out as textures.  Nothing is read from a real screen. */
#include "d3d11-internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace d3d11s
{
namespace
{

struct Desktop {
	std::shared_ptr<Memory> frame;
	bool numbered = false;
	uint32_t count = 0; /* frames handed out */
};

struct Desktops {
	std::mutex mutex;
	std::map<std::pair<UINT, UINT>, Desktop> by_output;
};

Desktops &desktops()
{
	static Desktops *d = new Desktops; /* lives to the end like the script */
	return *d;
}

/* A value in [0, 1] as an IEEE half float (no denormals are needed for it). */
uint16_t half_of(float v)
{
	if (v <= 0.0f)
		return 0;
	int exponent;
	const float mantissa = std::frexp(v, &exponent); /* v = mantissa * 2^exponent */
	const int e = exponent - 1 + 15;
	if (e <= 0)
		return 0;
	const uint32_t m = (uint32_t)std::lround((mantissa * 2.0f - 1.0f) * 1024.0f);
	return (uint16_t)(m == 1024 ? (uint32_t)(e + 1) << 10 : (uint32_t)e << 10 | m);
}

/* Reads the picture into the frame's rows; false when the file is short or missing. */
bool read_picture(const char *path, Memory &frame)
{
	FILE *file = fopen(path, "rb");
	if (!file)
		return false;
	const Subresource &s = frame.subs[0];
	const bool half = frame.format == DXGI_FORMAT_R16G16B16A16_FLOAT;
	const size_t row_bytes = (size_t)s.width * (half ? 8 : 4);
	std::vector<uint8_t> row(row_bytes);
	bool complete = true;
	for (uint32_t y = 0; y < s.height && complete; y++) {
		complete = fread(row.data(), 1, row_bytes, file) == row_bytes;
		uint8_t *out = frame.bytes.data() + s.offset + (size_t)y * s.row_pitch;
		if (!half) {
			memcpy(out, row.data(), row_bytes);
			continue;
		}
		for (size_t i = 0; i < row_bytes; i += 2) {
			const uint16_t v = (uint16_t)(row[i] | row[i + 1] << 8);
			const uint16_t h = half_of((float)v / 65535.0f);
			out[i] = (uint8_t)h;
			out[i + 1] = (uint8_t)(h >> 8);
		}
	}
	fclose(file);
	return complete;
}

/* The next frame of an output's desktop (black and of the desktop rectangle's size when
 * none was set), numbered when asked. */
std::shared_ptr<Memory> next_frame(UINT adapter, UINT output)
{
	Desktops &d = desktops();
	std::lock_guard<std::mutex> lock(d.mutex);
	Desktop &desktop = d.by_output[{adapter, output}];
	if (!desktop.frame) {
		std::vector<d3d11_standin_output> outputs = outputs_of(adapter);
		if (output >= outputs.size())
			return nullptr;
		const RECT r = outputs[output].desktop;
		desktop.frame = image_memory((UINT)(r.right - r.left), (UINT)(r.bottom - r.top),
					     DXGI_FORMAT_B8G8R8A8_UNORM);
		if (!desktop.frame)
			return nullptr;
	}
	desktop.count++;
	if (desktop.numbered)
		memcpy(desktop.frame->bytes.data(), &desktop.count, sizeof(desktop.count));
	return desktop.frame;
}

DXGI_FORMAT desktop_format(UINT adapter, UINT output)
{
	Desktops &d = desktops();
	std::lock_guard<std::mutex> lock(d.mutex);
	auto it = d.by_output.find({adapter, output});
	return it == d.by_output.end() || !it->second.frame ? DXGI_FORMAT_B8G8R8A8_UNORM
							    : it->second.frame->format;
}

class Duplication final : public IDXGIOutputDuplication, ComCount
{
      public:
	Duplication(UINT adapter, UINT output) : adapter_(adapter), output_(output) {}
	D3D11S_UNKNOWN(IDXGIOutputDuplication)

	HRESULT AcquireNextFrame(UINT timeout_ms, DXGI_OUTDUPL_FRAME_INFO *info,
				 IDXGIResource **resource) override
	{
		(void)timeout_ms; /* a frame is always ready unless a result is injected */
		if (!info || !resource)
			return E_INVALIDARG;
		*resource = nullptr;
		if (lost_)
			return DXGI_ERROR_ACCESS_LOST;
		if (held_)
			return DXGI_ERROR_INVALID_CALL;
		if (HRESULT hr = injected("AcquireNextFrame")) {
			lost_ = hr == DXGI_ERROR_ACCESS_LOST;
			return hr;
		}
		std::shared_ptr<Memory> frame = next_frame(adapter_, output_);
		if (!frame)
			return DXGI_ERROR_ACCESS_LOST;
		ID3D11Texture2D *texture = new_texture2d(frame);
		HRESULT hr = texture->QueryInterface(IID_IDXGIResource, (void **)resource);
		texture->Release();
		if (FAILED(hr))
			return hr;
		info->LastPresentTime.QuadPart = (int64_t)(monotonic_ns() / 100);
		info->AccumulatedFrames = 1;
		held_ = true;
		return S_OK;
	}
	HRESULT ReleaseFrame() override
	{
		if (!held_)
			return DXGI_ERROR_INVALID_CALL;
		held_ = false;
		return S_OK;
	}

      private:
	void *offer(REFIID) { return nullptr; }

	UINT adapter_, output_;
	bool held_ = false;
	bool lost_ = false;
};

} // namespace

HRESULT duplicate_output(UINT adapter, UINT output, IUnknown *device, UINT count,
			 const DXGI_FORMAT *formats, IDXGIOutputDuplication **out)
{
	if (!out)
		return E_INVALIDARG;
	*out = nullptr;
	ID3D11Device *d3d = nullptr;
	if (!device || FAILED(device->QueryInterface(IID_ID3D11Device, (void **)&d3d)))
		return E_INVALIDARG;
	d3d->Release();
	if (formats) {
		const DXGI_FORMAT format = desktop_format(adapter, output);
		bool listed = false;
		for (UINT i = 0; i < count; i++)
			listed = listed || formats[i] == format;
		if (!listed)
			return DXGI_ERROR_UNSUPPORTED;
	}
	*out = new Duplication(adapter, output);
	return S_OK;
}

void desktops_reset()
{
	Desktops &d = desktops();
	std::lock_guard<std::mutex> lock(d.mutex);
	d.by_output.clear();
}

} // namespace d3d11s

using namespace d3d11s;

bool d3d11_standin_set_desktop(UINT adapter, UINT output,
			       const struct d3d11_standin_desktop *desktop)
{
	if (!desktop || (desktop->format != DXGI_FORMAT_B8G8R8A8_UNORM &&
			 desktop->format != DXGI_FORMAT_R16G16B16A16_FLOAT))
		return false;
	std::shared_ptr<Memory> frame =
	    image_memory(desktop->width, desktop->height, desktop->format);
	if (!frame || (desktop->picture && !read_picture(desktop->picture, *frame)))
		return false;
	Desktops &d = desktops();
	std::lock_guard<std::mutex> lock(d.mutex);
	Desktop &entry = d.by_output[{adapter, output}];
	entry.frame = std::move(frame);
	entry.numbered = desktop->numbered;
	return true;
}
