/* The one-second refresh's texts. */
#include "models/status-line.h"

#include <cstdio>

namespace status_line
{
std::string FormatDuration(uint32_t elapsedMs)
{
	const uint32_t s = elapsedMs / 1000;
	char text[32];
	snprintf(text, sizeof(text), "%02d:%02d:%02d", (int)(elapsedMs / 3600000),
		 (int)((s % 3600) / 60), (int)(s % 60));
	return text;
}

const char *NetworkWord(int64_t dropped, int64_t lastDropped)
{
	const int32_t delta = (int32_t)((uint32_t)dropped - (uint32_t)lastDropped);
	return delta > 20 ? "拥塞" : "流畅";
}

std::string FormatStatus(const char *word, int bitrateKbps, double fps, double cpu)
{
	char line[256];
	if (cpu < 10.0)
		snprintf(line, sizeof(line), "网络:%s  码率:%dkbps 帧率:%.2ffps  CPU:0%.2f%%", word,
			 bitrateKbps, fps, cpu);
	else
		snprintf(line, sizeof(line), "网络:%s  码率:%dkbps 帧率:%.2ffps  CPU:%02.2f%%",
			 word, bitrateKbps, fps, cpu);
	return line;
}

std::string WithRenderFailure(const std::string &status)
{
	return "画面渲染失败  " + status;
}
} // namespace status_line
