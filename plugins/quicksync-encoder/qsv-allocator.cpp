/* Session initialisation with the shared device and the frame allocator of its mode. */
#include "qsv-allocator.h"
#include "qsv-d3d11.h"
#include "qsv-status.h"

mfxStatus qsv_initialize(const struct qsv_runtime *runtime, mfxIMPL impl, mfxVersion version,
			 mfxSession *session, mfxFrameAllocator *allocator, mfxHDL *device_handle,
			 bool d3d9)
{
	mfxStatus status = runtime->Init(impl, &version, session);
	if (status < MFX_ERR_NONE) {
		QSV_CHECK_STATUS(status);
		return status;
	}
	if (!allocator)
		return status;

	if (!*device_handle) {
		/* Direct3D 9 surfaces need the DXVA2 stand-in, which this build does not have. */
		status = d3d9 ? MFX_ERR_UNSUPPORTED : qsv_d3d11_create_device(*session, device_handle);
		if (status < MFX_ERR_NONE) {
			QSV_CHECK_STATUS(status);
			return status;
		}
	}
	if (!*device_handle) {
		QSV_CHECK_STATUS(MFX_ERR_DEVICE_FAILED);
		return MFX_ERR_DEVICE_FAILED;
	}

	status = runtime->CORE_SetHandle(*session,
					 d3d9 ? MFX_HANDLE_D3D9_DEVICE_MANAGER
					      : MFX_HANDLE_D3D11_DEVICE,
					 *device_handle);
	if (status < MFX_ERR_NONE) {
		QSV_CHECK_STATUS(status);
		return status;
	}

	allocator->pthis = *session;
	qsv_d3d11_fill_allocator(allocator);
	status = runtime->CORE_SetFrameAllocator(*session, allocator);
	if (status < MFX_ERR_NONE)
		QSV_CHECK_STATUS(status);
	return status;
}

void qsv_release_devices(void)
{
	qsv_d3d11_release();
}

int qsv_free_surface_index(mfxFrameSurface1 **surfaces, int count)
{
	for (int i = 0; i < count; i++)
		if (!surfaces[i]->Data.Locked)
			return i;
	return MFX_ERR_NOT_FOUND;
}
