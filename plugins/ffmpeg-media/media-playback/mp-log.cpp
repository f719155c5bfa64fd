/* Redacted logging of the playback engine and of FFmpeg's log. */
#include "mp-log.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/redact.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cctype>
#include <cstring>

namespace
{

// The cast matters because isalnum is undefined for negative values, which bytes above 127 are
// where char is signed.
bool is_scheme_char(char c)
{
	return isalnum((unsigned char)c) || c == '+' || c == '-' || c == '.';
}

bool ends_url(char c)
{
	return isspace((unsigned char)c) || c == '\'' || c == '"' || c == '\0';
}

// Copies the masked text before freeing it; a null result becomes an empty string, so the unmasked
// URL is not used instead.
std::string redact_url(const std::string &url)
{
	char *masked = zub_redact_url(url.c_str());
	std::string result = masked ? masked : "";
	bfree(masked);
	return result;
}

// Formats the whole line first, because a URL may arrive through the arguments and not the format.
// Text beyond the 1024-byte buffer is cut off.
void ffmpeg_log(void *avcl, int level, const char *fmt, va_list args)
{
	if (level > av_log_get_level())
		return;
	/* FFmpeg prints a context prefix only at the start of a line; keep its state per
	 * thread as its own printer does. */
	thread_local int print_prefix = 1;
	char line[1024];
	av_log_format_line2(avcl, level, fmt, args, line, sizeof(line), &print_prefix);
	size_t len = strlen(line);
	while (len && (line[len - 1] == '\n' || line[len - 1] == '\r'))
		line[--len] = '\0';
	if (!len)
		return;

	int blog_level = level <= AV_LOG_ERROR     ? LOG_WARNING
			 : level <= AV_LOG_WARNING ? LOG_INFO
						   : LOG_DEBUG;
	blog(blog_level, "[ffmpeg] %s", mp_redact_line(line).c_str());
}

} // namespace

std::string mp_redact_line(const char *line)
{
	std::string in = line ? line : "";
	std::string out;
	size_t pos = 0;
	for (;;) {
		size_t sep = in.find("://", pos);
		if (sep == std::string::npos)
			break;
		size_t begin = sep;
		while (begin > pos && is_scheme_char(in[begin - 1]))
			begin--;
		size_t end = sep + 3;
		while (end < in.size() && !ends_url(in[end]))
			end++;
		out.append(in, pos, begin - pos);
		out += begin < sep ? redact_url(in.substr(begin, end - begin))
				   : in.substr(begin, end - begin);
		pos = end;
	}
	out.append(in, pos, std::string::npos);
	return out;
}

void mp_log_url(int level, const char *format, const char *url)
{
	char *masked = zub_redact_url(url ? url : "");
	blog(level, format, masked ? masked : "");
	bfree(masked);
}

void mp_forward_ffmpeg_log(void)
{
	av_log_set_callback(ffmpeg_log);
}
