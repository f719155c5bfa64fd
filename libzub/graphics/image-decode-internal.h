/* Pixel helpers shared by the FFmpeg decoder and the animated GIF frames (not exported). */
#pragma once

#include "graphics/image-file.h"

/* One colour value c (0..1) with alpha a (0..1) after the alpha mode's premultiplication. */
float image_premultiplied_value(float c, float a, enum gs_image_alpha_mode mode);

/* The integer part of value * 255 + 0.5, held within 0..255. */
uint8_t image_float_to_byte(float value);

/* Premultiplies `pixels` 4-byte pixels in place (fourth byte alpha, kept unchanged; the
 * other three colour values, whatever their order).  Straight alpha leaves them as they are. */
void image_premultiply(uint8_t *data, size_t pixels, enum gs_image_alpha_mode mode);
