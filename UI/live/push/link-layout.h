/* The relay layouts of the RTC channel stays, without widgets: the co-host window's member
 * regions beside the host, the PK channel's two halves, the region uid texts, and the
 * layout JSON texts that travel with the relay (cJSON, formatted print).  Any thread; the
 * callers keep their layouts under their own locks. */
#pragma once

#include "push-types.h"

#include <cstdint>
#include <string>
#include <vector>

/* The wall clock in milliseconds since the epoch (GetLocalTimeMs); tests pass a fixed
 * one. */
typedef int64_t (*LayoutClock)();

/* A channel user id as a region's uid text: its signed 32-bit value in decimal. */
std::string RegionUidText(uint32_t uid);
/* A region's uid text read as a decimal integer (0 when it is none). */
int32_t RegionUidValue(const std::string &text);
/* Removes the first region whose uid text reads as uid; false when none does. */
bool RemoveRegionOf(std::vector<TranscodeRegion> &regions, uint32_t uid);

/* The width raised to the next multiple of 32 (1270 → 1280, 1280 stays). */
int32_t RaiseToMultipleOf32(int32_t width);

/* Places every region that is not the host's (own_uid) on a canvas of width × height:
 * landscape canvases stack the members in a column on the right (full height with at
 * most two regions in all), portrait and square ones stack them upwards from the lower
 * right.  The host's region is never moved. */
void LayoutLinkRegions(std::vector<TranscodeRegion> &regions, int32_t width, int32_t height,
		       int32_t own_uid);

/* The co-host layout JSON: canvas, "mid" account id, "ts", "info" {"ctyp" 21, "inv"} and
 * "has" with the members of layout.layoutRegions (the host's region left out). */
std::string BuildLinkLayoutJson(const TranscodeLayout &layout, int32_t width, int32_t height,
				const std::string &accountId, int32_t own_uid, LayoutClock clock);

/* The PK layout JSON: canvas with "bgrgb" [false, false, false], "mid", "ts", "info"
 * {"ctyp" 109, "inv", "cuids": the layout regions} and "conf": the relay regions, host
 * included. */
std::string BuildPkLayoutJson(const TranscodeLayout &layout, int32_t outputWidth,
			      int32_t outputHeight, const std::string &accountId,
			      LayoutClock clock);
