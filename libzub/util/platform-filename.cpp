// Recording file names from formats with date, time and video placeholders.
#include "platform.h"
#include "bmem.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <string>

static std::atomic<os_filename_video_info_cb> video_info_cb{nullptr};

void os_set_filename_video_info_cb(os_filename_video_info_cb cb)
{
	video_info_cb.store(cb);
}

struct time_placeholder {
	const char *name;
	const char *conversion;
};

/* Tried in this order: longer forms before the single letters they start with. */
static const struct time_placeholder time_placeholders[] = {
    {"%CCYY", "%Y"}, {"%YY", "%y"}, {"%MM", "%m"}, {"%DD", "%d"}, {"%hh", "%H"}, {"%mm", "%M"},
    {"%ss", "%S"},   {"%%", "%%"},  {"%a", "%a"},  {"%A", "%A"},  {"%b", "%b"},  {"%B", "%B"},
    {"%d", "%d"},    {"%H", "%H"},  {"%I", "%I"},  {"%m", "%m"},  {"%M", "%M"},  {"%p", "%p"},
    {"%S", "%S"},    {"%y", "%y"},  {"%Y", "%Y"},  {"%z", "%z"},  {"%Z", "%Z"},
};

static const char *video_format_name(int format)
{
	static const char *const names[] = {"I420", "NV12", "YVYU", "YUY2", "UYVY", "RGBA",
					    "BGRA", "BGRX", "Y800", "I444", "BGR3", "I422",
					    "I40A", "I42A", "YUVA", "AYUV", "I010", "P010"};
	if (format >= 1 && format <= (int)(sizeof(names) / sizeof(names[0])))
		return names[format - 1];
	return "None";
}

static bool starts_with_at(const std::string &text, size_t pos, const char *prefix)
{
	return text.compare(pos, strlen(prefix), prefix) == 0;
}

/* The expansion of the video placeholder at pos, or false when none starts there. */
static bool video_placeholder(const std::string &text, size_t pos,
			      const struct os_filename_video_info &vi, size_t *name_len,
			      std::string *out)
{
	char buf[64];
	if (starts_with_at(text, pos, "%FPS")) {
		if (vi.fps_den <= 1)
			snprintf(buf, sizeof(buf), "%u", vi.fps_num);
		else
			snprintf(buf, sizeof(buf), "%.2f", (double)vi.fps_num / (double)vi.fps_den);
		*name_len = 4;
	} else if (starts_with_at(text, pos, "%CRES")) {
		snprintf(buf, sizeof(buf), "%ux%u", vi.base_width, vi.base_height);
		*name_len = 5;
	} else if (starts_with_at(text, pos, "%ORES")) {
		snprintf(buf, sizeof(buf), "%ux%u", vi.output_width, vi.output_height);
		*name_len = 5;
	} else if (starts_with_at(text, pos, "%VF")) {
		snprintf(buf, sizeof(buf), "%s", video_format_name(vi.output_format));
		*name_len = 3;
	} else {
		return false;
	}
	*out = buf;
	return true;
}

/* Cuts text to at most max bytes, stepping back so no UTF-8 sequence is split. */
static void cut_utf8(std::string &text, size_t max)
{
	if (text.size() <= max)
		return;
	size_t len = max;
	while (len > 0 && ((unsigned char)text[len] & 0xC0) == 0x80)
		len--;
	text.resize(len);
}

char *os_generate_formatted_filename(const char *extension, bool space, const char *format)
{
	time_t now = time(nullptr);
	struct tm cur_time;
	localtime_r(&now, &cur_time);

	/* With no video active the video placeholders read zeros ("0", "0x0", "None"). */
	struct os_filename_video_info vi = {};
	os_filename_video_info_cb cb = video_info_cb.load();
	if (cb)
		cb(&vi);

	std::string sf(format ? format : "");
	size_t pos = 0;
	while (pos < sf.size()) {
		std::string insert;
		size_t name_len = 0;
		bool replaced = false;
		size_t skip = 0;

		for (const auto &ph : time_placeholders) {
			if (!starts_with_at(sf, pos, ph.name))
				continue;
			char buf[128];
			size_t n = strftime(buf, sizeof(buf), ph.conversion, &cur_time);
			if (n == 0)
				continue;
			std::string text(buf, n);
			if (text.find_first_not_of(' ') == std::string::npos) {
				/* A blank expansion is left alone and stepped over by its length.
				 */
				skip = n;
				break;
			}
			insert = text;
			name_len = strlen(ph.name);
			replaced = true;
			break;
		}

		if (!replaced && !skip)
			replaced = video_placeholder(sf, pos, vi, &name_len, &insert);

		if (replaced) {
			sf.replace(pos, name_len, insert);
			pos += insert.size();
		} else if (skip) {
			pos += skip;
		} else if (sf[pos] == '%') {
			sf.erase(pos, 1);
		} else {
			pos++;
		}
	}

	if (!space) {
		for (char &c : sf)
			if (c == ' ')
				c = '_';
	}

	sf += '.';
	if (extension && *extension)
		sf += extension;

	/* Linux file names hold at most 255 bytes. */
	cut_utf8(sf, 255);
	return bstrdup(sf.c_str());
}
