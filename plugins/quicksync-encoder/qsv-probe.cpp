/* The runtime probe: hardware on any adapter through Direct3D 11, else through Direct3D 9. */
#include "qsv-probe.h"

// Opens a session asking for version 1.0 and closes it at once, just to learn whether an
// implementation answers. qsv_probe tries Direct3D 11 first because its success gives the wider
// result; positive statuses, which are warnings, count as success.
static bool try_init(const struct qsv_runtime *runtime, mfxIMPL impl)
{
	mfxVersion version = {};
	version.Major = 1;
	version.Minor = 0;
	mfxSession session = nullptr;
	if (runtime->Init(impl, &version, &session) < MFX_ERR_NONE)
		return false;
	runtime->Close(session);
	return true;
}

enum qsv_probe_result qsv_probe(const struct qsv_runtime *runtime)
{
	if (!runtime)
		return QSV_PROBE_NONE;
	if (try_init(runtime, MFX_IMPL_HARDWARE_ANY | MFX_IMPL_VIA_D3D11))
		return QSV_PROBE_BOTH;
	if (try_init(runtime, MFX_IMPL_HARDWARE_ANY | MFX_IMPL_VIA_D3D9))
		return QSV_PROBE_MEMORY;
	return QSV_PROBE_NONE;
}
