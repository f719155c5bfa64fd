/* The live start's route rules. */
#include "models/live-route.h"

namespace live_route
{
bool IsNormalPushType(int linkMode)
{
	return linkMode == 1 || linkMode == 21 || linkMode == 33;
}

std::string StreamNameOf(const std::string &pushKey)
{
	return pushKey.substr(0, pushKey.find('?'));
}

const char *ShowAttrOf(int width, int height)
{
	static const struct {
		int width, height;
		const char *value;
	} kSizes[] = {{1280, 720, "1"},  {960, 720, "2"}, {1920, 1080, "3"},
		      {1440, 1080, "4"}, {960, 540, "5"}, {720, 540, "6"}};
	for (const auto &size : kSizes)
		if (size.width == width && size.height == height)
			return size.value;
	return nullptr;
}
} // namespace live_route
