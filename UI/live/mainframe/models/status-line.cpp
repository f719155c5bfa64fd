/* The one-second refresh's texts. */
#include "models/status-line.h"

#include <cstdio>

namespace status_line
{
std::string FormatDuration(uint32_t elapsedMs)
{
	// Example: 3725999 ms is 3725 whole seconds and gives "01:02:05". The largest input gives 1193
	// hours, which fits the buffer.
	const uint32_t s = elapsedMs / 1000;
	char text[32];
	snprintf(text, sizeof(text), "%02d:%02d:%02d", (int)(elapsedMs / 3600000),
		 (int)((s % 3600) / 60), (int)(s % 60));
	return text;
}

const char *NetworkWord(int64_t dropped, int64_t lastDropped, bool congested)
{
	// Subtracting the low 32 bits survives a counter wrap: from 4294967290 to 5 is 11. A counter
	// that restarted gives a negative delta, which is not congestion.
	const int32_t delta = (int32_t)((uint32_t)dropped - (uint32_t)lastDropped);
	return delta > 20 || congested ? "拥塞" : "流畅";
}

/* A load as the line writes it: two decimals, a leading zero below 10. */
static std::string Load(double percent)
{
	char text[32];
	// 5.3 becomes "05.30" and 42.5 becomes "42.50".
	snprintf(text, sizeof(text), percent < 10.0 ? "0%.2f" : "%02.2f", percent);
	return text;
}

std::string FormatStatus(const char *word, int bitrateKbps, double fps, double cpu,
			 double memory)
{
	char line[256];
	snprintf(line, sizeof(line), "网络:%s  码率:%dkbps 帧率:%.2ffps  CPU:%s%%  内存:%s%%", word,
		 bitrateKbps, fps, Load(cpu).c_str(), Load(memory).c_str());
	return line;
}

std::string FormatIdleStatus(double fps, double cpu, double memory)
{
	return FormatStatus("流畅", 0, fps, cpu, memory);
}

double MemoryLoad(uint64_t totalBytes, uint64_t availableBytes)
{
	// Checked first because the unsigned subtraction below would wrap and a zero total would
	// divide by zero.
	if (totalBytes == 0 || availableBytes > totalBytes)
		return 0.0;
	return 100.0 * double(totalBytes - availableBytes) / double(totalBytes);
}

std::string WithRenderFailure(const std::string &status)
{
	return "画面渲染失败  " + status;
}
} // namespace status_line
