/* Starts and stops the live-service stand-in (tavi-live-service) for tests and benchmarks,
 * scripts its replies, stores its image-host files and reads its journal.  Link
 * tavi-live-service-runner and include "live-service-runner.h".
 *
 * start() runs the program in a fresh run folder (under /tmp, or the parent folder given
 * to the constructor) and waits, bounded, until it listens; stop() ends it with SIGTERM
 * (SIGKILL after the bound) and the destructor removes the folder (the process's exit
 * does both for a runner that is never destroyed).  The program also ends
 * when the thread that started it ends (so a crashed test leaves no server behind):
 * start it from the thread that lives as long as it should.  The environment that
 * points the live client at it (environment(), export_environment()):
 *   TAVI_CA_BUNDLE            the run's ca.pem, trusted instead of the system's bundle
 *   TAVI_LIVE_API_HOST        "api.tavi.test:P"
 *   TAVI_LIVE_FALLBACK_HOSTS  "127.0.0.2"
 *   TAVI_LIVE_IMAGE_BASE      "https://img.tavi.test:P"
 *   TAVI_LIVE_WEB_ORIGIN      "https://api.tavi.test:P"
 *   TAVI_LIVE_RESOLVE         "api.tavi.test:P:127.0.0.1,img.tavi.test:P:127.0.0.1"
 * Not thread-safe: one thread drives a runner; the program itself serves any number of
 * clients. */
#pragma once

#include "peer-process.h"

#include <string>
#include <utility>
#include <vector>

/* One scripted reply (see tools/live-service/reply-script.h for the meaning). */
struct StandInScript {
	std::string listener = "any"; /* "api", "fallback" or "any" */
	std::string method = "GET";
	std::string path;
	int status = 200;
	std::vector<std::pair<std::string, std::string>> headers;
	std::string body; /* any bytes */
	int delay_ms = 0;
	bool drop = false;
	long cut_after = -1;
	long rate_bps = 0; /* body bytes per second, 0: at once */
	bool endless = false; /* the body repeated without a length until the client closes */
	std::string file;  /* a file of the update area as the body */
	int count = -1;
};

/* One sign-in account (see tools/live-service/account-store.h). */
struct StandInAccount {
	std::string taviid, vcode, access_token, session_id, room_id, token;
	std::string name, avatar, encryp_id;
	long long charm_level = 0;
};

/* One journal line. */
struct StandInRequest {
	std::string listener;
	double time_ms = 0, done_ms = 0;
	std::string method, target, host, sni, user_agent, content_type;
	long body_size = 0;
	std::string body; /* the first 64 KiB, as bytes */
	/* The target's query fields, decoded, in their order. */
	std::vector<std::pair<std::string, std::string>> query;
	/* The names of the request's cookies, in order (their values are not journaled). */
	std::vector<std::string> cookie_names;
	int status = 0;
	std::string outcome;
};

/* One line of the media-log journal (see tools/live-service/media-log-area.h). */
struct StandInMediaLog {
	std::string type, msg_id, body;
	bool sign_ok = false;
	/* The records of the body: a batch joins its "{...}" records without separator
	 * (an event record "{<ms>,<name>,[<text>]}" ends in "]}"). */
	std::vector<std::string> records() const;
};

class LiveServiceRunner
{
      public:
	explicit LiveServiceRunner(std::string parent = "/tmp");
	~LiveServiceRunner();
	LiveServiceRunner(const LiveServiceRunner &) = delete;
	LiveServiceRunner &operator=(const LiveServiceRunner &) = delete;

	/* Starts the program; false when it could not be started or did not get ready in
	 * time (it is stopped then). */
	bool start(int timeout_ms = 10000);
	void stop(int timeout_ms = 5000);

	int port() const { return port_; }
	int control_port() const { return control_port_; }
	const std::string &dir() const { return dir_; }
	std::string ca_path() const { return dir_ + "/ca.pem"; }
	/* "api.tavi.test:P" */
	std::string api_host() const;
	/* "https://api.tavi.test:P" + path, and the same on the image host. */
	std::string api_url(const std::string &path) const;
	std::string image_url(const std::string &path) const;
	/* The update area: files put in update_dir() are served as
	 * "https://ADDRESS:P/update/<name>" on 127.0.0.1 and 127.0.0.2. */
	std::string update_dir() const { return dir_ + "/update"; }
	std::string update_url(const std::string &name,
			       const std::string &address = "127.0.0.1") const;

	std::vector<std::pair<std::string, std::string>> environment() const;
	void export_environment() const;

	/* Control calls; false when the stand-in refused or could not be reached. */
	bool script(const StandInScript &script) const;
	bool put_file(const std::string &path, const std::string &bytes) const;
	/* Adds (or replaces) an account of the sign-in paths. */
	bool add_account(const StandInAccount &account) const;
	/* Points the push addresses of "/zub/live/querypub" at an RTMP ingest on this port. */
	bool set_ingest_port(int port) const;
	/* Chooses the fixture catalogue that "/zub/pay/lists" answers (see
	 * tools/live-service/gift-list-area.h), its pictures on the image host; count is
	 * the size of "generated". */
	bool set_gift_list(const std::string &fixture, int count = 0) const;
	/* Chooses the fixture audience lists of "/zub/user/onlines" and "/zub/pay/rank" (see
	 * tools/live-service/audience-area.h), their pictures named under image_base
	 * (empty: the image host); a negative count leaves that list unanswered. */
	bool set_audience(int onlines, int rank, int icons = 0,
			  const std::string &image_base = std::string()) const;
	bool clear_journal() const;
	/* Scripts, accounts, files and journal. */
	bool reset() const;

	/* The journal so far, oldest first. */
	std::vector<StandInRequest> journal() const;
	/* The media-log uploads so far, in arrival order. */
	std::vector<StandInMediaLog> media_log() const;
	/* Waits (bounded) until the journal holds at least n lines. */
	bool wait_journal(size_t n, int timeout_ms = 10000) const;

	/* A control request with an explicit token, for tests of the control listener itself;
	 * the HTTP status, or 0 when there was no answer. */
	int control(const std::string &method, const std::string &target, const std::string &body,
		    const std::string &token) const;
	/* The body of a control GET with the run's token ("" without an answer), e.g. the
	 * games rooms' "/games/state?roomid=R" and "/games/im?roomid=R". */
	std::string control_get(const std::string &target) const;
	const std::string &token() const { return token_; }

      private:
	static void end_all_at_exit();
	int control_call(const std::string &method, const std::string &target,
			 const std::string &body, const std::string &token, std::string *reply) const;

	std::string parent_;
	std::string dir_;
	std::string token_;
	int port_ = 0;
	int control_port_ = 0;
	peer::Process process_;
};
