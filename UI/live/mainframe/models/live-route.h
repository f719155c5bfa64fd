/* The rules of the live start's route: which link modes push through the push
 * controller and the stream name reported with the stream's end.  Pure functions. */
#pragma once

#include <string>

namespace live_route
{
/* Link modes 1, 21 and 33. */
bool IsNormalPushType(int linkMode);
/* The push key up to its first "?" (the whole key without one). */
std::string StreamNameOf(const std::string &pushKey);
} // namespace live_route
