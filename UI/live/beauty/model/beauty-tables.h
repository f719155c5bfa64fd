/* The fixed tables of the beauty settings: the LUT folder of every filter id, the
 * resource folder of every beauty parameter key, the folder of every make-up style and
 * the "userBeauty" entry names; and the resource path forms built from them under the
 * resource root R (the program's folder followed by "beauty_res", no trailing "/").
 * Constant data and pure functions; any thread. */
#pragma once

#include <map>
#include <string>

/* Filter id -> LUT folder under R + "/byte/material/FilterResource.bundle/1/" (47 ids;
 * the origin id "TV_origin" has an empty folder). */
std::map<std::string, std::string> BeautyFilterIdMap();
/* Beauty parameter key -> folder below R ("/byte/material/ComposeMakeup.bundle/..."). */
std::map<std::string, std::string> BeautyResourceMap();
/* The folder of a make-up style id under R + "/byte/material/MakeupStyle/"; empty for an
 * id outside the style table. */
std::string MakeupStyleFolder(const std::string &id);
/* The "userBeauty" entry that remembers a beauty parameter key; null for the keys that
 * have none. */
const char *UserBeautyEntry(const std::string &key);

/* The id that means "no LUT". */
extern const char *const kOriginFilterId;

/* R + "/byte/model". */
std::string BeautyModelFolder(const std::string &root);
/* R + "/byte/material/ComposeMakeup.bundle/ComposeMakeup". */
std::string BeautyComposerFolder(const std::string &root);
/* A make-up item id a_b_c (split at its first two "_", c keeps any further "_"):
 * the composer folder + "/" + b + "/" + c; empty for an id with fewer than two "_". */
std::string MakeupItemPath(const std::string &root, const std::string &id);
/* R + "/byte/material/MakeupStyle/" + the style's folder (ends in "/" for an id outside
 * the table). */
std::string MakeupStylePath(const std::string &root, const std::string &id);
/* R + "/byte/material/FilterResource.bundle/1/" + folder. */
std::string LutPath(const std::string &root, const std::string &folder);
