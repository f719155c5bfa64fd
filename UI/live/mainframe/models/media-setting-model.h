/* The media settings dialog's rules that need no widget: the fixed presets of the three
 * first clarity buttons, the button a stored base width picks, the bitrate a clarity
 * entry's level aims at, and the reading of a list's text as a number. */
#pragma once

#include <string>
#include <vector>

namespace media_setting
{

/* The clarity buttons in the dialog's order. */
enum ClarityButton {
	kSuper = 0,
	kHigh = 1,
	kNormal = 2,
	kFourth = 3,
	kFifth = 4,
	kButtonCount = 5,
};

struct PresetResolution {
	const char *label; /* UTF-8 */
	int width;
	int height;
};

/* One preset: three resolutions in list order and the bitrate it selects; every preset
 * selects the frame rate "25". */
struct Preset {
	PresetResolution resolutions[3];
	const char *bitrate;
};

/* The preset of kSuper, kHigh or kNormal; null for the other buttons. */
const Preset *PresetOf(int button);

/* The start items of the bitrate and frame-rate lists. */
const std::vector<std::string> &StartBitrates();
const std::vector<std::string> &StartFrameRates();

/* The clarity level each button holds before the service's configuration relabels it
 * (3, 2, 1; 0 for the two extra buttons). */
int DefaultClarityLevel(int button);

/* The button a stored base width clicks when no clarity level is stored: 544 normal;
 * 704, 960, 1280 high; 1056, 1440, 1920 super; -1 for any other width. */
int ButtonForBaseWidth(int width);

/* The bitrate (kbps) selected after a clarity entry of this level filled the lists: 2000,
 * 3000, 3500 for levels 1 to 3, 2500 otherwise. */
int TargetBitrate(int level);

/* A list's text as a whole decimal number (surrounding blanks allowed); false for an
 * empty text, other characters or a value beyond int. */
bool ParseNumber(const std::string &text, int &value);

} // namespace media_setting
