/* Rebuilding the signed text of push start and stop records. */
#include "push-record-sign.h"

#include "media-log-area.h"

namespace live_service
{

namespace
{

/* The field (counted from 0) that holds the URL in each record type; -1 for none. */
int url_field(const std::string &type)
{
	if (type == "v2.pushStart")
		return 8;
	if (type == "v3.pushStart")
		return 7;
	if (type == "v2.pushStop" || type == "v3.pushStop")
		return 4;
	return -1;
}

} // namespace

std::vector<std::string> push_record_sign_texts(const std::string &type, const std::string &body)
{
	std::vector<std::string> texts = {body};
	const int field = url_field(type);
	if (field < 0 || body.size() < 2 || body.front() != '{' || body.back() != '}')
		return texts;
	/* The encoded URL holds no comma, so the fields split cleanly. */
	size_t start = 1;
	for (int i = 0; i < field; i++) {
		start = body.find(',', start);
		if (start == std::string::npos)
			return texts;
		start++;
	}
	size_t end = body.find_first_of(",}", start);
	if (end == std::string::npos)
		return texts;
	const std::string encoded = body.substr(start, end - start);
	std::string decoded = percent_decode(encoded);
	if (decoded.empty() && type.find("Stop") != std::string::npos)
		decoded = "0";
	texts.push_back(body.substr(0, start) + decoded + body.substr(end));
	return texts;
}

} // namespace live_service
