/* The media configuration's built-in answer. */
#include "media-config-area.h"

namespace live_service
{

bool answer_media_config(const std::string &method, const std::string &path, Reply &r)
{
	if (method != "POST" || path != media_config_path)
		return false;
	r = Reply();
	r.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
	/* "config" is a text holding a JSON document, as the service sends it. */
	r.body = R"({"ec":0,"em":"","data":{"config":"{\"enc_cfg\":[)"
		 R"({\"title\":\"高清\",\"clarity_level\":2,)"
		 R"(\"resolution\":[{\"text\":\"720P\",\"width\":1280,\"height\":720}],)"
		 R"(\"frame_rate\":[20,25],\"vbit_rate\":[1500]},)"
		 R"({\"title\":\"超清\",\"clarity_level\":3,)"
		 R"(\"resolution\":[{\"text\":\"1080P\",\"width\":1920,\"height\":1080}],)"
		 R"(\"frame_rate\":[25,30],\"vbit_rate\":[3500]}],)"
		 R"(\"default\":[2],\"selected\":[2],\"switch_gift_tray\":1}"}})";
	return true;
}

} // namespace live_service
