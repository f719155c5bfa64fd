/* MediaEncodeConfig: the clarity levels, sizes, frame rates and bitrates the live service
 * offers for the room's push, as the media configuration request ("/zub/media/config",
 * CUserVoiceCall::SetMediaConfig) answers them.  Owned by its caller (the main window). */
#pragma once

#include <string>
#include <vector>

struct ResolutionOption {
	std::string text;
	int width = 0;
	int height = 0;
};

struct EncodeConfigItem {
	std::string title;
	int clarity_level = 0;
	std::vector<ResolutionOption> resolutions;
	std::vector<int> frame_rates;
	std::vector<int> vbit_rates;
};

struct MediaEncodeConfig {
	std::vector<EncodeConfigItem> items;
	/* Appended to by every parse (not emptied first). */
	std::vector<int> default_levels;
	std::vector<int> selected;
	bool switch_gift_tray = false;
};
