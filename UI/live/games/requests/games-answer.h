/* What every games request shares: the log prefixes, the URL with its encoded query, the
 * transfer and the check of the answer's envelope, and the readers of answer values.
 * Widget-free; any thread. */
#pragma once

#include <cJSON.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace games
{

/* The prefixes of the requests' log lines. */
extern const char kGameConfigFailed[];   /* getGameCfg and judgePower */
extern const char kUpdateConfigFailed[]; /* updateGameCfg */
extern const char kUpdateStatusFailed[]; /* updateCheckinStatus */
extern const char kUserListFailed[];     /* playerList */
extern const char kUserCardFailed[];     /* getPlayerCard */
extern const char kUserGameFailed[];     /* the five per-player actions */

struct JsonDeleter {
	void operator()(cJSON *json) const { cJSON_Delete(json); }
};
using JsonTree = std::unique_ptr<cJSON, JsonDeleter>;

/* Logs prefix, a blank and the formatted text at debug level. */
void LogFailure(const char *prefix, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

/* "https://" + the API host + path + "?" + "key=value" pairs joined by "&", each value
 * percent-encoded. */
std::string GamesUrl(const char *path,
		     std::initializer_list<std::pair<const char *, std::string>> query);

/* What a refusal whose "em" is absent or no text does to the caller's error text. */
enum ErrorWithoutText { kEmptyErrorWithoutText, kKeepErrorWithoutText };

/* The envelope check of an answer: the parsed answer when status is 200 or 304, the body
 * is JSON with "ec" and "ec" is 0.  Otherwise null, with its line logged ("error:%d",
 * "response empty", "response parse failed", "none ec Item", "ec:%d, info:%s"); only a
 * non-zero "ec" writes error ("em"; without an "em" text, empty or kept as it was). */
JsonTree CheckAnswer(const char *prefix, long status, const std::string &body,
		     std::string &error, ErrorWithoutText missing = kEmptyErrorWithoutText);

/* GETs url through http_request and checks its answer (CheckAnswer). */
JsonTree GetAnswer(const char *prefix, const std::string &url, std::string &error);

/* The member key of obj (exact case), null when obj is no object or lacks it. */
const cJSON *Member(const cJSON *obj, const char *key);
/* A value's text: the string, or "" for any other type. */
const char *TextOf(const cJSON *item);
/* A value's integer: the number's integer value, or 0 for any other type. */
long long IntOf(const cJSON *item);
/* A C string, null read as "". */
inline std::string Str(const char *text)
{
	return text ? text : "";
}

} // namespace games
