/* The per-output lines of the start-up adapter report: each monitor's friendly name and
 * refresh rate, its HDR description and SDR white level, found through the monitor and
 * display-configuration queries. */
#include "d3d11-subsystem.h"

#include <cwchar>

/* The active display paths; false when a query fails. */
static bool active_paths(std::vector<DISPLAYCONFIG_PATH_INFO> &paths)
{
	std::vector<DISPLAYCONFIG_MODE_INFO> modes;
	LONG result;
	// The display layout can change between the two queries. The arrays are then too small, the
	// second call returns ERROR_INSUFFICIENT_BUFFER, and both steps run again with new sizes.
	do {
		UINT numPaths = 0, numModes = 0;
		result = GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &numPaths, &numModes);
		if (result != ERROR_SUCCESS)
			return false;
		paths.resize(numPaths);
		modes.resize(numModes);
		result = QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &numPaths, paths.data(),
					    &numModes, modes.data(), nullptr);
		// The call writes back how many paths it really filled, which can be fewer than the space
		// offered; without the trim, callers would also walk empty entries.
		paths.resize(numPaths);
	} while (result == ERROR_INSUFFICIENT_BUFFER);
	return result == ERROR_SUCCESS;
}

/* The GDI device name of a path's source; false when it cannot be read. */
static bool source_name(const DISPLAYCONFIG_PATH_INFO &path, DISPLAYCONFIG_SOURCE_DEVICE_NAME *name)
{
	*name = DISPLAYCONFIG_SOURCE_DEVICE_NAME{};
	// DisplayConfigGetDeviceInfo reads the header to learn which structure it is given, so type
	// and size must be set first. A source id is unique only within its adapter, hence the pair.
	name->header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
	name->header.size = sizeof(*name);
	name->header.adapterId = path.sourceInfo.adapterId;
	name->header.id = path.sourceInfo.id;
	return DisplayConfigGetDeviceInfo(&name->header) == ERROR_SUCCESS;
}

static bool find_monitor_name(const MONITORINFOEXW &info, DISPLAYCONFIG_TARGET_DEVICE_NAME *target)
{
	std::vector<DISPLAYCONFIG_PATH_INFO> paths;
	if (!active_paths(paths))
		return false;
	// Links a GDI monitor to its friendly name: the path whose source carries the same device name
	// is found first, then the target at the other end of that path is asked. The first match
	// decides, even if its target query fails.
	for (const DISPLAYCONFIG_PATH_INFO &path : paths) {
		DISPLAYCONFIG_SOURCE_DEVICE_NAME source;
		if (!source_name(path, &source) || wcscmp(info.szDevice, source.viewGdiDeviceName))
			continue;
		*target = DISPLAYCONFIG_TARGET_DEVICE_NAME{};
		target->header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
		target->header.size = sizeof(*target);
		target->header.adapterId = path.sourceInfo.adapterId;
		target->header.id = path.targetInfo.id;
		return DisplayConfigGetDeviceInfo(&target->header) == ERROR_SUCCESS;
	}
	return false;
}

/* The path of a GDI device: the first one, unless a later one leads to a built-in
 * panel. */
static HRESULT find_display_path(const wchar_t *device, DISPLAYCONFIG_PATH_INFO *out)
{
	std::vector<DISPLAYCONFIG_PATH_INFO> paths;
	if (!active_paths(paths))
		return E_INVALIDARG;
	// Points into the local vector, so the path is copied to the caller before the vector goes
	// away.
	const DISPLAYCONFIG_PATH_INFO *chosen = nullptr;
	for (const DISPLAYCONFIG_PATH_INFO &path : paths) {
		DISPLAYCONFIG_SOURCE_DEVICE_NAME source;
		if (!source_name(path, &source) || wcscmp(device, source.viewGdiDeviceName))
			continue;
		const DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY tech = path.targetInfo.outputTechnology;
		// The first match is taken whatever its connector; a later one replaces it only when it is
		// built in. For a cloned desktop listed as HDMI then embedded DisplayPort the second wins,
		// and in the opposite order the first stays.
		if (!chosen || tech == DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EMBEDDED ||
		    tech == DISPLAYCONFIG_OUTPUT_TECHNOLOGY_UDI_EMBEDDED ||
		    tech == DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL)
			chosen = &path;
	}
	if (!chosen)
		return E_INVALIDARG;
	*out = *chosen;
	return S_OK;
}

/* The monitor's SDR white level in nits; 0 when any step fails.  Without monitor
 * information the device name is empty and no path can match it. */
static ULONG sdr_white_nits(const wchar_t *device)
{
	DISPLAYCONFIG_PATH_INFO path;
	if (FAILED(find_display_path(device, &path)))
		return 0;
	DISPLAYCONFIG_SDR_WHITE_LEVEL level{};
	level.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL;
	level.header.size = sizeof(level);
	level.header.adapterId = path.targetInfo.adapterId;
	level.header.id = path.targetInfo.id;
	if (DisplayConfigGetDeviceInfo(&level.header) != ERROR_SUCCESS)
		return 0;
	// Windows gives the level in thousandths of 80 nits: 1000 is 80 nits and 2500 is 2500 * 80 /
	// 1000 = 200. Multiplying first matters with integers, as 2500 / 1000 would be cut to 2 and
	// give 160.
	return (ULONG)((uint32_t)level.SDRWhiteLevel * 80u / 1000u);
}

static const char *color_space_name(DXGI_COLOR_SPACE_TYPE space)
{
	switch (space) {
	case DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709:
		return "RGB_FULL_G22_NONE_P709";
	case DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020:
		return "RGB_FULL_G2084_NONE_P2020";
	default:
		// The report line shows only the word Unknown, so the number of the colour space is kept
		// in this warning.
		blog(LOG_WARNING, "Unexpected DXGI_COLOR_SPACE_TYPE: %u", (unsigned)space);
		return "Unknown";
	}
}

void LogAdapterOutputs(IDXGIAdapter1 *adapter)
{
	ComPtr<IDXGIOutput> output;
	// The first failing index, normally the one past the last output, ends the loop. An output
	// without a description is skipped but still uses up its index, so the printed numbers remain
	// those of EnumOutputs.
	for (UINT i = 0; SUCCEEDED(adapter->EnumOutputs(i, output.Assign())); i++) {
		DXGI_OUTPUT_DESC desc;
		if (FAILED(output->GetDesc(&desc)))
			continue;

		// An empty name and a refresh rate of 0 are what the report shows when the queries below
		// fail; the output is still listed.
		wchar_t name[64] = L"";
		UINT refresh = 0;
		MONITORINFOEXW info{};
		// The size tells Windows that this is the extended structure, and only that one has
		// szDevice, the key for all the later lookups.
		info.cbSize = sizeof(info);
		const bool haveInfo = GetMonitorInfoW(desc.Monitor, &info);
		if (haveInfo) {
			DISPLAYCONFIG_TARGET_DEVICE_NAME target;
			// Both name arrays hold 64 characters, so the copy fits.
			if (find_monitor_name(info, &target))
				wcscpy(name, target.monitorFriendlyDeviceName);
			DEVMODEW mode{};
			// dmSize has to be set before the call, since the structure exists in several sizes.
			mode.dmSize = sizeof(mode);
			if (EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode))
				refresh = mode.dmDisplayFrequency;
		}

		// These values are printed when IDXGIOutput6 is not available or its description fails: a
		// plain SDR colour space and a luminance range of zeros.
		DXGI_COLOR_SPACE_TYPE space = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
		float minLum = 0.0f, maxLum = 0.0f, maxFullFrameLum = 0.0f;
		ComPtr<IDXGIOutput6> output6;
		if (SUCCEEDED(
			output->QueryInterface(IID_IDXGIOutput6, (void **)output6.Assign()))) {
			DXGI_OUTPUT_DESC1 desc1;
			HRESULT hr = output6->GetDesc1(&desc1);
			if (SUCCEEDED(hr)) {
				space = desc1.ColorSpace;
				minLum = desc1.MinLuminance;
				maxLum = desc1.MaxLuminance;
				maxFullFrameLum = desc1.MaxFullFrameLuminance;
			} else {
				blog(LOG_WARNING, "IDXGIOutput6::GetDesc1 failed: 0x%08lX",
				     (unsigned long)(uint32_t)hr);
			}
		}
		const char *spaceName = color_space_name(space);
		const ULONG nits = sdr_white_nits(haveInfo ? info.szDevice : L"");

		const RECT &r = desc.DesktopCoordinates;
		blog(LOG_INFO,
		     "\t  output %u:\n"
		     "\t    name=%ls\n"
		     "\t    pos={%d, %d}\n"
		     "\t    size={%d, %d}\n"
		     "\t    attached=%s\n"
		     "\t    refresh=%u\n"
		     "\t    space=%s\n"
		     "\t    sdr_white_nits=%lu\n"
		     "\t    nit_range=[min=%f, max=%f, max_full_frame=%f]",
		     i, name, (int)r.left, (int)r.top, (int)(r.right - r.left),
		     (int)(r.bottom - r.top), desc.AttachedToDesktop ? "true" : "false", refresh,
		     spaceName, (unsigned long)nits, minLum, maxLum, maxFullFrameLum);
	}
}
