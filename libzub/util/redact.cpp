/* Secrets masked out of URLs and JSON bodies for logging. */
#include "redact.h"
#include "bmem.h"
#include "dstr.h"

#include <cstring>
#include <string>

namespace
{

// One fixed text stands for every secret, so the output does not show how long the hidden value
// was.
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

// Splits at "&" and keeps names, separators and empty values, so "a=1&b&c=" becomes
// "a=***&***&c=".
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
		// A piece without "=" is masked whole, since it has no name to tell apart from a value.
		if (eq != std::string::npos)
			out += param.substr(0, eq + 1) + (eq + 1 < param.size() ? mask : "");
		else if (!param.empty())
			out += mask;
		if (amp < query.size())
			out += '&';
		// After the last piece amp equals the size, so pos passes it and ends the loop.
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
		// An empty segment gets no mask, so doubled or trailing slashes keep their shape.
		if (next > pos + 1)
			out += mask;
		pos = next;
	}
	return out;
}

/* path?query#fragment with the secrets of query and fragment masked. */
std::string redact_rest(const std::string &rest, bool keyed)
{
	// The fragment is cut off before the search for "?", so a "?" inside it does not start a
	// query.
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
		// The authority ends at the first of these characters, so an "@" in the path or query is
		// not taken for user-info.
		size_t auth_end = in.find_first_of("/?#", auth_start);
		if (auth_end == std::string::npos)
			auth_end = in.size();
		std::string authority = in.substr(auth_start, auth_end - auth_start);
		// The last "@" counts: "u:p@q@host" becomes "***@host", with no part of the password left
		// over.
		size_t at = authority.rfind('@');
		if (at != std::string::npos)
			authority = std::string(mask) + authority.substr(at);
		out = scheme + "://" + authority +
		      redact_rest(in.substr(auth_end), keyed_scheme(scheme));
	}
	return (char *)bmemdup(out.c_str(), out.size() + 1);
}

namespace
{

/* The end of the string token that starts at text[start] == '"' (one past its closing
 * quote, or the text's end when it is not closed). */
size_t string_end(const std::string &text, size_t start)
{
	// A backslash skips the character after it, so an escaped quote does not close the string.
	// That step can pass the end, hence the clamp in the return.
	size_t i = start + 1;
	while (i < text.size() && text[i] != '"')
		i += text[i] == '\\' ? 2 : 1;
	return i < text.size() ? i + 1 : text.size();
}

bool masked_key(const std::string &name, const char *const *keys)
{
	for (; keys && *keys; keys++)
		if (name == *keys)
			return true;
	return false;
}

size_t skip_space(const std::string &text, size_t i)
{
	// strchr would also match a zero character, but text built from a C string holds none.
	while (i < text.size() && strchr(" \t\r\n", text[i]))
		i++;
	return i;
}

} // namespace

char *zub_redact_json_values(const char *json, const char *const *keys)
{
	if (!json)
		return NULL;
	const std::string in(json);
	std::string out;
	size_t i = 0;
	while (i < in.size()) {
		if (in[i] != '"') {
			out += in[i++];
			continue;
		}
		size_t end = string_end(in, i);
		out.append(in, i, end - i);
		// The length test comes first because a lone quote at the end of the text would make end -
		// i - 2 wrap around.
		const bool masked = end - i >= 2 && masked_key(in.substr(i + 1, end - i - 2), keys);
		i = end;
		// Only a string followed by a colon is a member name; the same text used as a value is
		// copied unchanged.
		size_t colon = skip_space(in, i);
		if (!masked || colon >= in.size() || in[colon] != ':')
			continue;
		size_t value = skip_space(in, colon + 1);
		out.append(in, i, value - i);
		if (value < in.size() && in[value] == '"') {
			out += std::string("\"") + mask + "\"";
			i = string_end(in, value);
		} else if (value < in.size() && !strchr("{[,}]", in[value])) {
			size_t stop = value;
			while (stop < in.size() && !strchr(",}] \t\r\n", in[stop]))
				stop++;
			out += mask;
			i = stop;
		} else {
			// For an object or array the scan goes on inside it, where members are again masked by
			// their own names.
			i = value;
		}
	}
	return (char *)bmemdup(out.c_str(), out.size() + 1);
}
