/* The battle configuration's built-in answer. */
#include "arena-config-area.h"

namespace live_service
{

// Matches the whole path, so a longer path under it is not answered, and r is changed only on a
// match.
bool answer_arena_config(const std::string &method, const std::string &path, Reply &r)
{
	if (method != "POST" || path != arena_config_path)
		return false;
	// Drops whatever the caller's reply held, so the content type is not added beside older
	// headers.
	r = Reply();
	r.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
	// Adjacent literals join into one JSON text without line breaks; a comma between entries must
	// therefore stand inside a literal.
	r.body =
	    R"({"ec":0,"em":"","data":{"wins":0,"avatar":"","wins_text":"","autoBox":0,)"
	    R"("pkBtnData":[)"
	    R"({"pkType":2,"name":"星光PK","subtitle":"和主播们一起冲榜","sort":1,"type":2,)"
	    R"("state":1,"isRedPoint":0,"subtitleShow":1},)"
	    R"({"pkType":1,"name":"连屏PK","subtitle":"随机匹配或邀请好友","sort":2,"type":1,)"
	    R"("state":1,"isRedPoint":0,"subtitleShow":1,"wins_text":"","subBtn":[)"
	    R"({"subType":1,"pkType":1,"name":"随机匹配","subtitle":"快速找到对手","sort":1},)"
	    R"({"subType":2,"pkType":1,"name":"邀请好友","subtitle":"向好友发起PK","sort":2}]}]}})";
	return true;
}

} // namespace live_service
