/* The stand-in's media-log area:
 *   POST /api/media/slalog           a signed media-log form.  The form is decoded, the
 *       sign recomputed (MD5 of the sixteen values in the client's order, with the
 *       stand-in's copy of the key: TAVI_MEDIA_LOG_SECRET, or the client's default; push
 *       start and stop records over their URL decoded, push-record-sign.h), and
 *       one line journaled in "media-log.jsonl" of the run folder: {"type", "msgID",
 *       "body", "sign_ok"}, also when a script answers.  Unscripted answer {"ec":0}.
 *   GET  /zub/active/liveHeartbeat   the heartbeat.  Unscripted answer {"ec":0} when the
 *       query's "sessionid" is the session of the sign-in account of its "taviid"
 *       (account-store.h), else {"ec":401} naming why.
 * Scripts (see reply-script.h) give every other answer: {"ec":401}, JSON without "ec",
 * plain text, status 500.  DELETE /journal and POST /reset also empty the media-log
 * journal.  Thread-safe. */
#pragma once

#include "account-store.h"
#include "reply-script.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace live_service
{

constexpr const char *media_log_path = "/api/media/slalog";
constexpr const char *heartbeat_path = "/zub/active/liveHeartbeat";

class MediaLogArea
{
      public:
	~MediaLogArea();
	/* Opens (truncates) the journal file; false when it cannot be created. */
	bool open(const std::string &journal_path);
	void clear();

	/* Journals a request of the media-log path (any other path: nothing). */
	void record(const std::string &method, const std::string &path, const std::string &body);
	/* The unscripted answer of the two paths; false for other paths. */
	bool answer(const std::string &method, const std::string &path, const std::string &query,
		    AccountStore &accounts, Reply &out);

      private:
	std::mutex mutex_;
	FILE *file_ = nullptr;
	std::string key_;
};

/* The 32 lower-case hexadecimal characters of the MD5 of text. */
std::string md5_hex(const std::string &text);

/* text with "%XX" escapes decoded and "+" read as a blank; a "%" without two hexadecimal
 * digits stays as it is. */
std::string percent_decode(const std::string &text);

/* The percent-decoded fields of a form or query text ("+" is a blank), in order; a later
 * field of the same name wins. */
std::string form_value(const std::string &form, const std::string &name);

} // namespace live_service
