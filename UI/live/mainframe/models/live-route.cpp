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
} // namespace live_route
