/* The live web calls' shared pieces. */
#include "web-api-common.h"

#include "body-redact.h"
#include "http-client.h"
#include "http-host-fallback.h"
#include "live-endpoints.h"
#include "media-log.h"

#include "util/base.h"
#include "util/config-file.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace
{

// Builds API addresses, fetches replies with a second try on fallback hosts, reads values out of
// the parsed JSON, and reports failures. The JSON readers accept a missing item and give a
// default, so a caller can pass a lookup's result straight in. The configuration source is an
// atomic function pointer, installed once and read by any thread.
std::atomic<config_t *(*)()> config_source{nullptr};

} // namespace

// The parts are joined without a separator, so path has to begin with a slash.
std::string LiveApiUrl(const std::string &path)
{
	return "https://" + GetLiveEndpoints().api_host + path;
}

int JsonInt(const cJSON *item)
{
	if (cJSON_IsNumber(item))
		return item->valueint;
	// Reads leading digits only: "12abc" gives 12 and "abc" gives 0, which cannot be told from a
	// real 0.
	if (cJSON_IsString(item) && item->valuestring)
		return atoi(item->valuestring);
	return 0;
}

std::string JsonText(const cJSON *item)
{
	const char *text = JsonCText(item);
	return text ? text : "";
}

// The characters belong to the JSON document and are valid only while it exists; JsonText returns
// a copy instead.
const char *JsonCText(const cJSON *item)
{
	return cJSON_IsString(item) ? item->valuestring : nullptr;
}

namespace
{

void report_failed(const std::string &path, const std::string &em, const std::string &detail,
		   const std::string &url)
{
	const std::string event = path + "-" + em + ":" + detail;
	PushMediaLogEvent("http-failed", event.c_str());
	blog(LOG_ERROR, "[commonfun] [http_request failed]%s-%s:%s\n", path.c_str(), em.c_str(),
	     RedactUrlForLog(url).c_str());
}

} // namespace

void ReportHttpFailed(const std::string &path, const std::string &em, int ec,
		      const std::string &url)
{
	report_failed(path, em, std::to_string(ec), url);
}

void ReportHttpFailedWithUrl(const std::string &path, const std::string &em,
			     const std::string &url)
{
	report_failed(path, em, RedactUrlForLog(url), url);
}

bool GetWithFallback(const std::string &url, std::initializer_list<long> accepted,
		     std::string &reply, long *status)
{
	// Stays 0 unless the request sets it, so a request without an HTTP status goes to the fallback
	// hosts unless 0 is accepted.
	long first = 0;
	http_request(reply, url, false, std::string(), first);
	// Stored before the fallback, so the caller sees the first status even when a fallback host
	// then answers.
	if (status)
		*status = first;
	for (long a : accepted)
		if (first == a)
			return true;
	return HttpHostFallback::Instance()->Request(std::string(), url, reply);
}

bool IsLowerHex32(const char *text)
{
	if (!text || strlen(text) != 32)
		return false;
	for (const char *c = text; *c; c++)
		if (!isdigit((unsigned char)*c) && (*c < 'a' || *c > 'f'))
			return false;
	return true;
}

const std::string &LinkReportSignKey()
{
	/* The secret the service shares for these reports; a setting so that a deployment
	 * can change it without a new build. */
	static const std::string key = [] {
		const char *env = getenv("TAVI_LINK_REPORT_KEY");
		return std::string(IsLowerHex32(env) ? env : kDefaultLinkReportKey);
	}();
	return key;
}

void SetLiveGlobalConfigSource(config_t *(*source)())
{
	config_source = source;
}

config_t *LiveGlobalConfig()
{
	// Loaded once into a local, so the pointer tested is the pointer called.
	config_t *(*source)() = config_source;
	return source ? source() : nullptr;
}

std::string GeneralConfigString(const char *key)
{
	config_t *config = LiveGlobalConfig();
	const char *value = config ? config_get_string(config, "General", key) : nullptr;
	return value ? value : "";
}

const cJSON *ReplyEcItem(const std::string &reply, const JsonDoc &json,
			 const ReplyEnvelopeTexts &texts)
{
	// The order matters: an empty reply does not parse either, and testing it first gives it its
	// own text. The returned item belongs to json, which must outlive it.
	const char *failure = reply.empty() ? texts.empty : !json ? texts.not_json : nullptr;
	const cJSON *ec = failure ? nullptr : json.item("ec");
	if (!failure && !ec)
		failure = texts.no_ec;
	if (failure)
		blog(LOG_ERROR, "%s", failure);
	return ec;
}
