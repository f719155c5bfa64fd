/* The captions of a recording as ffmpeg's caption decoder reads them (the video stream's
 * embedded CEA-608 data through lavfi's movie source, written as ASS): each caption's start
 * and its text without style tags.  Header-only; link tavi-peers. */
#pragma once

#include "peer-process.h"

#include <cstdio>
#include <string>
#include <vector>

struct ShownCaption {
	double start; /* seconds into the recording */
	std::string text;
};

/* Every caption ffmpeg's decoder finds in the recording, in order; none when it fails. */
inline std::vector<ShownCaption> decode_captions(const std::string &recording)
{
	peer::Result r =
	    peer::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
		       "movie=" + recording + "[out0+subcc]", "-map", "0:1", "-f", "ass", "-"});
	std::vector<ShownCaption> shown;
	size_t at = 0;
	while ((at = r.output.find("Dialogue:", at)) != std::string::npos) {
		std::string line = r.output.substr(at, r.output.find('\n', at) - at);
		at += line.size();
		/* Dialogue: layer,start,end,style,name,marginL,marginR,marginV,effect,text */
		size_t field = 0, commas = 0, text_at = 0, start_at = 0;
		for (; field < line.size() && commas < 9; field++) {
			if (line[field] != ',')
				continue;
			if (++commas == 1)
				start_at = field + 1;
			text_at = field + 1;
		}
		int h = 0, m = 0;
		double s = 0;
		sscanf(line.c_str() + start_at, "%d:%d:%lf", &h, &m, &s);
		std::string text;
		for (size_t i = text_at; i < line.size(); i++) {
			if (line[i] == '{') {
				i = line.find('}', i);
				if (i == std::string::npos)
					break;
				continue;
			}
			if (line[i] != '\r')
				text += line[i];
		}
		shown.push_back({h * 3600 + m * 60 + s, text});
	}
	return shown;
}
