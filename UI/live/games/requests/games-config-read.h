/* Reading the "data" of the settings answers into the games objects: "getGameCfg" into
 * the games settings object and "judgePower" into the caller's flag.  Each logs the
 * first missing key with the request's prefix and stops there, keeping what it stored
 * before.  Widget-free; any thread. */
#pragma once

#include <cJSON.h>
#include <zub-data.h>

namespace games
{

/* True when every key was read into setting. */
bool ReadGameConfig(const cJSON *root, zub_data_t *setting);

/* True with enable set when "data"."gangupEnable" was there. */
bool ReadJudgePower(const cJSON *root, bool &enable);

} // namespace games
