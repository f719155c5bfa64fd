/* Encodes 1280x720 NV12 shared textures through "zox_nvenc" over the NVENC and Direct3D 11
 * stand-ins (cached open, keyed mutex, copy, map, asynchronous encode) beside ffmpeg's
 * libx264 with the stand-in's x264 settings on the same raw frames, in one run, and prints
 * both frame rates and their ratio. */
#include "d3d11-standin.h"
#include "encode-bench.h"
#include "ffmpeg-media.h"
#include "nvenc-settings.h"
#include "nvenc-standin.h"
#include "zox-nvenc.h"

#include "zub-internal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

// Gives each key back as its own text, as the same pointer. It stands outside the unnamed
// namespace so that other units linked into the program can call it.
const char *ffmpeg_text(const char *key)
{
	return key;
}

namespace
{

constexpr uint32_t kWidth = kBenchWidth, kHeight = kBenchHeight;

/* A shared NV12 texture with a keyed mutex, standing for the core's encode texture. */
struct Shared {
	ID3D11Device *device = nullptr;
	ID3D11DeviceContext *context = nullptr;
	ID3D11Texture2D *texture = nullptr;
	uint32_t handle = 0;

	// Makes the device on adapter 0, then the texture and its shared handle. A false return may
	// leave some members set; the destructor releases those.
	bool make()
	{
		IDXGIFactory1 *factory = nullptr;
		IDXGIAdapter *adapter = nullptr;
		if (FAILED(CreateDXGIFactory1(IID_IDXGIFactory1, (void **)&factory)))
			return false;
		factory->EnumAdapters(0, &adapter);
		factory->Release();
		const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
		// Direct3D requires the unknown driver type when an adapter is passed explicitly.
		HRESULT hr = D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, &level,
					       1, D3D11_SDK_VERSION, &device, nullptr, &context);
		adapter->Release();
		if (FAILED(hr))
			return false;
		D3D11_TEXTURE2D_DESC desc = {};
		desc.Width = kWidth;
		desc.Height = kHeight;
		desc.MipLevels = 1;
		desc.ArraySize = 1;
		desc.Format = DXGI_FORMAT_NV12;
		desc.SampleDesc.Count = 1;
		desc.BindFlags = D3D11_BIND_RENDER_TARGET;
		// This flag makes the texture shareable, which GetSharedHandle() below depends on.
		desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX;
		if (FAILED(device->CreateTexture2D(&desc, nullptr, &texture)))
			return false;
		IDXGIResource *res = nullptr;
		HANDLE h = nullptr;
		texture->QueryInterface(IID_IDXGIResource, (void **)&res);
		res->GetSharedHandle(&h);
		res->Release();
		handle = (uint32_t)(uintptr_t)h;
		return true;
	}
	// Each pointer is tested because make() can stop half-way.
	~Shared()
	{
		if (texture)
			texture->Release();
		if (context)
			context->Release();
		if (device)
			device->Release();
	}
};

} // namespace

int main(int argc, char **argv)
{
	const int frames = argc > 1 ? atoi(argv[1]) : 600;
	if (frames <= 0) {
		fprintf(stderr, "usage: %s [frames]\n", argv[0]);
		return 2;
	}
	BenchPictures pictures;
	// The loop below asks for picture(i) up to frames - 1, 599 by default, although only 60
	// pictures are made, so picture() has to accept indexes past 59.
	if (!pictures.make(60))
		return 1;

	// Set before the encoder is created, so that the variable is in place when it starts; the 1
	// replaces a value already in the environment.
	setenv("TAVI_NVENC_RUNTIME", NVENC_STANDIN_RUNTIME, 1);
	zub_data_t *settings = zub_data_create();
	nvenc_defaults(settings);
	size_t bytes = 0;
	double ours = 0;
	bool ok = false;
	{
		// The block ends the life of shared first and core second, both before the settings are
		// released below.
		BenchCore core(settings);
		struct d3d11_standin_adapter adapter;
		d3d11_standin_adapter_defaults(&adapter);
		// The adapter has to be registered before shared.make() asks the factory for adapter 0.
		d3d11_standin_add_adapter(&adapter);
		d3d11_standin_journal_enable(false);
		zox_nvenc_lock_init();
		zub->video.using_nv12_tex = true;

		Shared shared;
		void *data =
		    shared.make() ? zox_nvenc_info.create(settings, core.encoder()) : nullptr;
		// Creating the encoder is not timed, but destroying it is, since the elapsed time is read
		// after destroy().
		const auto start = std::chrono::steady_clock::now();
		ok = data != nullptr;
		for (int i = 0; i < frames && ok; i++) {
			shared.context->UpdateSubresource(shared.texture, 0, nullptr,
							  pictures.picture(i), kWidth, 0);
			encoder_packet packet = {};
			packet.tb_num = 1;
			packet.tb_den = 30;
			bool received = false;
			uint64_t next_key = 0;
			// A false result ends the loop, and the run is then reported as failed without a frame
			// rate. The frame number i serves as the timestamp in units of 1/30 s.
			ok = zox_nvenc_info.encode_texture(data, shared.handle, i, 0, &next_key,
							   &packet, &received);
			if (received)
				bytes += packet.size;
		}
		if (data)
			zox_nvenc_info.destroy(data);
		ours = frames / seconds_since(start);
	}
	zub_data_release(settings);
	if (!ok) {
		fprintf(stderr, "the direct encoder failed\n");
		return 1;
	}
	// The options passed to ffmpeg repeat the rate, B-frame and thread figures named in the
	// description, so the two must be changed together.
	return bench_report("zox_nvenc", ours, bytes, frames,
			    "veryfast, CBR 2500 kbit/s, 2 B-frames, 2 sliced threads", pictures,
			    {"-preset", "veryfast", "-b:v", "2500k", "-maxrate", "2500k",
			     "-bufsize", "2500k", "-bf", "2", "-x264-params",
			     "threads=2:sliced-threads=1:sync-lookahead=0:rc-lookahead=0"});
}
