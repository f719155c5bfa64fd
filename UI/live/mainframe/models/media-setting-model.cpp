/* The media settings dialog's presets and number rules. */
#include "models/media-setting-model.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace media_setting
{

// The result points into a static table, so the caller must not free it.
const Preset *PresetOf(int button)
{
	// The rows must stay in the order kSuper, kHigh, kNormal, since the button code is the index.
	static const Preset presets[] = {
	    {{{"横屏16:9 1920x1080", 1920, 1080},
	      {"竖屏9:16 1056x1920", 1056, 1920},
	      {"横屏4:3 1440x1080", 1440, 1080}},
	     "3500"},
	    {{{"横屏16:9 1280x720", 1280, 720},
	      {"竖屏9:16 704x1280", 704, 1280},
	      {"横屏4:3 1280x960", 1280, 960}},
	     "2500"},
	    {{{"横屏16:9 960x540", 960, 540},
	      {"竖屏9:16 544x960", 544, 960},
	      {"横屏4:3 960x720", 960, 720}},
	     "2000"},
	};
	return button >= kSuper && button <= kNormal ? &presets[button] : nullptr;
}

const std::vector<std::string> &StartBitrates()
{
	// Built on the first call and shared by every caller through the returned reference.
	static const std::vector<std::string> items = {"5000", "4000", "3500", "3000",
						       "2500", "2000", "1500"};
	return items;
}

const std::vector<std::string> &StartFrameRates()
{
	static const std::vector<std::string> items = {"40", "30", "25", "20"};
	return items;
}

int DefaultClarityLevel(int button)
{
	switch (button) {
	case kSuper:
		return 3;
	case kHigh:
		return 2;
	case kNormal:
		return 1;
	default:
		return 0;
	}
}

int ButtonForBaseWidth(int width)
{
	switch (width) {
	case 544:
		return kNormal;
	case 704:
	case 960:
	case 1280:
		return kHigh;
	case 1056:
	case 1440:
	case 1920:
		return kSuper;
	default:
		return -1;
	}
}

int TargetBitrate(int level)
{
	switch (level) {
	case 1:
		return 2000;
	case 2:
		return 3000;
	case 3:
		return 3500;
	default:
		return 2500;
	}
}

bool ParseNumber(const std::string &text, int &value)
{
	const char *begin = text.c_str();
	char *end = nullptr;
	// strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
	// reject a good number.
	errno = 0;
	const long parsed = strtol(begin, &end, 10);
	// An end still at the beginning means no digits were found. The explicit int limits matter
	// where long has 64 bits: "3000000000" fits there without ERANGE.
	if (end == begin || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
		return false;
	// strtol skips leading blanks itself, so only trailing ones are left: "25 " passes, "25x"
	// fails at the x.
	while (*end == ' ' || *end == '\t')
		end++;
	if (*end != '\0')
		return false;
	// Written only on success; on failure the caller's value stays as it was.
	value = (int)parsed;
	return true;
}

} // namespace media_setting
