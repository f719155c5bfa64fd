// Fuzz entry: the parsers of the ingest services' replies.
#include "ingest-replies.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Runs one input through the reply parsers, the URL check and the key escaper, ignoring results;
// only a crash or sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string text(reinterpret_cast<const char *>(data), size);
	const char *body = text.c_str();

	std::vector<twitch_ingest_entry> list;
	twitch_parse_ingests(body, list);
	// Starts again from two known entries, which short answers must not replace.
	list = {{"A", "rtmp://a"}, {"B", "rtmp://b"}};
	twitch_parse_ingests(body, list);

	std::string url, key;
	nimotv_parse_ingest(body, url);
	showroom_parse_ingest(body, url, key);
	dacast_values values;
	dacast_parse_ingest(body, values);
	ingest_url_usable(body);
	ingest_escape(body);
	return 0;
}
