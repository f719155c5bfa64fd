/* The AAC bitrate map: for every bitrate (kbit/s) that some registered AAC encoder offers,
 * the encoder type to use for it, preferring the platform encoders ("CoreAudio_AAC" over
 * "libfdk_aac" over "mf_aac" over other AAC encoders over the fallback "ffmpeg_aac").  The
 * push's output handler asks it for the nearest offered bitrate and that bitrate's
 * encoder.  Built once per process on first use (concurrent first callers wait for the
 * one build) and never changed afterwards, so any thread may call. */
#pragma once

#include <map>
#include <string>

using AacBitrateMapping = std::map<int, std::string>;

/* The process's map, built on the first call. */
const AacBitrateMapping &AacBitrateMap();

/* The requested bitrate when mapped; else the smallest mapped one above it; else the
 * largest below it; 192 when the map holds nothing usable.  Mapped bitrates of 10000 or
 * more are never answered. */
int FindNearestAacBitrate(int bitrate);

/* The encoder type id mapped to exactly bitrate, or null.  Valid for the process. */
const char *AacEncoderForBitrate(int bitrate);

/* Builds a fresh map from the encoder types registered now, logging as the process's
 * build does (the line "AAC encoder bitrate mapping:%s" or the empty map's error).  The
 * process's map is this, made once; tests call it to see other registrations. */
AacBitrateMapping BuildAacBitrateMap();

/* FindNearestAacBitrate over a given map. */
int FindNearestAacBitrateIn(const AacBitrateMapping &map, int bitrate);
