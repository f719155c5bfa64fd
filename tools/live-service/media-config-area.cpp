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
		 R"({\"title\":\"标清\",\"clarity_level\":1,)"
		 R"(\"resolution\":[{\"text\":\"540P\",\"width\":960,\"height\":540}],)"
		 R"(\"frame_rate\":[20],\"vbit_rate\":[800]}],)"
		 R"(\"default\":[2],\"selected\":[2],\"switch_gift_tray\":1}"}})";
	return true;
}

} // namespace live_service
