/* Internal to the stand-in: what the DXVA2 side needs of the Direct3D 9 side. */
#pragma once

#include "d3d11-internal.h"
#include "d3d9-standin.h"

namespace d3d11s
{

/* Whether the device was made by this stand-in's Direct3D object. */
bool is_device9(IDirect3DDevice9 *device);
/* count surfaces of one size and format into surfaces[]; E_INVALIDARG for a size or
 * format a video surface cannot have. */
HRESULT new_surfaces(UINT width, UINT height, UINT count, D3DFORMAT format,
		     IDirect3DSurface9 **surfaces);
/* Forgets the window placed for WindowFromPoint (d3d11_standin_reset). */
void d3d9_reset();

} // namespace d3d11s
