/* The host of the going-live runs at the live-service stand-in, and the stand-in's replies
 * for a normal show started from the main window: the start-live dialog's room preparation
 * (every mode granted, the room title "今晚") and start-show information, the show's
 * reports, and the battle push query's answer.  Shared by the going-live and battle tests,
 * bench-mainframe-go-live and the studio demo (tavi-studio-demo, which signs in an account
 * of its own). */
#pragma once

#include "live-service-runner.h"

#include <string>

namespace mainframetest
{

/* The host's account; its saved sign-in is "AT-1:123456:1". */
inline StandInAccount ShowAccount()
{
	StandInAccount account;
	account.taviid = "123456";
	account.access_token = "AT-1";
	account.session_id = "S-1";
	account.room_id = "R-1";
	/* The pusher's user id. */
	account.encryp_id = "12345";
	return account;
}

/* False when the stand-in refused a script. */
inline bool ScriptShowReplies(const LiveServiceRunner &service)
{
	const auto script = [&](const char *method, const char *path, const std::string &body) {
		StandInScript s;
		s.method = method;
		s.path = path;
		s.body = body;
		return service.script(s);
	};
	const std::string ok = "{\"ec\":0,\"em\":\"\",\"data\":{}}";
	bool scripted = true;
	for (const char *path :
	     {"/zub/live/streamUp", "/zub/live/streamDown", "/zub/live/updateStartShowInfo",
	      "/zub/link/setConfig", "/m/zubpage/setting", "/ext/report/zubLinkMode"})
		scripted = scripted && script("GET", path, ok);
	for (const char *path : {"/zub/media/setQuality", "/zub/log/dot"})
		scripted = scripted && script("POST", path, ok);
	return scripted &&
	       script("GET", "/zub/live/prepare",
		      "{\"ec\":0,\"em\":\"\",\"data\":{\"linkEnable\":1,\"radioEnable\":1,"
		      "\"linkModes\":[{\"typeid\":6,\"enable\":1},{\"typeid\":11,\"enable\":1},"
		      "{\"typeid\":33,\"enable\":1},{\"typeid\":21,\"enable\":1},"
		      "{\"typeid\":20,\"enable\":1}],\"tags\":{\"video\":[{\"itemId\":\"12\","
		      "\"itemName\":\"游戏\"}],\"radio\":[]},\"followerShareAllow\":1,"
		      "\"followerShareAudioAllow\":1,\"room\":{\"title\":\"今晚\"}}}");
}

/* The battle push query's answer ("/zub/o/querypub"): the RTC push type, the relay's
 * push link, the battle channel "pk-9001" with its key, and the battle's encode (704x1280)
 * and mix (704x640) configurations. */
inline std::string BattlePushReply(int rtcPushType, const std::string &link)
{
	return "{\"ec\":0,\"em\":\"\",\"data\":{\"pub\":{\"rtmp_pub_link\":\"" + link +
	       "\",\"provider\":\"3\",\"conf_roomid\":\"pk-9001\",\"mediaShowid\":\"ms-1\","
	       "\"dynamic_key_appid\":\"app-1\",\"dynamic_key\":\"pk-key-secret\","
	       "\"agora\":{\"push_type\":" +
	       std::to_string(rtcPushType) +
	       "}},\"star_encode_config\":{\"width\":704,\"height\":1280,\"vbit_rate\":1200000,"
	       "\"frame_rate\":20},\"star_mix_config\":{\"width\":704,\"height\":640,"
	       "\"vbit_rate\":900000,\"frame_rate\":20}}}";
}

} // namespace mainframetest
