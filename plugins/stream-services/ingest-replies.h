/* Parsers of the ingest services' HTTPS replies and the small text helpers of the lookups.
 * Pure functions, shared by the plug-in, its tests and the fuzz entries.
 *
 * Replies come from outside hosts: an ingest URL taken from a reply is used only when it
 * is an rtmp:// or rtmps:// URL, so a reply cannot send the stream (and its key) to
 * another kind of endpoint. */
#pragma once

#include <string>
#include <vector>

/* Largest reply body a lookup accepts; longer replies fail the lookup. */
#define INGEST_REPLY_MAX_BYTES (1024 * 1024)

/* Whether url starts with "rtmp://" or "rtmps://" (scheme compared without case). */
bool ingest_url_usable(const char *url);

/* text percent-encoded as one URL path segment or query value: every byte except
 * A-Z a-z 0-9 - . _ ~ becomes %XX.  A null text gives "". */
std::string ingest_escape(const char *text);

struct twitch_ingest_entry {
	std::string name;
	std::string url;
};

/* Parses a Twitch ingest list reply into list, the list held now.  Unparsable text, a
 * reply without "ingests", or an "ingests" array of at most one element while list is
 * not empty leave list untouched.  Otherwise list is rebuilt from the elements: those
 * without string "name" and "url_template", named with "deprecated" or "depracated", or
 * whose URL is not rtmp:// or rtmps:// are skipped, and "/{stream_key}" is removed from
 * every URL.  True when the rebuilt list is not empty. */
bool twitch_parse_ingests(const char *text, std::vector<twitch_ingest_entry> &list);

/* The "url" of element 0 of "ingests" in a Nimo TV reply, when it is a usable ingest URL.
 * False (url untouched) when any step is missing or the URL is not usable. */
bool nimotv_parse_ingest(const char *text, std::string &url);

/* "streaming_url_rtmp" and "streaming_key" of a SHOWROOM reply (parsed with duplicate keys
 * rejected).  A missing key reads as "".  False for unparsable text or a URL that is
 * missing or not usable. */
bool showroom_parse_ingest(const char *text, std::string &url, std::string &key);

struct dacast_values {
	std::string url;
	std::string username;
	std::string password;
	std::string streamkey;
};

/* The "stream" object of a Dacast reply: its "server", "username", "password" and
 * "streamkey" must all exist (a non-string value reads as ""), and the server must be a
 * usable ingest URL.  False otherwise. */
bool dacast_parse_ingest(const char *text, dacast_values &out);
