/* Reading the "data" of the player answers: "playerList" into the player groups object
 * and "getPlayerCard" into a player card object.  The first missing key is logged and
 * stops the reading, keeping what was stored before.  Widget-free; any thread. */
#pragma once

#include <cJSON.h>
#include <zub-data.h>

namespace games
{

/* True when both zones were read into groups. */
bool ReadPlayerList(const cJSON *root, zub_data_t *groups);

/* The player record of one list element, null (logged for the keys the service must
 * send) when it is no object or lacks a key. */
zub_data_t *ReadPlayerRecord(const cJSON *element);

/* True when every card key was read into card. */
bool ReadPlayerCard(const cJSON *root, zub_data_t *card);

} // namespace games
