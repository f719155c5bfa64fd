/* What the picture sources ask of the current render target before writing encoded
 * values directly instead of going through linear light. */
#pragma once

/* True when the current render target keeps 8-bit sRGB-encoded texels in the sRGB colour
 * space: there an opaque encoded value written as it is gives the same bytes as decoding,
 * blending and encoding it again.  Graphics thread only. */
bool picture_target_is_srgb8(void);
