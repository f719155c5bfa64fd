/* Turning the room's battle messages into their records.  The readers of whole messages
 * take the parsed root the IM client hands over; the readers of queued units take the
 * unit printed as JSON text.  Stateless and widget-free: PKApi calls them and emits what
 * they return.  Any thread. */
#pragma once

#include "pk-im-records.h"

#include <cJSON.h>

#include <functional>
#include <string>

namespace PK
{

/* Messages read group by group: false (nothing to emit) without a root or "groups";
 * otherwise every group and unit in order and the root's "server_time". */
bool ReadStarPkLinkSuccess(const cJSON *root, IM_MSG::StarPkLinkSuccess::MainStruct &out);
bool ReadRoundPkInfo(const cJSON *root, IM_MSG::RoundPkInfo::MainStruct &out);
bool ReadStarPkLinkStop(const cJSON *root, IM_MSG::StarPkLink_Stop::MainStruct &out);
bool ReadRoundPkTipsInfo(const cJSON *root, IM_MSG::RoundPkTipsInfo::MainStruct &out);
bool ReadFaceEffect(const cJSON *root, IM_MSG::FaceEffect::MainStruct &out);

/* Messages read from their first unit (entry 0 of "units" of entry 0 of "groups"): false
 * when there is nothing to emit. */
bool ReadSysVideVede(const cJSON *root, SysVideVede &out);
/* True only when the data object has "action". */
bool ReadExecuteGoto(const cJSON *root, std::string &action);
/* True only for "menuId" "pk" (exactly) with a non-empty "text" and a positive
 * "disappearTime". */
bool ReadBottomTip(const cJSON *root, int &disappearTime, std::string &text);
/* The first group with its first unit; false when that unit or its data object is
 * missing. */
bool ReadPlayAgain(const cJSON *root, IM_MSG::StarPkArenaLink_PlayAgain::MainStruct &out);

/* Queued units, from their JSON text: defaults where the text does not parse or a key is
 * absent (-1 for applyCount and pkType). */
IM_MSG::StarPkArenaLink_Apply::MainStruct ReadApplyUnit(const std::string &taviid,
							const std::string &unit_json);
/* "pkType" of the unit's data object named data_key, -1 when absent. */
int ReadUnitPkType(const std::string &unit_json, const char *data_key);
PkActivityData ReadPkActivityUnit(const std::string &unit_json);

/* Makes the avatar of an id available and returns its local file, empty when it cannot. */
using AvatarFetch = std::function<std::string(const std::string &avatar_id)>;
StarPkMatchSuccessData ReadStarPkMatchSuccessUnit(const std::string &unit_json,
						  const AvatarFetch &fetch);

} // namespace PK
