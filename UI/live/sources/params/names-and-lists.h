/* Naming and creating sources, and the choice lists a source type offers (cameras,
 * resolutions, capturable windows).  Interface thread; the core locks its own lists. */
#pragma once

#include "source-param-types.h"

#include "zub.h"

#include <string>
#include <vector>

/* A new source of type id named exactly name (nothing stops two sources sharing a name),
 * created with settings (may be null).  Null when id or name is empty or the core could not
 * create it; otherwise a new reference the caller releases. */
zub_source_t *CreateNamedSource(const std::string &id, const std::string &name,
				zub_data_t *settings);

/* The name a new source of type id gets: the base ("Scene" for "scene", else the type's
 * display name, else id) when no source bears it, else the base followed directly by the
 * first of 2, 3, 4, … that no source bears.  Empty for an empty id. */
std::string GetUniqueSourceName(const std::string &id);

/* Each fills list (emptied first) from a list property of a source type, one choice per
 * item in order, and answers false only when the type's properties can't be had (type not
 * registered); a missing property or one that is not a list leaves list empty and answers
 * true.
 *   ListCameraDevices:        "video_device_id" of "dshow_input"
 *   ListCameraResolutions:    "resolution" of "dshow_input" after the type was told that
 *                             "video_device_id" changed to device_id
 *   ListWindowCaptureWindows: "window" of "window_capture"
 *   ListGameCaptureWindows:   "window" of "game_capture" */
bool ListCameraDevices(std::vector<PropertyChoice> &list);
bool ListCameraResolutions(const std::string &device_id, std::vector<PropertyChoice> &list);
bool ListWindowCaptureWindows(std::vector<PropertyChoice> &list);
bool ListGameCaptureWindows(std::vector<PropertyChoice> &list);
