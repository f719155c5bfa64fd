/* What ffprobe finds in a finished FLV file, for the live show's closing summary. */
#pragma once

#include <string>

struct MediaSummary {
	bool readable = false; /* ffprobe read the file */
	std::string streams;   /* e.g. "h264 1280x720 30/1, aac 48000 Hz 2 ch" */
	bool has_video = false;
	bool has_audio = false;
	long long size = 0;   /* bytes */
	double duration = 0;  /* seconds */
	long long frames = 0; /* video packets */
};

/* Reads path with ffprobe (bounded in time).  readable is false when ffprobe failed. */
MediaSummary probe_media(const std::string &path);

/* One line: "<label>: <streams>, <size> bytes, <duration> s, <frames> frames". */
std::string describe(const std::string &label, const MediaSummary &summary);
