/* Rebuilding the signed text of push start and stop records. */
#include "push-record-sign.h"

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

int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return -1;
}

std::string url_decode(const std::string &text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] == '+') {
			out += ' ';
		} else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
			   hex_digit(text[i + 2]) >= 0) {
			out += (char)(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
			i += 2;
		} else {
			out += text[i];
		}
	}
	return out;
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
	std::string decoded = url_decode(encoded);
	if (decoded.empty() && type.find("Stop") != std::string::npos)
		decoded = "0";
	texts.push_back(body.substr(0, start) + decoded + body.substr(end));
	return texts;
}

} // namespace live_service
