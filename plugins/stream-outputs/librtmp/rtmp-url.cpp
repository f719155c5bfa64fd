/* URL splitting and playpath normalisation. */
#include "rtmp-url.h"
#include "rtmp-log.h"

#include <util/bmem.h>
#include <util/dstr.h>
#include <util/redact.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// Indexed by protocol number; schemes below is the reverse mapping and must agree with it. The
// numbers combine: rtmpte (3) is rtmpt (1) plus rtmpe (2). Empty names fill 6 and 7.
const char *const RTMP_ProtocolNames[9] = {"rtmp",   "rtmpt", "rtmpe", "rtmpte", "rtmps",
					   "rtmpts", "",      "",      "rtmfp"};

namespace
{

struct scheme_entry {
	const char *name;
	int protocol;
};

const scheme_entry schemes[] = {
    {"rtmp", 0},  {"rtmpt", 1},  {"rtmps", 4},  {"rtmpe", 2},
    {"rtmfp", 8}, {"rtmpte", 3}, {"rtmpts", 5},
};

constexpr long max_port = 65535;
constexpr size_t max_host_len = 255;

int scheme_protocol(const char *scheme, size_t len)
{
	// The lengths must match too, or "rtmp" would be accepted as the start of "rtmpt".
	for (const scheme_entry &s : schemes)
		if (strlen(s.name) == len && astrcmpi_n(scheme, s.name, len) == 0)
			return s.protocol;
	return -1;
}

/* Port digits as written after the ":"; a value the port range cannot hold is 0. */
unsigned int parse_port(const char *text)
{
	errno = 0;
	char *end = nullptr;
	// Stops at the first character that is no digit, so "1935/live" gives 1935; without digits the
	// value is 0.
	long value = strtol(text, &end, 10);
	if (errno == ERANGE || value < 0 || value > max_port) {
		RTMP_LogMessage(RTMP_LOG_WARNING, "Invalid port number!");
		return 0;
	}
	return (unsigned int)value;
}

const char *find_in(const char *begin, const char *end, char c)
{
	return (const char *)memchr(begin, c, (size_t)(end - begin));
}

const char *find_text(const char *begin, const char *end, const char *text)
{
	size_t n = strlen(text);
	for (const char *p = begin; p + n <= end; p++)
		if (memcmp(p, text, n) == 0)
			return p;
	return nullptr;
}

int hex_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

} // namespace

bool RTMP_SplitUrl(const char *url, int *protocol, TextRef *host, unsigned int *port, TextRef *app)
{
	RTMP_LogMessage(RTMP_LOG_DEBUG, "                Parsing...");
	*protocol = RTMP_PROTOCOL_RTMP;
	*port = 0;
	*host = TextRef{nullptr, 0};
	*app = TextRef{nullptr, 0};

	const char *sep = strstr(url, "://");
	if (!sep) {
		RTMP_LogMessage(RTMP_LOG_ERROR, "RTMP URL: No :// in url!");
		return false;
	}

	int proto = scheme_protocol(url, (size_t)(sep - url));
	if (proto >= 0) {
		*protocol = proto;
		RTMP_LogMessage(RTMP_LOG_DEBUG, "Parsed protocol: %d", proto);
	} else {
		// Not a failure: parsing goes on and *protocol keeps the RTMP default.
		RTMP_LogMessage(RTMP_LOG_WARNING, "Unknown protocol!\n");
	}

	const char *start = sep + 3;
	if (*start == '\0') {
		RTMP_LogMessage(RTMP_LOG_WARNING, "No hostname in URL!");
		return false;
	}

	const char *text_end = start + strlen(start);
	const char *slash = strchr(start, '/');
	const char *host_end = slash ? slash : text_end;

	/* A bracketed IPv6 literal holds colons of its own: look for the port after it. */
	const char *bracket = find_in(start, host_end, ']');
	// In "[::1]:1935" the search starts at the bracket and so finds the colon before 1935. The
	// host keeps its brackets.
	const char *colon = find_in(bracket ? bracket : start, host_end, ':');
	if (colon)
		host_end = colon;

	size_t host_len = (size_t)(host_end - start);
	// An oversized host is left empty while parsing goes on, so a true result does not promise a
	// host.
	if (host_len > max_host_len) {
		RTMP_LogMessage(RTMP_LOG_WARNING, "Hostname exceeds 255 characters!");
	} else {
		// host, like app below, points into url and is not copied: url must outlive both.
		host->ptr = (char *)start;
		host->len = (int32_t)host_len;
		RTMP_LogMessage(RTMP_LOG_DEBUG, "Parsed host    : %.*s", host->len, host->ptr);
	}

	if (*host_end == ':')
		*port = parse_port(host_end + 1);

	if (!slash) {
		RTMP_LogMessage(RTMP_LOG_WARNING, "No application or playpath in URL!");
		return true;
	}

	const char *app_start = slash + 1;
	size_t app_len = (size_t)(text_end - app_start);
	// Drops a single trailing slash, so "live/" becomes "live". Any query is still part of the
	// app.
	if (app_len > 0 && app_start[app_len - 1] == '/')
		app_len--;
	app->ptr = (char *)app_start;
	app->len = (int32_t)app_len;
	/* An app may carry tokens in its query: they stay out of the log. */
	std::string app_text(app->ptr, (size_t)app->len);
	char *shown = zub_redact_url(app_text.c_str());
	RTMP_LogMessage(RTMP_LOG_DEBUG, "Parsed app     : %s", shown);
	bfree(shown);
	return true;
}

void RTMP_NormalizePlaypath(const TextRef *playpath, TextRef *out)
{
	// Leaves out untouched. Otherwise out receives a bmalloc'd text that the caller has to free.
	if (!playpath->ptr)
		return;

	const char *whole = playpath->ptr;
	const char *whole_end = whole + (playpath->len > 0 ? playpath->len : 0);
	const char *begin = whole;
	const char *end = whole_end;

	// For a playpath that is all query, just the slist value is used: "?slist=clip.mp4&x=1"
	// narrows the range to "clip.mp4".
	if (begin < end && *begin == '?') {
		const char *slist = find_text(begin, end, "slist=");
		if (slist) {
			begin = slist + 6;
			const char *amp = find_in(begin, end, '&');
			if (amp)
				end = amp;
		}
	}
	bool is_whole = begin == whole && end == whole_end;

	const char *prefix = nullptr;
	const char *ext = nullptr;
	if (end - begin >= 4) {
		const char *query = find_in(begin, end, '?');
		// The extension sits right before the query if there is one: "clip.mp4?x=1" becomes
		// "mp4:clip?x=1".
		const char *cand = query ? query - 4 : end - 4;
		if (cand >= begin) {
			if (memcmp(cand, ".f4v", 4) == 0 || memcmp(cand, ".mp4", 4) == 0) {
				prefix = "mp4:";
				ext = cand;
			} else if (memcmp(cand, ".flv", 4) == 0) {
				// "clip.flv" becomes "clip", without a prefix, but a name taken from slist keeps
				// its .flv.
				if (is_whole)
					ext = cand;
			} else if (memcmp(cand, ".mp3", 4) == 0) {
				prefix = "mp3:";
				ext = cand;
			}
		}
	}

	// Room for the whole input, a four-character prefix and the NUL; unescaping and dropping the
	// extension can just shorten the text.
	char *buf = (char *)bmalloc((size_t)(whole_end - whole) + 5);
	char *w = buf;
	if (prefix) {
		if (end - begin >= 4 && memcmp(begin, prefix, 4) == 0) {
			ext = nullptr; /* already named by its prefix: keep it as written */
		} else {
			memcpy(w, prefix, 4);
			w += 4;
		}
	}

	for (const char *p = begin; p < end;) {
		// Skips the four extension characters. An escape before them cannot swallow their start,
		// as "." is no hex digit.
		if (p == ext) {
			p += 4;
			continue;
		}
		// "%20" becomes a space; a "%" without two hex digits after it within the range is copied
		// as it stands.
		if (*p == '%' && end - p >= 3) {
			int hi = hex_value(p[1]);
			int lo = hex_value(p[2]);
			if (hi >= 0 && lo >= 0) {
				*w++ = (char)(hi * 16 + lo);
				p += 3;
				continue;
			}
		}
		*w++ = *p++;
	}
	*w = '\0';
	out->ptr = buf;
	// A decoded "%00" puts a NUL inside the text, so the length and not the terminator marks its
	// end.
	out->len = (int32_t)(w - buf);
}
