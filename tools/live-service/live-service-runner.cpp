/* The test-side runner of the stand-in: process, control client and journal reader. */
#include "live-service-runner.h"

#include "base64.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <jansson.h>

#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace
{

// Runs the live service as a child process and drives it from a test. start() makes a run folder,
// launches the program and polls its "ports" file; once both ports are known, the control methods
// send HTTP requests with the token read from that folder, while journal() and media_log() parse
// the files the program writes there. Ports, token and folder are filled in by start(), so the
// other calls need one that returned true. Each runner is also listed in a process-wide set, from
// which an exit handler stops those left over and removes their folders.
int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
	return remove(path);
}

// A file that cannot be opened reads as empty, which start() relies on while the program has not
// written its ports yet.
std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

// Anything but a string, a missing value included, gives an empty string.
std::string text_of_value(json_t *v)
{
	return json_is_string(v) ? std::string(json_string_value(v), json_string_length(v))
				 : std::string();
}

std::string text_of(json_t *obj, const char *key)
{
	return text_of_value(json_object_get(obj, key));
}

/* The runners alive in this process.  A test program that keeps its runner for the whole
 * run (made with new, or in a static that outlives the exit handlers) still stops the
 * program and removes its run folder when the process exits: each run folder is a fresh
 * one under /tmp, and a suite leaves hundreds behind otherwise.  Never destroyed, so that
 * the exit handler and the last destructors may still use it. */
struct live_runners {
	// Guards the set below; hold it only to change the set, not while stopping a program.
	std::mutex mutex;
	std::set<LiveServiceRunner *> all;
};

live_runners &runners()
{
	static live_runners *r = new live_runners;
	return *r;
}

void remove_tree(const std::string &dir)
{
	// FTW_DEPTH visits a folder's contents before the folder, which remove() needs since it
	// deletes only empty ones. FTW_PHYS keeps the walk from following symbolic links out of the
	// tree. A runner that never started has no folder, hence the check for an empty name.
	if (!dir.empty())
		nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

void LiveServiceRunner::end_all_at_exit()
{
	std::set<LiveServiceRunner *> left;
	{
		std::lock_guard<std::mutex> lock(runners().mutex);
		// Swapping empties the shared set, so the slow stops below run without the lock. A runner
		// destroyed later finds itself already gone from the set, and its erase does nothing.
		left.swap(runners().all);
	}
	for (LiveServiceRunner *runner : left) {
		runner->stop();
		remove_tree(runner->dir_);
	}
}

LiveServiceRunner::LiveServiceRunner(std::string parent) : parent_(std::move(parent))
{
	static std::once_flag registered;
	// One handler serves all runners, however many are made, because it walks the shared set.
	std::call_once(registered, [] { atexit(end_all_at_exit); });
	std::lock_guard<std::mutex> lock(runners().mutex);
	runners().all.insert(this);
}

LiveServiceRunner::~LiveServiceRunner()
{
	{
		// Leaves the set first, so the exit handler cannot pick up a runner that is already being
		// torn down.
		std::lock_guard<std::mutex> lock(runners().mutex);
		runners().all.erase(this);
	}
	// The program is stopped before its folder goes, as it may still be writing there.
	stop();
	remove_tree(dir_);
}

bool LiveServiceRunner::start(int timeout_ms)
{
	if (process_.running())
		return true;
	// The folder is made once and kept over a stop and a new start, so the files of the earlier
	// run stay in place.
	if (dir_.empty()) {
		std::string tmpl = parent_ + "/tavi-live-service-XXXXXX";
		// mkdtemp() writes the final name over the X's, so it needs the string's own writable
		// buffer.
		if (!mkdtemp(&tmpl[0]))
			return false;
		dir_ = tmpl;
	}
	// A ports file left by an earlier run would be taken at once for the new program's answer.
	remove((dir_ + "/ports").c_str());
	std::vector<std::string> args = {TAVI_LIVE_SERVICE_PROGRAM, "--dir", dir_, "--parent-pid",
					 std::to_string(getpid())};
	// After an earlier successful start the same HTTPS port is asked for again, so that URLs
	// already handed out keep their meaning. On the first start port_ is 0 and no port is passed.
	if (port_ != 0)
		args.insert(args.end(), {"--port", std::to_string(port_)});
	if (!process_.start(args, dir_ + "/service.log"))
		return false;

	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	// Also ends when the program exits early, so a failed launch does not use up the whole
	// timeout.
	while (std::chrono::steady_clock::now() < deadline && process_.running()) {
		std::istringstream ports(read_file(dir_ + "/ports"));
		std::string line;
		int https = 0, control = 0;
		while (std::getline(ports, line)) {
			// The offset skips the key: "https=8443" is 6 characters of key, then 8443. A line not
			// there yet leaves its port at 0 and the file is read again.
			if (line.rfind("https=", 0) == 0)
				https = atoi(line.c_str() + 6);
			else if (line.rfind("control=", 0) == 0)
				control = atoi(line.c_str() + 8);
		}
		if (https > 0 && control > 0) {
			port_ = https;
			control_port_ = control;
			// Read only now: the token file is taken to be complete once both ports are listed.
			token_ = read_file(dir_ + "/token");
			return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	// Reached on a timeout or an early exit. The folder stays, with service.log in it, until the
	// destructor or the exit handler removes it.
	stop();
	return false;
}

void LiveServiceRunner::stop(int timeout_ms)
{
	process_.stop(SIGTERM, timeout_ms);
}

std::string LiveServiceRunner::api_host() const
{
	return "api.tavi.test:" + std::to_string(port_);
}

std::string LiveServiceRunner::api_url(const std::string &path) const
{
	return "https://" + api_host() + path;
}

std::string LiveServiceRunner::image_url(const std::string &path) const
{
	return "https://img.tavi.test:" + std::to_string(port_) + path;
}

std::string LiveServiceRunner::update_url(const std::string &name, const std::string &address) const
{
	return "https://" + address + ":" + std::to_string(port_) + "/update/" + name;
}

std::vector<std::pair<std::string, std::string>> LiveServiceRunner::environment() const
{
	const std::string p = std::to_string(port_);
	return {
	    {"TAVI_CA_BUNDLE", ca_path()},
	    {"TAVI_LIVE_API_HOST", api_host()},
	    {"TAVI_LIVE_FALLBACK_HOSTS", "127.0.0.2"},
	    {"TAVI_LIVE_IMAGE_BASE", "https://img.tavi.test:" + p},
	    {"TAVI_LIVE_WEB_ORIGIN", "https://api.tavi.test:" + p},
	    {"TAVI_LIVE_RESOLVE",
	     "api.tavi.test:" + p + ":127.0.0.1,img.tavi.test:" + p + ":127.0.0.1"},
	};
}

void LiveServiceRunner::export_environment() const
{
	// The final 1 replaces values already set. setenv() must not race with getenv() in other
	// threads, so call this before they start.
	for (const auto &kv : environment())
		setenv(kv.first.c_str(), kv.second.c_str(), 1);
}

int LiveServiceRunner::control(const std::string &method, const std::string &target,
			       const std::string &body, const std::string &token) const
{
	// Sends the token the caller gave, not token_; the helpers further down pass token_
	// themselves.
	return control_call(method, target, body, token, nullptr);
}

std::string LiveServiceRunner::control_get(const std::string &target) const
{
	// The status is dropped: an error reply returns its body like any other, and a failed call
	// returns an empty string.
	std::string reply;
	control_call("GET", target, std::string(), token_, &reply);
	return reply;
}

int LiveServiceRunner::control_call(const std::string &method, const std::string &target,
				    const std::string &body, const std::string &token,
				    std::string *reply) const
{
	try {
		net::io_context ioc;
		beast::tcp_stream stream(ioc);
		stream.expires_after(std::chrono::seconds(10));
		stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"),
					     (unsigned short)control_port_));
		http::request<http::string_body> req(http::string_to_verb(method), target, 11);
		req.set(http::field::host, "127.0.0.1");
		req.set("X-Control-Token", token);
		req.body() = body;
		req.prepare_payload();
		http::write(stream, req);
		beast::flat_buffer buffer;
		http::response<http::string_body> res;
		http::read(stream, buffer, res);
		beast::error_code ec;
		// The overload with an error code is used because the reply is already in hand; a throw
		// here would turn a good answer into 0.
		stream.socket().shutdown(tcp::socket::shutdown_both, ec);
		if (reply)
			*reply = res.body();
		return (int)res.result_int();
	} catch (const std::exception &) {
		// 0 is no HTTP status, so callers that compare with 200 count a failed connection as a
		// refusal.
		return 0;
	}
}

bool LiveServiceRunner::script(const StandInScript &s) const
{
	json_t *obj = json_object();
	// json_object_set_new() takes over the new value's reference, here and below, so releasing obj
	// at the end frees everything, headers included.
	json_object_set_new(obj, "listener", json_string(s.listener.c_str()));
	json_object_set_new(obj, "method", json_string(s.method.c_str()));
	json_object_set_new(obj, "path", json_string(s.path.c_str()));
	json_object_set_new(obj, "status", json_integer(s.status));
	json_t *headers = json_object();
	for (const auto &h : s.headers)
		json_object_set_new(headers, h.first.c_str(), json_string(h.second.c_str()));
	json_object_set_new(obj, "headers", headers);
	// Base64 lets a body of arbitrary bytes pass through JSON, whose strings must be UTF-8.
	json_object_set_new(obj, "body_base64",
			    json_string(live_service::base64_encode(s.body).c_str()));
	json_object_set_new(obj, "delay_ms", json_integer(s.delay_ms));
	json_object_set_new(obj, "drop", json_boolean(s.drop));
	json_object_set_new(obj, "cut_after", json_integer(s.cut_after));
	json_object_set_new(obj, "rate_bps", json_integer(s.rate_bps));
	json_object_set_new(obj, "endless", json_boolean(s.endless));
	// The key is left out altogether when no file is named.
	if (!s.file.empty())
		json_object_set_new(obj, "file", json_string(s.file.c_str()));
	json_object_set_new(obj, "count", json_integer(s.count));
	char *text = json_dumps(obj, JSON_COMPACT);
	json_decref(obj);
	std::string body = text ? text : "";
	free(text);
	return control("POST", "/scripts", body, token_) == 200;
}

bool LiveServiceRunner::put_file(const std::string &path, const std::string &bytes) const
{
	/* File paths are limited to [A-Za-z0-9._-/], which need no escaping in a target. */
	return control("PUT", "/files/" + path, bytes, token_) == 200;
}

bool LiveServiceRunner::add_account(const StandInAccount &a) const
{
	json_t *obj = json_object();
	// Pairs each JSON key with the member that fills it; a further text field needs only another
	// pair. The pointers refer into a, which outlives the loop.
	const std::pair<const char *, const std::string *> texts[] = {
	    {"taviid", &a.taviid},	 {"vcode", &a.vcode},   {"accessToken", &a.access_token},
	    {"sessionid", &a.session_id}, {"roomid", &a.room_id}, {"token", &a.token},
	    {"name", &a.name},		 {"avatar", &a.avatar}, {"encrypId", &a.encryp_id}};
	for (const auto &t : texts)
		json_object_set_new(obj, t.first, json_string(t.second->c_str()));
	json_object_set_new(obj, "charmLevel", json_integer(a.charm_level));
	char *text = json_dumps(obj, JSON_COMPACT);
	std::string body = text ? text : "";
	free(text);
	json_decref(obj);
	return control("POST", "/accounts", body, token_) == 200;
}

bool LiveServiceRunner::set_ingest_port(int port) const
{
	return control("POST", "/push-address", "{\"ingestPort\":" + std::to_string(port) + "}",
		       token_) == 200;
}

bool LiveServiceRunner::set_gift_list(const std::string &fixture, int count) const
{
	/* Fixture names are plain words: no escaping needed in this JSON. */
	return control("POST", "/gift-lists",
		       "{\"fixture\":\"" + fixture + "\",\"imageBase\":\"" + image_url("") +
			   "\",\"count\":" + std::to_string(count) + "}",
		       token_) == 200;
}

bool LiveServiceRunner::set_audience(int onlines, int rank, int icons,
				     const std::string &image_base) const
{
	/* The base is a URL of the test's own: no escaping needed in this JSON. */
	std::string body = "{\"imageBase\":\"" + (image_base.empty() ? image_url("") : image_base) +
			   "\",\"icons\":" +
			   std::to_string(icons);
	// A negative onlines or rank is left out of the body, while 0 is sent. With onlines 5 and rank
	// -1 the body ends in ,"onlines":5 and the closing brace.
	if (onlines >= 0)
		body += ",\"onlines\":" + std::to_string(onlines);
	if (rank >= 0)
		body += ",\"rank\":" + std::to_string(rank);
	return control("POST", "/audience", body + "}", token_) == 200;
}

bool LiveServiceRunner::clear_journal() const
{
	return control("DELETE", "/journal", "", token_) == 200;
}

bool LiveServiceRunner::reset() const
{
	return control("POST", "/reset", "", token_) == 200;
}

std::vector<StandInRequest> LiveServiceRunner::journal() const
{
	// The whole file is parsed anew on each call, in file order, so a result is a snapshot and
	// does not grow.
	std::vector<StandInRequest> out;
	std::istringstream lines(read_file(dir_ + "/journal.jsonl"));
	std::string line;
	while (std::getline(lines, line)) {
		json_error_t err;
		json_t *obj = json_loads(line.c_str(), 0, &err);
		if (!obj)
			continue; /* a line being written */
		StandInRequest r;
		r.listener = text_of(obj, "listener");
		r.time_ms = json_number_value(json_object_get(obj, "time"));
		r.done_ms = json_number_value(json_object_get(obj, "done"));
		r.method = text_of(obj, "method");
		r.target = text_of(obj, "target");
		r.host = text_of(obj, "host");
		r.sni = text_of(obj, "sni");
		r.user_agent = text_of(obj, "user_agent");
		r.content_type = text_of(obj, "content_type");
		r.body_size = (long)json_integer_value(json_object_get(obj, "body_size"));
		// The presence of the key decides how the body is read: base64 if it is there, plain text
		// otherwise.
		if (json_object_get(obj, "body_base64"))
			live_service::base64_decode(text_of(obj, "body_base64"), r.body);
		else
			r.body = text_of(obj, "body");
		size_t i;
		json_t *pair;
		json_array_foreach(json_object_get(obj, "query"), i, pair)
		{
			// Pairs are kept in a list rather than a map, so repeated keys and their order
			// survive.
			r.query.emplace_back(text_of_value(json_array_get(pair, 0)),
					     text_of_value(json_array_get(pair, 1)));
		}
		json_t *name;
		json_array_foreach(json_object_get(obj, "cookie_names"), i, name)
		{
			r.cookie_names.push_back(text_of_value(name));
		}
		r.status = (int)json_integer_value(json_object_get(obj, "status"));
		r.outcome = text_of(obj, "outcome");
		// The lookups above only borrowed from obj, so it can be released only after every field
		// has been copied.
		json_decref(obj);
		out.push_back(std::move(r));
	}
	return out;
}

std::vector<std::string> StandInMediaLog::records() const
{
	std::vector<std::string> out;
	size_t at = 0;
	while (at < body.size()) {
		// Records are JSON objects written back to back, each ending in "]}". In
		// {"a":[1]}{"b":[2]} the joint is at 7, so the first record ends before 9 and the second
		// runs from there to the end. The + 2 keeps "]}" with its record and leaves the brace to
		// the next. An empty body gives no records.
		const size_t joint = body.find("]}{", at);
		const size_t end = joint == std::string::npos ? body.size() : joint + 2;
		out.push_back(body.substr(at, end - at));
		at = end;
	}
	return out;
}

std::vector<StandInMediaLog> LiveServiceRunner::media_log() const
{
	std::vector<StandInMediaLog> out;
	std::istringstream lines(read_file(dir_ + "/media-log.jsonl"));
	std::string line;
	while (std::getline(lines, line)) {
		json_t *obj = json_loads(line.c_str(), 0, nullptr);
		if (!obj)
			continue; /* a line being written */
		StandInMediaLog r;
		r.type = text_of(obj, "type");
		r.msg_id = text_of(obj, "msgID");
		r.body = text_of(obj, "body");
		// Only a JSON true counts; a missing key reads as false.
		r.sign_ok = json_is_true(json_object_get(obj, "sign_ok"));
		json_decref(obj);
		out.push_back(std::move(r));
	}
	return out;
}

bool LiveServiceRunner::wait_journal(size_t n, int timeout_ms) const
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	for (;;) {
		// Looks before testing the deadline, so even a timeout of 0 gets one check. n is compared
		// with the whole journal, not with the entries added since the call.
		if (journal().size() >= n)
			return true;
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
}
