// Parsing the ingest services' replies: the Twitch list, Nimo TV, SHOWROOM and Dacast.
#include "ingest-replies.h"

#include "util/dstr.h"

#include <jansson.h>

#include <cstring>
#include <memory>

namespace
{

// Turns reply text into plain strings. Each parser loads the text into a jansson tree held by
// json_ptr, walks it through borrowed references, and copies what it needs before the tree is
// released on return. jansson's getters give null for a null or wrongly typed value, so a chain of
// lookups can be checked once at its end. A URL has to pass ingest_url_usable before it is stored
// in the caller's output.
struct json_deleter {
	void operator()(json_t *json) const { json_decref(json); }
};
using json_ptr = std::unique_ptr<json_t, json_deleter>;

json_ptr load(const char *text, size_t flags)
{
	if (!text)
		return nullptr;
	json_error_t error;
	return json_ptr(json_loads(text, flags, &error));
}

std::string string_or_empty(json_t *obj, const char *key)
{
	const char *value = json_string_value(json_object_get(obj, key));
	return value ? value : "";
}

void remove_all(std::string &text, const std::string &part)
{
	// The search resumes at the cut, so text joined there is examined too. part must not be empty,
	// or the loop would match at the same place without end.
	for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos))
		text.erase(pos, part.size());
}

} // namespace

bool ingest_url_usable(const char *url)
{
	return url && (astrcmpi_n(url, "rtmp://", 7) == 0 || astrcmpi_n(url, "rtmps://", 8) == 0);
}

std::string ingest_escape(const char *text)
{
	static const char hex[] = "0123456789ABCDEF";
	std::string out;
	for (const char *p = text ? text : ""; *p; p++) {
		// Unsigned, because a byte above 0x7F could be negative as char and index outside hex.
		// Byte 0xE9 gives "%E9": 0xE9 >> 4 is 14 ('E') and 0xE9 & 15 is 9. A "%" becomes "%25", so
		// text that is already encoded gets encoded again.
		unsigned char ch = (unsigned char)*p;
		if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
		    (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
			out += (char)ch;
		} else {
			out += '%';
			out += hex[ch >> 4];
			out += hex[ch & 15];
		}
	}
	return out;
}

bool twitch_parse_ingests(const char *text, std::vector<twitch_ingest_entry> &out)
{
	json_ptr root = load(text, 0);
	if (!root)
		return false;

	json_t *ingests = json_object_get(root.get(), "ingests");
	if (!ingests)
		return false;

	/* A one-element answer is taken as a glitch when a fuller list is known. */
	if (json_array_size(ingests) <= 1 && !out.empty())
		return false;

	// The old list is given up here: if every element is then skipped, out stays empty and the
	// result is false.
	out.clear();
	size_t i;
	json_t *item;
	json_array_foreach(ingests, i, item)
	{
		const char *name = json_string_value(json_object_get(item, "name"));
		const char *templ = json_string_value(json_object_get(item, "url_template"));
		if (!name || !templ)
			continue;
		if (strstr(name, "deprecated") || strstr(name, "depracated"))
			continue;
		if (!ingest_url_usable(templ))
			continue;

		std::string url = templ;
		// A template ending in "/app/{stream_key}" is stored ending in "/app"; the key is supplied
		// separately.
		remove_all(url, "/{stream_key}");
		out.push_back({name, url});
	}
	return !out.empty();
}

bool nimotv_parse_ingest(const char *text, std::string &url)
{
	json_ptr root = load(text, 0);
	// Unparsable text needs no check of its own: the null root passes through each getter and ends
	// as a null value, which is not usable.
	json_t *first = json_array_get(json_object_get(root.get(), "ingests"), 0);
	const char *value = json_string_value(json_object_get(first, "url"));
	if (!ingest_url_usable(value))
		return false;
	url = value;
	return true;
}

bool showroom_parse_ingest(const char *text, std::string &url, std::string &key)
{
	// Without this flag jansson would quietly let the last of several equal keys win.
	json_ptr root = load(text, JSON_REJECT_DUPLICATES);
	if (!root)
		return false;
	const char *value = json_string_value(json_object_get(root.get(), "streaming_url_rtmp"));
	if (!ingest_url_usable(value))
		return false;
	url = value;
	key = string_or_empty(root.get(), "streaming_key");
	return true;
}

bool dacast_parse_ingest(const char *text, dacast_values &out)
{
	json_ptr root = load(text, 0);
	json_t *stream = json_object_get(root.get(), "stream");
	static const char *const members[] = {"server", "username", "password", "streamkey"};
	// Tests existence, not type: a "streamkey" of JSON null passes and is read as "" below.
	for (const char *member : members)
		if (!json_object_get(stream, member))
			return false;

	// Collected in a local first, so a failed check leaves out as it was.
	dacast_values values;
	values.url = string_or_empty(stream, "server");
	if (!ingest_url_usable(values.url.c_str()))
		return false;
	values.username = string_or_empty(stream, "username");
	values.password = string_or_empty(stream, "password");
	values.streamkey = string_or_empty(stream, "streamkey");
	out = values;
	return true;
}
