/* The shared steps of the games requests: URL, transfer, envelope check, value readers. */
#include "games-answer.h"

#include "http-client.h"
#include "live-endpoints.h"
#include "text-helpers.h"

#include <util/base.h>
#include <util/dstr.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace games
{

const char kGameConfigFailed[] = "request game config failed";
const char kUpdateConfigFailed[] = "request update config failed";
const char kUpdateStatusFailed[] = "request update status failed";
const char kUserListFailed[] = "request user list failed";
const char kUserCardFailed[] = "request user card failed failed";
const char kUserGameFailed[] = "request user game failed";

void LogFailure(const char *prefix, const char *format, ...)
{
	// vsnprintf cuts longer text to 2047 characters and the end mark, so a long "em" shortens the
	// log line but cannot overrun the buffer.
	char text[2048];
	va_list args;
	va_start(args, format);
	vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	blog(LOG_DEBUG, "%s %s", prefix, text);
}

std::string GamesUrl(const char *path,
		     std::initializer_list<std::pair<const char *, std::string>> query)
{
	// Only values are encoded; path and keys go in as given. The pairs a=x and b=y give
	// "?a=x&b=y", and an empty query adds no "?".
	std::string url = "https://" + GetLiveEndpoints().api_host + path;
	char separator = '?';
	for (const auto &field : query) {
		url += separator;
		url += field.first;
		url += '=';
		url += UrlEncode(field.second);
		separator = '&';
	}
	return url;
}

JsonTree CheckAnswer(const char *prefix, long status, const std::string &body,
		     std::string &error, ErrorWithoutText missing)
{
	// A 304 passes this check but still needs a body with "ec" to succeed.
	if (status != 200 && status != 304) {
		LogFailure(prefix, "error:%ld", status);
		return nullptr;
	}
	if (body.empty()) {
		LogFailure(prefix, "response empty");
		return nullptr;
	}
	// The tree owns every item read below, so each early return frees it.
	JsonTree root(cJSON_ParseWithLength(body.data(), body.size()));
	if (!root) {
		LogFailure(prefix, "response parse failed");
		return nullptr;
	}
	const cJSON *ec = Member(root.get(), "ec");
	if (!ec) {
		LogFailure(prefix, "none ec Item");
		return nullptr;
	}
	const long long code = IntOf(ec);
	if (code != 0) {
		const cJSON *em = Member(root.get(), "em");
		// When the old text is kept, the log line below prints that text.
		if (cJSON_IsString(em) || missing == kEmptyErrorWithoutText)
			error = TextOf(em);
		LogFailure(prefix, "ec:%lld, info:%s", code, error.c_str());
		return nullptr;
	}
	return root;
}

JsonTree GetAnswer(const char *prefix, const std::string &url, std::string &error)
{
	std::string body;
	// Starts at 0, which CheckAnswer refuses, so a transfer that sets no status ends as "error:0".
	long status = 0;
	http_request(body, url, false, std::string(), status);
	return CheckAnswer(prefix, status, body, error);
}

const cJSON *Member(const cJSON *obj, const char *key)
{
	// A null obj also gives null, so lookups can be chained.
	return cJSON_IsObject(obj) ? cJSON_GetObjectItemCaseSensitive(obj, key) : nullptr;
}

const char *TextOf(const cJSON *item)
{
	// The pointer belongs to the item and ends with its tree.
	return cJSON_IsString(item) && item->valuestring ? item->valuestring : "";
}

long long IntOf(const cJSON *item)
{
	if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble))
		return 0;
	const double v = item->valuedouble;
	// Just inside the long long range, beyond which the cast is undefined.
	if (v >= 9.2e18 || v <= -9.2e18)
		return 0;
	// Drops the fraction: 2.9 gives 2.
	return (long long)v;
}

} // namespace games
