/* The store of scripted replies and the reading of a script from JSON. */
#include "reply-script.h"

#include "base64.h"
#include "service-state.h"

#include <jansson.h>

#include <memory>

namespace live_service
{

// Turns JSON text into Script values and picks the scripted reply for a request. parse_script
// fills a local Script, checks it and hands it over only at the end, so the caller's out is
// untouched on failure. ScriptStore keeps scripts in the order they were added, under one mutex
// held by add, clear and take. A lookup starts at the newest script and removes a counted one with
// its last answer, so older scripts show through again.
const char *listener_name(Listener listener)
{
	return listener == Listener::api ? "api" : "fallback";
}

namespace
{

struct JsonFree {
	void operator()(json_t *j) const { json_decref(j); }
};

// An absent key counts as success and leaves out alone, so the caller's initial value is the
// default. A JSON null is present and fails, as does a real such as 1.0.
bool read_int(json_t *root, const char *key, int64_t &out, std::string &err)
{
	json_t *v = json_object_get(root, key);
	if (!v)
		return true;
	if (!json_is_integer(v)) {
		err = std::string("\"") + key + "\" must be an integer";
		return false;
	}
	out = json_integer_value(v);
	return true;
}

bool read_text(json_t *root, const char *key, std::string &out, std::string &err)
{
	json_t *v = json_object_get(root, key);
	if (!v)
		return true;
	if (!json_is_string(v)) {
		err = std::string("\"") + key + "\" must be a string";
		return false;
	}
	out.assign(json_string_value(v), json_string_length(v));
	return true;
}

} // namespace

bool parse_script(const std::string &json, Script &out, std::string &err)
{
	json_error_t jerr;
	// root owns the whole tree and frees it on every return; the values fetched from it below are
	// borrowed and must not be released.
	std::unique_ptr<json_t, JsonFree> root(json_loadb(json.data(), json.size(), 0, &jerr));
	if (!root || !json_is_object(root.get())) {
		err = "script is not a JSON object";
		return false;
	}
	json_t *r = root.get();
	Script s;
	// Kept in 64 bits until the range check: narrowed to int at once, 4294967496 would typically
	// pass as 200.
	int64_t status = 200;
	std::string body64;
	if (!read_text(r, "listener", s.listener, err) || !read_text(r, "method", s.method, err) ||
	    !read_text(r, "path", s.path, err) || !read_int(r, "count", s.count, err) ||
	    !read_int(r, "status", status, err) || !read_text(r, "body", s.reply.body, err) ||
	    !read_text(r, "body_base64", body64, err) ||
	    !read_int(r, "delay_ms", s.reply.delay_ms, err) ||
	    !read_int(r, "cut_after", s.reply.cut_after, err) ||
	    !read_int(r, "rate_bps", s.reply.rate_bps, err) ||
	    !read_text(r, "file", s.reply.file, err))
		return false;
	if (s.listener != "api" && s.listener != "fallback" && s.listener != "any") {
		err = "\"listener\" must be \"api\", \"fallback\" or \"any\"";
		return false;
	}
	if (s.path.empty() || s.path[0] != '/') {
		err = "\"path\" must start with \"/\"";
		return false;
	}
	// A count of zero is refused because take_exact counts down only positive values and would
	// answer forever. Any negative count passes and means just that.
	if (s.method.empty() || status < 100 || status > 999 || s.count == 0 ||
	    s.reply.delay_ms < 0 || s.reply.delay_ms > 600000 || s.reply.rate_bps < 0) {
		err = "method, status, count, delay or rate out of range";
		return false;
	}
	s.reply.status = (int)status;
	if (!s.reply.file.empty() && !safe_file_path(s.reply.file)) {
		err = "\"file\" must be a plain relative name";
		return false;
	}
	if (!body64.empty() && !base64_decode(body64, s.reply.body)) {
		err = "\"body_base64\" is not base64";
		return false;
	}
	json_t *drop = json_object_get(r, "drop");
	if (drop && !json_is_boolean(drop)) {
		err = "\"drop\" must be a boolean";
		return false;
	}
	s.reply.drop = drop && json_is_true(drop);
	json_t *endless = json_object_get(r, "endless");
	if (endless && !json_is_boolean(endless)) {
		err = "\"endless\" must be a boolean";
		return false;
	}
	s.reply.endless = endless && json_is_true(endless);
	json_t *headers = json_object_get(r, "headers");
	if (headers) {
		if (!json_is_object(headers)) {
			err = "\"headers\" must be an object";
			return false;
		}
		const char *name;
		json_t *value;
		json_object_foreach(headers, name, value)
		{
			if (!json_is_string(value)) {
				err = "header values must be strings";
				return false;
			}
			s.reply.headers.emplace_back(name, json_string_value(value));
		}
	}
	out = std::move(s);
	return true;
}

void ScriptStore::add(Script script)
{
	std::lock_guard<std::mutex> lock(mutex_);
	scripts_.push_back(std::move(script));
}

void ScriptStore::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	scripts_.clear();
}

// The caller must hold mutex_. take locks once for both of its lookups, and a std::mutex cannot be
// locked again by the thread that holds it.
bool ScriptStore::take_exact(Listener listener, const std::string &method, const std::string &path,
			     Reply &out)
{
	// i runs one above the index, as an unsigned index could not drop below zero to end the loop.
	for (size_t i = scripts_.size(); i > 0; i--) {
		Script &s = scripts_[i - 1];
		if (s.method != method || s.path != path ||
		    (s.listener != "any" && s.listener != listener_name(listener)))
			continue;
		out = s.reply;
		// The reply is copied before this, since erase destroys the script s refers to. A count of
		// 2 goes to 1 on the first answer and to 0 on the second, which removes the script.
		if (s.count > 0 && --s.count == 0)
			scripts_.erase(scripts_.begin() + (ptrdiff_t)(i - 1));
		return true;
	}
	return false;
}

bool ScriptStore::take(Listener listener, const std::string &method, const std::string &path,
		       bool empty_body, Reply &out)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (take_exact(listener, method, path, out))
		return true;
	// Runs only after the exact POST lookup failed, so a POST script wins. The GET script found
	// here uses up one of its answers too.
	return listener == Listener::fallback && method == "POST" && empty_body &&
	       take_exact(listener, "GET", path, out);
}

} // namespace live_service
