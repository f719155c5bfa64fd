/* The rules of the live start's route: which link modes push through the push
 * controller, the stream name reported with the stream's end, and the value of the
 * output-size report.  Pure functions. */
#pragma once

#include <string>

namespace live_route
{
/* Link modes 1, 21 and 33. */
bool IsNormalPushType(int linkMode);
/* The push key up to its first "?" (the whole key without one). */
std::string StreamNameOf(const std::string &pushKey);
/* "1" to "6" for the six output sizes of the report; null for any other size. */
const char *ShowAttrOf(int width, int height);
} // namespace live_route
