/* The profile's frame rate: [Video] "FPSType" 1 (an integer), 2 (a fraction) or any other
 * type (the common names of "FPSCommon"), and its whole frames per second.  Widget-free;
 * any thread that owns the settings. */
#pragma once

#include <util/config-file.h>

#include <cstdint>

/* Numerator and denominator of the profile's configured frame rate; an unknown common
 * name gives 30 / 1. */
void ReadConfiguredFps(config_t *profile, uint32_t &num, uint32_t &den);
/* The numerator and denominator of a common name ("10", "24 NTSC", "29.97", ...); 30 / 1
 * for a null or unknown name. */
void CommonFps(const char *name, uint32_t &num, uint32_t &den);
/* num / den in integer division, 1 when den is 0. */
int FrameRateOf(uint32_t num, uint32_t den);
