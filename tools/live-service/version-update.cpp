/* The update check's built-in "no update" answer. */
#include "version-update.h"

namespace live_service
{

bool answer_version_update(const std::string &method, const std::string &path, Reply &r)
{
	if (method != "POST" || path != version_update_path)
		return false;
	r = Reply();
	r.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
	r.body = R"({"ec":0,"em":"","data":{"is_update":0}})";
	return true;
}

} // namespace live_service
