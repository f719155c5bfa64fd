/* The battle pages of the web origin. */
#include "pk-pages.h"

namespace live_service
{

static Reply page(const std::string &title, const std::string &body)
{
	Reply r;
	r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
	r.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
		 "</title></head><body style=\"margin:0;background:#342d3d;color:white\">" + body +
		 "</body></html>";
	return r;
}

bool answer_pk_page(const std::string &method, const std::string &path, Reply &out)
{
	if (method != "GET")
		return false;
	if (path == pk_rule_path) {
		out = page("PK规则", "<h1>PK规则</h1>");
		return true;
	}
	if (path == star_activity_path) {
		/* The other origin is the API host: the same port on 127.0.0.1. */
		out = page("星光PK",
			   "<h3>星光PK</h3><a id=\"next\" href=\"" + std::string(star_next_path) +
			       "?from=activity\">next</a> <a id=\"away\" href=\"#\">away</a>"
			       "<script>document.getElementById('away').href = 'https://127.0.0.1:' "
			       "+ location.port + '/fep/away.html';</script>");
		return true;
	}
	if (path == star_next_path) {
		out = page("星光PK · 下一页", "<h3>下一页</h3>");
		return true;
	}
	return false;
}

} // namespace live_service
