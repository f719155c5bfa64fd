/* Monitor information and the display configuration of the stand-in: monitor rectangles and
 * GDI names, refresh rates, the active display paths with their source and target names,
 * output technology and SDR white level, all answered from the scripted outputs. */
#include "d3d11-internal.h"

#include "util/text-convert.h"

#include <cstring>
#include <cwchar>

namespace
{

using namespace d3d11s;

// Output number 2 becomes \\.\DISPLAY2. The longest number has ten digits, which makes 21
// characters and leaves room for the terminator in 32. The monitor, settings and source name
// queries below build their names here, so a name from one is found by the others.
void gdi_name(UINT number, wchar_t out[32])
{
	swprintf(out, 32, L"\\\\.\\DISPLAY%u", number);
}

/* The active paths: one per output scripted on one. */
std::vector<ScriptedOutput> active_outputs()
{
	// The filter runs after numbering: with outputs 1, 2 and 3 and the second one inactive, the
	// result holds 1 and 3, so GDI names stay the same whichever paths are active.
	std::vector<ScriptedOutput> active;
	for (const ScriptedOutput &o : every_output())
		if (o.script.in_active_paths)
			active.push_back(o);
	return active;
}

// Adapter 0 gets LowPart 1, so a zeroed LUID does not match the first adapter.
LUID luid_of(UINT adapter)
{
	return LUID{adapter + 1, 0}; /* as the adapter's description gives it */
}

/* Targets are numbered apart from sources, so that a mixed-up id finds nothing. */
const UINT target_base = 0x1000;

} // namespace

// Searches every scripted output, also those without an active path, and fills the structure from
// the first one with this monitor handle.
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFOEXW *info)
{
	// The larger structure is required because szDevice is written below.
	if (!info || info->cbSize != sizeof(MONITORINFOEXW))
		return false;
	for (const ScriptedOutput &o : every_output()) {
		// A null handle must be refused here, since outputs scripted without a monitor would
		// otherwise match it.
		if (!monitor || o.script.monitor != monitor)
			continue;
		info->rcMonitor = o.script.desktop;
		info->rcWork = o.script.desktop;
		info->dwFlags = o.number == 1 ? 1u : 0u; /* the first is the primary monitor */
		gdi_name(o.number, info->szDevice);
		return true;
	}
	return false;
}

// Answers for the current mode only. On success just the name and the frequency are written; the
// other fields keep what the caller put there.
BOOL EnumDisplaySettingsW(const wchar_t *device, DWORD mode, DEVMODEW *devmode)
{
	if (!device || !devmode || mode != ENUM_CURRENT_SETTINGS)
		return false;
	for (const ScriptedOutput &o : every_output()) {
		wchar_t name[32];
		gdi_name(o.number, name);
		if (wcscmp(name, device) != 0)
			continue;
		wcscpy(devmode->dmDeviceName, name);
		devmode->dmDisplayFrequency = o.script.refresh;
		return true;
	}
	return false;
}

// Each path needs two modes, one for its source and one for its target: three active outputs give
// 3 paths and 6 modes. QueryDisplayConfig demands the same ratio.
LONG GetDisplayConfigBufferSizes(UINT flags, UINT *paths, UINT *modes)
{
	if (flags != QDC_ONLY_ACTIVE_PATHS || !paths || !modes)
		return ERROR_INVALID_PARAMETER;
	if (HRESULT hr = injected("GetDisplayConfigBufferSizes"))
		return (LONG)hr;
	*paths = (UINT)active_outputs().size();
	*modes = *paths * 2;
	return ERROR_SUCCESS;
}

// The two counts are capacities on entry and the filled lengths on success; a failure leaves them
// as they were.
LONG QueryDisplayConfig(UINT flags, UINT *num_paths, DISPLAYCONFIG_PATH_INFO *paths,
			UINT *num_modes, DISPLAYCONFIG_MODE_INFO *modes, void *topology)
{
	if (flags != QDC_ONLY_ACTIVE_PATHS || !num_paths || !num_modes || topology)
		return ERROR_INVALID_PARAMETER;
	if (HRESULT hr = injected("QueryDisplayConfig"))
		return (LONG)hr;
	const std::vector<ScriptedOutput> active = active_outputs();
	// The outputs are read afresh, so the script may have grown since the sizes were asked for;
	// the caller then has to ask again.
	if (*num_paths < active.size() || *num_modes < active.size() * 2)
		return ERROR_INSUFFICIENT_BUFFER;
	// Null arrays pass only when no path is active, as the loop then writes nothing.
	if ((!paths && !active.empty()) || (!modes && !active.empty()))
		return ERROR_INVALID_PARAMETER;
	for (size_t i = 0; i < active.size(); i++) {
		const ScriptedOutput &o = active[i];
		paths[i] = DISPLAYCONFIG_PATH_INFO{};
		paths[i].sourceInfo = DISPLAYCONFIG_PATH_SOURCE_INFO{luid_of(o.adapter), o.number};
		paths[i].targetInfo = DISPLAYCONFIG_PATH_TARGET_INFO{
		    luid_of(o.adapter), target_base + o.number, o.script.technology};
		// Path i owns modes 2i (type 1, the source) and 2i + 1 (type 2, the target). Output 3 has
		// source id 3 and target id 0x1003.
		modes[2 * i] = DISPLAYCONFIG_MODE_INFO{1, o.number, luid_of(o.adapter)};
		modes[2 * i + 1] =
		    DISPLAYCONFIG_MODE_INFO{2, target_base + o.number, luid_of(o.adapter)};
	}
	*num_paths = (UINT)active.size();
	*num_modes = (UINT)active.size() * 2;
	return ERROR_SUCCESS;
}

// The header is the start of a larger structure chosen by its type. The adapter LUID and the id
// together select an active output, and the rest of that structure is then filled in place.
LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER *request)
{
	if (!request)
		return ERROR_INVALID_PARAMETER;
	if (HRESULT hr = injected("DisplayConfigGetDeviceInfo"))
		return (LONG)hr;
	for (const ScriptedOutput &o : active_outputs()) {
		const LUID luid = luid_of(o.adapter);
		if (request->adapterId.LowPart != luid.LowPart ||
		    request->adapterId.HighPart != luid.HighPart)
			continue;
		// Inside the cases, continue moves on to the next output, not to the next case.
		switch (request->type) {
		case DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME: {
			if (request->id != o.number)
				continue;
			// The size has to be checked before the cast, or a caller's smaller structure would be
			// written past its end.
			if (request->size != sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME))
				return ERROR_INVALID_PARAMETER;
			auto *name = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME *>(request);
			gdi_name(o.number, name->viewGdiDeviceName);
			return ERROR_SUCCESS;
		}
		case DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME: {
			if (request->id != target_base + o.number)
				continue;
			if (request->size != sizeof(DISPLAYCONFIG_TARGET_DEVICE_NAME))
				return ERROR_INVALID_PARAMETER;
			auto *name = reinterpret_cast<DISPLAYCONFIG_TARGET_DEVICE_NAME *>(request);
			name->flags = 0;
			name->outputTechnology = o.script.technology;
			name->monitorFriendlyDeviceName[0] = 0;
			// An output without a scripted name reports an empty string.
			if (o.script.name)
				os_utf8_to_wcs(o.script.name, 0, name->monitorFriendlyDeviceName,
					       64);
			name->monitorFriendlyDeviceName[63] = 0;
			name->monitorDevicePath[0] = 0;
			return ERROR_SUCCESS;
		}
		case DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL: {
			if (request->id != target_base + o.number)
				continue;
			if (request->size != sizeof(DISPLAYCONFIG_SDR_WHITE_LEVEL))
				return ERROR_INVALID_PARAMETER;
			reinterpret_cast<DISPLAYCONFIG_SDR_WHITE_LEVEL *>(request)->SDRWhiteLevel =
			    o.script.sdr_white_level;
			return ERROR_SUCCESS;
		}
		}
	}
	// Reached when no active output matches the LUID and id, and for request types the switch does
	// not handle.
	return ERROR_INVALID_PARAMETER;
}
