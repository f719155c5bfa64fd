/* JSONL journal of the requests the stand-in read. */
#include "request-journal.h"

#include "base64.h"

#include <jansson.h>
#include <unistd.h>

#include <cstdlib>

namespace live_service
{

bool RequestJournal::open(const std::string &path)
{
	std::lock_guard<std::mutex> lock(mutex_);
	file_ = fopen(path.c_str(), "w");
	start_ = std::chrono::steady_clock::now();
	return file_ != nullptr;
}

RequestJournal::~RequestJournal()
{
	if (file_)
		fclose(file_);
}

double RequestJournal::now_ms() const
{
	return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
	    .count();
}

static void set_text(json_t *obj, const char *key, const std::string &text)
{
	json_t *v = json_stringn(text.data(), text.size());
	/* Header texts that are not UTF-8 are journaled as empty rather than as broken JSON. */
	json_object_set_new(obj, key, v ? v : json_string(""));
}

void RequestJournal::write(const JournalEntry &e)
{
	json_t *obj = json_object();
	set_text(obj, "listener", e.listener);
	json_object_set_new(obj, "time", json_real(e.time_ms));
	json_object_set_new(obj, "done", json_real(e.done_ms));
	set_text(obj, "method", e.method);
	set_text(obj, "target", e.target);
	set_text(obj, "host", e.host);
	set_text(obj, "sni", e.sni);
	set_text(obj, "user_agent", e.user_agent);
	set_text(obj, "content_type", e.content_type);
	const std::string empty;
	const std::string &body = e.body ? *e.body : empty;
	json_object_set_new(obj, "body_size", json_integer((json_int_t)body.size()));
	std::string capped = body.substr(0, body_cap);
	json_t *text = json_stringn(capped.data(), capped.size());
	if (text)
		json_object_set_new(obj, "body", text);
	else
		json_object_set_new(obj, "body_base64", json_string(base64_encode(capped).c_str()));
	json_object_set_new(obj, "status", json_integer(e.status));
	set_text(obj, "outcome", e.outcome);

	char *line = json_dumps(obj, JSON_COMPACT);
	json_decref(obj);
	std::lock_guard<std::mutex> lock(mutex_);
	if (file_ && line) {
		fputs(line, file_);
		fputc('\n', file_);
		fflush(file_);
	}
	free(line);
}

void RequestJournal::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (file_) {
		fflush(file_);
		if (ftruncate(fileno(file_), 0) == 0)
			rewind(file_);
	}
}

} // namespace live_service
