/* Desktop duplication of the Direct3D 11 backend: a duplicator follows one output of the
 * device's adapter and copies its latest desktop frame into a texture the core can draw.
 * Duplicators are shared per monitor index through one table for the whole process. */
#include "d3d11-subsystem.h"

#include <map>

// Hands out reference-counted duplicators: device_duplicator_create returns the table's entry for
// a monitor or starts a new one, and gs_duplicator_destroy removes it with the last reference.
// After UpdateFrame has copied a frame it does nothing more until reset_duplicators clears the
// updated flag, so several users of one monitor share a single copy. A false result from it means
// that the duplication is missing or lost, while other failures are logged and leave the last
// texture in use. Textures are made through the replaceable function pointer declared here.
gs_texture_t *(*duplicator_texture_create)(uint32_t, uint32_t, gs_color_format, uint32_t,
					   const uint8_t **, uint32_t) = gs_texture_create;

/* Lives from the library's load to its unload; only the graphics thread touches it. */
static std::map<int, gs_duplicator *> instances;

gs_duplicator::gs_duplicator(gs_device_t *device, int monitorIdx)
    : gs_obj(device, gs_type::gs_duplicator), idx(monitorIdx)
{
}

gs_duplicator::~gs_duplicator()
{
	// The texture belongs to the duplicator, so a pointer from gs_duplicator_get_texture ends with
	// the last reference.
	gs_texture_destroy(texture);
}

void gs_duplicator::Start()
{
	// Start reports failure only by throwing: a string for a monitor that does not exist, an
	// HRError for the rest. device_duplicator_create logs both, and Rebuild swallows them.
	ComPtr<IDXGIOutput> output;
	HRESULT hr = device->adapter->EnumOutputs((UINT)idx, output.Assign());
	if (hr == DXGI_ERROR_NOT_FOUND)
		throw "Invalid monitor index";
	if (FAILED(hr))
		throw HRError("Failed to get output", hr);

	ComPtr<IDXGIOutput5> output5;
	// DuplicateOutput1 takes a list of accepted formats, so an HDR desktop can arrive in 16-bit
	// float; the older DuplicateOutput delivers 8-bit BGRA. The older path is taken only when the
	// interface is absent, not when this call fails.
	if (SUCCEEDED(output->QueryInterface(IID_IDXGIOutput5, (void **)output5.Assign()))) {
		static const DXGI_FORMAT formats[] = {DXGI_FORMAT_R16G16B16A16_FLOAT,
						      DXGI_FORMAT_B8G8R8A8_UNORM};
		hr = output5->DuplicateOutput1(device->device.Get(), 0, 2, formats,
					       duplicator.Assign());
		if (FAILED(hr))
			throw HRError("Failed to DuplicateOutput1", hr);
		return;
	}
	ComPtr<IDXGIOutput1> output1;
	hr = output->QueryInterface(IID_IDXGIOutput1, (void **)output1.Assign());
	if (FAILED(hr))
		throw HRError("Failed to query IDXGIOutput1", hr);
	hr = output1->DuplicateOutput(device->device.Get(), duplicator.Assign());
	if (FAILED(hr))
		throw HRError("Failed to DuplicateOutput", hr);
}

void gs_duplicator::Rebuild()
{
	/* A duplication that cannot start again leaves the duplicator without one: its
	 * updates report failure and the caller makes a new one. */
	try {
		Start();
	} catch (...) {
		duplicator.Release();
	}
}

/* The frame's colour format: the texture table with the unorm rows taken in their
 * typeless forms too. */
static gs_color_format frame_format(DXGI_FORMAT format)
{
	switch (format) {
	case DXGI_FORMAT_R8G8B8A8_TYPELESS:
	case DXGI_FORMAT_R8G8B8A8_UNORM:
		return GS_RGBA;
	case DXGI_FORMAT_B8G8R8A8_TYPELESS:
	case DXGI_FORMAT_B8G8R8A8_UNORM:
		return GS_BGRA;
	case DXGI_FORMAT_B8G8R8X8_TYPELESS:
	case DXGI_FORMAT_B8G8R8X8_UNORM:
		return GS_BGRX;
	default:
		return ConvertDXGITextureFormat(format);
	}
}

bool gs_duplicator::UpdateFrame()
{
	if (!duplicator)
		return false;
	// A frame was already copied since the last reset, so further callers use the same texture.
	if (updated)
		return true;

	DXGI_OUTDUPL_FRAME_INFO info;
	ComPtr<IDXGIResource> res;
	// A timeout of 0 polls without waiting. An unchanged desktop gives DXGI_ERROR_WAIT_TIMEOUT,
	// which counts as success with the old picture; updated stays false, so the next call asks
	// again.
	HRESULT hr = duplicator->AcquireNextFrame(0, &info, res.Assign());
	// A lost duplication cannot deliver frames again, for instance after a change of display mode,
	// so the caller has to be told. The other errors return true and keep the duplicator in use.
	if (hr == DXGI_ERROR_ACCESS_LOST)
		return false;
	if (hr == DXGI_ERROR_WAIT_TIMEOUT)
		return true;
	if (FAILED(hr)) {
		blog(LOG_ERROR, "gs_duplicator_update_frame: Failed to update frame (%08lX)",
		     (unsigned long)(uint32_t)hr);
		return true;
	}

	ComPtr<ID3D11Texture2D> frame;
	hr = res->QueryInterface(IID_ID3D11Texture2D, (void **)frame.Assign());
	if (FAILED(hr)) {
		blog(LOG_ERROR,
		     "gs_duplicator_update_frame: Failed to query ID3D11Texture2D (%08lX)",
		     (unsigned long)(uint32_t)hr);
		// An acquired frame has to be released before the next one can be acquired, so this early
		// exit must do it too.
		duplicator->ReleaseFrame();
		return true;
	}

	D3D11_TEXTURE2D_DESC desc;
	frame->GetDesc(&desc);
	const gs_color_format format = frame_format(desc.Format);
	// CopyResource needs both textures to have the same size and compatible formats. When a
	// desktop goes from 1920x1080 to 2560x1440, the old texture is replaced here before the copy.
	if (!texture || texture->width != desc.Width || texture->height != desc.Height ||
	    texture->format != format) {
		gs_texture_destroy(texture);
		texture = static_cast<gs_texture_2d *>(
		    duplicator_texture_create(desc.Width, desc.Height, format, 1, nullptr, 0));
	}
	if (texture)
		device->context->CopyResource(texture->texture.Get(), frame.Get());

	duplicator->ReleaseFrame();
	updated = true;
	return true;
}

void reset_duplicators()
{
	for (auto &entry : instances)
		entry.second->updated = false;
}

extern "C" {

EXPORT gs_duplicator_t *device_duplicator_create(gs_device_t *device, int monitor_idx)
{
	auto it = instances.find(monitor_idx);
	if (it != instances.end()) {
		// Each successful create, including one answered from the table, must be matched by one
		// gs_duplicator_destroy.
		it->second->refs++;
		return it->second;
	}

	gs_duplicator *duplicator = nullptr;
	try {
		duplicator = new gs_duplicator(device, monitor_idx);
		duplicator->Start();
		// Entered only after Start has succeeded, so the table never holds a duplicator that
		// failed to start. A failed one goes through a handler to the delete below, where the
		// pointer is still null if construction itself threw.
		instances[monitor_idx] = duplicator;
		return duplicator;
	} catch (const HRError &error) {
		blog(LOG_DEBUG, "device_duplicator_create: %s (%08lX)", error.str,
		     (unsigned long)(uint32_t)error.hr);
	} catch (const char *message) {
		blog(LOG_DEBUG, "device_duplicator_create: %s", message);
	}
	delete duplicator;
	return nullptr;
}

EXPORT void gs_duplicator_destroy(gs_duplicator_t *duplicator)
{
	// With two references the first call leaves 1 and returns; the second reaches 0 and goes on to
	// destroy.
	if (!duplicator || --duplicator->refs > 0)
		return;
	// The key is read from the object, so the entry has to go before the delete.
	instances.erase(duplicator->idx);
	delete duplicator;
}

EXPORT gs_texture_t *gs_duplicator_get_texture(gs_duplicator_t *duplicator)
{
	// UpdateFrame may replace the texture when the desktop's size or format changes, so the
	// pointer should be fetched again after each update.
	return duplicator->texture;
}

EXPORT bool gs_duplicator_update_frame(gs_duplicator_t *duplicator)
{
	return duplicator->UpdateFrame();
}

EXPORT int device_duplicator_get_monitor_index(gs_device_t *device, void *monitor)
{
	ComPtr<IDXGIOutput> output;
	// The loop has no bound of its own: DXGI_ERROR_NOT_FOUND past the last output ends it. The
	// index returned is the one that device_duplicator_create expects.
	for (UINT i = 0;; i++) {
		HRESULT hr = device->adapter->EnumOutputs(i, output.Assign());
		if (hr == DXGI_ERROR_NOT_FOUND)
			return -1;
		if (FAILED(hr))
			continue;
		DXGI_OUTPUT_DESC desc;
		hr = output->GetDesc(&desc);
		if (FAILED(hr)) {
			blog(LOG_ERROR,
			     "device_duplicator_get_monitor_index: Failed to get desc (%08lX)",
			     (unsigned long)(uint32_t)hr);
			continue;
		}
		if (desc.Monitor == (HMONITOR)monitor)
			return (int)i;
	}
}

EXPORT bool device_get_duplicator_monitor_info(gs_device_t *device, int monitor_idx,
					       struct gs_monitor_info *info)
{
	try {
		ComPtr<IDXGIOutput> output;
		HRESULT hr = device->adapter->EnumOutputs((UINT)monitor_idx, output.Assign());
		if (hr == DXGI_ERROR_NOT_FOUND)
			return false;
		if (FAILED(hr))
			throw HRError("Failed to get output", hr);
		DXGI_OUTPUT_DESC desc;
		hr = output->GetDesc(&desc);
		if (FAILED(hr))
			throw HRError("GetDesc failed", hr);

		// The cases are the DXGI_MODE_ROTATION values, a quarter turn for each step above
		// identity, so 2 is 90 and 4 is 270 degrees.
		switch (desc.Rotation) {
		case 0: /* unspecified */
		case 1: /* identity */
			info->rotation_degrees = 0;
			break;
		case 2:
			info->rotation_degrees = 90;
			break;
		case 3:
			info->rotation_degrees = 180;
			break;
		case 4:
			info->rotation_degrees = 270;
			break;
		}
		info->x = desc.DesktopCoordinates.left;
		info->y = desc.DesktopCoordinates.top;
		// The rectangle lies in virtual desktop coordinates: a second monitor from left 1920 to
		// right 4480 is 2560 wide, and x and y can be negative for monitors left of or above the
		// primary one.
		info->cx = desc.DesktopCoordinates.right - desc.DesktopCoordinates.left;
		info->cy = desc.DesktopCoordinates.bottom - desc.DesktopCoordinates.top;
		return true;
	} catch (const HRError &error) {
		blog(LOG_ERROR, "device_get_duplicator_monitor_info: %s (%08lX)", error.str,
		     (unsigned long)(uint32_t)error.hr);
		return false;
	}
}
}
