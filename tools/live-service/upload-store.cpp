/* Multipart parts of uploads stored as files of the run folder. */
#include "upload-store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace live_service
{

namespace
{

// Splits a multipart/form-data body into its parts and stores each as a file. store takes the
// boundary from the content type, walks from delimiter to delimiter and names each file after the
// upload's number and the part's name. open sets the folder and has to come before store. The
// answer is 200 once at least one part was stored, otherwise 400.
Reply json_reply(int status, const char *body)
{
	Reply r;
	r.status = status;
	r.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
	r.body = body;
	return r;
}

// An empty result means the type is refused. Quotes are removed, so boundary="abc" gives abc, and
// 70 characters is the longest boundary MIME permits.
std::string boundary_of(const std::string &content_type)
{
	if (content_type.rfind("multipart/form-data", 0) != 0)
		return std::string();
	size_t at = content_type.find("boundary=");
	if (at == std::string::npos)
		return std::string();
	std::string boundary = content_type.substr(at + 9);
	boundary = boundary.substr(0, boundary.find(';'));
	if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
		boundary = boundary.substr(1, boundary.size() - 2);
	return boundary.size() <= 70 ? boundary : std::string();
}

// Characters outside the plain set become "_", so a sent name cannot lead out of the folder:
// "../a" turns into "___a".
std::string part_name(std::string_view headers)
{
	size_t at = headers.find("name=\"");
	std::string name;
	if (at != std::string_view::npos) {
		for (size_t i = at + 6; i < headers.size() && headers[i] != '"' && name.size() < 64;
		     i++) {
			char c = headers[i];
			bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
				     (c >= '0' && c <= '9') || c == '_' || c == '-';
			name += plain ? c : '_';
		}
	}
	return name.empty() ? "part" : name;
}

} // namespace

bool UploadStore::open(const std::string &folder)
{
	folder_ = folder;
	return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

Reply UploadStore::store(const std::string &content_type, const std::string &body)
{
	std::string boundary = boundary_of(content_type);
	if (boundary.empty())
		return json_reply(400, "{\"ec\":400,\"em\":\"not multipart\",\"data\":{}}");
	const std::string delimiter = "--" + boundary;
	// The line break before a delimiter belongs to the delimiter, not to the data, so it is
	// searched for with it and left out of the file.
	const std::string next = "\r\n" + delimiter;
	std::string_view rest(body);
	if (rest.rfind(delimiter, 0) != 0)
		return json_reply(400, "{\"ec\":400,\"em\":\"no part\",\"data\":{}}");

	int number = ++count_;
	int stored = 0;
	size_t at = delimiter.size();
	// at stands just behind a delimiter. A line break there opens another part; the closing
	// delimiter has "--" instead and ends the loop.
	while (at + 2 <= rest.size() && rest.substr(at, 2) == "\r\n") {
		size_t head_end = rest.find("\r\n\r\n", at);
		if (head_end == std::string_view::npos)
			break;
		size_t data = head_end + 4;
		size_t end = rest.find(next, data);
		// A part with no delimiter after it is not stored, while the parts before it stay.
		if (end == std::string_view::npos)
			break;
		std::string path = folder_ + "/" + std::to_string(number) + "-" +
				   part_name(rest.substr(at, head_end - at)) + ".bin";
		if (FILE *f = fopen(path.c_str(), "wb")) {
			fwrite(rest.data() + data, 1, end - data, f);
			fclose(f);
			stored++;
		}
		at = end + next.size();
	}
	if (!stored)
		return json_reply(400, "{\"ec\":400,\"em\":\"no closed part\",\"data\":{}}");
	return json_reply(200, "{\"ec\":0,\"em\":\"\",\"data\":{}}");
}

} // namespace live_service
