/* A picture source type for tests and benchmarks of filters: "vf_test_picture" with
 * settings "cx" and "cy", showing RGBA bytes handed to it (or only its size). */
#pragma once

#include "zub.h"

/* Registers the type; call after the core has started. */
void register_test_picture_source();

/* Replaces the picture a source of this type shows with cx x cy packed RGBA bytes. */
void test_picture_set(zub_source_t *source, uint32_t cx, uint32_t cy, const uint8_t *rgba);
