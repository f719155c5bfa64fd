/* Adapters of the Direct3D 11 backend: the start-up report of every adapter, the
 * enumeration the settings offer and the adapter count.  Each uses a factory of its own and
 * needs no device. */
#include "d3d11-subsystem.h"

#include "util/text-convert.h"

bool adapter_name(IDXGIAdapter *adapter, DXGI_ADAPTER_DESC *desc, char name[512])
{
	if (FAILED(adapter->GetDesc(desc)))
		return false;
	wchar_t text[129];
	memcpy(text, desc->Description, sizeof(desc->Description));
	text[128] = 0;
	if (!os_wcs_to_utf8(text, 0, name, 512))
		name[0] = 0;
	return true;
}

/* Calls fn(index, adapter, description, name) for each adapter whose description reads
 * and that is not the basic render driver, until fn answers false. */
template <class Fn> static void each_listed_adapter(IDXGIFactory1 *factory, Fn fn)
{
	ComPtr<IDXGIAdapter1> adapter;
	for (UINT i = 0; SUCCEEDED(factory->EnumAdapters1(i, adapter.Assign())); i++) {
		DXGI_ADAPTER_DESC desc;
		char name[512];
		if (!adapter_name(adapter.Get(), &desc, name) || is_basic_render_driver(desc))
			continue;
		if (!fn(i, adapter.Get(), desc, name))
			return;
	}
}

void LogVideoAdapters()
{
	blog(LOG_INFO, "Available Video Adapters: ");

	ComPtr<IDXGIFactory1> factory;
	HRESULT hr = CreateDXGIFactory1(IID_IDXGIFactory1, (void **)factory.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create DXGIFactory", hr);

	each_listed_adapter(factory.Get(), [](UINT i, IDXGIAdapter1 *adapter,
					      const DXGI_ADAPTER_DESC &desc, const char *name) {
		blog(LOG_INFO, "\tAdapter %u: %s", i, name);
		blog(LOG_INFO, "\t  Dedicated VRAM: %u", (uint32_t)desc.DedicatedVideoMemory);
		blog(LOG_INFO, "\t  Shared VRAM:    %u", (uint32_t)desc.SharedSystemMemory);
		blog(LOG_INFO, "\t  PCI ID:         %x:%x", desc.VendorId, desc.DeviceId);

		LARGE_INTEGER version;
		HRESULT hr = adapter->CheckInterfaceSupport(IID_IDXGIDevice, &version);
		if (SUCCEEDED(hr)) {
			const uint64_t v = (uint64_t)version.QuadPart;
			blog(LOG_INFO, "\t  Driver Version: %hu.%hu.%hu.%hu",
			     (unsigned short)(v >> 48), (unsigned short)(v >> 32),
			     (unsigned short)(v >> 16), (unsigned short)v);
		} else {
			blog(LOG_INFO, "\t  Driver Version: Unknown (0x%X)", (unsigned)hr);
		}
		LogAdapterOutputs(adapter);
		return true;
	});
}

bool device_enum_adapters(gs_enum_adapters_cb callback, void *param)
{
	return guarded("device_enum_adapters", nullptr, false, [&] {
		ComPtr<IDXGIFactory1> factory;
		HRESULT hr = CreateDXGIFactory1(IID_IDXGIFactory1, (void **)factory.Assign());
		if (FAILED(hr)) {
			blog(LOG_WARNING, "Failed enumerating devices: %s (%08lX)",
			     "Failed to create DXGIFactory", (unsigned long)(uint32_t)hr);
			return false;
		}
		each_listed_adapter(factory.Get(),
				    [&](UINT i, IDXGIAdapter1 *, const DXGI_ADAPTER_DESC &,
					const char *name) { return callback(param, name, i); });
		return true;
	});
}

uint32_t gs_get_adapter_count(void)
{
	return guarded("gs_get_adapter_count", nullptr, 0u, [&] {
		ComPtr<IDXGIFactory1> factory;
		if (FAILED(CreateDXGIFactory1(IID_IDXGIFactory1, (void **)factory.Assign())))
			return 0u;
		uint32_t count = 0;
		ComPtr<IDXGIAdapter1> adapter;
		for (UINT i = 0; SUCCEEDED(factory->EnumAdapters1(i, adapter.Assign())); i++) {
			DXGI_ADAPTER_DESC desc;
			/* Either number of the basic render driver leaves an adapter out here. */
			if (SUCCEEDED(adapter->GetDesc(&desc)) && desc.VendorId != 0x1414 &&
			    desc.DeviceId != 0x8c)
				count++;
		}
		return count;
	});
}
