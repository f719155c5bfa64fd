/* The device of the Direct3D 11 backend: its construction (compiler search, factory,
 * adapter choice with the integrated-Intel remapping, device creation and frame latency),
 * its destruction, the object list every device object sits in, the error convention of
 * the exports and the identity exports. */
#include "d3d11-subsystem.h"

#include "util/platform.h"

#include <cstdio>

// Builds the device in a fixed order: shader compiler, DXGI factory, adapter index, adapter, then
// the device with its context. Each step needs the results of those before it and throws on
// failure, and device_create turns what is thrown into a log line and a negative code. Objects
// made on the device link themselves into its list when constructed and out of it when destroyed.
// The remaining exports answer queries, do nothing, or keep the list of device-loss callbacks.
const char *d3d11_compiler_name_format = "D3DCompiler_%02d.dll";

// Thrown as a plain const char *, so the handler for that type in device_create logs it and
// returns -1.
static const char *const compiler_missing =
    "Could not find any D3DCompiler libraries. Make sure you've installed the "
    "<a href=\"README.md#renderers\">DirectX components</a> that ZUB Studio requires.";

/* --- errors ----------------------------------------------------------------------------- */

void log_hr_error(const char *name, const HRError &error, gs_device_t *device)
{
	// HRESULT is signed; the cast through uint32_t keeps the output at eight hex digits, such as
	// 887A0005 for a removed device.
	blog(LOG_ERROR, "%s (D3D11): %s (%08lX)", name, error.str,
	     (unsigned long)(uint32_t)error.hr);
	// A removed device reports only that it is gone; the cause has to be asked for separately. The
	// device may still be null if the error came early.
	if (error.hr == DXGI_ERROR_DEVICE_REMOVED && device && device->device)
		blog(LOG_ERROR, "  Device Removed Reason: %08lX",
		     (unsigned long)(uint32_t)device->device->GetDeviceRemovedReason());
}

void log_message_error(const char *name, const char *message)
{
	blog(LOG_ERROR, "%s (D3D11): %s", name, message);
}

/* --- the object list -------------------------------------------------------------------- */

gs_obj::gs_obj(gs_device_t *device_, gs_type type)
    : device(device_), obj_type(type), next(device_->first_obj), prev_next(&device_->first_obj)
{
	// prev_next holds the address of whichever pointer leads to this object: first_obj, or the
	// next field of its neighbour. Adding B before A makes first_obj point to B and A's prev_next
	// point to B's next.
	device->first_obj = this;
	if (next)
		next->prev_next = &next;
}

gs_obj::~gs_obj()
{
	// No special case for the head is needed: removing B from B, A writes A into first_obj through
	// prev_next. Since neighbours store addresses inside the object, it must never be moved in
	// memory.
	if (prev_next)
		*prev_next = next;
	if (next)
		next->prev_next = prev_next;
}

/* --- construction ----------------------------------------------------------------------- */

gs_device::gs_device(uint32_t adapterIdx)
{
	matrix4_identity(&curProjMatrix);
	matrix4_identity(&curViewMatrix);
	matrix4_identity(&curViewProjMatrix);

	InitCompiler();
	InitFactory();
	// Takes the index by reference, so the two calls below work with the remapped one.
	ReorderAdapters(adapterIdx);
	InitAdapter(adapterIdx);
	InitDevice(adapterIdx);

	/* No swap chain yet: no target, side 0, colour space sRGB. */
	curRenderTarget = nullptr;
	curZStencilBuffer = nullptr;
	curRenderSide = 0;
	curColorSpace = GS_CS_SRGB;
}

gs_device::~gs_device()
{
	// Unbinds everything, so that the context drops its references before the members are
	// released.
	if (context)
		context->ClearState();
}

void gs_device::InitCompiler()
{
	char name[512];
	// Tries the newest version first; 47, for instance, gives D3DCompiler_47.dll.
	for (int version = 49; version >= 31; version--) {
		snprintf(name, sizeof(name), d3d11_compiler_name_format, version);
		void *module = os_dlopen(name);
		if (!module)
			continue;
		/* The library stays loaded for the life of the process. */
		d3dCompile = os_dlsym(module, "D3DCompile");
		// A library without the entry point is closed again and the next older one is tried.
		if (d3dCompile)
			return;
		os_dlclose(module);
	}
	throw compiler_missing;
}

void gs_device::InitFactory()
{
	factory.Release();
	HRESULT hr = CreateDXGIFactory1(IID_IDXGIFactory1, (void **)factory.Assign());
	// This exception type makes device_create return -3, where other failures return -1.
	if (FAILED(hr))
		throw UnsupportedHWError("Failed to create DXGIFactory", hr);
}

/* A machine with an integrated and a discrete Intel adapter lists the discrete one first;
 * index 0 should open the integrated one, as the display is connected there. */
void gs_device::ReorderAdapters(uint32_t &adapterIdx)
{
	std::vector<uint32_t> order;
	int integrated = -1;
	bool discrete = false;
	ComPtr<IDXGIAdapter> a;
	for (uint32_t i = 0; SUCCEEDED(factory->EnumAdapters(i, a.Assign())); i++) {
		// Every adapter is added, even one whose description cannot be read, so that positions in
		// order equal adapter indices.
		order.push_back(i);
		DXGI_ADAPTER_DESC desc;
		if (FAILED(a->GetDesc(&desc)) || desc.VendorId != 0x8086)
			continue;
		// The limit is 512 MiB of dedicated memory; an Intel adapter with exactly that much still
		// counts as integrated.
		if (desc.DedicatedVideoMemory > 0x20000000)
			discrete = true;
		else
			integrated = (int)i;
	}
	a.Release();
	// An index past the last adapter stays unchanged, and InitAdapter then reports it.
	if (integrated < 0 || !discrete || adapterIdx >= order.size())
		return;
	// With the integrated adapter at 1 of three, 0 1 2 becomes 1 0 2: index 0 opens adapter 1,
	// index 1 opens adapter 0, and index 2 stays.
	order.erase(order.begin() + integrated);
	order.insert(order.begin(), (uint32_t)integrated);
	adapterIdx = order[adapterIdx];
}

void gs_device::InitAdapter(uint32_t adapterIdx)
{
	adapter.Release();
	HRESULT hr = factory->EnumAdapters1(adapterIdx, adapter.Assign());
	if (FAILED(hr))
		throw UnsupportedHWError("Failed to enumerate DXGIAdapter", hr);
}

static void increase_maximum_frame_latency(ID3D11Device *device)
{
	ComPtr<IDXGIDevice1> dxgiDevice;
	if (FAILED(device->QueryInterface(IID_IDXGIDevice1, (void **)dxgiDevice.Assign()))) {
		blog(LOG_DEBUG, "%s: Failed to get IDXGIDevice1", __func__);
		blog(LOG_INFO, "DXGI increase maximum frame latency failed");
		return;
	}
	// 16 is the highest value DXGI accepts. A failure is only logged, as the device works without
	// it.
	if (FAILED(dxgiDevice->SetMaximumFrameLatency(16))) {
		blog(LOG_DEBUG, "%s: SetMaximumFrameLatency failed", __func__);
		blog(LOG_INFO, "DXGI increase maximum frame latency failed");
		return;
	}
	blog(LOG_INFO, "DXGI increase maximum frame latency success");
}

void gs_device::InitDevice(uint32_t adapterIdx)
{
	adpIdx = adapterIdx;

	DXGI_ADAPTER_DESC desc;
	char name[512];
	const bool described = adapter_name(adapter.Get(), &desc, name);
	if (!described)
		snprintf(name, sizeof(name), "<unknown>");
	blog(LOG_INFO, "Loading up D3D11 on adapter %s (%u)", name, adapterIdx);

	context.Release();
	device.Release();
	// Direct3D tries the levels in this order and takes the first the adapter supports; the log
	// shows 11.0 as b000 and 10.0 as a000.
	static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
						   D3D_FEATURE_LEVEL_10_0};
	D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
	// With an explicit adapter the driver type has to be UNKNOWN, or the call fails.
	HRESULT hr = D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr,
				       D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels,
				       sizeof(levels) / sizeof(levels[0]), D3D11_SDK_VERSION,
				       device.Assign(), &level, context.Assign());
	if (FAILED(hr))
		throw UnsupportedHWError("Failed to create device", hr);
	blog(LOG_INFO, "D3D11 loaded successfully, feature level used: %x", (unsigned)level);

	increase_maximum_frame_latency(device.Get());

	// desc is uninitialised if the adapter could not be described, so null is passed in its place.
	InitNV12Support(described ? &desc : nullptr);
}

/* --- exports ---------------------------------------------------------------------------- */

const char *device_get_name(void)
{
	return "Direct3D 11";
}

int device_get_type(void)
{
	return GS_DEVICE_DIRECT3D_11;
}

const char *device_preprocessor_name(void)
{
	return "_D3D11";
}

int device_create(gs_device_t **p_device, uint32_t adapter)
{
	*p_device = nullptr;
	try {
		blog(LOG_INFO, "---------------------------------");
		blog(LOG_INFO, "Initializing D3D11...");
		LogVideoAdapters();
		*p_device = new gs_device(adapter);
		return 0;
	} catch (const UnsupportedHWError &error) {
		blog(LOG_ERROR, "device_create (D3D11): %s (%08lX)", error.str,
		     (unsigned long)(uint32_t)error.hr);
		return -3;
	} catch (const HRError &error) {
		blog(LOG_ERROR, "device_create (D3D11): %s (%08lX)", error.str,
		     (unsigned long)(uint32_t)error.hr);
		return -1;
	} catch (const char *message) {
		log_message_error("device_create", message);
		return -1;
	} catch (const std::exception &error) {
		log_message_error("device_create", error.what());
		return -1;
	} catch (...) {
		log_message_error("device_create", "unknown error");
		return -1;
	}
}

void device_destroy(gs_device_t *device)
{
	delete device;
}

// Direct3D 11 has no context to make current on a thread, as OpenGL has, so entering and leaving
// do nothing.
void device_enter_context(gs_device_t *device)
{
	(void)device;
}

void device_leave_context(gs_device_t *device)
{
	(void)device;
}

void *device_get_device_obj(gs_device_t *device)
{
	return device->device.Get();
}

bool device_nv12_available(gs_device_t *device)
{
	return device->nv12Supported;
}

bool device_p010_available(gs_device_t *device)
{
	return device->p010Supported;
}

bool device_shared_texture_available(void)
{
	return true;
}

bool device_gdi_texture_available(void)
{
	return true;
}

void device_end_scene(gs_device_t *device)
{
	(void)device;
}

void device_load_default_samplerstate(gs_device_t *device, bool b_3d, int unit)
{
	(void)device;
	(void)b_3d;
	(void)unit;
}

void device_register_loss_callbacks(gs_device_t *device, const gs_device_loss *callbacks)
{
	guarded("device_register_loss_callbacks", device, false, [&] {
		// The structure is copied, so the caller's may go away, but what its data pointer refers
		// to must last until it is unregistered. The guard is there because growing the list can
		// throw.
		device->loss_callbacks.push_back(*callbacks);
		return true;
	});
}

void device_unregister_loss_callbacks(gs_device_t *device, void *data)
{
	auto &list = device->loss_callbacks;
	// Entries are matched by data alone and only the first is removed, so registering twice with
	// the same data needs two calls. Returning at once also avoids using the iterator that erase
	// has invalidated.
	for (auto it = list.begin(); it != list.end(); ++it)
		if (it->data == data) {
			list.erase(it);
			return;
		}
}
