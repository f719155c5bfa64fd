/* The live web calls' shared pieces. */
#include "web-api-common.h"

#include "body-redact.h"
#include "live-endpoints.h"
#include "media-log.h"

#include "util/base.h"
#include "util/config-file.h"

#include <atomic>
#include <cstdlib>

namespace
{

std::atomic<config_t *(*)()> config_source{nullptr};

} // namespace

std::string LiveApiUrl(const std::string &path)
{
	return "https://" + GetLiveEndpoints().api_host + path;
}

int JsonInt(const cJSON *item)
{
	if (cJSON_IsNumber(item))
		return item->valueint;
	if (cJSON_IsString(item) && item->valuestring)
		return atoi(item->valuestring);
	return 0;
}

std::string JsonText(const cJSON *item)
{
	const char *text = JsonCText(item);
	return text ? text : "";
}

const char *JsonCText(const cJSON *item)
{
	return cJSON_IsString(item) ? item->valuestring : nullptr;
}

void ReportHttpFailed(const std::string &path, const std::string &em, int ec,
		      const std::string &url)
{
	const std::string event = path + "-" + em + ":" + std::to_string(ec);
	PushMediaLogEvent("http-failed", event.c_str());
	blog(LOG_ERROR, "[commonfun] [http_request failed]%s-%s:%s\n", path.c_str(), em.c_str(),
	     RedactUrlForLog(url).c_str());
}

void SetLiveGlobalConfigSource(config_t *(*source)())
{
	config_source = source;
}

config_t *LiveGlobalConfig()
{
	config_t *(*source)() = config_source;
	return source ? source() : nullptr;
}

std::string GeneralConfigString(const char *key)
{
	config_t *config = LiveGlobalConfig();
	const char *value = config ? config_get_string(config, "General", key) : nullptr;
	return value ? value : "";
}
