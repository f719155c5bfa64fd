/* The private-message test pages and the web channel script. */
#include "im-pages.h"

#include <fstream>
#include <iterator>

namespace live_service
{

namespace
{

// Answers GETs below one fixed folder: two pages and the channel script are read from disk anew
// for each request, and "report" gets a 204 without a body. The name is compared with fixed
// strings before a file is opened, and false leaves the request to the caller.
bool read_file(const std::string &file, std::string &out)
{
	std::ifstream in(file, std::ios::binary);
	if (!in)
		return false;
	out.assign(std::istreambuf_iterator<char>(in), {});
	return true;
}

Reply file_reply(const std::string &file, const char *type)
{
	Reply r;
	if (!read_file(file, r.body)) {
		r.status = 500;
		r.body = "missing " + file;
		return r;
	}
	r.headers.emplace_back("Content-Type", type);
	r.headers.emplace_back("Cache-Control", "no-store");
	return r;
}

} // namespace

bool answer_im_pages(const std::string &method, const std::string &path, Reply &r)
{
	const std::string folder = im_pages_folder;
	// compare() clips to the path's length, so a path shorter than the folder simply fails to
	// match.
	if (method != "GET" || path.compare(0, folder.size(), folder) != 0)
		return false;
	const std::string name = path.substr(folder.size());
	if (name == "im.html" || name == "profile.html") {
		r = file_reply(std::string(TAVI_IM_PAGES_DIR) + "/" + name, "text/html; charset=utf-8");
		return true;
	}
	if (name == "qwebchannel.js") {
		r = file_reply(TAVI_QWEBCHANNEL_JS, "application/javascript");
		return true;
	}
	if (name == "report") {
		r = Reply();
		r.status = 204;
		return true;
	}
	return false;
}

} // namespace live_service
