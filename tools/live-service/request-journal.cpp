/* JSONL journal of the requests the stand-in read. */
#include "request-journal.h"

#include "base64.h"
#include "media-log-area.h"

#include <jansson.h>
#include <unistd.h>

#include <cstdlib>

namespace live_service
{

// Builds one JSON object per request and appends it to a file as one line. write collects the
// fields, the query pairs and the cookie names without the lock and takes the mutex only for the
// output, so threads work in parallel but their lines do not mix. Opening the file also restarts
// the clock behind now_ms, so times taken earlier do not compare with later ones. While no file is
// open, write drops its line and clear does nothing.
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

/* Appends text to a pair; a text that is not UTF-8 is journaled as empty. */
static void set_pair_text(json_t *pair, const std::string &text)
{
	json_t *v = json_stringn(text.data(), text.size());
	json_array_append_new(pair, v ? v : json_string(""));
}

/* The target's query as [name, value] pairs, decoded, in their order. */
static json_t *query_pairs(const std::string &target)
{
	json_t *pairs = json_array();
	const size_t mark = target.find('?');
	if (mark == std::string::npos)
		return pairs;
	const std::string query = target.substr(mark + 1);
	size_t start = 0;
	// The bound includes size() so that start may stand just past a trailing "&"; the empty field
	// there is skipped. For "a=1&b" the fields start at 0 and 4, then start becomes 6 and the loop
	// ends.
	while (start <= query.size()) {
		size_t end = query.find('&', start);
		if (end == std::string::npos)
			end = query.size();
		const std::string field = query.substr(start, end - start);
		if (!field.empty()) {
			// Splitting at the first "=" before decoding keeps encoded separators inside their
			// field: "a=b=c" gives ["a","b=c"], and a bare "b" gives ["b",""].
			const size_t eq = field.find('=');
			json_t *pair = json_array();
			set_pair_text(pair, percent_decode(field.substr(0, eq)));
			set_pair_text(pair, eq == std::string::npos
						? std::string()
						: percent_decode(field.substr(eq + 1)));
			json_array_append_new(pairs, pair);
		}
		start = end + 1;
	}
	return pairs;
}

/* The names of a Cookie header's "name=value" pairs, in their order. */
static json_t *cookie_names(const std::string &header)
{
	json_t *names = json_array();
	size_t start = 0;
	while (start < header.size()) {
		size_t end = header.find(';', start);
		if (end == std::string::npos)
			end = header.size();
		std::string pair = header.substr(start, end - start);
		// Drops the blank that follows each ";". In a piece of blanks alone the search returns
		// npos and erase empties it, so no name is added.
		pair.erase(0, pair.find_first_not_of(' '));
		const std::string name = pair.substr(0, pair.find('='));
		if (!name.empty())
			set_pair_text(names, name);
		start = end + 1;
	}
	return names;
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
	// Both branches are lvalues, so the reference binds without copying a large body; a null body
	// is journaled as an empty one.
	const std::string &body = e.body ? *e.body : empty;
	json_object_set_new(obj, "body_size", json_integer((json_int_t)body.size()));
	// body_size keeps the full length while the text stops at the cap. A cut inside a multi-byte
	// character makes the text invalid UTF-8, and the entry then carries body_base64.
	std::string capped = body.substr(0, body_cap);
	json_t *text = json_stringn(capped.data(), capped.size());
	if (text)
		json_object_set_new(obj, "body", text);
	else
		json_object_set_new(obj, "body_base64", json_string(base64_encode(capped).c_str()));
	json_object_set_new(obj, "query", query_pairs(e.target));
	json_object_set_new(obj, "cookie_names", cookie_names(e.cookie));
	json_object_set_new(obj, "status", json_integer(e.status));
	set_text(obj, "outcome", e.outcome);

	// The compact form has no line breaks of its own, which keeps one entry on one line. The text
	// comes from malloc and is released with free below.
	char *line = json_dumps(obj, JSON_COMPACT);
	json_decref(obj);
	std::lock_guard<std::mutex> lock(mutex_);
	if (file_ && line) {
		fputs(line, file_);
		fputc('\n', file_);
		// Pushes the line out of the stdio buffer, so another process can read it as soon as write
		// returns.
		fflush(file_);
	}
	free(line);
}

void RequestJournal::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (file_) {
		// Buffered bytes go out before the cut, or they would land in the emptied file later. The
		// rewind then matters because truncating does not move the file position: the next line
		// would otherwise start at the old offset, after a gap of zero bytes.
		fflush(file_);
		if (ftruncate(fileno(file_), 0) == 0)
			rewind(file_);
	}
}

} // namespace live_service
