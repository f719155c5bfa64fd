/* Secrets masked out of URLs for logging. */
#include "redact.h"
#include "bmem.h"
#include "dstr.h"

#include <cstring>
#include <string>

namespace
{

const char *const mask = "***";

bool keyed_scheme(const std::string &scheme)
{
	static const char *const schemes[] = {"rtmp",   "rtmps",  "rtmpt", "rtmpe",
					      "rtmpte", "rtmpts", "rtmfp", "srt"};
	for (const char *s : schemes)
		if (astrcmpi(scheme.c_str(), s) == 0)
			return true;
	return false;
}

std::string redact_query(const std::string &query)
{
	std::string out;
	size_t pos = 0;
	while (pos <= query.size()) {
		size_t amp = query.find('&', pos);
		if (amp == std::string::npos)
			amp = query.size();
		std::string param = query.substr(pos, amp - pos);
		size_t eq = param.find('=');
		if (eq != std::string::npos)
			out += param.substr(0, eq + 1) + (eq + 1 < param.size() ? mask : "");
		else if (!param.empty())
			out += mask;
		if (amp < query.size())
			out += '&';
		pos = amp + 1;
	}
	return out;
}

std::string redact_path(const std::string &path, bool keyed)
{
	if (!keyed)
		return path;
	/* path starts with "/": keep the first segment (the application). */
	size_t second = path.find('/', 1);
	if (second == std::string::npos)
		return path;
	std::string out = path.substr(0, second);
	size_t pos = second;
	while (pos < path.size()) {
		size_t next = path.find('/', pos + 1);
		if (next == std::string::npos)
			next = path.size();
		out += '/';
		if (next > pos + 1)
			out += mask;
		pos = next;
	}
	return out;
}

/* path?query#fragment with the secrets of query and fragment masked. */
std::string redact_rest(const std::string &rest, bool keyed)
{
	size_t hash = rest.find('#');
	std::string fragment = hash == std::string::npos ? "" : rest.substr(hash + 1);
	std::string before = hash == std::string::npos ? rest : rest.substr(0, hash);
	size_t q = before.find('?');
	std::string path = q == std::string::npos ? before : before.substr(0, q);

	std::string out = redact_path(path, keyed);
	if (q != std::string::npos)
		out += "?" + redact_query(before.substr(q + 1));
	if (hash != std::string::npos)
		out += std::string("#") + (fragment.empty() ? "" : mask);
	return out;
}

} // namespace

char *zub_redact_url(const char *url)
{
	if (!url)
		return nullptr;
	std::string in(url);
	std::string out;
	size_t sep = in.find("://");
	if (sep == std::string::npos) {
		out = redact_rest(in, false);
	} else {
		std::string scheme = in.substr(0, sep);
		size_t auth_start = sep + 3;
		size_t auth_end = in.find_first_of("/?#", auth_start);
		if (auth_end == std::string::npos)
			auth_end = in.size();
		std::string authority = in.substr(auth_start, auth_end - auth_start);
		size_t at = authority.rfind('@');
		if (at != std::string::npos)
			authority = std::string(mask) + authority.substr(at);
		out = scheme + "://" + authority +
		      redact_rest(in.substr(auth_end), keyed_scheme(scheme));
	}
	return (char *)bmemdup(out.c_str(), out.size() + 1);
}
