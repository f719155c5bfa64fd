/* The profile's frame rate. */
#include "frame-rate.h"

#include <cstring>

// Reads a frame rate from the profile as a fraction. ReadConfiguredFps picks the source by
// "FPSType" and leaves named rates to CommonFps, while FrameRateOf cuts such a fraction down to
// whole frames.
void CommonFps(const char *name, uint32_t &num, uint32_t &den)
{
	static const struct {
		const char *name;
		uint32_t num, den;
	} rates[] = {
	    {"10", 10, 1},     {"20", 20, 1},          {"24 NTSC", 24000, 1001},
	    {"25 PAL", 25, 1}, {"29.97", 30000, 1001}, {"48", 48, 1},
	    {"50 PAL", 50, 1}, {"59.94", 60000, 1001}, {"60", 60, 1},
	};
	// Set before the search, so a null or unknown name needs no branch of its own.
	num = 30;
	den = 1;
	if (!name)
		return;
	for (const auto &rate : rates) {
		if (strcmp(name, rate.name) == 0) {
			num = rate.num;
			den = rate.den;
			return;
		}
	}
}

void ReadConfiguredFps(config_t *profile, uint32_t &num, uint32_t &den)
{
	switch (config_get_uint(profile, "Video", "FPSType")) {
	case 1:
		num = (uint32_t)config_get_uint(profile, "Video", "FPSInt");
		den = 1;
		break;
	case 2:
		num = (uint32_t)config_get_uint(profile, "Video", "FPSNum");
		den = (uint32_t)config_get_uint(profile, "Video", "FPSDen");
		break;
	default:
		CommonFps(config_get_string(profile, "Video", "FPSCommon"), num, den);
		break;
	}
}

int FrameRateOf(uint32_t num, uint32_t den)
{
	// The fraction is cut, not rounded: 30000 / 1001 gives 29.
	return den ? (int)(num / den) : 1;
}
