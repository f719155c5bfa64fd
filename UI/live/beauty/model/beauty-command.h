/* The beauty command object: the one settings object that the beauty settings model
 * writes and the camera's beauty filter reads under "beauty" in its settings.  A command
 * is a payload plus a one-shot flag ("set_..."; "remove_makeupList" is its own flag): the
 * writer raises flags, only the filter lowers them.  These functions create the object
 * with its default layer, write the reset values of every engine load and append list
 * elements.  They touch only the object given; the caller keeps it on one thread (the
 * model uses the core's graphics thread, where the filter reads it). */
#pragma once

#include <zub-data.h>

#include <string>

/* Flag and payload keys. */
#define BEAUTY_SET_ENABLE "set_EnableBeauty"
#define BEAUTY_ENABLE "enableBeauty"
#define BEAUTY_SET_INIT_ENGINE "set_initEngine"
#define BEAUTY_INIT_ENGINE "initEngine"
#define BEAUTY_SET_BEAUTY_LIST "set_beautyList"
#define BEAUTY_BEAUTY_LIST "beautyList"
#define BEAUTY_SET_MAKEUP_LIST "set_makeupList"
#define BEAUTY_MAKEUP_LIST "makeupList"
#define BEAUTY_REMOVE_MAKEUP_LIST "remove_makeupList"
#define BEAUTY_SET_REMOVE_LUT "set_removeLUTFilter"
#define BEAUTY_REMOVE_LUT "removeLUTFilter"
#define BEAUTY_SET_ADD_LUT "set_addLUTFilter"
#define BEAUTY_ADD_LUT "addLUTFilter"
#define BEAUTY_SET_UPDATE_LUT "set_updateLUTFilter"
#define BEAUTY_UPDATE_LUT "updateLUTFilter"
#define BEAUTY_SET_REMOVE_STICKER "set_removeSticker"
#define BEAUTY_REMOVE_STICKER "removeSticker"
#define BEAUTY_SET_ADD_STICKER "set_addSticker"
#define BEAUTY_ADD_STICKER "addSticker"
#define BEAUTY_SET_SET_BEAUTY "set_setBeauty"
#define BEAUTY_SET_BEAUTY "setBeauty"
#define BEAUTY_SET_REMOVE_MAKEUP_TYPE "set_removeMakeupWithType"
#define BEAUTY_REMOVE_MAKEUP_TYPE "removeMakeupWithType"
#define BEAUTY_SET_MAKEUP_STYLE "set_MakeupStyle"
#define BEAUTY_SET_ADD_MAKEUP "set_addMakeup"
#define BEAUTY_SET_SET_MAKEUP_INTENSITY "set_setMakeupIntensity"
#define BEAUTY_SET_MAKEUP_INTENSITY "setMakeupIntensity"
#define BEAUTY_ADD_MAKEUP "addMakeup"
#define BEAUTY_REMOVE_MAKEUP "removeMakeup"
#define BEAUTY_PATH "path"
#define BEAUTY_KEY "key"
#define BEAUTY_INTENSITY "intensity"
#define BEAUTY_FILTER_VALUE "filter_value"
#define BEAUTY_MAKEUP_VALUE "makeup_value"

/* A new command object (one reference for the caller): the default layer of every key,
 * the four payload objects "addLUTFilter", "addSticker", "setBeauty" and
 * "setMakeupIntensity" (their inner keys on the default layer) and the two empty lists
 * as user values.  No flag is raised. */
zub_data_t *CreateBeautyCommand();

/* Writes the reset values of an engine load as user values: "set_EnableBeauty" and
 * "enableBeauty" true, the reserved and LUT payloads back to their unset values,
 * "setBeauty" "type" and "intensity" -1 ("beauty_path" and "key" kept),
 * "removeMakeupWithType" the integer -1.  Other flags, the lists, "path", "key",
 * "intensity", "filter_value" and "makeup_value" are kept.  A missing payload object is
 * made again. */
void ResetBeautyCommand(zub_data_t *command);

/* Appends {"path", "key", "intensity"} to the list `list` ("beautyList" or
 * "makeupList"), making the list when it is missing. */
void AppendBeautyListElement(zub_data_t *command, const char *list, const std::string &path,
			     const std::string &key, double intensity);

/* Writes the object `key` (made when missing) of command with one text/number item;
 * helpers for the payload objects. */
void SetPayloadString(zub_data_t *command, const char *object, const char *key,
		      const std::string &value);
void SetPayloadDouble(zub_data_t *command, const char *object, const char *key, double value);
