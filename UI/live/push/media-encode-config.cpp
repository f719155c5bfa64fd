/* The media configuration request: what clarity levels, sizes, frame rates and bitrates
 * the live service offers, and the gift tray's switch.  The form's values are
 * percent-encoded; the fallback hosts get the same form. */
#include "chat-room-manager.h"
#include "http-client.h"
#include "http-host-fallback.h"
#include "text-helpers.h"
#include "user-voice-call.h"
#include "web-api-common.h"

#include "util/base.h"

#include <memory>

namespace
{

constexpr const char *kMediaConfigPath = "/zub/media/config";

/* The report's switch object, printed over lines with tabs as the service reads it. */
std::string switch_text(int encode)
{
	std::unique_ptr<cJSON, void (*)(cJSON *)> object(cJSON_CreateObject(), cJSON_Delete);
	cJSON_AddNumberToObject(object.get(), "switch", 1);
	cJSON_AddNumberToObject(object.get(), "encode", encode);
	std::unique_ptr<char, void (*)(void *)> text(cJSON_Print(object.get()), free);
	return text ? text.get() : "";
}

/* The integers of an array member appended to out. */
void append_ints(const cJSON *array, std::vector<int> &out)
{
	const cJSON *element;
	cJSON_ArrayForEach(element, array)
	{
		if (cJSON_IsNumber(element))
			out.push_back(element->valueint);
	}
}

EncodeConfigItem read_item(const cJSON *element)
{
	EncodeConfigItem item;
	item.title = JsonText(cJSON_GetObjectItemCaseSensitive(element, "title"));
	item.clarity_level = JsonInt(cJSON_GetObjectItemCaseSensitive(element, "clarity_level"));
	const cJSON *resolution;
	cJSON_ArrayForEach(resolution, cJSON_GetObjectItemCaseSensitive(element, "resolution"))
	{
		ResolutionOption option;
		option.text = JsonText(cJSON_GetObjectItemCaseSensitive(resolution, "text"));
		option.width = JsonInt(cJSON_GetObjectItemCaseSensitive(resolution, "width"));
		option.height = JsonInt(cJSON_GetObjectItemCaseSensitive(resolution, "height"));
		item.resolutions.push_back(option);
	}
	append_ints(cJSON_GetObjectItemCaseSensitive(element, "frame_rate"), item.frame_rates);
	append_ints(cJSON_GetObjectItemCaseSensitive(element, "vbit_rate"), item.vbit_rates);
	return item;
}

} // namespace

int CUserVoiceCall::SetMediaConfig(const std::string &ext_json, MediaEncodeConfig &config)
{
	chatRoomManager &store = chatRoomManager::get_instance();
	const std::string url = LiveApiUrl(kMediaConfigPath);
	const std::string body = "sessionid=" + UrlEncode(store.GetSessionId()) +
				 "&roomid=" + UrlEncode(store.GetRoomId()) +
				 "&extJson=" + UrlEncode(ext_json);
	std::string reply;
	long status = 0;
	http_request(reply, url, true, body, status);
	if (status != 200 && status != 304 &&
	    !HttpHostFallback::Instance()->Request(std::string(), url, reply, body))
		return -1;
	std::string error;
	const int result = ParseMediaConfig(reply, error, config);
	if (!error.empty())
		ReportHttpFailed(kMediaConfigPath, error, result, url);
	return result;
}

int CUserVoiceCall::ReportEncodeSwitch(MediaEncodeConfig &config)
{
	return SetMediaConfig(switch_text(1), config);
}

int CUserVoiceCall::ReportEncodeSwitchOff(MediaEncodeConfig &config)
{
	return SetMediaConfig(switch_text(0), config);
}

int CUserVoiceCall::ParseMediaConfig(const std::string &reply, std::string &error,
				     MediaEncodeConfig &config)
{
	if (reply.empty())
		return -1;
	const JsonDoc json(reply);
	const cJSON *ec = json ? json.item("ec") : nullptr;
	if (!ec)
		return -1;
	if (JsonInt(ec) != 0) {
		error = JsonText(json.item("em"));
		return -1;
	}
	const char *config_text =
	    JsonCText(cJSON_GetObjectItemCaseSensitive(json.item("data"), "config"));
	if (!config_text)
		return -1;
	const JsonDoc inner(config_text);
	if (!inner)
		return -2;
	const cJSON *levels = inner.item("enc_cfg");
	if (levels) {
		config.items.clear();
		const cJSON *element;
		cJSON_ArrayForEach(element, levels)
		{
			/* A level without its title or its clarity level is not offered. */
			if (cJSON_GetObjectItemCaseSensitive(element, "title") &&
			    cJSON_GetObjectItemCaseSensitive(element, "clarity_level"))
				config.items.push_back(read_item(element));
		}
	}
	append_ints(inner.item("default"), config.default_levels);
	append_ints(inner.item("selected"), config.selected);
	/* The service's own edge case sends "switch_gift_tray"; older answers "switch". */
	const cJSON *gift_tray = inner.item("switch_gift_tray");
	if (!gift_tray)
		gift_tray = inner.item("switch");
	if (gift_tray)
		config.switch_gift_tray = cJSON_IsTrue(gift_tray) || JsonInt(gift_tray) != 0;
	return 0;
}
