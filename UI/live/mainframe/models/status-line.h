/* The texts of the main window's one-second refresh: the live and record durations and
 * the status line with its network word.  Pure functions of their inputs. */
#pragma once

#include <cstdint>
#include <string>

namespace status_line
{
/* "%02d:%02d:%02d" of an elapsed time in milliseconds; hours are not limited to 24. */
std::string FormatDuration(uint32_t elapsedMs);
/* "拥塞" when more than 20 frames were dropped since the previous tick or the stream
 * output is congested (it drops frames now, as while the ingest stalls), else "流畅". */
const char *NetworkWord(int64_t dropped, int64_t lastDropped, bool congested = false);
/* The status line of a show: the network word, the push's bitrate, the frame rate, the
 * processor load and the share of the system's memory in use (percent); a load below 10 %
 * is written with a leading zero. */
std::string FormatStatus(const char *word, int bitrateKbps, double fps, double cpu,
			 double memory);
/* The status line while no show runs: no push, so the network word is "流畅" and the
 * bitrate 0; otherwise as FormatStatus. */
std::string FormatIdleStatus(double fps, double cpu, double memory);
/* The percentage of total memory that is not available; 0 when total is 0 or available
 * exceeds it. */
double MemoryLoad(uint64_t totalBytes, uint64_t availableBytes);
/* The status line of a second in which frames failed to render (the viewers see the last
 * good picture again): "画面渲染失败" before the figures. */
std::string WithRenderFailure(const std::string &status);
} // namespace status_line
