/* Trimming, packing, uploading and the notice of a crash report, run by the reporter
 * program. */
#include "crash-report.h"
#include "crash-msg-box.h"
#include "http-client.h"
#include "live-endpoints.h"
#include "log-handler.h"
#include "text-helpers.h"

#include <util/base.h>
#include <util/bmem.h>
#include <util/config-file.h>
#include <util/platform.h>

#include <zip.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Turns the files a crashed run left behind into one archive, sends it and tells the user;
// RunCrashReport drives the steps. Packing comes first because the upload reads the finished
// archive from disk, and the folder is trimmed between the two. A failed step does not hold up the
// next: ZipCrashFiles logs and still answers true, the upload's status is dropped, and the notice
// is shown regardless.
static std::string entry_name(const std::string &path)
{
	std::string name = path;
	// "/tmp/a.txt" becomes "\tmp\a.txt" and then "a.txt"; a backslash already in a name separates
	// too, so "x\y.txt" is stored as "y.txt".
	StringReplaceAll(name, "/", "\\");
	size_t slash = name.rfind('\\');
	return slash == std::string::npos ? name : name.substr(slash + 1);
}

/* The file at path opened for reading when it is a regular file reached without following
 * a symbolic link at its end; null otherwise (a pipe is not waited on).  The check and the
 * read use one descriptor, so the file cannot be swapped in between. */
static FILE *open_regular_file(const std::string &path)
{
	int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0)
		return nullptr;
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		return nullptr;
	}
	FILE *file = fdopen(fd, "rb");
	if (!file)
		close(fd);
	// Once fdopen succeeds the stream owns the descriptor, and fclose closes both; only after a
	// failure is it closed by hand.
	return file;
}

bool ZipCrashFiles(const std::vector<std::string> &files, const std::string &archive_path)
{
	int error = 0;
	zip_t *archive = zip_open(archive_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
	if (!archive) {
		blog(LOG_WARNING, "Could not create crash archive '%s' (%d)", archive_path.c_str(),
		     error);
		return true;
	}
	for (const std::string &file : files) {
		FILE *readable = open_regular_file(file);
		if (!readable)
			continue;
		/* A source made owns the stream and closes it when freed. */
		zip_source_t *source = zip_source_filep(archive, readable, 0, -1);
		if (!source) {
			fclose(readable);
			continue;
		}
		// With the overwrite flag, a later file with the same base name replaces the earlier entry
		// instead of failing.
		zip_int64_t index = zip_file_add(archive, entry_name(file).c_str(), source,
						 ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
		if (index < 0) {
			// The archive takes the source over only when the add succeeds; freeing it here closes
			// the stream as well.
			zip_source_free(source);
			continue;
		}
		zip_set_file_compression(archive, (zip_uint64_t)index, ZIP_CM_DEFLATE, 0);
	}
	// libzip reads the sources only now, so the streams must stay open until here and a read error
	// surfaces here. After a failure the archive is still allocated, hence the discard.
	if (zip_close(archive) != 0) {
		blog(LOG_WARNING, "Could not write crash archive '%s': %s", archive_path.c_str(),
		     zip_strerror(archive));
		zip_discard(archive);
	}
	return true;
}

static std::string format_checked(const char *format, ...) __attribute__((format(printf, 1, 2)));

static std::string format_checked(const char *format, ...)
{
	va_list args, again;
	va_start(args, format);
	// The measuring pass uses up args, so the writing pass needs its own copy.
	va_copy(again, args);
	int size = vsnprintf(nullptr, 0, format, args);
	va_end(args);
	std::string text;
	if (size >= 0) {
		// The extra byte takes vsnprintf's terminator: for "ab" size is 2, the buffer 3, and the
		// text is cut back to 2.
		text.resize((size_t)size + 1);
		vsnprintf(&text[0], text.size(), format, again);
		text.resize((size_t)size);
	}
	va_end(again);
	return text;
}

std::string FormatText(const char *format, const char *text1, const char *text2, int number,
		       const char *text3)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	return format_checked(format, text1, text2, number, text3);
#pragma GCC diagnostic pop
}

std::string CrashUploadUrl(const std::string &api_host, const std::string &session_id,
			   const std::string &tavi_id, int64_t seconds)
{
	// The encoded ids are temporaries that live until the whole expression ends, so their c_str()
	// pointers stay valid during the formatting.
	return "https://" + api_host +
	       FormatText("/zub/live/upload?sessionid=%s&&taviid=%s&&datetime=%d&&version=%s",
			  UrlEncode(session_id).c_str(), UrlEncode(tavi_id).c_str(),
			  (int)(int32_t)seconds, crash_upload_version);
}

long UploadCrashArchive(const std::string &archive_path, const std::string &session_id,
			const std::string &tavi_id)
{
	std::string url = CrashUploadUrl(GetLiveEndpoints().api_host, session_id, tavi_id,
					 (int64_t)time(nullptr));
	std::string response;
	long status = -1;
	http_upload(response, url, "file", "application/zip", archive_path, status);
	return status;
}

void TrimCrashFolder(const std::string &folder, const std::set<std::string> &keep)
{
	uint64_t max_logs = 10;
	char *ini = os_get_program_data_path_ptr("tavi/global.ini");
	config_t *config = nullptr;
	if (ini && config_open(&config, ini, CONFIG_OPEN_EXISTING) == CONFIG_OK) {
		// Asking first keeps the 10 when the key is absent, since the getter would return its own
		// default.
		if (config_has_user_value(config, "General", "MaxLogs"))
			max_logs = config_get_uint(config, "General", "MaxLogs");
		config_close(config);
	}
	bfree(ini);
	TrimLogFolder(true, folder, max_logs, keep);
}

void PackCrashReport(const std::string &archive, const std::vector<std::string> &files)
{
	ZipCrashFiles(files, archive);
	/* After packing, so the new archive counts among its kind. */
	size_t slash = archive.rfind('/');
	if (slash == std::string::npos)
		return;
	std::set<std::string> keep = {archive.substr(slash + 1)};
	// For a path without "/", rfind gives npos and adding 1 wraps to 0, so the whole path is kept
	// as the name.
	for (const std::string &path : files)
		keep.insert(path.substr(path.rfind('/') + 1));
	TrimCrashFolder(archive.substr(0, slash), keep);
}

int RunCrashReport(const std::vector<std::string> &args, const std::string &session_id,
		   const std::string &tavi_id)
{
	if (args.size() < 2)
		return 2;
	const std::string &archive = args[0];
	PackCrashReport(archive, std::vector<std::string>(args.begin() + 1, args.end()));
	if (!archive.empty())
		UploadCrashArchive(archive, session_id, tavi_id);

	CrashMsgBox notice(nullptr);
	notice.exec();
	return 0;
}
