/* The stand-in's update check endpoint: a POST to "/zub/version/update" that no script
 * answers gets {"ec":0,"em":"","data":{"is_update":0}} (no newer version), so a studio
 * run against the stand-in starts without an update error.  Tests script the POST for
 * every other answer.  Thread-safe. */
#pragma once

#include "reply-script.h"

#include <string>

namespace live_service
{

constexpr const char *version_update_path = "/zub/version/update";

/* True with r set when method and path are the update check's. */
bool answer_version_update(const std::string &method, const std::string &path, Reply &r);

} // namespace live_service
