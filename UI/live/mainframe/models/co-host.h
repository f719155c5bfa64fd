/* The co-host rules of the main window: the picture the master channel carries for a link
 * mode, the sliders' volume, the rewrite of a stored link configuration's "online_type",
 * and the canvas sizes of a battle and of the portrait/landscape switch.  Pure functions. */
#pragma once

#include <string>

namespace co_host
{
/* The master channel's picture: video at 640 x 360 for link mode 6, video at the output
 * size for 21, no video (nominally 1280 x 720) for every other mode. */
struct MasterPicture {
	bool video = false;
	int width = 1280;
	int height = 720;
};
MasterPicture MasterPictureOf(int linkMode, int outputCX, int outputCY);

/* A slider position (0 to 4096) as a percent volume, rounded down. */
int SliderPercent(int value);

/* The stored configuration text with "online_type" set to status, in out.  False (out
 * untouched) when the text is empty, is no JSON object, has no number "online_type", or
 * already holds status. */
bool RewriteOnlineType(const std::string &config, int status, std::string &out);

/* The width raised to the next multiple of 32. */
int RoundUpTo32(int width);

/* The preview's zoom for the battle canvas of 704 x 1280, from the preview's size in
 * device pixels: the height decides on a wide preview, the half width otherwise. */
double PkZoomFactor(int previewWidth, int previewHeight);

/* The portrait/landscape counterpart of a canvas size (the pair itself when it has none),
 * with the width raised to a multiple of 32. */
void SwapOrientationSize(int &width, int &height);
} // namespace co_host
