/* The stand-in's battle configuration: a POST to "/zub/arena/config" that no script
 * answers gets the two battle modes in the configuration's own form,
 *   {"ec":0,"em":"","data":{"wins":0,"wins_text":"","autoBox":0,"pkBtnData":[
 *     {"pkType":2,"name":"星光PK",...},
 *     {"pkType":1,"name":"连屏PK",...,"subBtn":[{"subType":1,"name":"随机匹配",...},
 *                                               {"subType":2,"name":"邀请好友",...}]}]}}
 * so the battle entry opens its arena without a script.  Tests script other answers (and
 * failures) as for any path.  Thread-safe. */
#pragma once

#include "reply-script.h"

#include <string>

namespace live_service
{

constexpr const char *arena_config_path = "/zub/arena/config";

/* True with r set when method and path are the battle configuration's. */
bool answer_arena_config(const std::string &method, const std::string &path, Reply &r);

} // namespace live_service
