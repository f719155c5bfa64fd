/* Scripted replies of the stand-in: what a listener answers to a method and path.
 *
 * Scripts are added through the control listener as JSON objects:
 *   {"listener": "api" | "fallback" | "any"   (default "any"),
 *    "method": "GET",                           (default "GET")
 *    "path": "/zub/live/querypub",              (required; the query is not compared)
 *    "status": 200, "headers": {"Name": "value"},
 *    "body": "text" or "body_base64": "...",
 *    "delay_ms": 0,        wait before answering
 *    "drop": false,        close the connection instead of answering
 *    "cut_after": -1,      send the headers and only this many body bytes, then close
 *    "rate_bps": 0,        send the body at most this many bytes per second (0: at once)
 *    "endless": false,     send the body (or zero bytes when empty) over and over without
 *                          a length until the client closes; a scripted "Content-Length"
 *                          header is sent as given
 *    "file": "name",       the body is this file of the update area instead of "body"
 *    "count": -1}          answer this many times (-1: always)
 * The newest matching script with answers left is used, so a script with a count lays a
 * temporary answer over an older one.  Thread-safe. */
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace live_service
{

enum class Listener { api, fallback };

const char *listener_name(Listener listener);

struct Reply {
	int status = 200;
	std::vector<std::pair<std::string, std::string>> headers;
	std::string body;
	int64_t delay_ms = 0;
	bool drop = false;
	int64_t cut_after = -1;
	int64_t rate_bps = 0;
	bool endless = false;
	std::string file; /* relative to the update area; empty: the body above */
};

struct Script {
	std::string listener = "any";
	std::string method = "GET";
	std::string path;
	int64_t count = -1;
	Reply reply;
};

/* Reads a script from its JSON text; false with err set when it is not one. */
bool parse_script(const std::string &json, Script &out, std::string &err);

class ScriptStore
{
      public:
	void add(Script script);
	void clear();

	/* The reply for a request, using up one answer of a counted script.  A POST with an
	 * empty body to the fallback listener that no POST script covers takes the reply of
	 * the path's GET script, as the fallback host repeats every GET that way. */
	bool take(Listener listener, const std::string &method, const std::string &path,
		  bool empty_body, Reply &out);

      private:
	bool take_exact(Listener listener, const std::string &method, const std::string &path,
			Reply &out);

	std::mutex mutex_;
	std::vector<Script> scripts_; /* oldest first */
};

} // namespace live_service
