/* The per-run log file, its handler with repeat collapsing, size limit and media-log
 * forwarding, and the date-and-time names with the trimming of old files. */
#include "log-handler.h"
#include "startup-options.h"
#include "text-helpers.h"
#include "zub-app.h"

#include <util/base.h>
#include <util/bmem.h>
#include <util/lexer.h>
#include <util/platform.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

static std::string current_log_file_name;
static std::atomic<MediaLogForwarder> media_log_forwarder{nullptr};

/* Serialises writes to the file, so the lines of one message stay together and no line
 * is cut by another thread's. */
static std::mutex write_mutex;

/* Guarded by write_mutex.  What someone else sends (a room's texts, a peer's errors) must
 * not fill the disk through the log. */
static struct {
	uint64_t limit = default_log_file_size_limit;
	/* The stream whose size is counted, and its size: read once from the stream, then
	 * counted, as asking the file for it costs a system call per line. */
	const std::ostream *counted = nullptr;
	uint64_t size = 0;
	/* The stream that reached the limit; it takes no further line. */
	const std::ostream *full = nullptr;
} size_cap;

/* Room kept below the limit for the line that says it was reached. */
static const uint64_t limit_note_room = 160;

static struct {
	std::mutex mutex;
	const char *format = nullptr;
	long sum = 0;
	int count = 0;
	/* The media-log event name of the run's line, null when the line was not forwarded:
	 * the run's summary goes where its line went. */
	const char *event = nullptr;
} repeats;

/* What the repeat state decided for one line. */
struct RepeatVerdict {
	bool suppressed = false;
	/* The summary of the run this line ended ("Last log entry repeated for N more
	 * lines", without time prefix); empty when none. */
	std::string summary;
	/* Where the ended run's line was forwarded; null when it was not. */
	const char *summary_event = nullptr;
};

const std::string &CurrentLogFileName()
{
	return current_log_file_name;
}

void SetMediaLogForwarder(MediaLogForwarder forwarder)
{
	media_log_forwarder = forwarder;
}

std::string TimeWithMilliseconds()
{
	struct timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	struct tm local;
	localtime_r(&now.tv_sec, &local);
	char text[81];
	size_t len = strftime(text, sizeof(text), "%T", &local);
	if (len && sizeof(text) - len > 5)
		snprintf(text + len, sizeof(text) - len, ".%03u",
			 (unsigned)(now.tv_nsec / 1000000));
	return text;
}

void FormatDateTimeFileName(char *buf, size_t size, const struct tm &local, const char *extension,
			    bool no_spaces)
{
	snprintf(buf, size, "%d-%02d-%02d%c%02d-%02d-%02d.%s", local.tm_year + 1900,
		 local.tm_mon + 1, local.tm_mday, no_spaces ? '_' : ' ', local.tm_hour,
		 local.tm_min, local.tm_sec, extension);
}

std::string MakeDateTimeFileName(const char *extension, bool no_spaces)
{
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	char name[256];
	FormatDateTimeFileName(name, sizeof(name), local, extension, no_spaces);
	return name;
}

static void write_line_locked(std::ostream &stream, const std::string &prefix, const char *part,
			      size_t len)
{
	stream << prefix;
	stream.write(part, (std::streamsize)len);
	stream << '\n';
	stream.flush();
}

void SetLogFileSizeLimit(uint64_t bytes)
{
	std::lock_guard<std::mutex> lock(write_mutex);
	size_cap.limit = bytes;
	size_cap.counted = nullptr;
	size_cap.full = nullptr;
}

/* True when bytes more may go to stream.  The first message refused writes the line that
 * tells a reader of the file why it ends there. */
static bool room_for_locked(std::ostream &stream, const std::string &prefix, uint64_t bytes)
{
	if (size_cap.full == &stream)
		return false;
	if (size_cap.counted != &stream) {
		const std::streamoff at = stream.tellp();
		size_cap.counted = &stream;
		size_cap.size = at > 0 ? (uint64_t)at : 0;
	}
	const uint64_t limit = size_cap.limit;
	if (limit >= limit_note_room && bytes <= limit - limit_note_room &&
	    size_cap.size <= limit - limit_note_room - bytes) {
		size_cap.size += bytes;
		return true;
	}
	size_cap.full = &stream;
	const std::string note = "Log file reached its size limit of " + std::to_string(limit) +
				 " bytes; later lines are dropped until the next start";
	write_line_locked(stream, prefix, note.data(), note.size());
	return false;
}

/* The bytes AppendLogLines writes for text with prefix (a carriage return it drops still
 * counted). */
static uint64_t appended_size(const std::string &prefix, const char *text)
{
	uint64_t bytes = strlen(text);
	for (const char *feed = strchr(text, '\n'); feed; feed = strchr(feed + 1, '\n'))
		bytes += prefix.size();
	return bytes + prefix.size() + 1;
}

void AppendLogLines(std::ostream &stream, const char *text)
{
	std::string prefix = TimeWithMilliseconds() + ": ";
	const uint64_t bytes = appended_size(prefix, text);
	std::lock_guard<std::mutex> lock(write_mutex);
	if (!room_for_locked(stream, prefix, bytes))
		return;
	const char *start = text;
	while (const char *feed = strchr(start, '\n')) {
		size_t len = (size_t)(feed - start);
		if (len && feed[-1] == '\r')
			len--;
		write_line_locked(stream, prefix, start, len);
		start = feed + 1;
	}
	write_line_locked(stream, prefix, start, strlen(start));
}

/* The repeat rule for one line; event is where the line would be forwarded (null: not
 * forwarded). */
static RepeatVerdict judge_repeat(const char *format, const char *text, const char *event)
{
	long sum = 0;
	for (const char *p = text; *p; p++)
		sum += (signed char)*p;

	RepeatVerdict verdict;
	std::lock_guard<std::mutex> lock(repeats.mutex);
	if (GetStartupOptions().unfiltered_log)
		return verdict;

	if (format == repeats.format && labs(sum - repeats.sum) < 765) {
		verdict.suppressed = repeats.count++ > 29;
		return verdict;
	}

	if (repeats.count > 30) {
		verdict.summary = "Last log entry repeated for " +
				  std::to_string(repeats.count - 30) + " more lines";
		verdict.summary_event = repeats.event;
	}
	repeats.format = format;
	repeats.sum = sum;
	repeats.count = 0;
	repeats.event = event;
	return verdict;
}

static void write_summary(std::ostream &stream, const std::string &summary)
{
	AppendLogLines(stream, summary.c_str());
}

bool CollapseRepeatedLogLine(std::ostream &stream, const char *format, const char *text)
{
	const RepeatVerdict verdict = judge_repeat(format, text, nullptr);
	if (!verdict.summary.empty())
		write_summary(stream, verdict.summary);
	return verdict.suppressed;
}

static const char *media_log_event_name(int level)
{
	switch (level) {
	case LOG_ERROR:
		return "Error";
	case LOG_WARNING:
		return "Warning";
	case LOG_DEBUG:
		return "Debug";
	default:
		return "Info";
	}
}

void HandleLogMessage(int level, const char *format, va_list args, void *param)
{
	char text[4095];
	vsnprintf(text, sizeof(text), format, args);

	MediaLogForwarder forward = media_log_forwarder;
	const char *event = nullptr;
	if (forward && level <= 250 && !strstr(text, "profile") && !strstr(text, "zub_frontend"))
		event = media_log_event_name(level);

	/* Lines go to the file, and warnings and errors to the media log, folded alike: the
	 * 31st and later repeats of a run go to neither, and the run's summary goes to
	 * both, so a flood of one failure costs the service a few events. */
	if (level > LOG_INFO && !GetStartupOptions().verbose)
		return;
	std::ostream &stream = *static_cast<std::fstream *>(param);
	const RepeatVerdict verdict = judge_repeat(format, text, event);
	if (!verdict.summary.empty()) {
		write_summary(stream, verdict.summary);
		if (verdict.summary_event && forward)
			forward(verdict.summary_event, verdict.summary.c_str());
	}
	if (verdict.suppressed)
		return;
	if (event) {
		std::string event_text = text;
		StringReplaceAll(event_text, "{", "[");
		StringReplaceAll(event_text, "}", "]");
		forward(event, event_text.c_str());
	}
	AppendLogLines(stream, text);
}

void CreateLogFile(std::fstream &stream)
{
	current_log_file_name = MakeDateTimeFileName("txt", false);
	std::string relative = "tavi/logs/" + current_log_file_name;
	char *path = os_get_program_data_path_ptr(relative.c_str());
	if (path)
		stream.open(path, std::ios::in | std::ios::out | std::ios::trunc);
	bfree(path);

	if (stream.is_open()) {
		SetLogFileSizeLimit(default_log_file_size_limit);
		DeleteOldestLogFile(false, "tavi/logs");
		base_set_log_handler(HandleLogMessage, &stream);
	} else {
		blog(LOG_ERROR, "Failed to open log file");
	}
}

static bool next_token(struct lexer *lex, struct base_token *token, enum base_token_type type,
		       std::string *digits)
{
	if (!lexer_getbasetoken(lex, token, true) || token->type != type)
		return false;
	if (digits)
		digits->append(token->text.array, token->text.len);
	return true;
}

static bool next_dash(struct lexer *lex, struct base_token *token)
{
	return next_token(lex, token, BASE_TOKEN_OTHER, nullptr) && token->text.len == 1 &&
	       token->text.array[0] == '-';
}

uint64_t LogNameToTimestamp(bool has_prefix, const char *name)
{
	struct lexer lex;
	lexer_init(&lex);
	lexer_start(&lex, name);
	struct base_token token;
	std::string digits;
	bool ok = (!has_prefix || next_token(&lex, &token, BASE_TOKEN_ALPHA, nullptr)) &&
		  next_token(&lex, &token, BASE_TOKEN_DIGIT, &digits) && next_dash(&lex, &token) &&
		  next_token(&lex, &token, BASE_TOKEN_DIGIT, &digits) && next_dash(&lex, &token) &&
		  next_token(&lex, &token, BASE_TOKEN_DIGIT, &digits) &&
		  next_token(&lex, &token, BASE_TOKEN_DIGIT, &digits) && next_dash(&lex, &token) &&
		  next_token(&lex, &token, BASE_TOKEN_DIGIT, &digits) && next_dash(&lex, &token) &&
		  next_token(&lex, &token, BASE_TOKEN_DIGIT, &digits);
	lexer_free(&lex);
	if (!ok)
		return 0;

	/* A digit run too long for 64 bits is not a name this program wrote. */
	errno = 0;
	unsigned long long value = strtoull(digits.c_str(), nullptr, 10);
	if (errno == ERANGE)
		return 0;
	return value;
}

/* The number and kind of a name of the log form whose parts may also be separated by "_"
 * (the crash report's names); 0 for any other name. */
static uint64_t log_file_form(bool has_prefix, const char *name, std::string *kind)
{
	std::string spaced = name;
	const bool packed = spaced.find('_') != std::string::npos;
	std::replace(spaced.begin(), spaced.end(), '_', ' ');
	const uint64_t timestamp = LogNameToTimestamp(has_prefix, spaced.c_str());
	if (!timestamp)
		return 0;
	size_t letters = 0;
	while (has_prefix && name[letters] && isalpha((unsigned char)name[letters]))
		letters++;
	const char *dot = strrchr(name, '.');
	*kind = std::string(name, letters) + (packed ? "_" : " ") + (dot ? dot : "");
	return timestamp;
}

std::string LogFileKind(bool has_prefix, const char *name)
{
	std::string kind;
	log_file_form(has_prefix, name, &kind);
	return kind;
}

void TrimLogFolder(bool has_prefix, const std::string &folder, uint64_t max_logs,
		   const std::set<std::string> &keep)
{
	os_dir_t *dir = os_opendir(folder.c_str());
	if (!dir)
		return;

	struct File {
		std::string kind;
		bool kept;
		uint64_t timestamp;
		std::string name;
	};
	std::vector<File> files;
	while (struct os_dir_entry *entry = os_readdir(dir)) {
		if (entry->directory || entry->d_name[0] == '.')
			continue;
		File file;
		file.timestamp = log_file_form(has_prefix, entry->d_name, &file.kind);
		if (!file.timestamp)
			continue;
		file.name = entry->d_name;
		file.kept = keep.count(file.name) != 0;
		files.push_back(std::move(file));
	}
	os_closedir(dir);

	/* By kind, the kept ones and then the newest first: what lies past the limit in its
	 * kind goes, so a kept file takes a place of its kind even when the clock went back. */
	std::sort(files.begin(), files.end(), [](const File &a, const File &b) {
		if (a.kind != b.kind)
			return a.kind < b.kind;
		if (a.kept != b.kept)
			return a.kept;
		if (a.timestamp != b.timestamp)
			return a.timestamp > b.timestamp;
		return a.name > b.name;
	});
	uint64_t in_kind = 0;
	for (size_t i = 0; i < files.size(); i++) {
		in_kind = i && files[i].kind == files[i - 1].kind ? in_kind + 1 : 1;
		if (in_kind > max_logs && !files[i].kept) {
			std::string path = folder + "/" + files[i].name;
			os_unlink(path.c_str());
		}
	}
}

void DeleteOldestLogFile(bool has_prefix, const char *folder)
{
	ZUBApp *app = App();
	if (!app || !app->GlobalConfig())
		return;
	uint64_t max_logs = config_get_uint(app->GlobalConfig(), "General", "MaxLogs");
	char *path = os_get_program_data_path_ptr(folder);
	if (path)
		TrimLogFolder(has_prefix, path, max_logs, {CurrentLogFileName()});
	bfree(path);
}
