/* Device-id texts, the core's format of a capture format, the core's frame interval, the
 * capability walk and the display names of formats and intervals. */
#include "dshow-input.h"

#include "util/bmem.h"
#include "util/text-convert.h"
#include "zub-module.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace DShow;

namespace
{

// The search resumes behind the inserted text, so replacements are never scanned again. Without
// that, turning "#" into "#22" would never end. from must not be empty, since an empty text is
// found at every position.
void ReplaceAll(std::string &text, const std::string &from, const std::string &to)
{
	size_t at = 0;
	while ((at = text.find(from, at)) != std::string::npos) {
		text.replace(at, from.size(), to);
		at += to.size();
	}
}

// "#" has to be escaped first, or the "#" of a fresh "#3A" would be escaped as well. "a:b#1"
// becomes "a#3Ab#221".
std::string Escape(const std::wstring &wide)
{
	std::string text = WideToUtf8(wide);
	ReplaceAll(text, "#", "#22");
	ReplaceAll(text, ":", "#3A");
	return text;
}

// Undoes Escape in the opposite order. A literal "#3A" is stored as "#223A"; restoring "#22" first
// would make "#3A" of it and then wrongly ":".
std::wstring Unescape(std::string text)
{
	ReplaceAll(text, "#3A", ":");
	ReplaceAll(text, "#22", "#");
	wchar_t *wide = nullptr;
	os_utf8_to_wcs_ptr(text.c_str(), text.size(), &wide);
	std::wstring out = wide ? wide : L"";
	// The converter allocates the buffer and the caller frees it, so it is copied into out before
	// this.
	bfree(wide);
	return out;
}

} // namespace

std::string WideToUtf8(const std::wstring &wide)
{
	char *text = nullptr;
	os_wcs_to_utf8_ptr(wide.c_str(), wide.size(), &text);
	std::string out = text ? text : "";
	bfree(text);
	return out;
}

// Escape leaves no ":" in either part, so the separator is the only one. Name "Cam: A" and path
// "x#1" give "Cam#3A A:x#221".
std::string EncodeDeviceId(const std::wstring &name, const std::wstring &path)
{
	return Escape(name) + ":" + Escape(path);
}

// On false, name and path are left untouched. An empty path is accepted: "Cam:" decodes to the
// name "Cam" and an empty path.
bool DecodeDeviceId(const char *id, std::wstring &name, std::wstring &path)
{
	if (!id || !*id)
		return false;
	const char *colon = strchr(id, ':');
	if (!colon)
		return false;
	name = Unescape(std::string(id, colon));
	path = Unescape(std::string(colon + 1));
	return true;
}

enum video_format ToCoreVideoFormat(VideoFormat format)
{
	switch (format) {
	case VideoFormat::ARGB:
		return VIDEO_FORMAT_BGRA;
	case VideoFormat::XRGB:
		return VIDEO_FORMAT_BGRX;
	// Both orders of the chroma planes share one core format; PointPlanes puts U and V where the
	// core expects them.
	case VideoFormat::I420:
	case VideoFormat::YV12:
		return VIDEO_FORMAT_I420;
	case VideoFormat::NV12:
		return VIDEO_FORMAT_NV12;
	case VideoFormat::Y800:
		return VIDEO_FORMAT_Y800;
	case VideoFormat::P010:
		return VIDEO_FORMAT_P010;
	case VideoFormat::YVYU:
		return VIDEO_FORMAT_YVYU;
	case VideoFormat::YUY2:
		return VIDEO_FORMAT_YUY2;
	case VideoFormat::UYVY:
	case VideoFormat::HDYC:
		return VIDEO_FORMAT_UYVY;
	// Any and the compressed formats have no raw layout in the core.
	default:
		return VIDEO_FORMAT_NONE;
	}
}

long long GetCoreFrameInterval()
{
	// Zero means there is no usable core rate, and ApplyVideoConfig passes it on as the "highest"
	// choice. 60/1 gives 166666, in units of 100 ns.
	struct zub_video_info ovi = {};
	if (!zub_get_video_info(&ovi) || ovi.fps_num == 0)
		return 0;
	return (long long)ovi.fps_den * 10000000LL / (long long)ovi.fps_num;
}

bool CapabilityFits(const VideoInfo &cap, int width, int height)
{
	return width >= cap.minWidth && width <= cap.maxWidth && height >= cap.minHeight &&
	       height <= cap.maxHeight;
}

bool FormatsAgree(VideoFormat a, VideoFormat b)
{
	return a == VideoFormat::Any || b == VideoFormat::Any || a == b;
}

bool IntervalSupported(const VideoInfo &cap, long long interval)
{
	// 0 (highest) and -1 (matching) are choices, not real intervals, so they suit every
	// capability. The slack of 20 units, 2 microseconds, absorbs rounding: 166666 still fits a
	// minimum of 166680.
	return interval == 0 || interval == -1 ||
	       (interval >= cap.minInterval - 20 && interval <= cap.maxInterval + 20);
}

CapabilityMatch MatchCapabilities(const std::vector<VideoInfo> &caps, int width, int height,
				  VideoFormat format, long long interval)
{
	// If nothing matches, bestInterval stays at LLONG_MAX, so look at formatMatched before using
	// it. capsMatched is never set without formatMatched.
	CapabilityMatch match;
	match.bestInterval = LLONG_MAX;
	bool haveBest = false; /* the distance to LLONG_MAX would overflow */
	for (const VideoInfo &cap : caps) {
		if (!CapabilityFits(cap, width, height) || !FormatsAgree(cap.format, format))
			continue;
		match.formatMatched = true;

		// The nearest interval this capability offers: 166666 asked of 333333 to 1000000 gives
		// 333333. A request of 0 falls to the minimum, the fastest rate.
		const long long clamped = interval < cap.minInterval
					      ? cap.minInterval
					      : std::min(interval, cap.maxInterval);
		// The strict comparison lets the earlier capability win a tie.
		if (!haveBest || llabs(clamped - interval) < llabs(match.bestInterval - interval)) {
			match.bestInterval = clamped;
			haveBest = true;
		}

		if (IntervalSupported(cap, interval))
			match.capsMatched = true;
	}
	return match;
}

const VideoFormatRow videoFormatTable[] = {
    {VideoFormat::Any, "VideoFormat.Any"}, {VideoFormat::ARGB, "ARGB"}, {VideoFormat::XRGB, "XRGB"},
    {VideoFormat::I420, "I420"},           {VideoFormat::NV12, "NV12"}, {VideoFormat::YV12, "YV12"},
    {VideoFormat::Y800, "Y800"},           {VideoFormat::P010, "P010"}, {VideoFormat::YVYU, "YVYU"},
    {VideoFormat::YUY2, "YUY2"},           {VideoFormat::UYVY, "UYVY"}, {VideoFormat::HDYC, "HDYC"},
    {VideoFormat::MJPEG, "MJPEG"},         {VideoFormat::H264, "H264"},
};
const size_t videoFormatCount = sizeof(videoFormatTable) / sizeof(videoFormatTable[0]);

std::string VideoFormatName(VideoFormat format)
{
	for (size_t i = 0; i < videoFormatCount; i++)
		if (videoFormatTable[i].format == format)
			return zub_module_text(videoFormatTable[i].key);
	std::string text = zub_module_text("VideoFormat.Unknown");
	ReplaceAll(text, "%1", std::to_string((int)format));
	return text;
}

// Intervals are in 100 ns units and rounded down, as in GetCoreFrameInterval: 10000000 / 60 =
// 166666.
const FrameRateRow frameRateTable[] = {
    {"60", 166666}, {"59.94 NTSC", 166833}, {"50", 200000}, {"48 film", 208541}, {"40", 250000},
    {"30", 333333}, {"29.97 NTSC", 333666}, {"25", 400000}, {"24 film", 417083}, {"20", 500000},
    {"15", 666666}, {"10", 1000000},        {"5", 2000000}, {"4", 2500000},      {"3", 3333333},
    {"2", 5000000}, {"1", 10000000},
};
const size_t frameRateCount = sizeof(frameRateTable) / sizeof(frameRateTable[0]);

std::string FrameIntervalName(long long interval)
{
	// The two special choices are answered first; zero would otherwise reach the division below.
	if (interval == -1)
		return zub_module_text("FPS.Matching");
	if (interval == 0)
		return zub_module_text("FPS.Highest");
	for (const FrameRateRow &row : frameRateTable)
		if (row.interval == interval)
			return row.text;
	// Only an exact table value gets its short name: 166667 is shown as "59.999880".
	char text[64];
	snprintf(text, sizeof(text), "%f", 10000000.0 / (double)interval);
	return text;
}
