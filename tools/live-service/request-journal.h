/* The stand-in's journal: one JSON object per line for every request the HTTPS listeners
 * read, written before the reply goes out, so a client that has its reply finds the line.
 *
 * Keys: "listener" ("api" or "fallback"), "time" (ms since the service started, when the
 * request was read), "done" (ms, when the reply started or the connection was dropped),
 * "method", "target", "host", "sni" (empty when the client sent none), "user_agent",
 * "content_type", "body_size", "body" (at most 64 KiB; "body_base64" instead when the body
 * is not UTF-8 text), "query" (the target's query fields as [name, value] pairs in
 * their order, percent-decoded with "+" a blank), "cookie_names" (the names of the
 * request's cookies in their order; values are never written), "status" (0 when dropped) and
 * "outcome" ("reply", "drop", "cut").
 * Thread-safe. */
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace live_service
{

struct JournalEntry {
	std::string listener;
	double time_ms = 0;
	double done_ms = 0;
	std::string method, target, host, sni, user_agent, content_type;
	const std::string *body = nullptr;
	std::string cookie; /* the Cookie header */
	int status = 0;
	std::string outcome;
};

class RequestJournal
{
      public:
	static constexpr size_t body_cap = 64 * 1024;

	/* Opens (truncates) the file; false when it cannot be created. */
	bool open(const std::string &path);
	~RequestJournal();

	/* Milliseconds since the journal was opened (the "time" and "done" clock). */
	double now_ms() const;

	void write(const JournalEntry &entry);
	/* Empties the file. */
	void clear();

      private:
	std::mutex mutex_;
	FILE *file_ = nullptr;
	std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace live_service
